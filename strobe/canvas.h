#ifndef CANVAS_H
#define CANVAS_H

#include <QColor>
#include <QFont>
#include <QLinearGradient>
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

class Band;
class Scale;
class QPainter;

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

    Scale* scale;                       // not owned
    QLinearGradient patternGradient;    // stripe gradient of the rows, one unit = one period
    QColor brightColor, darkColor;      // colours of the band being painted
    bool showMults;                     // band labels shown
    QTimer multTimer;                   // single-shot; hides the band labels
    QTimer fpsTimer;                    // 500 ms, repeating; measures the repaint rate
    int fps;                            // repaint requests per second
    QTimer listenTimer;                 // single-shot; re-enables onset detection after beeps
    QVector<Band*>* bands;              // the controller's band list, not owned
    int frameCount;                     // repaint requests since the last measurement
    // Spectrum window in fastLog2Q16 units: x 65536 per octave of cycles per input sample,
    // y depth below the spectrum reference level, 65536 per factor 2 of power, downwards.
    int specTop, specHeight;
    int specLeft, specWidth;
    int selectedBand;                   // -1 for none
    QObject* rootObject;                // the QML panel root, not owned
    int laserBright, laserGamma;        // stored and persisted only
    SpecialChars chars;                 // glyph coverage of the application font
    QVector<QPoint> specPoints;         // spectrum polygons, four points per peak
    QStaticText patPendText, beepNoteGlyph, flatGlyph, leftArrowGlyph, rightArrowGlyph,
        sharpGlyph, fpsText;
    int toneCount;                      // bands whose toneOn is set
    bool beepMode;                      // toned bands beep in turn after onsets
    bool listen;                        // onset detection enabled (read by the pipeline)
    bool paused;
    bool retro;                         // fan look
    bool hertz;                         // deviations in hertz rather than cents
    bool map;                           // labels show note names
    bool spectrumShown;
    bool centsAvg;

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
    void drawToneGlyph(QPainter& p, QPointF at, double v);
    void deviationText(const Band* b, bool fanForm);
    void setPatternColours(const Band* b);
    void updateGeometryCache();
    bool frozen() const;
    QString removeGlyph() const;
    QString addGlyph() const;
    double inputRate() const;

    // Size-dependent drawing data, rebuilt only when the widget size or band count changes,
    // so a steady repaint does no geometry work and builds no paths.
    struct FanGeometry {
        double cx = 0, r0 = 0, alpha = 0, yc = 0, ringW = 0, alphaDeg = 0;
    };
    FanGeometry fanGeometry() const;
    void paintRows(QPainter& p, const QPen& framePen, double rowH);
    void paintFan(QPainter& p, QFont& font, const QPen& framePen, const FanGeometry& g);
    void paintSpectrum(QPainter& p);
    QSize cachedSize;
    int cachedBands = -1;
    int cachedSelected = -2;
    QPainterPath fanOutline, selectionPath;
    QVector<QPainterPath> ringPaths;
    QRadialGradient hubGradient;
    QLinearGradient framePenGradient;
    QString numberText;                 // reused text buffer for the deviation numbers
    QGradientStops stops;               // reused stop list for the pattern gradients
};

#endif
