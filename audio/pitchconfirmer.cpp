#include "audio/pitchconfirmer.h"

#include "audio/fft.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace {

constexpr const PitchConfirmer::Parameters& P = PitchConfirmer::Tuned;

double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

} // namespace

bool PitchConfirmer::setup(int sampleRate, int blockSize)
{
    if (sampleRate < 1000 || sampleRate > 1000000) {
        qWarning("PitchConfirmer: got sample rate %d, but it must lie in 1000 .. 1000000", sampleRate);
        return false;
    }
    if (blockSize < 16 || blockSize > 65536 || (blockSize & (blockSize - 1)) != 0) {
        qWarning("PitchConfirmer: got block size %d, but it must be a power of two in "
                 "16 .. 65536",
                 blockSize);
        return false;
    }
    rate = sampleRate;
    n = blockSize;
    int length = P.historyBlocks * n;
    while (length < P.longWindowSeconds * rate)
        length *= 2;
    history.assign(size_t(length), 0.0);
    written = 0;
    const int transform = 2 * length;
    signal.assign(size_t(transform), 0.0);
    spectrum.assign(size_t(transform), 0.0);
    nsdf.assign(size_t(P.maxLagBlocks * n + 2), 0.0);
    energy.assign(size_t(P.maxLagBlocks * n + 2), 0.0);
    table.assign(size_t(transform / 4 + transform), 0.0);
    bitrev.assign(size_t(2 + int(std::ceil(std::sqrt(transform / 4.0)))), 0);
    // Build the tables now: the first measurement must not pay for them.
    rdft(transform, 1, signal.data(), bitrev.data(), table.data());
    std::fill(signal.begin(), signal.end(), 0.0);
    onsetAt = -1;
    lines = 0;
    settled = true;
    previousHz = 0.0;
    confirmedHz = 0.0;
    return true;
}

void PitchConfirmer::push(double x)
{
    if (history.empty())
        return;
    history[size_t(written % int64_t(history.size()))] = x;
    ++written;
}

bool PitchConfirmer::noteStarted(double /*onsetPitchHz: the window measures its own*/)
{
    if (history.empty())
        return false;
    // While a loud note sounds, the onset test fires on block after block. Only a rise
    // of the sound power starts a new note here, so that the note already being measured
    // is neither measured again from scratch nor confirmed a second time.
    if (onsetAt >= 0 && !rising())
        return false;
    onsetAt = written;
    findHum();
    previousHz = 0.0;
    previousMarginKnown = false;
    confirmedHz = 0.0;
    settled = false;
    // The first block after the onset still holds the attack; the short window starts
    // after it.
    nextCheck = int64_t(history.size() / 2) + n;
    return true;
}

// The complex amplitude of the line at w radians per sample in x[0 .. length), by least
// squares on a cosine and a sine: *a cos + *b sin is the line.
static void fitLine(const double* x, int length, double w, double* a, double* b)
{
    const double c1 = std::cos(w);
    const double s1 = std::sin(w);
    double c = 1.0, sn = 0.0;
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;
    for (int j = 0; j < length; ++j) {
        cc += c * c;
        ss += sn * sn;
        cs += c * sn;
        xc += x[j] * c;
        xs += x[j] * sn;
        const double next = c * c1 - sn * s1;
        sn = sn * c1 + c * s1;
        c = next;
    }
    const double det = cc * ss - cs * cs;
    if (!(det > 0.0)) {
        *a = *b = 0.0;
        return;
    }
    *a = (xc * ss - xs * cs) / det;
    *b = (xs * cc - xc * cs) / det;
}

