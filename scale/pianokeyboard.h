#ifndef PIANOKEYBOARD_H
#define PIANOKEYBOARD_H

#include <QString>

// The 88 keys of a piano, numbered as tuners number them: 1 = A0 .. 49 = A4 .. 88 = C8.
// Note names are the English ones, in plain text ("C#", "Eb").
class PianoKeyboard
{
public:
    static constexpr int keys = 88;
    static constexpr int a4 = 49;

    static bool isKey(int key) { return key >= 1 && key <= keys; }
    static int noteIndex(int key) { return (key + 8) % 12; } // C = 0 .. B = 11
    static int octave(int key) { return (key + 8) / 12; }    // scientific pitch notation
    static QString noteName(int key);                        // "A", "C#", "Bb"
    static QString name(int key) { return noteName(key) + QString::number(octave(key)); }
    // The key of note `noteIndex` in `octave`, 0 when that note is not on the keyboard.
    static int keyOf(int noteIndex, int octave);
    // The key nearest to f Hz with A4 at concertHz (half a semitone either way), 0 off the
    // keyboard or for a frequency that is not positive.
    static int keyNear(double f, double concertHz);
    // Equal temperament with A4 at concertHz, Hz.
    static double equalHz(int key, double concertHz);
};

#endif // PIANOKEYBOARD_H
