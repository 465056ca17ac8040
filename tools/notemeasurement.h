#ifndef NOTEMEASUREMENT_H
#define NOTEMEASUREMENT_H

#include "audio/stiffstring.h"

#include <QString>

// One sustained note of a sound file measured as a piano tuner samples it: the note the
// tuner names after the attack, then f1 and the inharmonicity B fitted to its partials
// over the sustain.
struct NoteMeasurement
{
    QString file;
    QString error;     // empty when the note was measured, else why not
    int key = 0;       // piano key, 1 = A0 .. 88 = C8; 0 for a note outside the keyboard
    int noteIndex = 0; // C = 0 .. B = 11
    int octave = 0;    // scientific pitch notation
    StiffStringFit fit;

    bool ok() const { return error.isEmpty(); }

    // Reads and measures a file; concertHz is A4, used to name the note.
    static NoteMeasurement ofFile(const QString& path, double concertHz = 440.0);
};

#endif // NOTEMEASUREMENT_H
