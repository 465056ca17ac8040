#ifndef TUNING_H
#define TUNING_H

#include <QString>

#include "scale/pitchtable.h"

// The pitches a tuner works with when the transposition and the cents offset are zero:
// equal temperament with A4 at the concert pitch, or a Scala file's scale. The arithmetic
// and the names are the app's own (PitchTable), so command-line tools name and tune notes
// exactly as the app does; this adds what the tools say about the file.
class Tuning
{
public:
    // Replaces the pitches by those of a Scala file. On failure returns the reader's
    // message and leaves the tuning unchanged. The file's reference frequency becomes
    // the concert pitch when it gives one.
    QString load(const QString& fileName);

    void setConcert(double hz) { table.refNode.factor = hz; }
    double concert() const { return table.refNode.factor; } // Hz, at refNote in refOctave

    int count() const { return table.count(); }
    // Frequency in Hz of note `note` (0 .. count()-1) in octave `octave`; 0 outside.
    double frequency(int note, int octave) const { return table.frequencyOf(note, octave); }

    struct Nearest
    {
        int note = -1; // -1 when the frequency cannot be placed
        int octave = 0;
        double cents = 0.0; // deviation from that note, within half a period
    };
    // The note nearest to f (Hz); ties go to the lower note index.
    Nearest nearest(double f) const;

    // The note's display name as the panel would show it (a label from the file, the
    // name table for 12-note scales, else a numbered degree), with its notation code.
    QString name(int note, int lang) const { return table.name(note, lang); }
    // The same name as plain text: "C^#" becomes "C#", "3^o" becomes "3".
    static QString plain(const QString& name);

    PitchTable table;
    QString fileName; // empty: the built-in equal temperament
    QString description;
    bool concertFromFile = false;
};

#endif // TUNING_H
