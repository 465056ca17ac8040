#include "strobe/overlayraster.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cmath>

namespace {

// Points per half ellipse of a stroke's outline. The chord of a 1/32 turn arc lies within
// r (1 - cos(pi / 32)) = 0.0048 r of the curve: under 0.01 px for a pen up to 2 px wide,
// a coverage error below one 8-bit level.
constexpr int ArcSteps = 16;

int wordsPerRow(int width)
{
    return (width + 2 + 63) / 64;
}

void mark(quint64* bits, int cell)
{
    bits[cell >> 6] |= quint64(1) << (cell & 63);
}

// Marks cell and cell + 1, in one word where both lie in it.
void markPair(quint64* bits, int cell)
{
    if ((cell & 63) != 63) {
        bits[cell >> 6] |= quint64(3) << (cell & 63);
    } else {
        mark(bits, cell);
        mark(bits, cell + 1);
    }
}

// The raster engine's multiplication of each 8-bit channel of x by a / 255, rounded its way
// (two channels per 32-bit lane of a 64-bit product).
uint byteMul(uint x, uint a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint(t) | uint(t >> 24);
}

// Source-over of a premultiplied colour.
void blend(uint& dst, uint src)
{
    dst = qAlpha(src) == 255 || dst == 0 ? src : src + byteMul(dst, 255 - qAlpha(src));
}

int coverageOf(float sum)
{
    return std::min(255, int(std::fabs(sum) * 256));
}

uint scaled(uint colour, int coverage)
{
    return coverage == 255 ? colour : byteMul(colour, uint(coverage));
}

} // namespace

void OverlayRaster::setPen(double halfWidth, double halfHeight)
{
    ax = halfWidth;
    by = halfHeight;
}

// The outline of a line from p to q stroked with the elliptic pen: the half of the ellipse
// around p that faces away from q, then the half around q that faces away from p. Both halves
// are walked with the ellipse's parameter increasing, so every outline winds the same way and
// overlapping strokes unite under the non-zero rule.
void OverlayRaster::addHull(QPointF p, QPointF q)
{
    // The direction of the line in the ellipse's parameter space (where the pen is a circle);
    // the tangents parallel to the line touch the ellipse a quarter turn either side of it.
    const double along = std::atan2((q.y() - p.y()) * ax, (q.x() - p.x()) * by);
    hull.clear();
    for (int k = 0; k <= ArcSteps; ++k) {
        const double t = along + M_PI / 2 + M_PI * k / ArcSteps;
        hull.append(QPointF(p.x() + ax * std::cos(t), p.y() + by * std::sin(t)));
    }
    for (int k = 0; k <= ArcSteps; ++k) {
        const double t = along - M_PI / 2 + M_PI * k / ArcSteps;
        hull.append(QPointF(q.x() + ax * std::cos(t), q.y() + by * std::sin(t)));
    }
    addPolygon(hull.constData(), hull.size());
}

void OverlayRaster::addPolygon(const QPointF* points, int n)
{
    Shape& shape = shapes.last();
    for (int k = 0; k < n; ++k) {
        const QPointF a = points[k];
        shape.xMin = std::min(shape.xMin, a.x());
        shape.xMax = std::max(shape.xMax, a.x());
        shape.yMin = std::min(shape.yMin, a.y());
        shape.yMax = std::max(shape.yMax, a.y());
        edges.append(QLineF(a, points[(k + 1) % n]));
    }
    shape.edgeEnd = edges.size();
}

void OverlayRaster::beginShape(const QRgb* rowColours, QRgb colour)
{
    Shape shape;
    shape.edgeBegin = shape.edgeEnd = edges.size();
    shape.rowColours = rowColours;
    shape.colour = colour;
    shape.xMin = shape.yMin = qInf();
    shape.xMax = shape.yMax = -qInf();
    shapes.append(shape);
}

void OverlayRaster::stroke(const QPointF* ends, int count, QRgb rgb)
{
    if (count <= 0)
        return;
    beginShape(nullptr, rgb | 0xff000000u);
    for (int k = 0; k < count; ++k)
        addHull(ends[2 * k], ends[2 * k + 1]);
}

