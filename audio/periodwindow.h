#ifndef PERIODWINDOW_H
#define PERIODWINDOW_H

#include <cstddef>
#include <vector>

// One window of sound and how well it repeats at each lag: the normalised square difference
//     nsdf(lag) = 2 r(lag) / m(lag),  r = autocorrelation, m = sum of both squared halves,
// which is 1 for a perfectly periodic signal at any multiple of its period, whatever the
// weight of the single harmonics, and the window's spectrum. It keeps nothing of earlier
// windows: the caller writes a window into samples() and calls analyse(); what it says is
// read off until the next window. Everything is sized in setup(); analyse() never allocates.
class PeriodWindow
{
public:
    // Room for windows of up to maxLength samples and lags up to lagLimit.
    void setup(int maxLength, int lagLimit);

    // Where the caller writes the window, less its mean, before analyse().
    double* samples() { return signal.data(); }

    // The window of `length` samples in samples(): nsdf for lags 0 .. maxLag() + 1, and the
    // spectrum of the window padded to twice its length (samples() is overwritten with it).
    void analyse(int length);

    int length() const { return windowLength; }
    // The longest lag looked at: half the window, at most the limit given to setup().
    int maxLag() const { return lastLag; }
    double at(int lag) const { return nsdf[std::size_t(lag)]; }

    // nsdf at a fractional lag, read from the spectrum: r(lag) is a sum of cosines over the
    // bins, exact between the lags; m(lag) changes slowly and is interpolated.
    double exactAt(double lag) const;
    // The maximum near integer lag k read between the lags: a parabola through the values
    // half a lag either side, then the value at its vertex (for narrow maxima of short periods).
    double sharpPeak(int k, double* value) const;
    // The maximum within `reach` lags of `lag`, interpolated by a parabola through the best
    // lag and its neighbours; 0 when there is none. Its value goes to *value.
    double peakNear(double lag, int reach, double* value) const;
    // The same maximum `periods` periods further, where the error of the lag is divided by as
    // many: lag itself when the window no longer repeats there within `keep` of its value at
    // lag (stretched partials drift apart over many periods), or when it lies out of range.
    double refine(double lag, int periods, double reach, double keep) const;

    // The power of bin k (2 <= k < transformSize() / 2 - 2) of the Hann-windowed, padded window.
    double hannPower(int k) const;
    int transformSize() const { return 2 * windowLength; }

private:
    std::vector<double> signal;   // the window, zero-padded; then its transform
    std::vector<double> spectrum; // its power spectrum, then the autocorrelation
    std::vector<double> nsdf;     // per lag 0 .. maxLag + 1, in [-1, 1]
    std::vector<double> energy;   // m(lag) of the window, 16-bit units squared
    std::vector<double> table;    // transform tables (audio/fft.h)
    std::vector<int> bitrev;
    int lagLimit = 0;
    int windowLength = 0;
    int lastLag = 0;
};

#endif // PERIODWINDOW_H
