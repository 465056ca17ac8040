#ifndef OVERLAYRASTER_H
#define OVERLAYRASTER_H

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRgb>
#include <QVector>

#include <array>

// The spectrum overlay's shapes, rasterised with antialiasing straight into a premultiplied
// 32-bit image: strokes of straight lines with a round-capped pen that the non-uniform view
// transform squashes into an ellipse (the outlines and band markers), and polygons filled with
// one colour per row (the shaded peaks under their vertical fade).
//
// Why not QPainter: its antialiased rasteriser walks the whole outline once per band of
// scanlines, so a tall thin stroke with curved caps costs time in proportion to its height
// squared; sixty peaks over a full-screen display took 130-160 ms per spectrum frame. Here each
// stroke becomes a convex polygon (two half ellipses joined by their common tangents) and the
// exact area coverage of the outlines is accumulated per pixel, strip by strip: linear in the
// outline.
//
// The picture is QPainter's: coverage is the exact area under the non-zero rule, the shapes of
// one call are united before they are composited (as QPainter unites the lines of one stroke),
// and the composite uses the raster engine's 8-bit source-over arithmetic.
class OverlayRaster
{
public:
    // Half axes of the pen, in device pixels, along x and y.
    void setPen(double halfWidth, double halfHeight);

    // Adds a shape: `count` lines, line k from ends[2k] to ends[2k + 1] in device coordinates,
    // stroked and united, in the opaque colour `rgb`.
    void stroke(const QPointF* ends, int count, QRgb rgb);

    // Adds a shape: `count` polygons of `corners` points each, polygon k from
    // points[k * corners], in device coordinates, united; row y of the target gets the
    // premultiplied colour rowColours[y], which must stay valid until render().
    void fill(const QPointF* points, int count, int corners, const QRgb* rowColours);

    // Clears `target` (32 bits per pixel, premultiplied) to transparent and draws the shapes
    // added since the last call on it, in the order added, each composited as one; parts
    // outside the image are clipped. Forgets the shapes.
    void render(QImage& target);

private:
    struct Shape
    {
        int edgeBegin = 0, edgeEnd = 0;                // its outlines in `edges`
        const QRgb* rowColours = nullptr;              // per row, or null for `colour`
        QRgb colour = 0;                               // opaque, for a stroke
        double xMin = 0, xMax = 0, yMin = 0, yMax = 0; // extent of its edges
        int left = 0, right = 0;                       // columns it touches, right exclusive
        int first = 0, last = 0;                       // rows it touches, last exclusive
        std::array<QRgb, 256> shades;                  // a stroke's colour at each coverage
    };

    void beginShape(const QRgb* rowColours, QRgb colour);
    void addHull(QPointF p, QPointF q);
    void addPolygon(const QPointF* points, int n);
    void accumulate(const QLineF& edge, int stripTop, int stripRows);
    void composite(QImage& target, const Shape& shape, int stripTop, int from, int to);

    // Rows per strip: the coverage buffer stays small (about 0.5 MB at 1920 px) and each
    // edge is visited once per strip it crosses.
    static constexpr int StripRows = 64;

    double ax = 0.5, by = 0.5;
    int width = 0;         // of the target, in pixels
    QVector<Shape> shapes; // added since the last render()
    QVector<QLineF> edges; // outlines of the shapes' strokes and polygons, all one winding
    QVector<QPointF> hull; // the outline of one stroke
    QVector<float> area;   // signed coverage deltas, (width + 2) per strip row
    // Per strip row, one bit per cell holding a delta: the coverage changes only there, so
    // the pixels between two such cells are blended in one run or skipped.
    QVector<quint64> marks;
};

#endif
