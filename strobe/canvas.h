#ifndef CANVAS_H
#define CANVAS_H

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRadialGradient>
#include <QStaticText>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include "panel/specialchars.h"
#include "strobe/overlayraster.h"

class Band;
class Scale;

// The strobe display: paints the bands (rectangular rows or the fan), the spectrum overlay and
// the band labels, and turns mouse gestures into tuning actions. The strobe controller, the
// sample pipeline and the preference code read and write the plain fields below directly.
class Canvas : public QWidget
{
    Q_OBJECT

public:
    Canvas(QVector<Band*>* bands, Scale* scale);
    ~Canvas() override;

    // Band index * 4 + zone (0..3) under the widget position (x, y); the index may lie
    // outside the band list (hub, above the top row, beyond the outer ring).
    int where(int x, int y) const;

    Scale* scale;                    // not owned
    QLinearGradient patternGradient; // stripe gradient of the rows, one unit = one period
    QColor brightColor, darkColor;   // colours of the band being painted
    bool showMults;                  // band labels shown
    QTimer multTimer;                // single-shot; hides the band labels
    QTimer fpsTimer;                 // 500 ms, repeating; measures the repaint rate
    int fps;                         // repaint requests per second
    QTimer listenTimer;              // single-shot; re-enables onset detection after beeps
    QVector<Band*>* bands;           // the controller's band list, not owned
    int frameCount;                  // repaint requests since the last measurement
    // Spectrum window in fastLog2Q16 units: x 65536 per octave of cycles per input sample,
    // y depth below the spectrum reference level, 65536 per factor 2 of power, downwards.
    int specTop, specHeight;
    int specLeft, specWidth;
    int selectedBand;            // -1 for none
    QObject* rootObject;         // the QML panel root, not owned
    int laserBright, laserGamma; // stored and persisted only
    SpecialChars chars;          // glyph coverage of the application font
    QVector<QPoint> specPoints;  // spectrum polygons, four points per peak
    QStaticText patPendText, beepNoteGlyph, flatGlyph, leftArrowGlyph, rightArrowGlyph, sharpGlyph,
        fpsText;
    int toneCount; // bands whose toneOn is set
    bool beepMode; // toned bands beep in turn after onsets
    bool listen;   // onset detection enabled (read by the pipeline)
    bool paused;
    bool retro; // fan look
    bool hertz; // deviations in hertz rather than cents
    bool map;   // labels show note names
    bool spectrumShown;
    bool centsAvg;
    // Rates of the open devices in Hz, set by the audio input and output when they open
    // one: the read-outs convert band frequencies with the first, beeps count samples of
    // the second.
    double captureRate = 44100.0;
    double playbackRate = 22050.0;

    // Paint each row's stripes once per pixel column and copy them down the row, and the fan's
    // rings from cached per-pixel angles, instead of letting the raster engine evaluate the
    // gradients at every pixel. The pixels are the same; false paints the gradients directly.
    bool fastPaint = true;

signals:
    void addCents(QVariant cents);
    void addel(QVariant glyph);
    void setRatio(int band);

public slots:
    // Sets `listen` again (a slot cannot share the field's name in C++).
    void listenAgain();
    void noMults();
    void calcFps();
    void setBright(int b);
    void setGamma(int g);
    void beep();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void drawBandLabel(QPainter& p, QFont& font, double u, double y, int i);
    void toneGlyph(QPainter& p, QPointF at, double v);
    void deviationText(const Band* b, bool fanForm);
    void setPatternColours(const Band* b);
    void updateGeometryCache();
    bool frozen() const;
    QString removeGlyph() const;
    QString addGlyph() const;
    double inputRate() const;

    // Size-dependent drawing data, rebuilt only when the widget size or band count changes,
    // so a steady repaint does no geometry work and builds no paths.
    struct FanGeometry
    {
        double cx = 0, r0 = 0, alpha = 0, yc = 0, ringW = 0, alphaDeg = 0;
    };
    FanGeometry fanGeometry() const;
    void paintRows(QPainter& p, const QPen& framePen, double rowH);
    void fillStripes(QPainter& p, const QBrush& brush, double phase, double y, double h, double P);
    void paintFan(QPainter& p, QFont& font, const QPen& framePen, const FanGeometry& g);
    void paintFanNumbers(QPainter& p, QFont& font, const FanGeometry& g);
    void paintSpectrum(QPainter& p);
    QRect spectrumWindow() const;

