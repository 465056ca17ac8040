#include "audio/inharmonicitymeter.h"

#include "audio/fft.h"

#include <algorithm>
#include <cmath>

namespace {

// The Gaussian window's width: sigma = length / WindowSigmas. At the ends it has fallen
// to exp(-WindowSigmas^2 / 8) = 3.4e-4 (-69 dB), so the cut adds no sidelobe above that;
// its spectrum's sigma is WindowSigmas / (2 pi) = 1.27 bins.
constexpr double WindowSigmas = 8.0;
// A peak is a partial when it stands this far above the median magnitude of the spectrum
// around it (18 dB). Noise alone: the largest of the few bins searched exceeds the
// median by more than this factor with a probability of about 1e-6 per bin (Rayleigh:
// P(m > 8 median) = 2^-64).
constexpr double FloorRatio = 8.0;
// ... and is no more than 60 dB under the loudest partial. The window's own floor lies at
// -69 dB, and a clean tone's distortion (16-bit rounding of a quiet sine puts its
// harmonics near -80 dB) must not pass for a series.
constexpr double LowestLevel = 1e-3;
// Where a partial is looked for: until three are found the series is not known and the
// hint may be off by half a semitone (70 cents either way); then the fitted series
// predicts the next one to a few cents, and 25 cents leaves room for a string that is
// not an ideal stiff bar, while staying under half the distance to its neighbours up to
// partial 40 (43 cents).
constexpr double OpenReachCents = 70.0;
constexpr double FittedReachCents = 25.0;
constexpr int FittedAfter = 3;
// The search stops after this many partials in a row were not found past partial 8: a
// hammer at 1/8 of the string silences every 8th, but not six in a row.
constexpr int MostMisses = 6;
constexpr int MissesFrom = 8;
// A partial further from the fit than this many times the fit's RMS (and more than
// OutlierCents) is a neighbouring peak taken by mistake, and the series is fitted again
// without it.
constexpr double OutlierSpread = 4.0;
constexpr double OutlierCents = 3.0;
// Samples taken for the median of the floor.
constexpr int FloorSamples = 64;

double centsToFactor(double cents)
{
    return std::exp2(cents / 1200.0);
}

int nearestPowerOfTwo(double x)
{
    int n = 16;
    while (n * 1.5 < x)
        n *= 2;
    return n;
}

} // namespace

const char* InharmonicityMeter::reason(Outcome outcome)
{
    switch (outcome) {
    case Measured:
        return "";
    case NoSound:
        return "no sound";
    case NoSeries:
        return "no note: no partial near the note";
    case TooFewPartials:
        return "too few partials to measure the inharmonicity";
    case OutOfRange:
        return "the note lies outside the piano's range";
    }
    return "";
}

bool InharmonicityMeter::setup(int rate)
{
    if (rate < 8000 || rate > 384000)
        return false;
    sampleRate = rate;
    capacity = windowFor(LowestHz);
    history.assign(size_t(capacity), 0.0);
    frame.assign(size_t(capacity), 0.0);
    window.assign(size_t(capacity), 0.0);
    windowLength = 0;
    table.assign(size_t(capacity / 4 + capacity), 0.0);
    bitrev.assign(size_t(2 + std::sqrt(capacity / 4.0) + 1), 0);
    scratch.assign(FloorSamples, 0.0);
    written = 0;
    return true;
}

void InharmonicityMeter::push(double x)
{
    if (capacity == 0)
        return;
    history[size_t(written % capacity)] = x;
    ++written;
}

int InharmonicityMeter::windowFor(double hintHz) const
{
    const double seconds = hintHz < 110.0 ? 1.5 : 0.75;
    return nearestPowerOfTwo(seconds * sampleRate);
}

InharmonicityMeter::Outcome InharmonicityMeter::measure(double hintHz, StiffStringFit& fit)
{
    fit = StiffStringFit();
    if (capacity == 0)
        return NoSound;
    const int64_t have = std::min<int64_t>(written, capacity);
    int n = std::min(windowFor(hintHz), capacity);
    while (n > have)
        n /= 2;
    const int64_t first = written - n;
    for (int i = 0; i < n; ++i)
        frame[size_t(i)] = history[size_t((first + i) % capacity)];
    return fitWindow(n, hintHz, fit);
}

InharmonicityMeter::Outcome InharmonicityMeter::measure(const double* samples, int count, double hintHz,
                                                        StiffStringFit& fit, int window)
{
    fit = StiffStringFit();
    if (capacity == 0)
        return NoSound;
    int n = std::min(window > 0 ? window : windowFor(hintHz), capacity);
    while (n > count)
        n /= 2;
    std::copy(samples, samples + std::max(n, 0), frame.begin());
    return fitWindow(n, hintHz, fit);
}

