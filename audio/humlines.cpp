#include "audio/humlines.h"

#include "audio/periodwindow.h"

#include <algorithm>
#include <cmath>

namespace {

double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

// The sums over j in [0, length) of cos(2 w j) and sin(2 w j), in closed form: the
// geometric series of exp(2 i w j), for 0 < w < pi.
void doubleAngleSums(double w, int length, double* cosSum, double* sinSum)
{
    const double scale = std::sin(length * w) / std::sin(w);
    *cosSum = scale * std::cos((length - 1) * w);
    *sinSum = scale * std::sin((length - 1) * w);
}

// The complex amplitudes of `count` lines at w[i] radians per sample in x[0 .. length), by
// least squares on a cosine and a sine each: a[i] cos + b[i] sin is line i. One pass over
// the samples for all of them: the lines are independent, so the processor works on them
// side by side. The sums of the cosines and sines with each other do not depend on x and
// are taken in closed form.
void fitLines(const double* x, int length, const double* w, int count, double* a, double* b)
{
    constexpr int Room = HumLines::MaxLines;
    double c1[Room], s1[Room], c[Room], sn[Room];
    double xc[Room] = {}, xs[Room] = {};
    for (int i = 0; i < count; ++i) {
        c1[i] = std::cos(w[i]);
        s1[i] = std::sin(w[i]);
        c[i] = 1.0;
        sn[i] = 0.0;
    }
    for (int j = 0; j < length; ++j) {
        const double xj = x[j];
        for (int i = 0; i < count; ++i) {
            xc[i] += xj * c[i];
            xs[i] += xj * sn[i];
            const double next = c[i] * c1[i] - sn[i] * s1[i];
            sn[i] = sn[i] * c1[i] + c[i] * s1[i];
            c[i] = next;
        }
    }
    for (int i = 0; i < count; ++i) {
        double cos2 = 0.0, sin2 = 0.0;
        doubleAngleSums(w[i], length, &cos2, &sin2);
        const double cc = 0.5 * (length + cos2); // sum of cos^2
        const double ss = 0.5 * (length - cos2); // sum of sin^2
        const double cs = 0.5 * sin2;            // sum of cos sin
        const double det = cc * ss - cs * cs;
        if (!(det > 0.0)) {
            a[i] = b[i] = 0.0;
            continue;
        }
        a[i] = (xc[i] * ss - xs[i] * cs) / det;
        b[i] = (xs[i] * cc - xc[i] * cs) / det;
    }
}

// The complex amplitude of the line at w radians per sample in x[0 .. length), by least
// squares on a cosine and a sine: *a cos + *b sin is the line.
void fitLine(const double* x, int length, double w, double* a, double* b)
{
    fitLines(x, length, &w, 1, a, b);
}

} // namespace

double HumLines::linePower(const double* window, int length, double hz) const
{
    double a = 0.0, b = 0.0;
    fitLine(window, length, 2.0 * M_PI * hz / rate, &a, &b);
    return 0.5 * (a * a + b * b);
}

// The lines at the mains harmonics that carry humShare of the power are noted; a line known
// already (from the hum alone, or before the last attack) stays on weaker evidence: the sound
// before an attack that the onset test passed late holds the note's first moments, whose
// power and spread would hide the weaker hum lines from the stricter test.
void HumLines::find(const double* window, int length)
{
    const int known = lines;
    double knownHz[MaxLines];
    std::copy(lineHz, lineHz + known, knownHz);
    lines = 0;
    linesPower = 0.0;
    double power = 0.0;
    for (int j = 0; j < length; ++j)
        power += window[j] * window[j];
    power /= length;
    if (!(power > P.silentPower))
        return;
    const double halfBin = 0.5 * rate / length; // Hz
    double hz[MaxLines];
    int count = 0;
    for (double mains : P.mainsHz) {
        for (int h = 1; h <= harmonics() && h * mains < P.humTopShare * rate; ++h)
            hz[count++] = h * mains;
    }
    double w[MaxLines] = {}, a[MaxLines] = {}, b[MaxLines] = {};
    for (int i = 0; i < count; ++i)
        w[i] = 2.0 * M_PI * hz[i] / rate;
    fitLines(window, length, w, count, a, b);
    for (int i = 0; i < count; ++i) {
        const double p = 0.5 * (a[i] * a[i] + b[i] * b[i]);
        // A line at hz itself, not a partial of a note a few hertz beside it that leaks
        // into the fit: a steady line keeps only sinc^2(1/2) = 0.41 of its power half a
        // bin away, while a partial off by more than a quarter of a bin is louder on its
        // own side. A line known already need only still be there, with no partial beside
        // it louder than itself.
        const bool wasKnown = std::find(knownHz, knownHz + known, hz[i]) != knownHz + known;
        const double share = wasKnown ? P.humLineShare : P.humShare;
        const double contrast = wasKnown ? P.keptLineContrast : P.lineContrast;
        if (p >= share * power && p >= contrast * linePower(window, length, hz[i] - halfBin)
            && p >= contrast * linePower(window, length, hz[i] + halfBin)) {
            lineHz[lines++] = hz[i];
            linesPower += p;
        }
    }
}

void HumLines::remove(double* window, int length) const
{
    for (int i = 0; i < lines; ++i) {
        const double w = 2.0 * M_PI * lineHz[i] / rate;
        double a = 0.0, b = 0.0;
        fitLine(window, length, w, &a, &b);
        const double c1 = std::cos(w);
        const double s1 = std::sin(w);
        double c = 1.0, sn = 0.0;
        for (int j = 0; j < length; ++j) {
            window[j] -= a * c + b * sn;
            const double next = c * c1 - sn * s1;
            sn = sn * c1 + c * s1;
            c = next;
        }
    }
}

bool HumLines::alone(double hz, const PeriodWindow& window)
{
    for (double mains : P.mainsHz) {
        // Hum repeats at the mains period, or twice it; a note at a higher harmonic of
        // the mains frequency has nothing at the odd ones below it, and is a note.
        if (std::abs(cents(hz, mains)) >= P.humCents && std::abs(cents(hz, 0.5 * mains)) >= P.humCents)
            continue;
        const int transform = window.transformSize();
        const double step = mains * transform / rate; // bins between the lines
        double total = 0.0;
        double line[MaxLines / 2 + 1] = {};
        for (int k = 2; k < transform / 2 - 2; ++k) {
            const double p = window.hannPower(k);
            total += p;
            const double h = std::round(k / step);
            if (h >= 1.0 && h <= harmonics() && std::abs(k - h * step) <= P.humLineReach)
                line[int(h)] += p;
        }
        double hum = 0.0;
        for (double p : line)
            hum += p;
        if (!(total > 0.0) || hum < P.humAloneShare * total)
            continue;
        // The window had the lines known so far taken out already: add the others.
        for (int h = 1; h <= harmonics(); ++h) {
            bool known = false;
            for (int i = 0; i < lines; ++i)
                known = known || lineHz[i] == h * mains;
            if (!known && line[h] >= P.humLineShare * total && lines < MaxLines)
                lineHz[lines++] = h * mains;
        }
        return true;
    }
    return false;
}
