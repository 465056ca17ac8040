/*
 * Works out the factors of a pitch chain and the deviation in cents, as functions that keep no
 * state and share only ln 2.
 */
#include "scale/scalemath.h"

#include <cstdlib>

namespace {

const double ln2 = std::log(2.0);

} // namespace

double ScaleMath::centsFactor(int cents)
{
    return std::exp(cents * ln2 / 1200.0);
}

double ScaleMath::octaveFactor(double period, int octave, int refOctave)
{
    double factor = 1.0;
    for (int i = std::abs(octave - refOctave); i > 0; --i)
        factor *= period;
    return octave < refOctave ? 1.0 / factor : factor;
}

ScaleMath::TransStep ScaleMath::transStep(int count, int refNote, int trans)
{
    TransStep s;
    s.pitch = refNote - trans;
    // With count 12 and refNote 0, trans 10 gives -10 + 12 = 2 with w 1, while trans 3 gives -3,
    // which wraps to 9 with w 2.
    if (trans > count / 2)
        s.pitch += count;
    if (s.pitch < 0) {
        s.pitch += count;
        s.w = 2.0;
    } else if (s.pitch >= count) {
        s.pitch -= count;
        s.w = 0.5;
    }
    return s;
}

double ScaleMath::deviation(double f, double centsFactor, double pitchValue, double period)
{
    const double lnPeriod = std::log(period);
    const double x = std::log(f / (centsFactor * pitchValue)) / lnPeriod;
    return 1200.0 / ln2 * lnPeriod * (x - rnd(x));
}