void OverlayRaster::fill(const QPointF* points, int count, int corners, const QRgb* rowColours)
{
    if (count <= 0 || corners < 3)
        return;
    beginShape(rowColours, 0);
    for (int k = 0; k < count; ++k)
        addPolygon(points + k * corners, corners);
}

void OverlayRaster::render(QImage& target)
{
    if (!target.isNull() && target.depth() == 32) {
        width = target.width();
        const int height = target.height();
        // composite() clears every cell it sums and every mark, so the buffers stay clear
        // between strips and are only set up for a new width (clearing half a megabyte per
        // shape was a tenth of the time of a spectrum frame).
        if (area.size() != (width + 2) * StripRows) {
            area.fill(0.0f, (width + 2) * StripRows);
            marks.fill(0, wordsPerRow(width) * StripRows);
        }
        for (Shape& shape : shapes) {
            // Only the columns the shape touches are summed: left of them every delta is zero.
            shape.left = std::clamp(int(std::floor(shape.xMin)), 0, width);
            shape.right = std::clamp(int(std::ceil(shape.xMax)) + 1, shape.left, width);
            shape.first = std::max(0, int(std::floor(shape.yMin)));
            shape.last = std::min(height, int(std::ceil(shape.yMax))); // one past the last row
            // One colour for the whole shape: its 256 coverages once, rather than a
            // multiplication at each change of coverage along every row.
            if (!shape.rowColours)
                for (int c = 0; c < 256; ++c)
                    shape.shades[c] = scaled(shape.colour, c);
        }
        // Strip by strip, every shape in turn: the strip of the target stays in the cache
        // from its clearing through all the shapes drawn on it, where shape after shape over
        // the whole target had each one fetch it from memory again.
        for (int top = 0; top < height; top += StripRows) {
            const int rows = std::min(StripRows, height - top);
            for (int y = top; y < top + rows; ++y)
                std::fill_n(reinterpret_cast<uint*>(target.scanLine(y)), width, 0u);
            for (const Shape& shape : qAsConst(shapes)) {
                const int from = std::max(top, shape.first), to = std::min(top + rows, shape.last);
                if (from >= to)
                    continue;
                for (int e = shape.edgeBegin; e < shape.edgeEnd; ++e)
                    accumulate(edges.at(e), top, rows);
                composite(target, shape, top, from, to);
            }
        }
    }
    shapes.clear();
    edges.clear();
}

