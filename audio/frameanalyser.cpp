#include "audio/frameanalyser.h"

#include "audio/fastlog2.h"
#include "audio/fft.h"
#include "strobe/band.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace {
constexpr double QuarterTurnsPerRadian = 0.6366197723675814; // 2 / pi

// atan(j / 64) for j = 0 .. 64, the anchors of the phase computation.
struct AtanTable
{
    double v[65];
    AtanTable()
    {
        for (int j = 0; j <= 64; ++j)
            v[j] = std::atan(j / 64.0);
    }
};
const AtanTable atanTable;
} // namespace

FrameAnalyser::FrameAnalyser() = default;

// atan2 runs for every bin of every frame and glibc's costs about 20 ns; this one
// agrees with it to a few units in the last place, signs of zeros included. The ratio
// t = min / max in [0, 1] is split at the nearest multiple c of 1/64:
// atan t = atan c + atan u with u = (t - c) / (1 + t c), |u| <= 1/128, where five
// terms of the series leave an error below 1e-22.
double FrameAnalyser::phaseOf(double im, double re)
{
    const double ax = std::abs(re);
    const double ay = std::abs(im);
    const bool steep = ay > ax;
    const double num = steep ? ax : ay;
    const double den = steep ? ay : ax;
    const double t = num / den;
    if (!(t <= 1.0)) // both zero, or not finite
        return std::atan2(im, re);
    const int j = int(t * 64.0 + 0.5);
    const double c = j * (1.0 / 64.0);
    const double u = (t - c) / (1.0 + t * c);
    const double u2 = u * u;
    const double series = u * (1.0 - u2 * (1.0 / 3 - u2 * (1.0 / 5 - u2 * (1.0 / 7 - u2 * (1.0 / 9)))));
    double a = atanTable.v[j] + series;
    if (steep)
        a = M_PI_2 - a;
    if (re < 0.0)
        a = M_PI - a;
    return std::signbit(im) ? -a : a;
}

bool FrameAnalyser::setup(int blockSize)
{
    if (blockSize < 2 || (blockSize & (blockSize - 1)) != 0) {
        qWarning("FrameAnalyser: got block size %d, but it must be a power of two >= 2", blockSize);
        return false;
    }
    n = blockSize;
    refLog = fastLog2Q16(n) + 65536;
    for (auto& frame : frames)
        frame.resize(2 * n);
    table.resize(5 * n / 2);
    bitrev.resize(int(std::ceil(std::sqrt(double(n)))) + 2);
    bitrev[0] = 0;
    const double s = std::sin(M_PI / (2.0 * n));
    alpha = 2.0 * s * s;
    beta = std::sin(M_PI / n);
    wc = -1.0;
    ws = 0.0;
    count = 0;
    return true;
}

bool FrameAnalyser::push(double x)
{
    if (n == 0)
        return false;
    const double c = wc;
    frames[roleP][count] = x * (1.0 + c);
    frames[roleO][n + count] = x * (1.0 - c);
    wc = c - alpha * c + beta * ws;
    ws = ws - alpha * ws - beta * c;
    if (++count < n)
        return false;

    count = 0;
    const int16_t oldP = roleP;
    roleP = roleC;
    roleC = roleO;
    roleO = oldP;

    double* spec = frames[roleC].data();
    rdft(2 * n, 1, spec, bitrev.data(), table.data());
    spec[0] *= spec[0];
    spec[1] = 0.0;
    double largest = 0.0;
    for (int i = 2; i < 2 * n; i += 2) {
        const double re = spec[i];
        const double im = spec[i + 1];
        const double power = re * re + im * im;
        spec[i] = power;
        spec[i + 1] = phaseOf(im, re);
        largest = std::max(largest, power);
    }
    level = fastLog2Q16(largest);
    // The recurrence drifts slowly; restarting it each frame keeps the window exact.
    wc = -1.0;
    ws = 0.0;
    return true;
}

int FrameAnalyser::direction(int i) const
{
    if (i < 4)
        return 2;
    if (i >= 2 * n - 2)
        return -2;
    const double* spec = current();
    return spec[i + 2] > spec[i - 2] ? 2 : -2;
}

int FrameAnalyser::climb(int i) const
{
    if (i < 2)
        return 2;
    if (i > 2 * n - 2)
        return 2 * n - 2;
    const double* spec = current();
    int d = direction(i);
    for (;;) {
        const int j = i + d;
        if (!(spec[j] > spec[i]))
            return i;
        i = j;
        d = direction(j);
    }
}

double FrameAnalyser::binFrequency(int i) const
{
    double advance = (previous()[i + 1] - current()[i + 1]) * QuarterTurnsPerRadian;
    // Over half a frame an odd bin turns by half a cycle more than an even one.
    if (i % 4 != 0)
        advance += 2.0;
    if (advance > 2.0)
        advance -= 4.0;
    else if (advance < -2.0)
        advance += 4.0;
    return (i + advance) * 0.5;
}

