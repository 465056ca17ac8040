/*
 * Converts between key numbers, note names and frequencies by plain arithmetic, with 0 standing
 * for no key.
 */
#include "scale/pianokeyboard.h"

#include "scale/notenames.h"

#include <cmath>

QString PianoKeyboard::noteName(int key)
{
    // The English row marks accidentals with the panel's raised-sign code "^".
    return NoteNames::name(1, noteIndex(key)).remove(QLatin1Char('^'));
}

int PianoKeyboard::keyOf(int noteIndex, int octave)
{
    if (noteIndex < 0 || noteIndex > 11)
        return 0;
    // Inverts noteIndex() and octave(): A4 has index 9 in octave 4, giving 48 + 9 - 8 = 49.
    const int key = 12 * octave + noteIndex - 8;
    return isKey(key) ? key : 0;
}

double PianoKeyboard::equalHz(int key, double concertHz)
{
    return concertHz * std::exp2((key - a4) / 12.0);
}

int PianoKeyboard::keyNear(double f, double concertHz)
{
    // Written as negated comparisons so that NaN is refused too.
    if (!(f > 0.0) || !(concertHz > 0.0) || !std::isfinite(f) || !std::isfinite(concertHz))
        return 0;
    const double k = std::round(a4 + 12.0 * std::log2(f / concertHz));
    return k >= 1.0 && k <= keys ? int(k) : 0;
}