// Mains hum is there before the note and stays under it; its period, or one it shares
// with the note's, must not be taken for the note. The lines at the mains harmonics that
// carry humShare of the power of the history before the attack are noted; every
// window measured for the note has them taken out, fitted in that window. A note that
// sits on a hum harmonic without hum keeps its partial: nothing was there before it.
void PitchConfirmer::findHum()
{
    lines = 0;
    const int size = int(history.size());
    // The onset test passes on the second loud block of a note: the two blocks before the
    // onset may hold its attack already. The rest of the history, as long as it can be,
    // tells a line at a mains harmonic from a partial a few hertz beside it.
    const int attack = P.attackBlocks * n;
    const int length = size - attack;
    if (written < length + attack)
        return;
    takeWindow(written - attack - length, length);
    double power = 0.0;
    for (int j = 0; j < length; ++j)
        power += signal[size_t(j)] * signal[size_t(j)];
    power /= length;
    if (!(power > P.silentPower))
        return;
    const double halfBin = 0.5 * rate / length; // Hz
    auto linePower = [&](double hz) {
        double a = 0.0, b = 0.0;
        fitLine(signal.data(), length, 2.0 * M_PI * hz / rate, &a, &b);
        return 0.5 * (a * a + b * b);
    };
    for (double mains : P.mainsHz) {
        for (int h = 1; h <= HumHarmonics && h * mains < P.humTopShare * rate; ++h) {
            const double hz = h * mains;
            const double p = linePower(hz);
            // A line at hz itself, not a partial of a note a few hertz beside it that
            // leaks into the fit: a steady line keeps only sinc^2(1/2) = 0.41 of its
            // power half a bin away, while a partial off by more than a quarter of a bin
            // is louder on its own side.
            if (p >= P.humShare * power && p >= P.lineContrast * linePower(hz - halfBin)
                && p >= P.lineContrast * linePower(hz + halfBin))
                lineHz[lines++] = hz;
        }
    }
}

// Takes the hum lines found before the attack out of the window in `signal`.
void PitchConfirmer::removeHum(int length)
{
    for (int i = 0; i < lines; ++i) {
        const double w = 2.0 * M_PI * lineHz[i] / rate;
        double a = 0.0, b = 0.0;
        fitLine(signal.data(), length, w, &a, &b);
        const double c1 = std::cos(w);
        const double s1 = std::sin(w);
        double c = 1.0, sn = 0.0;
        for (int j = 0; j < length; ++j) {
            signal[size_t(j)] -= a * c + b * sn;
            const double next = c * c1 - sn * s1;
            sn = sn * c1 + c * s1;
            c = next;
        }
    }
}

// True when the last riseBlocks blocks carry at least riseFactor times the power of as
// many blocks before them. The onset test passes on the second loud block of a new note.
bool PitchConfirmer::rising() const
{
    const int span = P.riseBlocks * n;
    if (written < 2 * span)
        return true;
    const int size = int(history.size());
    double power[2] = {0.0, 0.0};
    for (int half = 0; half < 2; ++half) {
        const int64_t start = written - int64_t(half + 1) * span;
        for (int j = 0; j < span; ++j) {
            const double x = history[size_t((start + j) % size)];
            power[half] += x * x;
        }
    }
    return power[0] >= P.riseFactor * power[1];
}

double PitchConfirmer::blockDone()
{
    if (settled)
        return 0.0;
    const int64_t since = written - onsetAt;
    if (since > int64_t(GiveUpSeconds * rate)) {
        settled = true;
        return 0.0;
    }
    if (since < nextCheck)
        return 0.0;

    const int longWindow = int(history.size());
    const bool longReady = since >= longWindow + n;
    const Measurement found = measure(longReady ? longWindow : longWindow / 2);
    const double hz = found.hz;
    nextCheck = since + n;
    if (found.tooLong) {
        // Too low for the short window: wait until the long one has filled.
        nextCheck = std::max(nextCheck, int64_t(longWindow) + n);
        previousHz = 0.0;
        previousMarginKnown = false;
        return 0.0;
    }
    if (hz > 0.0 && found.reading.underRank && !longReady) {
        // The ranks of an organ do not all speak at once: while a slow bass rank is still
        // faint under faster ones an octave or two above it, the first tenth of a second
        // looks like a key an octave up over a rank of its own. Such a reading waits for
        // the long window.
        previousHz = 0.0;
        previousMarginKnown = false;
        return 0.0;
    }
    const Reading& reading = found.reading;
    const bool settling =
        reading.marginKnown && previousMarginKnown && previousMargin - reading.margin > P.settlingDrop;
    const bool agrees =
        hz > 0.0 && previousHz > 0.0 && std::abs(cents(hz, previousHz)) < P.agreeCents && !settling;
    previousHz = hz;
    previousMargin = reading.margin;
    previousMarginKnown = reading.marginKnown;
    if (!agrees)
        return 0.0;
    confirmedHz = hz;
    settled = true;
    return hz;
}

