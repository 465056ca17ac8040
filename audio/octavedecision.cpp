#include "audio/octavedecision.h"

#include "audio/periodwindow.h"

#include <algorithm>
#include <cmath>

// The maxima of the difference function, one per lobe: between each rise above zero and
// the next fall below it, after the first fall (the lobe around lag 0 says nothing about
// the period).
int OctaveDecision::maxima(const PeriodWindow& window, int* peaks) const
{
    const int room = std::min(P.maxPeaks, PeakRoom);
    const int maxLag = window.maxLag();
    int count = 0;
    int lag = 1;
    while (lag <= maxLag && window.at(lag) > 0.0)
        ++lag;
    int top = -1;
    for (; lag <= maxLag && count < room; ++lag) {
        const double v = window.at(lag);
        if (v > 0.0) {
            if (top < 0 || v > window.at(top))
                top = lag;
        } else if (top >= 0) {
            if (top >= P.minLag)
                peaks[count++] = top;
            top = -1;
        }
    }
    // A lobe still open at the end counts when its maximum lies inside the range.
    if (top >= P.minLag && top < maxLag && count < room)
        peaks[count++] = top;
    return count;
}

OctaveDecision::Reading OctaveDecision::read(const PeriodWindow& window) const
{
    Reading found;
    int peaks[PeakRoom];
    const int count = maxima(window, peaks);
    if (count == 0)
        return found;
    double clarity = 0.0;
    for (int i = 0; i < count; ++i)
        clarity = std::max(clarity, window.at(peaks[i]));
    found.clarity = clarity;
    if (clarity < P.minClarity)
        return found;

    // P: the shortest lag whose maximum comes near the best.
    for (int i = 0; i < count; ++i) {
        double value = 0.0;
        double lag = 0.0;
        if (window.at(peaks[i]) >= P.nearBest * clarity) {
            lag = window.peakNear(peaks[i], 1, &value);
        } else if (peaks[i] < P.sharpLags) {
            // A period of a few samples falls between the lags, and with strong upper
            // harmonics its maximum is narrow: read between the lags before passing it by.
            lag = window.sharpPeak(peaks[i], &value);
            if (value < P.nearBest * clarity)
                continue;
        } else {
            continue;
        }
        const Evidence evidence = gather(window, peaks, i, lag, value);
        // The decision.
        const bool keyUnderRank = evidence.halfLag > 0.0 && evidence.oneOddPartial;
        const double key = keyUnderRank ? evidence.halfLag : evidence.repeating;
        found.underRank = keyUnderRank;
        found.rankBelowHeard = keyUnderRank && evidence.firstPartial;
        found.lag = key;
        double here = 0.0;
        double twice = 0.0;
        window.peakNear(key, 1, &here);
        found.marginKnown = repeatsAtTwice(window, key, &twice) > 0.0;
        found.margin = here - twice;
        return found;
    }
    return found;
}

OctaveDecision::Evidence OctaveDecision::gather(const PeriodWindow& window, const int* peaks,
                                                int shortest, double lag, double value) const
{
    Evidence evidence;
    // The bass rank over the key: each doubling that repeats clearly better than the period
    // before it.
    int below = shortest; // the maxima that may lie at half the period
    double longer = 0.0;
    for (double twice = repeatsAtTwice(window, lag, &longer);
         twice > 0.0 && longer > value + P.longerGain; twice = repeatsAtTwice(window, lag, &longer)) {
        lag = twice;
        value = longer;
        below = PeakRoom; // every maximum before it may be the half lag
    }
    evidence.repeating = lag;
    // The key under a second rank: a clear maximum at half the period...
    const double half = 0.5 * lag;
    for (int j = 0; j < std::min(below, PeakRoom); ++j) {
        if (peaks[j] >= lag)
            break;
        if (std::abs(peaks[j] - half) > std::max(P.halfLagMinReach, P.halfLagReach * half)
            || window.at(peaks[j]) < P.halfLagFloor)
            continue;
        double at = 0.0;
        evidence.halfLag =
            peaks[j] < P.sharpLags ? window.sharpPeak(peaks[j], &at) : window.peakNear(peaks[j], 1, &at);
        // ...and the period's spectrum: the odd partials of a single rank.
        const OddPartials odd = oddPartials(window, lag);
        evidence.oneOddPartial = singleOddPartial(odd);
        evidence.firstPartial = odd.first;
        break;
    }
    return evidence;
}

// The maximum of the difference function near twice `lag`, 0 when that lies out of range;
// its value goes to *value.
double OctaveDecision::repeatsAtTwice(const PeriodWindow& window, double lag, double* value) const
{
    const int reach = std::max(1, int(P.halfLagReach * lag));
    *value = 0.0;
    if (2.0 * lag + reach + 1 > window.maxLag())
        return 0.0;
    return window.peakNear(2.0 * lag, reach, value);
}

// True when at most one of the odd partials 1, 3, 5, 7 of the period `lag` is there, and at
// least three of them could be measured below the Nyquist frequency.
bool OctaveDecision::singleOddPartial(const OddPartials& odd) const
{
    return odd.measured >= P.minOddMeasured && odd.present <= P.maxOddPresent;
}

bool OctaveDecision::severalOddPartials(const PeriodWindow& window, double lag) const
{
    const OddPartials odd = oddPartials(window, lag);
    return odd.measured >= P.minOddMeasured && odd.present > P.maxOddPresent;
}

bool OctaveDecision::higherOddPartialOnly(const PeriodWindow& window, double lag) const
{
    const OddPartials odd = oddPartials(window, lag);
    return odd.measured >= P.minOddMeasured && odd.present == 1 && !odd.first;
}

// How many of the odd partials 1, 3, 5, 7 of the period `lag` (samples) lie below the Nyquist
// frequency, and which of them are there. An odd partial is there when its power reaches
// oddShare of the geometric mean of the two even partials beside it (the first: of the second
// partial). The powers come from the window's spectrum, each the highest bin within
// partialReach of where the partial falls.
OctaveDecision::OddPartials OctaveDecision::oddPartials(const PeriodWindow& window, double lag) const
{
    OddPartials odd;
    constexpr int Room = Parameters().partials;
    const int partials = std::min(P.partials, Room);
    const int transform = window.transformSize();
    const double step = transform / lag; // bins between partials
    double power[Room + 1] = {};
    int highest = 0;
    for (int h = 1; h <= partials; ++h) {
        const int centre = int(std::lround(h * step));
        const int reach = std::max(P.partialReach, int(P.placeError * h * step));
        if (centre + reach + 2 >= transform / 2)
            break;
        for (int k = centre - reach; k <= centre + reach; ++k)
            power[h] = std::max(power[h], window.hannPower(k));
        highest = h;
    }
    double loudest = 0.0;
    for (int h = 1; h <= highest; ++h)
        loudest = std::max(loudest, power[h]);
    for (int h = 1; h + 1 <= highest; h += 2) {
        const double beside = h == 1 ? power[2] : std::sqrt(power[h - 1] * power[h + 1]);
        ++odd.measured;
        if (power[h] >= P.oddShare * beside && power[h] >= P.audibleShare * loudest) {
            ++odd.present;
            odd.first = odd.first || h == 1;
        }
    }
    return odd;
}