void FrameAnalyser::updateBand(Band& band, double sense)
{
    if (band.rel > 0.5)
        return;
    const double nominal = band.rel * 2.0 * n;
    // The measured ratio divides by the nominal position: a band at zero (or not a
    // number) would poison its average for good, so it is left as it is.
    if (!(nominal > 0.0))
        return;
    const int k0 = int(std::floor(nominal + 0.5));
    const int i = climb(2 * k0);
    band.amplitude = std::sqrt(std::sqrt(current()[i]));

    const double f = binFrequency(i);
    band.ratioSum += f / nominal;
    band.ratioCount += 1;

    const double step = sense * (f - nominal);
    band.phaseStep = step;
    band.phase += std::clamp(step, -0.5, 0.5);
    if (band.phase > 0.0)
        band.phase -= 2.0;
    else if (band.phase < -2.0)
        band.phase += 2.0;
}

double FrameAnalyser::detectPitch(double rate)
{
    if (n == 0)
        return 0.0;
    const int len = 2 * n;
    const double* spec = current();
    double* s = frames[roleS].data();
    s[0] = 0.0;
    for (int k = 1; k < n; ++k)
        s[k] = spec[2 * k];
    std::fill(s + n, s + len, 0.0);
    ddct(len, 1, s, bitrev.data(), table.data());

    int k0 = 0;
    while (k0 < n && s[k0] > 0.0)
        ++k0;
    // With n = 2 and no zero crossing there is no lag left to search.
    if (k0 >= len - 2)
        return 0.0;

    // Compensate the window's own autocorrelation, 1 + cos(lag angle), and keep the
    // first lag that no later one beats by 12 %: short lags win against octave errors.
    const double step = M_PI / len;
    const double h = std::sin(0.5 * step);
    const double ca = 2.0 * h * h;
    const double cb = std::sin(step);
    double cosT = std::cos(k0 * step);
    double sinT = std::sin(k0 * step);
    double best = -1e300;
    int p = k0;
    for (int k = k0; k < len - 2; ++k) {
        const double sum = s[k] + s[k + 1];
        if (sum > best) {
            p = k;
            best = 1.12 * sum;
        }
        s[k] /= 1.0 + cosT;
        const double c = cosT;
        cosT = c - ca * c - cb * sinT;
        sinT = sinT - ca * sinT + cb * c;
    }
    s[len - 1] = -1e300;
    while (s[p + 1] > s[p])
        ++p;

    // Only silence leads to p = 0 or a zero peak; no lag can be interpolated there.
    if (p == 0 || s[p] == 0.0)
        return 0.0;
    const double lag = p + 0.5 + (s[p + 1] - s[p - 1]) / s[p];
    if (!(lag > 0.0))
        return 0.0;
    const double bins = std::min(4.0 * n / lag, double(n));
    const int k = int(std::floor(bins + 0.5));
    const int i = climb(2 * k);
    return binFrequency(i) / len * rate;
}

void FrameAnalyser::takeSpectrum()
{
    if (!owner.specPoints)
        return;
    QVector<QPoint>& points = *owner.specPoints;
    points.clear();
    if (!owner.baseRel || !owner.span || !owner.specRef || n == 0)
        return;

    // Computed in doubles first: a wild baseRel or span must give an empty range,
    // not an overflowed index.
    const double startD = std::max(4.0, 2.0 * std::floor(n * *owner.baseRel + 0.5));
    const double endD = 2.0 * std::min(double(n - 2), std::floor(2.0 * startD * *owner.span + 0.5));
    if (!(startD < endD))
        return;
    const int start = int(startD);
    const int end = int(endD);
    const int ref = *owner.specRef;
    const double* cur = current();
    const double* prev = previous();

    // Peaks are at most one per two bins, four points each.
    if (points.capacity() < 2 * n)
        points.reserve(2 * n);

    int i = start;
    bool havePeak = false;
    int xL = 0, yL = 0, xP = 0, yP = 0;
    while (i < end) {
        while (!(cur[i] > cur[i - 2])) {
            i += 2;
            if (i >= end)
                break;
        }
        const int v = i - 2;
        const int xv = fastLog2Q16(binFrequency(v)) - refLog;
        const int yv = ref - fastLog2Q16(cur[v]);

        // Keep a peak whose valleys lie, on average, over 1.5 times as deep as the peak.
        if (havePeak && 3 * yP < yL + yv) {
            points.append(QPoint(xL, yL));
            points.append(QPoint(xP, yP));
            points.append(QPoint(xP, yP));
            points.append(QPoint(xv, yv));
        }

        int p = v;
        int j = i;
        if (i < end) {
            while (!(cur[j] < cur[j - 2])) {
                j += 2;
                if (j >= end)
                    break;
            }
            p = j - 2;
        }
        xP = fastLog2Q16(binFrequency(p)) - refLog;
        // The previous frame must show a maximum within one bin of p.
        havePeak = (prev[p] > prev[p + 2] || prev[p + 2] > prev[p + 4])
            && (prev[p] > prev[p - 2] || (p >= 4 && prev[p - 2] > prev[p - 4]));
        yP = ref - fastLog2Q16(cur[p]);
        xL = xv;
        yL = yv;
        i = j;
    }
}
