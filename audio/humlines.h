#ifndef HUMLINES_H
#define HUMLINES_H

#include "audio/pitchconfirmerparameters.h"

class PeriodWindow;

// Mains hum under a note: the lines at the harmonics of 50 or 60 Hz that were there before
// the note's attack. Hum repeats at the mains period, which a note's period may share; found
// in the sound before the attack, its lines are fitted and taken out of every window measured
// for the note. A note that sits on a hum harmonic without hum keeps its partial: nothing
// was there before it. Fixed storage: nothing here allocates.
class HumLines
{
public:
    using Parameters = PitchConfirmerParameters;
    static constexpr int MaxLines = 2 * Parameters().humHarmonics;

    explicit HumLines(const Parameters& parameters)
        : P(parameters)
    {
    }

    void setRate(int sampleRate) { rate = sampleRate; }
    void clear()
    {
        lines = 0;
        linesPower = 0.0;
    }

    // Looks for the lines in `length` samples (less their mean) that came before an attack;
    // the lines found replace those known, of which a line still there (at the weaker
    // humLineShare, with no partial beside it louder) stays.
    void find(const double* window, int length);
    // Takes the known lines out of `length` samples, each fitted in them.
    void remove(double* window, int length) const;
    // True when hz is the mains frequency (or half of it) and the analysed window holds
    // little but lines at the mains harmonics: hum with no note over it, never a note. Its
    // lines are then known from here on, so that a note coming in over the hum without an
    // onset of its own is measured without them.
    bool alone(double hz, const PeriodWindow& window);

    int count() const { return lines; }
    // The power of the lines found before the attack, per sample (16-bit units squared): what
    // the hum adds to the sound's power, steady under the note.
    double power() const { return linesPower; }
    double at(int i) const { return lineHz[i]; }

private:
    // The harmonics looked at: as many as the parameters ask for, as many as there is room for.
    int harmonics() const { return P.humHarmonics < MaxLines / 2 ? P.humHarmonics : MaxLines / 2; }
    double linePower(const double* window, int length, double hz) const;

    const Parameters& P;
    int rate = 0;
    double lineHz[MaxLines] = {};
    int lines = 0;
    double linesPower = 0.0;
};

#endif // HUMLINES_H