// Copies `length` samples of the history from sample `start` on into the signal buffer,
// less their mean.
void PitchConfirmer::takeWindow(int64_t start, int length)
{
    const int size = int(history.size());
    double mean = 0.0;
    for (int j = 0; j < length; ++j) {
        const double x = history[size_t((start + j) % size)];
        signal[size_t(j)] = x;
        mean += x;
    }
    mean /= length;
    for (int j = 0; j < length; ++j)
        signal[size_t(j)] -= mean;
}

// The pitch of the latest `length` samples and the evidence for it.
PitchConfirmer::Measurement PitchConfirmer::measure(int length)
{
    takeWindow(written - length, length);
    removeHum(length);
    double total = 0.0;
    double tail = 0.0;
    for (int j = 0; j < length; ++j) {
        const double x = signal[size_t(j)];
        total += x * x;
        if (j >= length - n)
            tail += x * x;
    }
    std::fill(signal.begin() + length, signal.begin() + 2 * length, 0.0);
    const double tailPower = tail / n;
    Measurement found;
    if (!(tailPower > P.silentPower) || tailPower < P.aliveShare * total / length)
        return found;

    const int maxLag = std::min(length / 2, P.maxLagBlocks * n);
    // m(lag): the energy of both overlapping parts, shrinking by one sample at each end.
    double m = 2.0 * total;
    energy[0] = m;
    for (int lag = 1; lag <= maxLag + 1; ++lag) {
        const double a = signal[size_t(lag - 1)];
        const double b = signal[size_t(length - lag)];
        m -= a * a + b * b;
        energy[size_t(lag)] = m;
    }
    windowLength = length;

    // The autocorrelation is the transform of the power spectrum; with the window padded
    // to twice its length no lag wraps around.
    const int transform = 2 * length;
    double* s = signal.data();
    double* p = spectrum.data();
    rdft(transform, 1, s, bitrev.data(), table.data());
    p[0] = s[0] * s[0];
    p[transform / 2] = s[1] * s[1];
    for (int k = 1; k < transform / 2; ++k) {
        const double power = s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1];
        p[k] = power;
        p[transform - k] = power;
    }
    rdft(transform, 1, p, bitrev.data(), table.data());
    // p[2 lag] = transform x r(lag) for 0 < lag < transform / 2, p[0] for lag 0.
    const double scale = 2.0 / transform;
    nsdf[0] = 1.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag) {
        const double e = energy[size_t(lag)];
        nsdf[size_t(lag)] = e > 0.0 ? scale * p[2 * lag] / e : 0.0;
    }

    found.reading = bestLag(maxLag);
    const double lag = found.reading.lag;
    if (!(lag > 0.0))
        return found;
    if (P.periodsInWindow * lag > length && length < int(history.size())) {
        found.tooLong = true;
        return found;
    }
    const double hz = rate / refineLag(lag, maxLag);
    found.hz = humAlone(hz) ? 0.0 : hz;
    return found;
}