InharmonicityMeter::Outcome InharmonicityMeter::fitWindow(int n, double hintHz, StiffStringFit& fit)
{
    if (!(hintHz >= LowestHz && hintHz <= HighestHz))
        return OutOfRange;
    // Fewer than four periods of the lowest partial give no peak to place.
    if (n < 16 || n < 4.0 * sampleRate / hintHz)
        return NoSound;

    if (windowLength != n) {
        const double centre = 0.5 * (n - 1);
        const double sigma = n / WindowSigmas;
        for (int i = 0; i < n; ++i) {
            const double u = (i - centre) / sigma;
            window[size_t(i)] = std::exp(-0.5 * u * u);
        }
        windowLength = n;
    }
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += frame[size_t(i)];
    mean /= n;
    double energy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = (frame[size_t(i)] - mean) * window[size_t(i)];
        frame[size_t(i)] = v;
        energy += v * v;
    }
    if (!(energy > 0.0) || !std::isfinite(energy))
        return NoSound;
    length = n;
    rdft(n, 1, frame.data(), bitrev.data(), table.data());

    const double binHz = double(sampleRate) / n;
    const double topHz = 0.45 * sampleRate;
    double f1 = hintHz;
    double B = 0.0;
    double loudest = 0.0;
    int misses = 0;
    bool use[StiffStringFit::MaxPartials];
    std::fill(use, use + StiffStringFit::MaxPartials, true);
    for (int k = 1; k <= MostPartials && fit.count < StiffStringFit::MaxPartials; ++k) {
        const double predicted = StiffString::partialHz(f1, B, k);
        if (predicted > topHz)
            break;
        const double cents = fit.count < FittedAfter ? OpenReachCents : FittedReachCents;
        double reach = std::max(predicted * (centsToFactor(cents) - 1.0), 3.0 * binHz);
        reach = std::min(reach, 0.4 * f1);
        double hz = 0.0;
        double magnitude = 0.0;
        const bool found = findPeak(predicted, reach, hz, magnitude)
            && magnitude >= FloorRatio * floorNear(hz, 0.5 * f1) && magnitude >= LowestLevel * loudest;
        if (!found) {
            if (k > MissesFrom && ++misses >= MostMisses)
                break;
            continue;
        }
        misses = 0;
        loudest = std::max(loudest, magnitude);
        PartialReading& p = fit.partials[size_t(fit.count++)];
        p.n = k;
        p.hz = hz;
        p.amplitude = magnitude;
        if (fit.count == 1) {
            f1 = hz / k;
        } else {
            double g1 = f1;
            double g = B;
            if (fitSeries(fit, use, g1, g)) {
                f1 = g1;
                B = g;
            }
        }
    }
    if (fit.count == 0)
        return NoSeries;

    // Once more without the partials that lie far off the series: a neighbouring peak
    // (a sympathetic string, a second string of the unison) taken for the partial.
    if (fit.count >= MinPartials && fitSeries(fit, use, f1, B)) {
        double sum = 0.0;
        double weight = 0.0;
        for (int i = 0; i < fit.count; ++i) {
            const PartialReading& p = fit.partials[size_t(i)];
            const double r = 1200.0 * std::log2(p.hz / StiffString::partialHz(f1, B, p.n));
            sum += p.amplitude * r * r;
            weight += p.amplitude;
        }
        const double limit = std::max(OutlierSpread * std::sqrt(sum / weight), OutlierCents);
        int kept = 0;
        for (int i = 0; i < fit.count; ++i) {
            const PartialReading& p = fit.partials[size_t(i)];
            const double r = 1200.0 * std::log2(p.hz / StiffString::partialHz(f1, B, p.n));
            use[i] = std::fabs(r) <= limit;
            kept += use[i];
        }
        if (kept < fit.count && kept >= MinPartials) {
            int j = 0;
            for (int i = 0; i < fit.count; ++i)
                if (use[i])
                    fit.partials[size_t(j++)] = fit.partials[size_t(i)];
            fit.count = j;
            std::fill(use, use + StiffStringFit::MaxPartials, true);
            fitSeries(fit, use, f1, B);
        }
    }
    if (fit.count < MinPartials)
        return TooFewPartials;
    fit.f1Hz = f1;
    fit.B = B;
    finish(fit);
    fit.ok = true;
    return Measured;
}

double InharmonicityMeter::magnitudeAt(int k) const
{
    if (k <= 0)
        return std::fabs(frame[0]);
    if (k >= length / 2)
        return std::fabs(frame[1]);
    const double re = frame[size_t(2 * k)];
    const double im = frame[size_t(2 * k + 1)];
    return std::sqrt(re * re + im * im);
}

