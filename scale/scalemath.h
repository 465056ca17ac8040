#ifndef SCALEMATH_H
#define SCALEMATH_H

#include <cmath>

// The arithmetic of a scale's factor chain (cents -> octave -> pitch -> transposition ->
// concert pitch), apart from any model or panel: the scale model and the command-line
// tools compute target frequencies and nearest notes with it, to the same last bit.
class ScaleMath
{
public:
    // Nearest integer; halves go up, also below zero.
    static double rnd(double x) { return std::floor(x + 0.5); }

    // 2^(cents / 1200): the factor of a fine offset.
    static double centsFactor(int cents);
    // Pitch k of the built-in twelve-tone equal temperament: 2^(k / 12).
    static double equalFactor(int k) { return centsFactor(100 * k); }
    // period^(octave - refOctave) by repeated multiplication, inverted below the
    // reference octave.
    static double octaveFactor(double period, int octave, int refOctave);

    // A transposition by `trans` steps (0 .. count-1; above count / 2 it lowers) has
    // the factor w / r[pitch], r being the pitches' own factors. The w of 2 or 1/2 is an
    // octave also when the scale's period is not 2.
    struct TransStep
    {
        int pitch = 0;
        double w = 1.0;
    };
    static TransStep transStep(int count, int refNote, int trans);

    struct Nearest
    {
        int note = -1; // -1 when no pitch could be placed (say, a NaN in the chain)
        int octave = 0;
    };
    // The pitch nearest to f Hz in any octave. value(i) is the value of pitch i's chain
    // (transposition and concert pitch included) and centsFactor the fine offset's
    // factor. Of two pitches at the same distance the lower index wins.
    template <typename PitchValue>
    static Nearest nearest(double f, double centsFactor, int count, double period, int refOctave,
                           PitchValue value)
    {
        const double l = std::log(f / centsFactor);
        const double lnPeriod = std::log(period);
        Nearest result;
        double bestDistance = 1.0;
        double bestX = 0.0;
        for (int i = 0; i < count; ++i) {
            const double x = (l - std::log(value(i))) / lnPeriod;
            const double d = std::fabs(x - rnd(x));
            if (d < bestDistance) {
                result.note = i;
                bestDistance = d;
                bestX = x;
            }
        }
        result.octave = int(rnd(bestX)) + refOctave;
        return result;
    }

    // Cents of f Hz from the nearest instance of a pitch whose chain has the value
    // pitchValue: within half a period either way.
    static double deviation(double f, double centsFactor, double pitchValue, double period);
};

#endif // SCALEMATH_H