// True when hz is the mains frequency (or half of it) and the window holds
// little but lines at the mains harmonics: hum with no note over it, never a note. Its
// lines are then taken out of the windows that follow, so that a note coming in over the
// hum without an onset of its own is measured without them.
bool PitchConfirmer::humAlone(double hz)
{
    for (double mains : P.mainsHz) {
        // Hum repeats at the mains period, or twice it; a note at a higher harmonic of
        // the mains frequency has nothing at the odd ones below it, and is a note.
        if (std::abs(cents(hz, mains)) >= P.humCents && std::abs(cents(hz, 0.5 * mains)) >= P.humCents)
            continue;
        const int transform = 2 * windowLength;
        const double step = mains * transform / rate; // bins between the lines
        double total = 0.0;
        double line[HumHarmonics + 1] = {};
        for (int k = 2; k < transform / 2 - 2; ++k) {
            const double p = hannPower(k);
            total += p;
            const double h = std::round(k / step);
            if (h >= 1.0 && h <= HumHarmonics && std::abs(k - h * step) <= P.humLineReach)
                line[int(h)] += p;
        }
        double hum = 0.0;
        for (double p : line)
            hum += p;
        if (!(total > 0.0) || hum < P.humAloneShare * total)
            continue;
        // The window had the lines known so far taken out already: add the others.
        for (int h = 1; h <= HumHarmonics; ++h) {
            bool known = false;
            for (int i = 0; i < lines; ++i)
                known = known || lineHz[i] == h * mains;
            if (!known && line[h] >= P.humLineShare * total && lines < 2 * HumHarmonics)
                lineHz[lines++] = h * mains;
        }
        return true;
    }
    return false;
}

// The period in samples (fractional) and what backs it; lag 0 when the window does not
// repeat. Maxima are taken between each rise above zero and the next fall below it, after
// the first fall: the lobe around lag 0 says nothing about the period.
PitchConfirmer::Reading PitchConfirmer::bestLag(int maxLag) const
{
    Reading found;
    int peaks[P.maxPeaks];
    int count = 0;
    int lag = 1;
    while (lag <= maxLag && nsdf[size_t(lag)] > 0.0)
        ++lag;
    int top = -1;
    for (; lag <= maxLag && count < P.maxPeaks; ++lag) {
        const double v = nsdf[size_t(lag)];
        if (v > 0.0) {
            if (top < 0 || v > nsdf[size_t(top)])
                top = lag;
        } else if (top >= 0) {
            if (top >= P.minLag)
                peaks[count++] = top;
            top = -1;
        }
    }
    // A lobe still open at the end counts when its maximum lies inside the range.
    if (top >= P.minLag && top < maxLag && count < P.maxPeaks)
        peaks[count++] = top;
    if (count == 0)
        return found;

    double clarity = 0.0;
    for (int i = 0; i < count; ++i)
        clarity = std::max(clarity, nsdf[size_t(peaks[i])]);
    found.clarity = clarity;
    if (clarity < P.minClarity)
        return found;
    for (int i = 0; i < count; ++i) {
        double value = 0.0;
        double lag = 0.0;
        if (nsdf[size_t(peaks[i])] >= P.nearBest * clarity) {
            lag = peakNear(peaks[i], 1, maxLag, &value);
        } else if (peaks[i] < P.sharpLags) {
            // A period of a few samples falls between the lags, and with strong upper
            // harmonics its maximum is narrow: read between the lags before passing it by.
            lag = sharpPeak(peaks[i], &value);
            if (value < P.nearBest * clarity)
                continue;
        } else {
            continue;
        }
        int below = i;
        double longer = 0.0;
        for (double twice = repeatsAtTwice(lag, maxLag, &longer);
             twice > 0.0 && longer > value + P.longerGain;
             twice = repeatsAtTwice(lag, maxLag, &longer)) {
            lag = twice;
            value = longer;
            below = count; // every maximum before it may be the half lag
        }
        const double key = keyBelowRank(lag, peaks, below, maxLag);
        found.underRank = key < lag;
        found.lag = key;
        double here = 0.0;
        peakNear(key, 1, maxLag, &here);
        found.marginKnown = repeatsAtTwice(key, maxLag, &longer) > 0.0;
        found.margin = here - longer;
        return found;
    }
    return found;
}

