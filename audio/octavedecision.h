#ifndef OCTAVEDECISION_H
#define OCTAVEDECISION_H

#include "audio/pitchconfirmerparameters.h"

class PeriodWindow;

// Which of the periods a window repeats at is the note's. The window repeats at every
// multiple of its period, and a note with a strong second or third partial nearly repeats at
// half or a third of it; an organ stop adds ranks an octave under or over the key. The
// candidates and the evidence for each are gathered first, then decided on in one place:
//   - the shortest lag whose maximum comes near the best (P): the octave below (2P) and the
//     twelfth below (3P) are taken only when the sound really repeats there and not at P;
//   - the longer period (2P, and 4P after it) when the window repeats clearly better there
//     than at the period before: a bass rank under ranks an octave or two above it;
//   - half the period reached when a clear maximum lies there and that period's spectrum
//     holds at most one of its odd partials 1, 3, 5, 7 (a sub-octave or quint rank's),
//     where a note's own series has several: the key under a second rank.
class OctaveDecision
{
public:
    using Parameters = PitchConfirmerParameters;

    // What the difference function of one window says, as one value.
    struct Reading
    {
        double lag = 0.0;         // the period in samples (fractional); 0 when none
        double clarity = 0.0;     // the highest maximum of the difference function
        double margin = 0.0;      // how much better the window repeats at lag than at twice it
        bool marginKnown = false; // false where twice the lag lies out of range
        bool underRank = false;   // the key under a second rank was taken (half the lag)
        // Under a rank: the first partial of the longer period is there, so the rank below
        // the key has spoken; without it the odd partial there is a higher one (a quint rank
        // over the key, or the third of a slow bass rank whose first has yet to come).
        bool rankBelowHeard = false;
    };

    explicit OctaveDecision(const Parameters& parameters)
        : P(parameters)
    {
    }

    // The period of the analysed window; lag 0 when it does not repeat clearly.
    Reading read(const PeriodWindow& window) const;

    // More than one of the odd partials 1, 3, 5, 7 of the period `lag` is there, and enough
    // of them could be measured: the series of a note of that period, no second rank's.
    bool severalOddPartials(const PeriodWindow& window, double lag) const;
    // One of the odd partials 1, 3, 5, 7 of the period `lag` is there, and not the first:
    // a quint rank's over a key of half that period, or the third of a bass rank at that
    // period whose first has yet to speak; no single note's series.
    bool higherOddPartialOnly(const PeriodWindow& window, double lag) const;

private:
    static constexpr int PeakRoom = Parameters().maxPeaks;

    // The candidates and what speaks for each, for the window's shortest period near the best.
    struct Evidence
    {
        double repeating = 0.0;     // P, or the longest of 2P, 4P ... each repeating better
        double halfLag = 0.0;       // a clear maximum at half of `repeating`; 0 when none
        bool oneOddPartial = false; // `repeating`'s spectrum: at most one odd partial
        bool firstPartial = false;  // `repeating`'s spectrum: its first partial is there
    };
    // The odd partials 1, 3, 5, 7 of a period: how many lie below the Nyquist frequency, how
    // many of them are there, and whether the first is.
    struct OddPartials
    {
        int measured = 0;
        int present = 0;
        bool first = false;
    };

    int maxima(const PeriodWindow& window, int* peaks) const;
    Evidence gather(const PeriodWindow& window, const int* peaks, int shortest, double lag,
                    double value) const;
    double repeatsAtTwice(const PeriodWindow& window, double lag, double* value) const;
    bool singleOddPartial(const OddPartials& odd) const;
    OddPartials oddPartials(const PeriodWindow& window, double lag) const;

    const Parameters& P;
};

#endif // OCTAVEDECISION_H