    // The flat sign, the two arrows and the sharp sign along the top of the display: the
    // font size and the top-left corner of each static text (flat, left arrow, right
    // arrow, sharp), worked out when the size changes so that every glyph's ink lies
    // whole inside the widget.
    struct DirectionGlyphs
    {
        int pixelSize = 1;
        QPoint at[4];
    };
    DirectionGlyphs rowGlyphs, fanGlyphs;
    DirectionGlyphs placeDirectionGlyphs(double size, const QPointF (&wanted)[4]) const;
    void drawDirectionGlyphs(QPainter& p, QFont& font, const DirectionGlyphs& glyphs);
    // Sets the font to `size` pixels, made smaller where numberText is wider than `box`
    // pixels, so that a deviation figure stays in its own box and off its neighbour's.
    void fitNumber(QPainter& p, QFont& font, double size, int box);
    QSize cachedSize;
    int cachedBands = -1;
    int cachedSelected = -2;
    QPainterPath fanOutline, selectionPath;
    QVector<QPainterPath> ringPaths;
    QRadialGradient hubGradient;

    // The pixels a ring's path can touch, as row spans, with the raster engine's conical
    // gradient angle (atan2 of the pixel centre around the fan centre) for each pixel and the
    // colour-table index that angle gives for the ring's current start angle.
    struct RingSpan
    {
        int y, x, length, first;
    };
    struct RingPixels
    {
        QVector<RingSpan> spans;
        QVector<double> angles;
        QVector<quint16> index;
        double startAngle = qQNaN();
    };
    QVector<RingPixels> ringPixels;
    QVector<uint> rowTexels;       // one pixel row of stripes per band
    QImage rowImage;               // wraps rowTexels, device columns from 0
    QPainter rowPainter;           // on rowImage, clipped like the display
    QRect rowCacheKey;             // device offset and size the row cache was built for
    QVector<int> rowFirst;         // per band: the widget row reproduced, -1 for none
    QVector<QBrush> rowBrushes;    // per band: that row as a texture
    QVector<uint> fanTexels;       // texture the rings are filled from, in device pixels
    QImage fanTexture;             // wraps fanTexels
    QBrush fanBrush;               // fanTexture as a brush, one texel per device pixel
    QTransform fanDevice;          // the device transform the texture was laid out for
    QVector<uint> tableTexels;     // the gradient's 1024-entry colour table
    QImage tableImage;             // wraps tableTexels, 1 x 1024
    QLinearGradient tableGradient; // one table entry per row of tableImage
    QPainter tablePainter;         // on tableImage, copying the table in
    void buildRingPixels(int ring, QPointF centre, double rIn, double rOut, double beta);
    void fillRingTexture(int ring, double startAngle);
    bool cachedPaintApplies(QPainter& p) const;
    bool scaledCacheApplies(QPainter& p) const;
    void layOutFanTexture(const QTransform& device, const FanGeometry& g);
    static bool sameDeviceGrid(const QTransform& a, const QTransform& b);
    // The spectrum overlay, painted into a transparent layer only when what it shows changes
    // (a new spectrum frame, a resize, another selection or band frequency) and composited
    // on every other repaint: the outline strokes are costly to rasterise, the pipeline
    // repaints about 43 times a second and the spectrum changes about five times.
    void paintSpectrumItems(QPainter& p, const QRect& window, double lw);
    QLinearGradient spectrumFade(const QRect& window) const;
    void paintSpectrumLayer(const QRect& window, double lw);
    OverlayRaster raster;          // draws the layer's shapes
    QVector<QPointF> devicePoints; // the layer's points in device pixels
    QImage fadeColumn;             // the fade's colour on each row of the layer
    QImage spectrumLayer;          // device pixels, premultiplied; the overlay alone
    QTransform layerDevice;        // the device transform the layer was drawn for
    QVector<QPoint> layerPoints;   // the specPoints the layer shows
    QVector<int> layerMarkers;     // the band markers it shows, fastLog2Q16 units
    QVector<int> markers;          // this repaint's band markers
    QRect layerWindow;             // its logical window
    double layerPenWidth = 0;
    bool layerValid = false;
    QLinearGradient framePenGradient;
    QString numberText;   // reused text buffer for the deviation numbers
    QGradientStops stops; // reused stop list for the pattern gradients
};

#endif