// The maximum of the difference function near twice `lag`, 0 when that lies out of range;
// its value goes to *value.
double PitchConfirmer::repeatsAtTwice(double lag, int maxLag, double* value) const
{
    const int reach = std::max(1, int(P.halfLagReach * lag));
    *value = 0.0;
    if (2.0 * lag + reach + 1 > maxLag)
        return 0.0;
    return peakNear(2.0 * lag, reach, maxLag, value);
}

// An organ stop can hold a rank an octave below the key (a 16' under an 8') or a quint
// rank (partials at 1.5 times the key's): the sound then repeats only at twice the key's
// period, and the shortest lag near the best is the octave below the key. A note that
// really sounds there has its own series, whose odd partials 1, 3, 5, 7 are spread over
// it; a second rank adds a single odd partial of the longer period: its own fundamental
// (the sub-octave, a flue pipe with little of its own upper series) or the quint (3). So
// when the window also has a clear maximum at half the lag and at most one of those odd
// partials is there, the half lag is the key.
double PitchConfirmer::keyBelowRank(double lag, const int* peaks, int chosen, int maxLag) const
{
    const double half = 0.5 * lag;
    for (int j = 0; j < chosen; ++j) {
        if (std::abs(peaks[j] - half) > std::max(P.halfLagMinReach, P.halfLagReach * half)
            || nsdf[size_t(peaks[j])] < P.halfLagFloor)
            continue;
        if (!singleOddPartial(lag))
            return lag;
        double value = 0.0;
        if (peaks[j] < P.sharpLags)
            return sharpPeak(peaks[j], &value);
        return peakNear(peaks[j], 1, maxLag, &value);
    }
    return lag;
}

// True when at most one of the odd partials 1, 3, 5, 7 of the period `lag` (samples) is
// there, and at least three of them could be measured below the Nyquist frequency. An odd
// partial is there when its power reaches oddShare of the geometric mean of the two even
// partials beside it (the first: of the second partial). The powers come from the
// spectrum of the window that the first transform left in `signal`, each the highest bin
// within partialReach of where the partial falls.
bool PitchConfirmer::singleOddPartial(double lag) const
{
    const int transform = 2 * windowLength;
    const double step = transform / lag; // bins between partials
    double power[P.partials + 1] = {};
    int highest = 0;
    for (int h = 1; h <= P.partials; ++h) {
        const int centre = int(std::lround(h * step));
        const int reach = std::max(P.partialReach, int(P.placeError * h * step));
        if (centre + reach + 2 >= transform / 2)
            break;
        for (int k = centre - reach; k <= centre + reach; ++k)
            power[h] = std::max(power[h], hannPower(k));
        highest = h;
    }
    double loudest = 0.0;
    for (int h = 1; h <= highest; ++h)
        loudest = std::max(loudest, power[h]);
    int measured = 0;
    int present = 0;
    for (int h = 1; h + 1 <= highest; h += 2) {
        const double beside = h == 1 ? power[2] : std::sqrt(power[h - 1] * power[h + 1]);
        ++measured;
        if (power[h] >= P.oddShare * beside && power[h] >= P.audibleShare * loudest)
            ++present;
    }
    return measured >= P.minOddMeasured && present <= P.maxOddPresent;
}

// The power of bin k (2 <= k < transform / 2 - 2) of the Hann-windowed, padded window.
double PitchConfirmer::hannPower(int k) const
{
    const double* s = signal.data();
    const double re = 0.5 * s[2 * k] - 0.25 * (s[2 * k - 4] + s[2 * k + 4]);
    // s[1] holds the real part at the Nyquist frequency: the imaginary part at 0 Hz is 0.
    const double imBelow = k > 2 ? s[2 * k - 3] : 0.0;
    const double im = 0.5 * s[2 * k + 1] - 0.25 * (imBelow + s[2 * k + 5]);
    return re * re + im * im;
}