// Adds the signed area that the edge leaves to its right, row by row within the strip,
// as deltas: a pixel's coverage is the running sum of the deltas up to it. Each row's piece of
// the edge is held inside the image: left of it counts as on its left border, right of it
// as past the last pixel (exact, except in a row where the edge crosses a border).
void OverlayRaster::accumulate(const QLineF& edge, int stripTop, int stripRows)
{
    QPointF a = edge.p1(), b = edge.p2();
    if (a.y() == b.y())
        return;
    const float dir = a.y() < b.y() ? 1.0f : -1.0f;
    if (a.y() > b.y())
        std::swap(a, b);
    const double stripBottom = stripTop + stripRows;
    if (b.y() <= stripTop || a.y() >= stripBottom)
        return;
    const double dxdy = (b.x() - a.x()) / (b.y() - a.y());
    const int W = width;
    const int stride = W + 2;
    const int words = wordsPerRow(W);
    const int rowFirst = std::max(stripTop, int(std::floor(a.y())));
    const int rowEnd = std::min(int(stripBottom), int(std::ceil(b.y())));
    // Where a row's piece ends on the row boundary, the next one starts at the same x,
    // worked out the same way: it is carried over rather than computed twice.
    double carried = 0;
    bool carry = false;
    for (int row = rowFirst; row < rowEnd; ++row) {
        const double y0 = std::max(a.y(), double(row)), y1 = std::min(b.y(), double(row + 1));
        if (y1 <= y0) {
            carry = false;
            continue;
        }
        const double x0 = carry ? carried : std::clamp(a.x() + (y0 - a.y()) * dxdy, 0.0, double(W));
        const double x1 = std::clamp(a.x() + (y1 - a.y()) * dxdy, 0.0, double(W));
        carried = x1;
        carry = y1 == double(row + 1);
        float* cells = area.data() + (row - stripTop) * stride;
        const float d = float(y1 - y0) * dir;
        const double lo = std::min(x0, x1), hi = std::max(x0, x1);
        // Both lie in [0, W], where truncation is the floor: a call of floor() and ceil()
        // per row and edge took nearly a third of this function's time.
        const int i0 = int(lo);
        const double loFloor = i0;
        const int i1 = int(hi) + (double(int(hi)) < hi);
        quint64* bits = marks.data() + (row - stripTop) * words;
        if (i1 <= i0 + 1) {
            // Within one pixel: the part of the row's height to its right is split by the
            // edge's mean position in that pixel.
            const float mid = float(0.5 * (x0 + x1) - loFloor);
            cells[i0] += d - d * mid;
            cells[i0 + 1] += d * mid;
            markPair(bits, i0);
        } else {
            // Across several pixels: the area right of the edge grows quadratically in the
            // first and last pixel and linearly in between.
            const double s = 1.0 / (hi - lo);
            const double f0 = lo - loFloor;
            const double a0 = 0.5 * s * (1 - f0) * (1 - f0);
            const double f1 = hi - std::ceil(hi) + 1;
            const double am = 0.5 * s * f1 * f1;
            cells[i0] += float(d * a0);
            if (i1 == i0 + 2) {
                cells[i0 + 1] += float(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - f0);
                cells[i0 + 1] += float(d * (a1 - a0));
                for (int i = i0 + 2; i < i1 - 1; ++i)
                    cells[i] += float(d * s);
                const double a2 = a1 + (i1 - i0 - 3) * s;
                cells[i1 - 1] += float(d * (1 - a2 - am));
            }
            cells[i1] += float(d * am);
            for (int i = i0; i <= i1; ++i)
                mark(bits, i);
        }
    }
}

// Sums the deltas along rows from..to - 1 of the strip into coverage, rounds it to 8 bits as
// the raster engine's antialiasing does (floor of 256 times the area, full coverage 255),
// blends the shape's colour with it and clears the strip for the next shape. Only the marked
// cells hold deltas: between two the coverage is constant, so each run is blended with one
// colour, or skipped outside the shape, instead of summing the row cell by cell.
void OverlayRaster::composite(QImage& target, const Shape& shape, int stripTop, int from, int to)
{
    const int W = width;
    const int stride = W + 2;
    const int words = wordsPerRow(W);
    const int left = shape.left, right = shape.right;
    const QRgb* shades = shape.rowColours ? nullptr : shape.shades.data();
    QRgb colour = shape.colour;
    for (int y = from; y < to; ++y) {
        const int r = y - stripTop;
        float* cells = area.data() + r * stride;
        quint64* bits = marks.data() + r * words;
        uint* dst = reinterpret_cast<uint*>(target.scanLine(y));
        if (shape.rowColours)
            colour = shape.rowColours[y];
        float sum = 0;
        int coverage = 0;
        uint src = 0;
        int x = left; // first pixel of the run at the current coverage
        auto blendRun = [&](int end) {
            if (coverage > 0 && colour != 0)
                for (; x < end; ++x)
                    blend(dst[x], src);
            x = end;
        };
        for (int w = 0; w < words; ++w) {
            quint64 m = bits[w];
            if (!m)
                continue;
            bits[w] = 0;
            do {
                const int c = w * 64 + qCountTrailingZeroBits(m);
                m &= m - 1;
                if (c < right) {
                    if (c > x)
                        blendRun(c);
                    sum += cells[c];
                    coverage = coverageOf(sum);
                    src = shades ? shades[coverage] : coverage > 0 ? scaled(colour, coverage) : 0;
                }
                // Right of the shapes' columns there are no pixels to blend, only cells to clear.
                cells[c] = 0;
            } while (m);
        }
        if (x < right)
            blendRun(right);
    }
}
