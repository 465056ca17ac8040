#include "scale/inharmonicitymodel.h"

#include "scale/pianokeyboard.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Point
{
    double x; // key
    double y; // ln B
};

// Tukey's biweight with a fixed width: a sample more than a factor of 2 off the line
// (ln 2 in ln B) gets no weight. Measured B scatters by 5 to 20 % about a smooth
// curve; a fixed width works with the four samples a quick profile has, where a width
// scaled from the residuals' median would be noise.
constexpr double robustWidth = 0.6931471805599453;
// A key further than an octave from every sample on its side of the break has a B that
// is extrapolated, and the output says so.
constexpr int reach = 12;

using Basis = std::function<std::array<double, 3>(double x)>;

// Weighted least squares on up to three basis functions by the normal equations (the
// keys are small numbers and the systems 3 x 3, so their conditioning is harmless).
bool solve(const std::vector<Point>& pts, const std::vector<double>& w, int p, const Basis& basis,
           std::array<double, 3>& c)
{
    double a[3][4] = {};
    for (size_t i = 0; i < pts.size(); ++i) {
        const std::array<double, 3> f = basis(pts[i].x);
        for (int r = 0; r < p; ++r) {
            for (int s = 0; s < p; ++s)
                a[r][s] += w[i] * f[size_t(r)] * f[size_t(s)];
            a[r][3] += w[i] * f[size_t(r)] * pts[i].y;
        }
    }
    for (int col = 0; col < p; ++col) {
        int pivot = col;
        for (int r = col + 1; r < p; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12)
            return false;
        for (int s = 0; s < 4; ++s)
            std::swap(a[col][s], a[pivot][s]);
        for (int r = 0; r < p; ++r) {
            if (r == col)
                continue;
            const double m = a[r][col] / a[col][col];
            for (int s = col; s < 4; ++s)
                a[r][s] -= m * a[col][s];
        }
    }
    for (int r = 0; r < p; ++r)
        c[size_t(r)] = a[r][3] / a[r][r];
    return true;
}

double valueAt(const Basis& basis, const std::array<double, 3>& c, int p, double x)
{
    const std::array<double, 3> f = basis(x);
    double v = 0.0;
    for (int r = 0; r < p; ++r)
        v += c[size_t(r)] * f[size_t(r)];
    return v;
}

// Least squares, then reweighted so that an outlier sample stops pulling the line.
// Returns the clipped squared residuals' sum, or -1 when the points do not fix the fit.
double robustFit(const std::vector<Point>& pts, int p, const Basis& basis, std::array<double, 3>& c)
{
    std::vector<double> w(pts.size(), 1.0);
    if (!solve(pts, w, p, basis, c))
        return -1.0;
    for (int iteration = 0; iteration < 20; ++iteration) {
        for (size_t i = 0; i < pts.size(); ++i) {
            const double u = (pts[i].y - valueAt(basis, c, p, pts[i].x)) / robustWidth;
            w[i] = std::fabs(u) < 1.0 ? (1.0 - u * u) * (1.0 - u * u) : 0.0;
        }
        std::array<double, 3> next = c;
        if (!solve(pts, w, p, basis, next))
            break; // too few samples kept to fix the fit: the last one stands
        c = next;
    }
    double score = 0.0;
    for (const Point& pt : pts) {
        const double r = pt.y - valueAt(basis, c, p, pt.x);
        score += std::min(r * r, robustWidth * robustWidth);
    }
    return score;
}

double typicalLn(int key)
{
    struct Anchor
    {
        int key;
        double B;
    };
    static constexpr Anchor anchors[] = {{1, 3.5e-4}, {28, 1.0e-4}, {49, 7e-4}, {88, 5e-3}};
    size_t i = 0;
    while (i + 2 < std::size(anchors) && key > anchors[i + 1].key)
        ++i;
    const Anchor& a = anchors[i];
    const Anchor& b = anchors[i + 1];
    const double t = double(key - a.key) / (b.key - a.key);
    return std::log(a.B) + t * (std::log(b.B) - std::log(a.B));
}

std::array<double, 3> hinge(double x, int k)
{
    return {1.0, std::min(x - k, 0.0), std::max(x - k, 0.0)};
}

} // namespace

double InharmonicityModel::typicalB(int key)
{
    return PianoKeyboard::isKey(key) ? std::exp(typicalLn(key)) : 0.0;
}