// The difference function at a fractional lag, from the power spectrum that the first
// transform left in `signal`: r(lag) is a sum of cosines over the bins, exact between
// the lags; m(lag) changes slowly and is interpolated.
double PitchConfirmer::exactAt(double lag) const
{
    const int transform = 2 * windowLength;
    const double* s = signal.data();
    const double angle = 2.0 * M_PI * lag / transform;
    const double c1 = std::cos(angle);
    const double s1 = std::sin(angle);
    double c = 1.0;
    double sn = 0.0;
    double sum = 0.0;
    for (int k = 1; k < transform / 2; ++k) {
        const double cNext = c * c1 - sn * s1;
        sn = sn * c1 + c * s1;
        c = cNext;
        sum += (s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]) * c;
    }
    sum = s[0] * s[0] + 2.0 * sum + s[1] * s[1] * std::cos(M_PI * lag);
    const int k = int(lag);
    const double frac = lag - k;
    const double e = energy[size_t(k)] + frac * (energy[size_t(k + 1)] - energy[size_t(k)]);
    return e > 0.0 ? 2.0 * sum / transform / e : 0.0;
}

// The maximum near integer lag k read between the lags: a parabola through the values
// half a lag either side, then the value at its vertex.
double PitchConfirmer::sharpPeak(int k, double* value) const
{
    const double y0 = exactAt(k - 0.5);
    const double y1 = nsdf[size_t(k)];
    const double y2 = exactAt(k + 0.5);
    const double curve = y0 - 2.0 * y1 + y2;
    double shift = curve < 0.0 ? 0.25 * (y0 - y2) / curve : 0.0;
    shift = std::clamp(shift, -0.5, 0.5);
    const double lag = k + shift;
    *value = exactAt(lag);
    return lag;
}

// The maximum of the difference function within `reach` lags of `lag`, interpolated by a parabola
// through the best lag and its neighbours; its value goes to *value.
double PitchConfirmer::peakNear(double lag, int reach, int maxLag, double* value) const
{
    const int from = std::max(1, int(std::floor(lag)) - reach);
    const int to = std::min(maxLag, int(std::ceil(lag)) + reach);
    int best = -1;
    for (int k = from; k <= to; ++k) {
        if (best < 0 || nsdf[size_t(k)] > nsdf[size_t(best)])
            best = k;
    }
    if (best < 1)
        return 0.0;
    const double y0 = nsdf[size_t(best - 1)];
    const double y1 = nsdf[size_t(best)];
    const double y2 = nsdf[size_t(best + 1)];
    const double curve = y0 - 2.0 * y1 + y2;
    double shift = curve < 0.0 ? 0.5 * (y0 - y2) / curve : 0.0;
    shift = std::clamp(shift, -0.5, 0.5);
    *value = y1 - 0.25 * (y0 - y2) * shift;
    return best + shift;
}

// A short period is read to a small fraction of a sample at best: C8 at 44.1 kHz spans
// 10.5 samples, and a twentieth of a sample is 8 cents. The same maximum a whole number
// of periods further divides that error by the number of periods.
double PitchConfirmer::refineLag(double lag, int maxLag) const
{
    const int periods = std::min(P.refinePeriods, int((maxLag - 1) / lag));
    if (periods < 2)
        return lag;
    double base = 0.0;
    peakNear(lag, 1, maxLag, &base);
    double value = 0.0;
    const double far = peakNear(periods * lag, std::max(1, int(lag * P.refineReach)), maxLag, &value);
    // Stretched partials can drift apart over many periods; keep the far reading only
    // where the signal still repeats there.
    if (far > 0.0 && value >= P.nearBest * base && std::abs(far / periods - lag) < 0.5)
        return far / periods;
    return lag;
}