// The largest local maximum within reach of hz, placed by a parabola through the
// logarithms of the three bins at its top.
bool InharmonicityMeter::findPeak(double hz, double reachHz, double& peakHz, double& magnitude) const
{
    const double binHz = double(sampleRate) / length;
    const int low = std::max(2, int(std::ceil((hz - reachHz) / binHz)));
    const int high = std::min(length / 2 - 2, int(std::floor((hz + reachHz) / binHz)));
    int best = -1;
    double bestMagnitude = 0.0;
    for (int k = low; k <= high; ++k) {
        const double m = magnitudeAt(k);
        if (m > bestMagnitude && m >= magnitudeAt(k - 1) && m > magnitudeAt(k + 1)) {
            best = k;
            bestMagnitude = m;
        }
    }
    if (best < 0)
        return false;
    const double a = std::log(std::max(magnitudeAt(best - 1), 1e-300));
    const double b = std::log(bestMagnitude);
    const double c = std::log(std::max(magnitudeAt(best + 1), 1e-300));
    const double curve = a - 2.0 * b + c;
    const double p = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    peakHz = (best + p) * binHz;
    magnitude = std::exp(b - 0.25 * (a - c) * p);
    return true;
}

// The median magnitude of up to FloorSamples bins spread over hz +- spanHz.
double InharmonicityMeter::floorNear(double hz, double spanHz) const
{
    const double binHz = double(sampleRate) / length;
    const int low = std::max(1, int((hz - spanHz) / binHz));
    const int high = std::min(length / 2 - 1, int((hz + spanHz) / binHz));
    if (high < low)
        return 0.0;
    const int step = std::max(1, (high - low + 1) / FloorSamples);
    int count = 0;
    for (int k = low; k <= high && count < FloorSamples; k += step)
        scratch[size_t(count++)] = magnitudeAt(k);
    std::nth_element(scratch.begin(), scratch.begin() + count / 2, scratch.begin() + count);
    return scratch[size_t(count / 2)];
}

namespace {

// One partial as a point of the straight line the series is: x = n^2, y = (f_n / n)^2,
// with its weight. Each partial's error is counted in hertz, weighted by its amplitude, as
// a careful fit by hand weighs them; in y that is a weight of A_n n^2 / y_n^2 (an error of
// e Hz at partial n moves y_n by 2 y_n e / f_n).
struct SeriesPoint
{
    double x, y, w;
    explicit SeriesPoint(const PartialReading& p)
        : x(double(p.n) * p.n)
        , y((p.hz / p.n) * (p.hz / p.n))
        , w(p.amplitude * p.n * p.n / (y * y))
    {
    }
};

} // namespace

// Weighted least squares of y = (f_n / n)^2 against x = n^2: y = f0^2 (1 + B x). A negative
// B is no string: the series is then fitted as a harmonic one.
bool InharmonicityMeter::fitSeries(const StiffStringFit& fit, const bool* use, double& f1, double& B)
{
    double sw = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    int used = 0;
    for (int i = 0; i < fit.count; ++i) {
        if (!use[i])
            continue;
        const SeriesPoint q(fit.partials[size_t(i)]);
        sw += q.w;
        sx += q.w * q.x;
        sy += q.w * q.y;
        ++used;
    }
    if (used == 0 || !(sw > 0.0))
        return false;
    const double mx = sx / sw;
    const double my = sy / sw;
    double sxx = 0.0;
    double sxy = 0.0;
    for (int i = 0; i < fit.count; ++i) {
        if (!use[i])
            continue;
        const SeriesPoint q(fit.partials[size_t(i)]);
        sxx += q.w * (q.x - mx) * (q.x - mx);
        sxy += q.w * (q.x - mx) * (q.y - my);
    }
    double slope = used >= 2 && sxx > 0.0 ? sxy / sxx : 0.0;
    double a = my - slope * mx;
    if (slope < 0.0 || !(a > 0.0)) {
        slope = 0.0;
        a = my;
    }
    if (!(a > 0.0) || !std::isfinite(a))
        return false;
    B = slope / a;
    f1 = std::sqrt(a) * std::sqrt(1.0 + B);
    return true;
}

void InharmonicityMeter::finish(StiffStringFit& fit) const
{
    double loudest = 0.0;
    for (int i = 0; i < fit.count; ++i)
        loudest = std::max(loudest, fit.partials[size_t(i)].amplitude);
    double sum = 0.0;
    double weight = 0.0;
    for (int i = 0; i < fit.count; ++i) {
        PartialReading& p = fit.partials[size_t(i)];
        p.amplitude /= loudest;
        p.cents = 1200.0 * std::log2(p.hz / (p.n * fit.f1Hz));
        const double r = p.cents - StiffString::stretchCents(fit.B, p.n);
        sum += p.amplitude * r * r;
        weight += p.amplitude;
    }
    fit.residualCents = std::sqrt(sum / weight);
}
