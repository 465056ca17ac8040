/*
 * Measures how strongly a window of sound repeats at each lag, using a forward transform, its
 * power spectrum and a second transform back to the autocorrelation. setup() sizes the buffers,
 * then each analyse() turns the samples in place into their spectrum, so a window must be written
 * anew before every call. The peak searches read the nsdf table it leaves; exactAt() and
 * hannPower() go back to the spectrum in the same buffer.
 */
#include "audio/periodwindow.h"

#include "audio/fft.h"

#include <algorithm>
#include <cmath>

void PeriodWindow::setup(int maxLength, int limit)
{
    lagLimit = limit;
    const int transform = 2 * maxLength;
    signal.assign(size_t(transform), 0.0);
    spectrum.assign(size_t(transform), 0.0);
    // Two entries beyond the limit: index 0, and one lag past the longest, which peakNear() and
    // exactAt() read as a right-hand neighbour.
    nsdf.assign(size_t(limit + 2), 0.0);
    energy.assign(size_t(limit + 2), 0.0);
    table.assign(size_t(transform / 4 + transform), 0.0);
    bitrev.assign(size_t(2 + int(std::ceil(std::sqrt(transform / 4.0)))), 0);
    // Build the tables now: the first measurement must not pay for them.
    rdft(transform, 1, signal.data(), bitrev.data(), table.data());
    std::fill(signal.begin(), signal.end(), 0.0);
    windowLength = 0;
    // With no lag to search, peakNear() returns 0 and refine() hands its lag back until a window
    // is analysed.
    lastLag = 0;
}

void PeriodWindow::analyse(int length)
{
    double total = 0.0;
    for (int j = 0; j < length; ++j)
        total += signal[size_t(j)] * signal[size_t(j)];
    // The upper half still holds the previous transform and would leak into this one.
    std::fill(signal.begin() + length, signal.begin() + 2 * length, 0.0);
    windowLength = length;
    const int maxLag = std::min(length / 2, lagLimit);
    lastLag = maxLag;
    // m(lag): the energy of both overlapping parts, shrinking by one sample at each end.
    double m = 2.0 * total;
    energy[0] = m;
    // Must run before the transform overwrites the samples. With 4 samples, lag 1 drops x0 from
    // the shifted part and x3 from the unshifted one.
    for (int lag = 1; lag <= maxLag + 1; ++lag) {
        const double a = signal[size_t(lag - 1)];
        const double b = signal[size_t(length - lag)];
        m -= a * a + b * b;
        energy[size_t(lag)] = m;
    }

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
        // Silence, or rounding that takes the energy to zero or below, reads as no repetition.
        nsdf[size_t(lag)] = e > 0.0 ? scale * p[2 * lag] / e : 0.0;
    }
}

double PeriodWindow::hannPower(int k) const
{
    const double* s = signal.data();
    // Hann windowing done on the spectrum: padding to twice the length halves the bin spacing, so
    // the neighbours to subtract lie two bins away.
    const double re = 0.5 * s[2 * k] - 0.25 * (s[2 * k - 4] + s[2 * k + 4]);
    // s[1] holds the real part at the Nyquist frequency: the imaginary part at 0 Hz is 0.
    const double imBelow = k > 2 ? s[2 * k - 3] : 0.0;
    const double im = 0.5 * s[2 * k + 1] - 0.25 * (imBelow + s[2 * k + 5]);
    return re * re + im * im;
}

double PeriodWindow::exactAt(double lag) const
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
        // Rotates the cosine on by one bin, sparing a cos() call for each.
        const double cNext = c * c1 - sn * s1;
        sn = sn * c1 + c * s1;
        c = cNext;
        sum += (s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]) * c;
    }
    sum = s[0] * s[0] + 2.0 * sum + s[1] * s[1] * std::cos(M_PI * lag);
    const int k = int(lag);
    const double frac = lag - k;
    // Needs lag below maxLag() + 1, the last energy filled in.
    const double e = energy[size_t(k)] + frac * (energy[size_t(k + 1)] - energy[size_t(k)]);
    return e > 0.0 ? 2.0 * sum / transform / e : 0.0;
}

double PeriodWindow::sharpPeak(int k, double* value) const
{
    const double y0 = exactAt(k - 0.5);
    const double y1 = nsdf[size_t(k)];
    const double y2 = exactAt(k + 0.5);
    const double curve = y0 - 2.0 * y1 + y2;
    // 0.25 rather than 0.5 because the points are half a lag apart: 0.8, 0.9, 0.84 give a curve of
    // -0.16 and a shift of 0.0625.
    double shift = curve < 0.0 ? 0.25 * (y0 - y2) / curve : 0.0;
    shift = std::clamp(shift, -0.5, 0.5);
    const double lag = k + shift;
    *value = exactAt(lag);
    return lag;
}

double PeriodWindow::peakNear(double lag, int reach, double* value) const
{
    const int from = std::max(1, int(std::floor(lag)) - reach);
    const int to = std::min(lastLag, int(std::ceil(lag)) + reach);
    int best = -1;
    for (int k = from; k <= to; ++k) {
        if (best < 0 || nsdf[size_t(k)] > nsdf[size_t(best)])
            best = k;
    }
    // The range held no lag; *value stays as the caller set it.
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

double PeriodWindow::refine(double lag, int periods, double reach, double keep) const
{
    // Keeps the far peak inside the table: with lastLag 1000 and lag 300, at most 3 periods. The
    // lag must be positive.
    periods = std::min(periods, int((lastLag - 1) / lag));
    if (periods < 2)
        return lag;
    double base = 0.0;
    peakNear(lag, 1, &base);
    double value = 0.0;
    const double far = peakNear(periods * lag, std::max(1, int(lag * reach)), &value);
    // Half a lag or more of change means another peak was caught: from lag 100 over 8 periods, 803
    // gives 100.375 and passes, 804 gives 100.5 and is dropped.
    if (far > 0.0 && value >= keep * base && std::abs(far / periods - lag) < 0.5)
        return far / periods;
    return lag;
}