InharmonicityModel::InharmonicityModel(const QList<Sample>& samples)
{
    std::vector<Point> pts;
    for (const Sample& s : samples)
        if (PianoKeyboard::isKey(s.key) && std::isfinite(s.B) && s.B > 0.0)
            pts.push_back({double(s.key), std::log(s.B)});
    used = int(pts.size());

    auto countBelow = [&](int k) {
        return int(std::count_if(pts.begin(), pts.end(), [k](const Point& p) { return p.x < k; }));
    };
    auto countAbove = [&](int k) {
        return int(std::count_if(pts.begin(), pts.end(), [k](const Point& p) { return p.x > k; }));
    };

    // The break where two lines explain the samples best, when both sides have a line's
    // worth of samples. Ties go to the break nearer the typical one.
    double best = -1.0;
    std::array<double, 3> hingeC {};
    for (int k = firstBreakKey; k <= lastBreakKey; ++k) {
        if (countBelow(k) < 2 || countAbove(k) < 2)
            continue;
        std::array<double, 3> c {};
        const double score = robustFit(
            pts, 3, [k](double x) { return hinge(x, k); }, c);
        const bool nearer = std::abs(k - typicalBreakKey) < std::abs(breakAt - typicalBreakKey);
        if (score >= 0.0 && (best < 0.0 || score < best - 1e-12 || (score < best + 1e-12 && nearer))) {
            best = score;
            breakAt = k;
            hingeC = c;
        }
    }
    breakFromSamples = best >= 0.0;

    std::array<double, 88> line {};
    const int kb = breakAt;
    if (breakFromSamples) {
        for (int key = 1; key <= 88; ++key)
            line[size_t(key - 1)] = valueAt([kb](double x) { return hinge(x, kb); }, hingeC, 3, key);
    } else {
        // One side at most has a line's worth of samples; the other follows the typical
        // grand's shape from where the two meet.
        std::vector<Point> below;
        std::vector<Point> above;
        for (const Point& p : pts)
            (p.x < kb ? below : above).push_back(p);
        auto lineBasis = [kb](double x) { return std::array<double, 3> {1.0, x - kb, 0.0}; };
        std::array<double, 3> c {};
        const bool fitAbove = above.size() >= 2 && robustFit(above, 2, lineBasis, c) >= 0.0;
        const bool fitBelow = !fitAbove && below.size() >= 2 && robustFit(below, 2, lineBasis, c) >= 0.0;
        double shift = 0.0; // of the typical shape, in ln B
        if (fitAbove || fitBelow) {
            shift = c[0] - typicalLn(kb);
        } else if (!pts.empty()) {
            // One or two samples that fix no line: the typical shape through their mean.
            for (const Point& p : pts)
                shift += p.y - typicalLn(int(p.x));
            shift /= double(pts.size());
        }
        for (int key = 1; key <= 88; ++key) {
            const bool fitted = (fitAbove && key >= kb) || (fitBelow && key < kb);
            line[size_t(key - 1)] = fitted ? valueAt(lineBasis, c, 2, key) : typicalLn(key) + shift;
        }
        for (int key = 1; key <= 88; ++key)
            isFilled[size_t(key - 1)] = !((fitAbove && key >= kb) || (fitBelow && key < kb));
    }
    // More than an octave past the outermost sample a fitted line is a guess: from there
    // on the typical grand's shape continues it, so that two close samples with a steep
    // line between them cannot send the ends of the keyboard to absurd values.
    int lowest = 89;
    int highest = 0;
    for (const Point& p : pts) {
        if (p.x < kb)
            lowest = std::min(lowest, int(p.x));
        else
            highest = std::max(highest, int(p.x));
    }
    for (int key = highest + reach + 1; highest > 0 && key <= 88; ++key)
        line[size_t(key - 1)] =
            line[size_t(highest + reach - 1)] + typicalLn(key) - typicalLn(highest + reach);
    for (int key = lowest - reach - 1; lowest < 89 && key >= 1; --key)
        line[size_t(key - 1)] =
            line[size_t(lowest - reach - 1)] + typicalLn(key) - typicalLn(lowest - reach);
    lnB = line;

    // Filled also where a fitted line runs on more than an octave past its samples.
    for (int key = 1; key <= 88; ++key) {
        const bool bass = key < kb;
        int nearest = 1000;
        for (const Point& p : pts)
            if ((p.x < kb) == bass)
                nearest = std::min(nearest, std::abs(int(p.x) - key));
        if (nearest > reach)
            isFilled[size_t(key - 1)] = true;
    }
}

double InharmonicityModel::B(int key) const
{
    return PianoKeyboard::isKey(key) ? std::exp(lnB[size_t(key - 1)]) : 0.0;
}

bool InharmonicityModel::filled(int key) const
{
    return PianoKeyboard::isKey(key) && isFilled[size_t(key - 1)];
}
