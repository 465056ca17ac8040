#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include "audio/fastlog2.h"
#include "audio/samplerates.h"
#include "scale/scale.h"
#include "strobe/band.h"
#include "strobe/canvas.h"

namespace {

// A display with its own bands and scale, as the strobe controller would hold them.
struct Rig
{
    QVector<Band*> bands;
    Scale scale;
    Canvas canvas {&bands, &scale};

    explicit Rig(QVector<QPair<int, int>> ratios = {{1, 1}, {2, 1}, {3, 1}}, QSize size = {800, 300})
    {
        const double first = Band::ratioOf(ratios.first().first, ratios.first().second);
        for (auto r : ratios) {
            auto* b = new Band;
            b->num = r.first;
            b->den = r.second;
            const double ratio = Band::ratioOf(r.first, r.second);
            b->halfPeriod = 0.5 / (ratio / first);
            b->rel = 440.0 * ratio / SampleRates::input;
            b->state = 5;
            b->amplitude = 0.4;
            bands.append(b);
        }
        canvas.retro = false;
        canvas.showMults = false;
        canvas.fps = 60;
        canvas.resize(size);
    }
    ~Rig() { qDeleteAll(bands); }

    QImage render()
    {
        QImage img(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        canvas.render(&img);
        return img;
    }
};

// Records every piece of text the display draws, with the painter's transform and the font's
// pixel size, so labels can be checked without depending on how a font shapes its glyphs.
class TextRecorder : public QPaintEngine
{
public:
    struct Item
    {
        QString text;
        QPointF at; // baseline origin, device coordinates
        QTransform t;
        int pixelSize;
        int shapesAfter; // paths and polygons painted after the text (rectangles apart)
        QRectF clip;     // the painter's clip in device coordinates, null for none
    };
    QVector<Item> items;

    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawRects(const QRectF*, int) override { }
    void drawRects(const QRect*, int) override { }
    void drawPath(const QPainterPath&) override { shapeDrawn(); }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { shapeDrawn(); }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { shapeDrawn(); }
    void shapeDrawn()
    {
        for (Item& i : items)
            ++i.shapesAfter;
    }
    void drawTextItem(const QPointF& p, const QTextItem& ti) override
    {
        const QTransform t = painter()->combinedTransform();
        const QRectF clip =
            painter()->hasClipping() ? t.mapRect(painter()->clipBoundingRect()) : QRectF();
        items.append({ti.text(), t.map(p), t, ti.font().pixelSize(), 0, clip});
    }
    Type type() const override { return QPaintEngine::User; }

    const Item* find(const QString& text) const
    {
        for (const Item& i : items)
            if (i.text == text)
                return &i;
        return nullptr;
    }
};

class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size)
        : size(size)
    {
    }
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextRecorder engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmWidthMM:
            return size.width() * 254 / 960;
        case PdmHeightMM:
            return size.height() * 254 / 960;
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size;
};

QVector<TextRecorder::Item> recordTexts(Canvas& canvas)
{
    RecordingDevice device(canvas.size());
    QPainter p(&device);
    canvas.render(&p);
    p.end();
    return device.engine.items;
}

const TextRecorder::Item* findText(const QVector<TextRecorder::Item>& items, const QString& text)
{
    for (const auto& i : items)
        if (i.text == text)
            return &i;
    return nullptr;
}

// Where a recorded text's glyphs reach along x in device pixels, and whether the clip the
// painter had cuts them.
struct Extent
{
    double left, right;
    bool cut;
};

Extent extentOf(const QWidget& canvas, const TextRecorder::Item& item)
{
    QFont font = canvas.font();
    font.setPixelSize(item.pixelSize);
    const double left = item.at.x();
    const double right = left + QFontMetricsF(font).horizontalAdvance(item.text);
    return {left, right,
            !item.clip.isNull() && (left < item.clip.left() || right > item.clip.right() + 1)};
}

QString textsOf(const QVector<TextRecorder::Item>& items)
{
    QStringList all;
    for (const auto& i : items)
        all << QLatin1Char('"') + i.text + QLatin1Char('"');
    return all.join(QLatin1Char(' '));
}

// Brightness (HSV value, 0..255) along a row of the image.
QVector<int> valuesAlong(const QImage& img, int y)
{
    QVector<int> v;
    for (int x = 0; x < img.width(); ++x)
        v.append(QColor(img.pixel(x, y)).value());
    return v;
}

// x positions where the pattern turns from dark to bright (crossing half brightness).
QVector<int> risingEdges(const QVector<int>& v, int from, int to)
{
    int lo = 255, hi = 0;
    for (int x = from; x < to; ++x) {
        lo = std::min(lo, v[x]);
        hi = std::max(hi, v[x]);
    }
    const int mid = (lo + hi) / 2;
    QVector<int> edges;
    for (int x = from + 1; x < to; ++x)
        if (v[x - 1] < mid && v[x] >= mid)
            edges.append(x);
    return edges;
}

void sendMouse(Canvas& c, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, at, c.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&c, &e);
}

void press(Canvas& c, QPoint at)
{
    sendMouse(c, QEvent::MouseButtonPress, at);
    sendMouse(c, QEvent::MouseButtonRelease, at);
}

// Answers the next modal box: records its title and text and clicks its first button.
struct BoxAnswerer
{
    QString title, text;
    bool seen = false;
    QTimer timer;
    int tries = 0;
    BoxAnswerer()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                if (++tries > 300)
                    timer.stop();
                return;
            }
            timer.stop();
            seen = true;
            title = box->windowTitle();
            text = box->text();
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            else
                box->done(0);
        });
        timer.start();
    }
};

} // namespace

class tst_Canvas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void rowColours_data();
    void rowColours();
    void stripePeriodFollowsHalfPeriod();
    void phaseShiftsPattern();
    void selectionOutline();
    void frameRateWarning();
    void fanLookDrawsRingsAndHub();
    void fastPaintMatchesDirectGradients_data();
    void fastPaintMatchesDirectGradients();
    void bandLabels_data();
    void bandLabels();
    void noteLabelAccidentals_data();
    void noteLabelAccidentals();
    void deviationNumbers_data();
    void deviationNumbers();
    void deviationNumbersAreWhole_data();
    void deviationNumbersAreWhole();
    void layoutsKeepFiguresAndGlyphsWhole_data();
    void layoutsKeepFiguresAndGlyphsWhole();
    void hitTest_data();
    void hitTest();
    void toolTips_data();
    void toolTips();
    void pressWhilePausedOnlyResumes();
    void singleTonedBandCycles();
    void beepModeAddsBandWithoutGateChange();
    void severalTonedBandsAddAndRemove();
    void centreClickSelectsAndDeselects();
    void syncZone_data();
    void syncZone();
    void doubleClickInBottomCentre();
    void doubleClickElsewhereDoesNothing();
    void spectrumReadOut();
    void aZoomTooNarrowToDrawPaintsNoSpectrum();
    void spectrumLayerMatchesDirectPainting_data();
    void spectrumLayerMatchesDirectPainting();
    void beepSchedule_data();
    void beepSchedule();
    void beepOnlyInBeepMode();
    void settingsAndFps();
};

void tst_Canvas::initTestCase()
{
    SampleRates::input = 44100;
    SampleRates::output = 22050;
}

void tst_Canvas::construction()
{
    Rig rig;
    Canvas& c = rig.canvas;
    // Qt adds the top-level hints to a widget without parent; start-up reparents it.
    QVERIFY(c.windowFlags() & Qt::BypassGraphicsProxyWidget);
    QVERIFY(c.hasMouseTracking());
    QVERIFY(c.multTimer.isActive());
    QVERIFY(c.multTimer.isSingleShot());
    QCOMPARE(c.multTimer.interval(), 3000);
    QVERIFY(c.fpsTimer.isActive());
    QCOMPARE(c.fpsTimer.interval(), 500);
    QVERIFY(!c.listenTimer.isActive());
    QVERIFY(c.listenTimer.isSingleShot());
    QCOMPARE(c.specTop, -113596);
    QCOMPARE(c.specHeight, 1855148);
    QCOMPARE(c.selectedBand, -1);
    QVERIFY(c.listen);
    QVERIFY(c.hertz);
    QVERIFY(c.map);
    QVERIFY(!c.centsAvg);
    QCOMPARE(c.patternGradient.spread(), QGradient::ReflectSpread);
    QCOMPARE(c.patternGradient.coordinateMode(), QGradient::ObjectBoundingMode);
}

void tst_Canvas::rowColours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("hue"); // -1: the plain unmeasured fill
    QTest::newRow("a band that is not measured is a plain dark fill") << 0 << -1.0;
    QTest::newRow("a band in tune is green") << 5 << 0.25;
    QTest::newRow("a flat band is orange") << 4 << 0.05;
    QTest::newRow("a settling band is orange") << 1 << 0.05;
}

void tst_Canvas::rowColours()
{
    QFETCH(int, state);
    QFETCH(double, hue);
    Rig rig;
    rig.bands[1]->state = state;
    const QImage img = rig.render();
    // Band 1 is the middle row (y 100..200); its period is 200 px and starts at x = 0:
    // bright up to 0.25 - w of a period, dark from 0.25 + w to 0.75 - w (w = 0.249e-4 here).
    const QColor bright(img.pixel(20, 150));
    const QColor dark(img.pixel(100, 150));
    if (hue < 0) {
        QCOMPARE(bright.rgb(), qRgb(0x40, 0x20, 0x20));
        QCOMPARE(dark.rgb(), qRgb(0x40, 0x20, 0x20));
        return;
    }
    // Hue from 8-bit channels at value 0.9 and saturation 0.95: within 0.005 of a turn.
    QVERIFY2(std::fabs(bright.hueF() - hue) < 0.005, qPrintable(QString::number(bright.hueF())));
    QVERIFY(std::fabs(bright.valueF() - 0.9) < 0.01);
    QVERIFY(std::fabs(dark.valueF() - 0.1) < 0.01);
    QVERIFY(std::fabs(bright.saturationF() - 0.95) < 0.01);
}

void tst_Canvas::stripePeriodFollowsHalfPeriod()
{
    Rig rig({{1, 1}, {2, 1}}, {1200, 300});
    for (Band* b : rig.bands)
        b->phaseStep = 0.5;
    const QImage img = rig.render();
    // Rows are 150 px: band 0 at y 150..300, band 1 at y 0..150.
    const QVector<int> e0 = risingEdges(valuesAlong(img, 225), 10, 1190);
    const QVector<int> e1 = risingEdges(valuesAlong(img, 75), 10, 1190);
    QCOMPARE(e0.size(), 2);
    QCOMPARE(e1.size(), 4);
    // Edges fall on whole pixels of a ramp sampled at pixel centres: within one pixel.
    const int p0 = e0[1] - e0[0];
    QVERIFY2(std::abs(p0 - 600) <= 1, qPrintable(QString::number(p0)));
    for (int k = 1; k < e1.size(); ++k)
        QVERIFY2(std::abs(2 * (e1[k] - e1[k - 1]) - p0) <= 2,
                 qPrintable(QString::number(e1[k] - e1[k - 1])));
    // Ramp from dark to bright is centred at 0.75 of a period when phase is 0.
    QVERIFY(std::abs(e0[0] - 450) <= 1);
}

void tst_Canvas::phaseShiftsPattern()
{
    Rig rig({{1, 1}}, {1200, 200});
    rig.bands[0]->phaseStep = 0.5;
    rig.bands[0]->phase = -1.0;
    const QImage img = rig.render();
    // Half a period (300 px) to the left: the rising edge at 450 moves to 150.
    const QVector<int> edges = risingEdges(valuesAlong(img, 100), 10, 1190);
    QVERIFY(!edges.isEmpty());
    QVERIFY2(std::abs(edges[0] - 150) <= 1, qPrintable(QString::number(edges[0])));
}

void tst_Canvas::selectionOutline()
{
    Rig rig;
    const QImage plain = rig.render();
    rig.canvas.selectedBand = 1;
    const QImage selected = rig.render();
    // Band 1 of 3 rows of 100 px: outline from y 102 (top) to 200 (bottom), x 3 to 796,
    // 2 px of "lightsteelblue".
    auto steelNear = [](const QImage& img, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.pixel(x + dx, y + dy) == qRgb(0xb0, 0xc4, 0xde))
                    return true;
        return false;
    };
    QVERIFY(steelNear(selected, 400, 200));
    QVERIFY(steelNear(selected, 400, 102));
    QVERIFY(steelNear(selected, 796, 150));
    QVERIFY(steelNear(selected, 3, 150));
    QVERIFY(!steelNear(plain, 400, 200));
    QVERIFY(!steelNear(plain, 400, 102));
}

void tst_Canvas::frameRateWarning()
{
    Rig rig;
    // u2 = rowH - 0.5 rowH / N = 83.33: the warning sits at x 10..68, y 275..300.
    const QRect area(0, 275, 120, 25);
    const QImage fast = rig.render().copy(area);
    rig.canvas.fps = 30;
    const QImage slow = rig.render().copy(area);
    rig.canvas.paused = true;
    const QImage slowPaused = rig.render().copy(area);
    rig.canvas.fps = 40;
    rig.canvas.paused = false;
    const QImage atForty = rig.render().copy(area);
    QVERIFY(slow != fast);
    QCOMPARE(slowPaused, fast);
    QCOMPARE(atForty, fast);
}

void tst_Canvas::fanLookDrawsRingsAndHub()
{
    Rig rig({{1, 1}, {2, 1}, {3, 1}}, {800, 400});
    rig.canvas.retro = true;
    rig.bands[1]->state = 0;
    const QImage img = rig.render();
    // Wide, low widget: alpha 0, Yc 355, hub radius r0 50, rings 99.63 px wide, centre
    // (400, 358). Straight above the centre: ring 1 spans radius 149.6..249.3.
    QCOMPARE(QColor(img.pixel(400, 358 - 200)).rgb(), qRgb(0x40, 0x20, 0x20));
    // The hub disc of radius 0.4 r0 is shaded white to black toward its upper left edge.
    const QColor hub(img.pixel(400, 358));
    QVERIFY(hub.saturation() < 20);
    QVERIFY(hub.value() > 100);
    // Ring 0 (radius 50..150) is drawn in its pattern colours.
    const QColor ring0(img.pixel(400, 358 - 100));
    QVERIFY2(ring0.saturation() > 200, qPrintable(ring0.name()));
}

void tst_Canvas::fastPaintMatchesDirectGradients_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bandCount");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("toned");    // a tone marker turns antialiasing off for the rings
    QTest::addColumn<QPoint>("offset"); // where the display sits in the target image
    QTest::addColumn<bool>("fan");
    QTest::addColumn<double>("scale"); // device pixels per widget pixel
    QTest::newRow("rows, three bands")
        << QSize(800, 300) << 3 << -1 << false << QPoint() << false << 1.0;
    QTest::newRow("rows, odd size, eight bands")
        << QSize(1001, 777) << 8 << 3 << true << QPoint() << false << 1.0;
    QTest::newRow("rows drawn at an offset, as inside a window")
        << QSize(640, 360) << 5 << -1 << false << QPoint(11, 9) << false << 1.0;
    QTest::newRow("wide fan, three bands")
        << QSize(800, 400) << 3 << -1 << false << QPoint() << true << 1.0;
    QTest::newRow("narrow fan at the angle limit")
        << QSize(200, 800) << 3 << -1 << false << QPoint() << true << 1.0;
    QTest::newRow("odd size, a selected ring pushes the rest out")
        << QSize(801, 451) << 5 << 1 << false << QPoint() << true << 1.0;
    QTest::newRow("full screen, eight bands, tone marker")
        << QSize(1920, 1080) << 8 << -1 << true << QPoint() << true << 1.0;
    QTest::newRow("fan drawn at an offset, as inside a window")
        << QSize(640, 360) << 4 << 2 << false << QPoint(7, 13) << true << 1.0;
    // A scaled screen: the fan's texels are device pixels, at a fractional device offset.
    QTest::newRow("fan on a screen at 1.04, at an offset")
        << QSize(640, 360) << 4 << 2 << false << QPoint(7, 13) << true << 1.04;
    QTest::newRow("tall fan at 1.25, tone marker")
        << QSize(300, 700) << 3 << -1 << true << QPoint(5, 3) << true << 1.25;
    QTest::newRow("fan at 2, eight bands")
        << QSize(900, 500) << 8 << 5 << false << QPoint() << true << 2.0;
    QTest::newRow("rows at 1.5 paint directly")
        << QSize(640, 360) << 5 << 1 << false << QPoint(3, 3) << false << 1.5;
}

void tst_Canvas::fastPaintMatchesDirectGradients()
{
    QFETCH(QSize, size);
    QFETCH(int, bandCount);
    QFETCH(int, selected);
    QFETCH(bool, toned);
    QFETCH(QPoint, offset);
    QFETCH(bool, fan);
    QFETCH(double, scale);
    QVector<QPair<int, int>> ratios {{1, 1}, {3, 2}, {2, 1}, {5, 2}, {3, 1}, {700, 0}, {4, 1}, {6, 1}};
    ratios.resize(bandCount);
    Rig rig(ratios, size);
    Canvas& c = rig.canvas;
    c.retro = fan;
    c.selectedBand = selected;
    for (int i = 0; i < bandCount; ++i) {
        Band* b = rig.bands[i];
        b->phase = -0.37 * i;
        b->phaseStep = 0.003 * (i + 1) * (i + 1);
        b->state = 4 + i % 3;
        b->amplitude = 0.05 * (i + 2);
    }
    if (toned) {
        rig.bands[1]->toneOn = true;
        c.toneCount = 1;
    }
    QPoint at = offset;
    auto paint = [&](bool fast) {
        c.fastPaint = fast;
        const QSizeF logical = size + QSize(at.x(), at.y());
        QImage img(qCeil(logical.width() * scale), qCeil(logical.height() * scale),
                   QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::gray);
        c.render(&img, at);
        return img;
    };
    auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y) && ++n < 10)
                    qWarning() << "pixel" << x << y << "direct" << QColor(a.pixel(x, y)).name()
                               << "cached" << QColor(b.pixel(x, y)).name();
        return n;
    };
    // The first text ever drawn at a size comes out slightly different from later draws
    // (the glyph cache fills), so compare repaints after a first one.
    paint(false);
    const QImage first = paint(false);
    // Several frames with the bands moving: later ones reuse the cached pixels and tables.
    quint32 seed = 12345;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int frame = 0; frame < 5; ++frame) {
        // The last frames with the display moved by whole pixels, as a new layout moves it.
        if (frame >= 3)
            at = offset + QPoint(5, 4);
        const QImage direct = paint(false);
        const QImage cached = paint(true);
        // Scaled, the raster engine steps its gradient angle along each span it fills, from
        // wherever the span starts; the texture takes each pixel's angle afresh. A rounding
        // apart, a rare pixel falls on the neighbouring colour-table entry: allow one in
        // 20000, where a misplaced or missing texel would show on whole edges and rings.
        const int allowed = scale == 1.0 ? 0 : direct.width() * direct.height() / 20000;
        QVERIFY2(differing(direct, cached) <= allowed, qPrintable(QString::number(allowed)));
        if (frame == 0)
            QCOMPARE(direct, first);
        for (Band* b : rig.bands) {
            b->phase = -2 * random();
            b->phaseStep = random() * random();
        }
    }
    QVERIFY(paint(true) != first);
}

void tst_Canvas::bandLabels_data()
{
    QTest::addColumn<bool>("hertz");
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("sizes"); // font pixel sizes, as multiples of u/100
    QTest::newRow("hertz mode shows the frequency with one decimal")
        << true << 3 << 1 << QStringList {"1320.0"} << QList<int> {35};
    QTest::newRow("a harmonic shows its multiple")
        << false << 3 << 1 << QStringList {"3x"} << QList<int> {40};
    QTest::newRow("a band in cents shows semitones")
        << false << 1200 << 0 << QStringList {"12.00"} << QList<int> {35};
    QTest::newRow("a fraction shows a raised numerator and a lowered denominator")
        << false << 3 << 2 << QStringList {"/", "3", "2"} << QList<int> {40, 30, 30};
}

void tst_Canvas::bandLabels()
{
    QFETCH(bool, hertz);
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, sizes);
    Rig rig({{1, 1}, {num, den}}, {800, 400});
    rig.canvas.showMults = true;
    rig.canvas.hertz = hertz;
    rig.canvas.map = false;
    // Band 1 frequency label: 440 Hz times its ratio.
    rig.bands[1]->rel = 440.0 * Band::ratioOf(num, den) / SampleRates::input;
    const auto items = recordTexts(rig.canvas);
    const double u = 200; // row height
    QVector<const TextRecorder::Item*> found;
    for (int k = 0; k < texts.size(); ++k) {
        const TextRecorder::Item* item = nullptr;
        for (const auto& i : items)
            if (i.text == texts[k] && i.pixelSize == int(sizes[k] * u / 100)
                && i.at.y() < 200) // band 1 is the upper row
                item = &i;
        QVERIFY2(item, qPrintable(texts[k] + " not among " + textsOf(items)));
        found.append(item);
    }
    if (found.size() == 3) {
        QVERIFY(found[1]->at.y() < found[2]->at.y()); // numerator raised, denominator lowered
        QVERIFY(found[1]->at.x() < 400 && found[2]->at.x() > 400);
    }
}

void tst_Canvas::noteLabelAccidentals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("accidental"); // empty: none drawn
    QTest::addColumn<bool>("mirrored");
    const QFontMetrics fm(QApplication::font());
    const QString flat = fm.inFont(QChar(0x266D)) ? QString(QChar(0x266D)) : "b";
    const QString sharp = fm.inFont(QChar(0x266F)) ? QString(QChar(0x266F)) : "#";
    QTest::newRow("a sharp is raised after the letter") << "C^#"
                                                        << "C " << sharp << false;
    QTest::newRow("a flat is raised after the letter") << "E^b"
                                                       << "E " << flat << false;
    QTest::newRow("a half flat is a mirrored flat") << "C^d"
                                                    << "C " << flat << true;
    QTest::newRow("a half sharp is a sharp") << "A^+"
                                             << "A " << sharp << false;
    QTest::newRow("an ordinal mark is the letter itself") << "10^o"
                                                          << "10 "
                                                          << "o" << false;
    // Double flat and double sharp depend on the font: the glyph, or the fallbacks.
    const bool doubleFlat = fm.inFont(QChar(0xD834)) && fm.inFont(QChar(0xDD2B));
    QTest::newRow("a double flat") << "E^B"
                                   << "E " << (doubleFlat ? QString::fromUtf16(u"\U0001D12B") : flat)
                                   << false;
    const bool cross = fm.inFont(QChar(0x2723));
    const bool doubleSharp = fm.inFont(QChar(0xD834)) && fm.inFont(QChar(0xDD2A));
    QTest::newRow("a double sharp") << "F^x"
                                    << "F "
                                    << (cross             ? QString(QChar(0x2723))
                                            : doubleSharp ? QString::fromUtf16(u"\U0001D12A")
                                                          : "x")
                                    << false;
    QTest::newRow("a short name has no accidental") << "Do"
                                                    << "Do "
                                                    << "" << false;
    QTest::newRow("a caret not in second-last place is kept") << "C^#x"
                                                              << "C^#x "
                                                              << "" << false;
}

void tst_Canvas::noteLabelAccidentals()
{
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QFETCH(QString, accidental);
    QFETCH(bool, mirrored);
    Rig rig({{1, 1}, {2, 1}}, {800, 400});
    rig.canvas.showMults = true;
    rig.canvas.hertz = false;
    rig.canvas.map = true;
    rig.scale.noteNames.setStringList({"X", name});
    rig.bands[1]->mappedNote = 1;
    rig.bands[1]->mappedOctave = 4;
    // Only band 1's label, in the upper row.
    QVector<TextRecorder::Item> items;
    for (const auto& i : recordTexts(rig.canvas))
        if (i.at.y() < 200)
            items.append(i);
    const int u = 200;
    const auto* letterItem = findText(items, letter);
    QVERIFY2(letterItem, qPrintable(textsOf(items)));
    QCOMPARE(letterItem->pixelSize, int(0.45 * u));
    const auto* octave = findText(items, name == "F^x" ? "4  " : "4 ");
    QVERIFY(octave);
    QCOMPARE(octave->pixelSize, int(0.3 * u));
    QVERIFY(octave->at.y() > letterItem->at.y()); // the octave is lowered
    if (accidental.isEmpty()) {
        for (const auto& i : items)
            QVERIFY2(i.pixelSize != int(0.3 * u) || i.text == "4 ", qPrintable("unexpected " + i.text));
        return;
    }
    const TextRecorder::Item* acc = nullptr;
    for (const auto& i : items)
        if (i.text == accidental && i.pixelSize == int(0.3 * u))
            acc = &i;
    QVERIFY2(acc, qPrintable(textsOf(items)));
    QVERIFY(acc->at.y() < letterItem->at.y()); // raised
    QCOMPARE(acc->t.m11() < 0, mirrored);
    if (name == "E^B" && accidental.size() == 1) {
        // Without a double-flat glyph: two flats, 0.07 u apart.
        QVector<double> xs;
        for (const auto& i : items)
            if (i.text == accidental && i.pixelSize == int(0.3 * u))
                xs.append(i.at.x());
        QCOMPARE(xs.size(), 2);
        QVERIFY(std::fabs(std::fabs(xs[0] - xs[1]) - int(0.07 * u)) <= 1.0);
    }
    if (accidental == QString(QChar(0x2723))) {
        // The cross is turned by 45 degrees at three quarters size.
        QVERIFY(std::fabs(acc->t.m12() + 0.75 * std::sqrt(0.5)) < 1e-9);
    }
    if (name == "F^x") {
        // An F takes an extra space before its octave.
        QVERIFY(!findText(items, "4 "));
        QVERIFY(findText(items, "4  "));
        return;
    }
    // The painter is back where it was: the octave is drawn unmirrored, shifted by 0.2 u.
    QCOMPARE(octave->t.m11(), 1.0);
    QCOMPARE(octave->t.dx(), 0.2 * u);
}

void tst_Canvas::deviationNumbers_data()
{
    QTest::addColumn<bool>("hertz");
    QTest::addColumn<bool>("fan");
    QTest::addColumn<double>("deviation"); // Hz in hertz mode, else cents
    QTest::addColumn<QString>("text");
    QTest::newRow("cents, positive") << false << false << 3.0 << "+3";
    QTest::newRow("cents, negative") << false << false << -12.4 << "-12";
    QTest::newRow("cents, halves go up") << false << false << -2.5 << "-2";
    QTest::newRow("hertz below one") << true << false << 0.7 << "+0.7";
    QTest::newRow("hertz, negative below one") << true << false << -0.5 << "-0.5";
    QTest::newRow("hertz, more than one") << true << false << 12.3 << "+12.3";
    QTest::newRow("hertz, a tiny deviation is zero") << true << false << -0.04 << "0.0";
    QTest::newRow("fan, zero gets two spaces") << true << true << -0.04 << "  0.0";
    QTest::newRow("fan, negative gets a space") << false << true << -7.0 << " -7";
    QTest::newRow("fan, positive gets a plus") << false << true << 7.0 << "+7";
}

void tst_Canvas::deviationNumbers()
{
    QFETCH(bool, hertz);
    QFETCH(bool, fan);
    QFETCH(double, deviation);
    QFETCH(QString, text);
    Rig rig({{1, 1}}, {800, 400});
    rig.canvas.hertz = hertz;
    rig.canvas.retro = fan;
    rig.bands[0]->state = 6;
    rig.bands[0]->centsDev = deviation;
    rig.bands[0]->offsetRel = deviation / SampleRates::input;
    const auto items = recordTexts(rig.canvas);
    QVERIFY2(findText(items, text), qPrintable(textsOf(items)));
    // States below 4 show no number.
    rig.bands[0]->state = 3;
    QVERIFY(!findText(recordTexts(rig.canvas), text));
}

// A window of the default size is narrow: the fan opens to its widest angle and the outer
// arcs end near the right edge. Their deviation numbers must still be whole on the screen,
// the wide hertz figures too (wider than the box the cents figures fit in). The rows look
// sets each number flush right in a box a row wide: a wide hertz figure was clipped to it,
// and "-344.0" read "344.0".
void tst_Canvas::deviationNumbersAreWhole_data()
{
    QTest::addColumn<bool>("fan");
    QTest::addColumn<bool>("hertz");
    QTest::addColumn<QVector<double>>("deviations"); // Hz in hertz mode, else cents
    QTest::addColumn<QStringList>("texts");
    // Fan sizes where an arc's end leaves room for a cents figure's box but not for a wide
    // hertz figure, found by sweeping the window size.
    QTest::addColumn<QVector<QSize>>("sizes");
    const QVector<QSize> fanSizes {QSize(380, 240), QSize(291, 150), QSize(452, 240), QSize(494, 700)};
    QTest::newRow("fan, cents") << true << false << QVector<double> {178.0, -83.0, -344.0}
                                << QStringList {"+178", " -83", " -344"} << fanSizes;
    QTest::newRow("fan, hertz") << true << true << QVector<double> {178.0, -83.0, -262.0}
                                << QStringList {"+178.0", " -83.0", " -262.0"} << fanSizes;
    QTest::newRow("fan, hertz, small figures") << true << true << QVector<double> {1.5, -0.5, 9.9}
                                               << QStringList {"+1.5", " -0.5", "+9.9"} << fanSizes;
    QTest::newRow("rows, hertz") << false << true << QVector<double> {178.4, -83.3, -344.0}
                                 << QStringList {"+178.4", "-83.3", "-344.0"}
                                 << QVector<QSize> {QSize(400, 300), QSize(417, 280), QSize(1200, 500)};
}

void tst_Canvas::deviationNumbersAreWhole()
{
    QFETCH(bool, fan);
    QFETCH(bool, hertz);
    QFETCH(QVector<double>, deviations);
    QFETCH(QStringList, texts);
    QFETCH(QVector<QSize>, sizes);
    for (const QSize size : sizes) {
        Rig rig({{1, 1}, {2, 1}, {3, 1}}, size);
        rig.canvas.retro = fan;
        rig.canvas.hertz = hertz;
        for (int i = 0; i < 3; ++i) {
            rig.bands[i]->centsDev = deviations[i];
            rig.bands[i]->offsetRel = deviations[i] / SampleRates::input;
        }
        const auto items = recordTexts(rig.canvas);
        for (const QString& text : texts) {
            const TextRecorder::Item* item = findText(items, text);
            QVERIFY2(item, qPrintable(textsOf(items)));
            const Extent e = extentOf(rig.canvas, *item);
            QVERIFY2(!e.cut,
                     qPrintable(QStringLiteral("%1 spans %2..%3, clipped to %4..%5")
                                    .arg(text)
                                    .arg(e.left)
                                    .arg(e.right)
                                    .arg(item->clip.left())
                                    .arg(item->clip.right())));
            QVERIFY2(e.right <= size.width(),
                     qPrintable(QStringLiteral("%1 ends at %2 in a window %3 wide")
                                    .arg(text)
                                    .arg(e.right)
                                    .arg(size.width())));
            // Set flush with the edge, a number reaches over the fan's corner: no ring may
            // be painted over it (that hid the sign of -343.0 in the default window).
            QVERIFY2(
                item->shapesAfter == 0,
                qPrintable(
                    QStringLiteral("%1 painted over by %2 shapes").arg(text).arg(item->shapesAfter)));
        }
    }
}

// The strobe part of the window in the layouts a user meets (the panel takes the rest):
// the first start (417x469), wide (1000x750), tall (420x800), and the wide and tall
// windows at QT_SCALE_FACTOR=2, in logical pixels. The figures are long ones: a bass E1
// or a flute off by tens of hertz, which ran into each other on one baseline in the wide
// fan and over the band edge in the tall rows.
void tst_Canvas::layoutsKeepFiguresAndGlyphsWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fan");
    QTest::addColumn<bool>("hertz");
    QTest::addColumn<int>("bands");
    const struct
    {
        const char* name;
        QSize size;
    } layouts[] = {{"first start", {417, 282}}, {"wide", {1000, 318}},      {"tall", {420, 545}},
                   {"wide at 2x", {500, 153}},  {"tall at 2x", {210, 268}}, {"very low", {1400, 120}},
                   {"very narrow", {160, 400}}};
    for (const auto& l : layouts) {
        for (const bool fan : {true, false}) {
            for (const bool hertz : {true, false}) {
                for (const int bands : {3, 6}) {
                    QTest::addRow("%s, %s, %s, %d bands", l.name, fan ? "fan" : "rows",
                                  hertz ? "hertz" : "cents", bands)
                        << l.size << fan << hertz << bands;
                }
            }
        }
    }
}

void tst_Canvas::layoutsKeepFiguresAndGlyphsWhole()
{
    QFETCH(QSize, size);
    QFETCH(bool, fan);
    QFETCH(bool, hertz);
    QFETCH(int, bands);
    QVector<QPair<int, int>> ratios;
    for (int k = 1; k <= bands; ++k)
        ratios.append({k, 1});
    Rig rig(ratios, size);
    rig.canvas.retro = fan;
    rig.canvas.hertz = hertz;
    // Hz in hertz mode, else cents: the widest figures either mode shows.
    const double deviations[] = {-151.6, 413.3, -344.0, 41.2, -83.3, 178.4};
    for (int i = 0; i < bands; ++i) {
        rig.bands[i]->state = 6;
        rig.bands[i]->centsDev = deviations[i];
        rig.bands[i]->offsetRel = deviations[i] / SampleRates::input;
    }
    const auto items = recordTexts(rig.canvas);
    const QRectF window(0, 0, size.width(), size.height());

    // Where a recorded text's ink or line box lies, in widget pixels.
    auto boxOf = [&](const TextRecorder::Item& item, bool ink) {
        QFont font = rig.canvas.font();
        font.setPixelSize(item.pixelSize);
        const QFontMetricsF metrics(font);
        if (ink)
            return metrics.tightBoundingRect(item.text).translated(item.at);
        return QRectF(item.at.x(), item.at.y() - metrics.ascent(), metrics.horizontalAdvance(item.text),
                      metrics.height());
    };
    auto describe = [](const QString& text, const QRectF& r) {
        return QStringLiteral("\"%1\" at %2,%3 to %4,%5")
            .arg(text)
            .arg(r.left())
            .arg(r.top())
            .arg(r.right())
            .arg(r.bottom());
    };

    // The flat and sharp signs and both arrows, whole inside the display.
    const SpecialChars& chars = rig.canvas.chars;
    for (const auto glyph :
         {SpecialChars::Flat, SpecialChars::LeftArrow, SpecialChars::RightArrow, SpecialChars::Sharp}) {
        const TextRecorder::Item* item = findText(items, chars.glyph(glyph));
        QVERIFY2(item, qPrintable(textsOf(items)));
        const QRectF ink = boxOf(*item, true);
        QVERIFY2(window.contains(ink), qPrintable(describe(item->text, ink)));
    }

    // Each deviation figure whole, uncut, and clear of every other figure.
    QVector<QRectF> figures;
    QStringList texts;
    for (int i = 0; i < bands; ++i) {
        const int n = hertz ? qRound(10 * deviations[i]) : qRound(deviations[i]);
        QString text = hertz ? QString::number(n / 10.0, 'f', 1) : QString::number(n);
        if (n > 0)
            text.prepend(QLatin1Char('+'));
        else if (fan)
            text.prepend(QLatin1Char(' '));
        const TextRecorder::Item* item = findText(items, text);
        QVERIFY2(item, qPrintable(text + QStringLiteral(" among ") + textsOf(items)));
        const QRectF box = boxOf(*item, false);
        const QRectF ink = boxOf(*item, true);
        QVERIFY2(!extentOf(rig.canvas, *item).cut, qPrintable(describe(text, box) + " is clipped"));
        QVERIFY2(window.contains(ink), qPrintable(describe(text, ink) + " leaves the window"));
        for (int k = 0; k < figures.size(); ++k) {
            // The glyphs of two figures may touch at antialiased edges, not overlap.
            const QRectF other = figures[k];
            const bool apart = !ink.adjusted(0.5, 0.5, -0.5, -0.5).intersects(other);
            QVERIFY2(apart, qPrintable(describe(text, ink) + " overlaps " + describe(texts[k], other)));
        }
        figures.append(ink);
        texts.append(text);
    }
}

void tst_Canvas::hitTest_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bandCount");
    QTest::addColumn<bool>("retro");
    QTest::addColumn<bool>("spectrum");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("expected"); // band * 4 + zone
    const QSize rect(800, 300);
    QTest::newRow("rows: left quarter of the bottom row")
        << rect << 3 << false << false << QPoint(100, 250) << 1;
    QTest::newRow("rows: centre of the middle row")
        << rect << 3 << false << false << QPoint(400, 150) << 6;
    QTest::newRow("rows: right quarter of the top row")
        << rect << 3 << false << false << QPoint(700, 50) << 11;
    QTest::newRow("rows: between left and centre is zone 0")
        << rect << 3 << false << false << QPoint(250, 250) << 0;
    QTest::newRow("rows: exactly 3W/8 is not the centre")
        << rect << 3 << false << false << QPoint(300, 250) << 0;
    QTest::newRow("rows: exactly 3W/4 is not the right zone")
        << rect << 3 << false << false << QPoint(600, 250) << 0;
    QTest::newRow("rows: the top edge is past the last band")
        << rect << 3 << false << false << QPoint(400, 0) << 14;
    QTest::newRow("rows under the spectrum even in the fan look")
        << rect << 3 << true << true << QPoint(100, 250) << 1;
    QTest::newRow("rows of 5 px: clicks map by height fraction, y 37 of 40")
        << QSize(800, 40) << 8 << false << false << QPoint(400, 37) << 2;
    QTest::newRow("rows of 5 px: y 20 of 40 is band 4")
        << QSize(800, 40) << 8 << false << false << QPoint(400, 20) << 18;
    // Fan 800 x 400, 3 bands: alpha 0, r0 50, Yc 355, ring width 99.63; hit centre (400, 355).
    const QSize fan(800, 400);
    QTest::newRow("fan: above the hub in ring 0") << fan << 3 << true << false << QPoint(400, 255) << 2;
    QTest::newRow("fan: above the hub in ring 1") << fan << 3 << true << false << QPoint(400, 155) << 6;
    QTest::newRow("fan: the left end of ring 0") << fan << 3 << true << false << QPoint(280, 355) << 1;
    QTest::newRow("fan: the right end of ring 0") << fan << 3 << true << false << QPoint(520, 355) << 3;
    QTest::newRow("fan: below the centre mirrors above")
        << fan << 3 << true << false << QPoint(400, 455) << 2;
    QTest::newRow("fan: the hub is band -1") << fan << 3 << true << false << QPoint(400, 355) << -2;
    QTest::newRow("fan: beyond the outer ring") << fan << 3 << true << false << QPoint(400, 0) << 14;
    // Narrow fan 200 x 800: alpha limited to 1.2, r0 100, Yc 755, ring width 213.97, half
    // opening 0.371 rad; the margin at radius 207 adds 0.15 H / 207 = 0.58 rad.
    const QSize narrow(200, 800);
    QTest::newRow("narrow fan: straight up") << narrow << 3 << true << false << QPoint(100, 548) << 2;
    QTest::newRow("narrow fan: left third") << narrow << 3 << true << false << QPoint(39, 557) << 1;
    QTest::newRow("narrow fan: inside the margin")
        << narrow << 3 << true << false << QPoint(-17, 584) << 1;
    QTest::newRow("narrow fan: outside the margin")
        << narrow << 3 << true << false << QPoint(-93, 680) << 0;
}

void tst_Canvas::hitTest()
{
    QFETCH(QSize, size);
    QFETCH(int, bandCount);
    QFETCH(bool, retro);
    QFETCH(bool, spectrum);
    QFETCH(QPoint, at);
    QFETCH(int, expected);
    QVector<QPair<int, int>> ratios;
    for (int k = 1; k <= bandCount; ++k)
        ratios.append({k, 1});
    Rig rig(ratios, size);
    rig.canvas.retro = retro;
    rig.canvas.spectrumShown = spectrum;
    QCOMPARE(rig.canvas.where(at.x(), at.y()), expected);
}

void tst_Canvas::toolTips_data()
{
    QTest::addColumn<QPoint>("at"); // in an 800 x 300 display of three rows
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("toneCount");
    QTest::addColumn<bool>("toneOn"); // of the band under the pointer
    QTest::addColumn<bool>("beepMode");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<QString>("text"); // empty: nothing shown, event ignored
    const QPoint left(100, 250), centre(400, 250), right(700, 250), none(250, 250);
    QTest::newRow("paused, any zone")
        << right << true << 0 << false << false << -1 << false << "click to resume\nstrobe display";
    QTest::newRow("paused, even zone 0")
        << none << true << 0 << false << false << -1 << false << "click to resume\nstrobe display";
    QTest::newRow("no tone yet") << left << false << 0 << false << false << -1 << false
                                 << "click to hear\nreference tone";
    QTest::newRow("the only toned band")
        << left << false << 1 << true << false << -1 << false << "switch to beeps";
    QTest::newRow("the only toned band, beeping")
        << left << false << 1 << true << true << -1 << false << "turn beeps off";
    QTest::newRow("another band toned")
        << left << false << 1 << false << false << -1 << false << "add to tone";
    QTest::newRow("another band beeping")
        << left << false << 1 << false << true << -1 << false << "add to beep";
    QTest::newRow("several toned, this one on")
        << left << false << 2 << true << false << -1 << false << "remove from tone";
    QTest::newRow("several beeping, this one off")
        << left << false << 2 << false << true << -1 << false << "add to beep";
    QTest::newRow("centre of an unselected band")
        << centre << false << 0 << false << false << -1 << false << "click here to\nselect band";
    QTest::newRow("centre of the selected band")
        << centre << false << 0 << false << false << 0 << false << "click to\ndeselect";
    QTest::newRow("right zone") << right << false << 0 << false << false << -1 << false
                                << "sync this band to\nsignal (if present)";
    QTest::newRow("right zone, cents frozen")
        << right << false << 0 << false << false << -1 << true << "cents offset\nis frozen";
    QTest::newRow("zone 0 shows nothing") << none << false << 0 << false << false << -1 << false << "";
    QTest::newRow("above the top row shows nothing")
        << QPoint(400, 0) << false << 0 << false << false << -1 << false << "";
}

void tst_Canvas::toolTips()
{
    QFETCH(QPoint, at);
    QFETCH(bool, paused);
    QFETCH(int, toneCount);
    QFETCH(bool, toneOn);
    QFETCH(bool, beepMode);
    QFETCH(int, selected);
    QFETCH(bool, frozen);
    QFETCH(QString, text);
    Rig rig;
    QObject root;
    root.setProperty("frozen", frozen);
    Canvas& c = rig.canvas;
    c.rootObject = &root;
    c.paused = paused;
    c.toneCount = toneCount;
    c.bands->at(0)->toneOn = toneOn;
    c.beepMode = beepMode;
    c.selectedBand = selected;
    // A tip left showing must stay untouched when nothing is to be shown.
    QToolTip::showText(QPoint(5, 5), "earlier tip");
    QHelpEvent e(QEvent::ToolTip, at, c.mapToGlobal(at));
    e.accept();
    QVERIFY(static_cast<QObject&>(c).event(&e)); // QWidget::event is protected
    QCOMPARE(QToolTip::text(), text.isEmpty() ? QString("earlier tip") : text);
    QCOMPARE(e.isAccepted(), !text.isEmpty());
}

void tst_Canvas::pressWhilePausedOnlyResumes()
{
    Rig rig;
    Canvas& c = rig.canvas;
    c.paused = true;
    QSignalSpy ratio(&c, &Canvas::setRatio);
    press(c, {100, 250});
    press(c, {400, 150});
    QVERIFY(!c.paused);
    QCOMPARE(c.toneCount, 0); // the first click only resumed
    QVERIFY(!rig.bands[0]->toneOn);
    QCOMPARE(ratio.count(), 1); // the second acted
}

void tst_Canvas::singleTonedBandCycles()
{
    Rig rig;
    Canvas& c = rig.canvas;
    Band* b = rig.bands[0];
    press(c, {100, 250});
    QVERIFY(b->toneOn && b->gateOn && !c.beepMode);
    QCOMPARE(c.toneCount, 1);
    press(c, {100, 250});
    QVERIFY(b->toneOn && !b->gateOn && c.beepMode);
    QCOMPARE(c.toneCount, 1);
    press(c, {100, 250});
    QVERIFY(!b->toneOn && !c.beepMode);
    QCOMPARE(c.toneCount, 0);
}

void tst_Canvas::beepModeAddsBandWithoutGateChange()
{
    Rig rig;
    Canvas& c = rig.canvas;
    c.beepMode = true;
    c.toneCount = 1;
    rig.bands[0]->toneOn = true;
    Band* b = rig.bands[1];
    press(c, {100, 150});
    QVERIFY(b->toneOn);
    QCOMPARE(c.toneCount, 2);
    QVERIFY(!b->gateOn);
    QCOMPARE(b->envAlpha, 0.0); // setGate was never called
    QVERIFY(c.beepMode);
}

void tst_Canvas::severalTonedBandsAddAndRemove()
{
    Rig rig;
    Canvas& c = rig.canvas;
    press(c, {100, 250});
    press(c, {100, 150});
    QCOMPARE(c.toneCount, 2);
    QVERIFY(rig.bands[1]->gateOn);
    press(c, {100, 250});
    QCOMPARE(c.toneCount, 1);
    QVERIFY(!rig.bands[0]->toneOn && !rig.bands[0]->gateOn);
    QVERIFY(rig.bands[1]->toneOn && !c.beepMode);
}

void tst_Canvas::centreClickSelectsAndDeselects()
{
    Rig rig;
    Canvas& c = rig.canvas;
    const QFontMetrics& fm = c.chars.metrics;
    const QString remove = fm.inFont(QChar(0x2297)) ? QString(QChar(0x2297)) : "x";
    const QString add =
        fm.inFont(QChar(0x2297)) && fm.inFont(QChar(0x2295)) ? QString(QChar(0x2295)) : "+";
    QSignalSpy ratio(&c, &Canvas::setRatio);
    QSignalSpy addel(&c, &Canvas::addel);
    c.showMults = false;
    press(c, {400, 150});
    QCOMPARE(c.selectedBand, 1);
    QCOMPARE(ratio.count(), 1);
    QCOMPARE(ratio.at(0).at(0).toInt(), 1);
    QCOMPARE(addel.count(), 1);
    QCOMPARE(addel.at(0).at(0).value<QVariant>().toString(), remove);
    QVERIFY(c.showMults);
    QCOMPARE(c.multTimer.interval(), 2000);
    QVERIFY(c.multTimer.isActive());
    c.showMults = false;
    press(c, {400, 150});
    QCOMPARE(c.selectedBand, -1);
    QCOMPARE(ratio.count(), 1);
    QCOMPARE(addel.count(), 2);
    QCOMPARE(addel.at(1).at(0).value<QVariant>().toString(), add);
    QVERIFY(c.showMults);
}

void tst_Canvas::syncZone_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("a band in tune synchronises") << 5 << false << true;
    QTest::newRow("a flat band synchronises") << 4 << false << true;
    QTest::newRow("a band not yet judged does not") << 3 << false << false;
    QTest::newRow("a frozen cents offset does not") << 5 << true << false;
}

void tst_Canvas::syncZone()
{
    QFETCH(int, state);
    QFETCH(bool, frozen);
    QFETCH(bool, emitted);
    Rig rig({{1, 1}, {3, 2}});
    QObject root;
    root.setProperty("frozen", frozen);
    Canvas& c = rig.canvas;
    c.rootObject = &root;
    // Band 1 (3/2 of 440 Hz) measured 7.5 Hz high: its fundamental reads 445 Hz, which is
    // +19.56 cents from A4.
    Band* b = rig.bands[1];
    b->state = state;
    b->offsetRel = 7.5 / SampleRates::input;
    QSignalSpy cents(&c, &Canvas::addCents);
    press(c, {700, 100});
    QCOMPARE(cents.count(), emitted ? 1 : 0);
    if (emitted) {
        const double got = cents.at(0).at(0).value<QVariant>().toDouble();
        // 1200 log2(445 / 440) = 19.562175; double arithmetic leaves far less than 1e-6 cents.
        QVERIFY2(std::fabs(got - 19.562175) < 1e-6, qPrintable(QString::number(got, 'f', 6)));
    }
}

void tst_Canvas::doubleClickInBottomCentre()
{
    Rig rig;
    Canvas& c = rig.canvas;
    const QFontMetrics& fm = c.chars.metrics;
    const QString add =
        fm.inFont(QChar(0x2297)) && fm.inFont(QChar(0x2295)) ? QString(QChar(0x2295)) : "+";
    QSignalSpy ratio(&c, &Canvas::setRatio);
    QSignalSpy addel(&c, &Canvas::addel);
    // The press of the double-click selects band 0 first.
    sendMouse(c, QEvent::MouseButtonPress, {400, 250});
    sendMouse(c, QEvent::MouseButtonRelease, {400, 250});
    QCOMPARE(c.selectedBand, 0);
    BoxAnswerer answer;
    sendMouse(c, QEvent::MouseButtonDblClick, {400, 250});
    QVERIFY(answer.seen);
    QCOMPARE(answer.title, QString("Cents Averaging Changed"));
    QCOMPARE(answer.text, QString("Cents averaging has now been turned on."));
    QVERIFY(c.centsAvg);
    QCOMPARE(c.selectedBand, -1);
    QCOMPARE(ratio.count(), 1);
    QCOMPARE(addel.count(), 2);
    QCOMPARE(addel.at(1).at(0).value<QVariant>().toString(), add);

    BoxAnswerer again;
    sendMouse(c, QEvent::MouseButtonDblClick, {400, 250});
    QCOMPARE(again.text, QString("Cents averaging has now been turned off."));
    QVERIFY(!c.centsAvg);
    QCOMPARE(c.selectedBand, 0); // an unselected band 0 is selected again by the undo
}

void tst_Canvas::doubleClickElsewhereDoesNothing()
{
    Rig rig;
    Canvas& c = rig.canvas;
    QSignalSpy addel(&c, &Canvas::addel);
    BoxAnswerer answer;
    sendMouse(c, QEvent::MouseButtonDblClick, {400, 150}); // centre of band 1
    sendMouse(c, QEvent::MouseButtonDblClick, {100, 250}); // left of band 0
    QTest::qWait(20);
    QVERIFY(!answer.seen);
    QVERIFY(!c.centsAvg);
    QCOMPARE(addel.count(), 0);
    QCOMPARE(c.selectedBand, -1);
}

void tst_Canvas::spectrumReadOut()
{
    Rig rig;
    Canvas& c = rig.canvas;
    c.spectrumShown = true;
    // Powers of two keep the logarithms exact: band 0 at 1/128 cycle per sample, the window
    // from 1/256 over two octaves.
    rig.bands[0]->rel = 1.0 / 128;
    c.specLeft = -8 * 65536;
    c.specWidth = 2 * 65536;
    sendMouse(c, QEvent::MouseMove, {0, 0});
    // Left edge: half the fundamental; top edge: specTop, 113596 / 21770.6 = 5.2 dB above
    // the reference.
    QCOMPARE(QToolTip::text(), QString("0.50 f<sub>0</sub><br>&nbsp;5 dB"));
    // Middle: the fundamental; half way down (1855148 * 150 - 113596 * 300) / (300 * 21770.6)
    // = 37.4 dB below.
    sendMouse(c, QEvent::MouseMove, {400, 150});
    QCOMPARE(QToolTip::text(), QString("1.00 f<sub>0</sub><br>&nbsp;-37 dB"));
    // A selected band zooms on a third of the range centred on it and on the upper two
    // thirds of the levels, as the overlay draws them: the middle is still the fundamental,
    // half way down is (1236765 * 150 - 113596 * 300) / (300 * 21770.6) = 23.2 dB below
    // (2 * 1855148 / 3 = 1236765).
    c.selectedBand = 0;
    sendMouse(c, QEvent::MouseMove, {400, 150});
    QCOMPARE(QToolTip::text(), QString("1.00 f<sub>0</sub><br>&nbsp;-23 dB"));
    // Without the spectrum a move hides the tip.
    c.spectrumShown = false;
    sendMouse(c, QEvent::MouseMove, {10, 10});
    QTRY_VERIFY(!QToolTip::isVisible());
}

void tst_Canvas::aZoomTooNarrowToDrawPaintsNoSpectrum()
{
    // A range under three units zooms to no width at all: the overlay's scale was then
    // infinite and its raster wrote outside the layer.
    Rig rig({{1, 1}, {2, 1}}, QSize(400, 200));
    Canvas& c = rig.canvas;
    c.spectrumShown = true;
    c.selectedBand = 0;
    c.specLeft = fastLog2Q16(rig.bands[0]->rel / 2.2);
    c.specWidth = 2;
    c.specPoints = {
        {c.specLeft, 0}, {c.specLeft + 1, c.specTop}, {c.specLeft + 1, c.specTop}, {c.specLeft + 2, 0}};
    for (const bool fast : {false, true}) {
        c.fastPaint = fast;
        QImage img(c.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::gray);
        c.render(&img);
        QVERIFY(img.pixel(200, 100) != 0);
    }
}

// Peaks as the spectrum analysis writes them: groups of valley, peak, peak, valley, each
// right valley the next group's left one, spread over the window in increasing frequency.
QVector<QPoint> spectrumPeaks(int count, int left, int width, quint32 seed)
{
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    QVector<QPoint> points;
    const int step = width / (2 * count + 1);
    QPoint valley(left + step / 3, 1500000 + int(300000 * random()));
    for (int k = 0; k < count; ++k) {
        const QPoint peak(valley.x() + int(step * (0.3 + random())), int(1400000 * random()));
        const QPoint next(valley.x() + 2 * step, 1300000 + int(500000 * random()));
        points << valley << peak << peak << next;
        valley = next;
    }
    return points;
}

void tst_Canvas::spectrumLayerMatchesDirectPainting_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bandCount");
    QTest::addColumn<int>("peaks");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QPoint>("offset"); // where the display sits in the target image
    QTest::addColumn<double>("scale");  // device pixels per widget pixel
    QTest::newRow("no peaks, band markers only") << QSize(800, 300) << 3 << 0 << -1 << QPoint() << 1.0;
    QTest::newRow("a few peaks over three bands") << QSize(800, 300) << 3 << 3 << -1 << QPoint() << 1.0;
    QTest::newRow("odd size, eight peaks, a zoom on a selected band")
        << QSize(1001, 777) << 8 << 8 << 2 << QPoint() << 1.0;
    QTest::newRow("full screen, sixty peaks") << QSize(1920, 1080) << 8 << 60 << -1 << QPoint() << 1.0;
    QTest::newRow("drawn at an offset, as inside a window")
        << QSize(640, 360) << 5 << 20 << 1 << QPoint(11, 9) << 1.0;
    // Scaled screens: the layer is laid out in device pixels, at a fractional device offset.
    QTest::newRow("on a screen at 1.04, at an offset")
        << QSize(640, 360) << 5 << 20 << 1 << QPoint(11, 9) << 1.04;
    QTest::newRow("at 1.25, sixty peaks") << QSize(1200, 700) << 8 << 60 << -1 << QPoint(3, 2) << 1.25;
    QTest::newRow("at 2, a zoom on a selected band")
        << QSize(700, 400) << 3 << 8 << 0 << QPoint() << 2.0;
}

void tst_Canvas::spectrumLayerMatchesDirectPainting()
{
    QFETCH(QSize, size);
    QFETCH(int, bandCount);
    QFETCH(int, peaks);
    QFETCH(int, selected);
    QFETCH(QPoint, offset);
    QFETCH(double, scale);
    QVector<QPair<int, int>> ratios {{1, 1}, {3, 2}, {2, 1}, {5, 2}, {3, 1}, {700, 0}, {4, 1}, {6, 1}};
    ratios.resize(bandCount);
    Rig rig(ratios, size);
    Canvas& c = rig.canvas;
    c.spectrumShown = true;
    c.selectedBand = selected;
    c.specLeft = fastLog2Q16(rig.bands[0]->rel / 2.2);
    c.specWidth = fastLog2Q16(4.84 * bandCount);
    for (int i = 0; i < bandCount; ++i) {
        rig.bands[i]->phase = -0.37 * i;
        rig.bands[i]->phaseStep = 0.01 * (i + 1);
    }
    auto paint = [&](bool fast) {
        c.fastPaint = fast;
        const QSizeF logical = size + QSize(offset.x(), offset.y());
        QImage img(qCeil(logical.width() * scale), qCeil(logical.height() * scale),
                   QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::gray);
        c.render(&img, offset);
        return img;
    };
    // Direct painting is QPainter's; the layer draws the same shapes with the overlay raster.
    // The layer holds the overlay's premultiplied colour rounded to 8 bits (half a level),
    // and compositing it rounds again and divides by 255 the raster engine's approximate
    // way (up to one level), where direct painting rounds once: 2 levels. QPainter's
    // rasteriser takes its outline in 26.6 fixed point, each vertex within 1/128 px of the
    // overlay raster's exact one; a pixel crossed by two such edges (a thin stroke, 2 px
    // wide) gains or loses up to 2 x 1/128 of its area, 2 x 2 = 4 levels: 6 in all.
    const int tolerance = 6;
    auto compare = [&](const char* what) {
        const QImage direct = paint(false);
        const QImage cached = paint(true);
        int worst = 0, differing = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = direct.pixel(x, y), b = cached.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                if (d > tolerance && ++differing < 10)
                    qWarning() << what << "pixel" << x << y << "direct" << QColor(a).name() << "layered"
                               << QColor(b).name();
                worst = std::max(worst, d);
            }
        }
        QVERIFY2(worst <= tolerance, qPrintable(QString("%1: %2 levels apart").arg(what).arg(worst)));
    };
    paint(false); // the first text drawn at a size differs slightly from later draws
    c.specPoints = spectrumPeaks(peaks, c.specLeft, c.specWidth, 7);
    compare("first spectrum");
    // The layer must follow every input it shows, not only the first one.
    c.specPoints = spectrumPeaks(peaks, c.specLeft, c.specWidth, 8);
    compare("a new spectrum frame");
    c.specPoints.resize(c.specPoints.size() / 2 / 4 * 4);
    compare("fewer peaks");
    rig.bands[0]->rel *= 1.01;
    compare("a band moved");
    c.selectedBand = selected >= 0 ? -1 : 0;
    compare("another selection");
    c.specLeft -= 20000;
    compare("the window moved");
    c.resize(size - QSize(10, 20));
    size -= QSize(10, 20);
    compare("a smaller display");
}

void tst_Canvas::beepSchedule_data()
{
    QTest::addColumn<int>("toned");
    QTest::addColumn<int>("step"); // ms
    QTest::newRow("one toned band beeps every 685 ms") << 1 << 685;
    QTest::newRow("two toned bands every 506 ms") << 2 << 506;
    QTest::newRow("four toned bands every 366 ms") << 4 << 366;
}

void tst_Canvas::beepSchedule()
{
    QFETCH(int, toned);
    QFETCH(int, step);
    Rig rig({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}});
    Canvas& c = rig.canvas;
    c.beepMode = true;
    c.toneCount = toned;
    // Every other band is toned, so untoned bands in between take no time.
    QVector<Band*> order;
    for (int i = 0; i < 5 && order.size() < toned; ++i) {
        if (toned < 4 && i % 2)
            continue;
        rig.bands[i]->toneOn = true;
        order.append(rig.bands[i]);
    }
    c.beep();
    QVERIFY(!c.listen);
    for (int k = 0; k < order.size(); ++k) {
        QCOMPARE(order[k]->startCountdown, 22050 * std::max(k * step, 1) / 1000);
        QCOMPARE(order[k]->stopCountdown, 22050 * (step - 25) / 1000);
    }
    for (Band* b : rig.bands)
        if (!b->toneOn)
            QCOMPARE(b->startCountdown, 0);
    QVERIFY(c.listenTimer.isActive());
    QCOMPARE(c.listenTimer.interval(), toned * step + 500);
    c.listenAgain();
    QVERIFY(c.listen);
}

void tst_Canvas::beepOnlyInBeepMode()
{
    Rig rig;
    Canvas& c = rig.canvas;
    c.toneCount = 2;
    rig.bands[0]->toneOn = true;
    rig.bands[1]->toneOn = true;
    rig.bands[1]->gateOn = true; // still sounding: keeps its countdowns but takes its turn
    c.beep();
    QVERIFY(c.listen);
    QCOMPARE(rig.bands[0]->startCountdown, 0);
    c.beepMode = true;
    c.beep();
    QCOMPARE(rig.bands[0]->startCountdown, 22); // 22050 * max(0, 1) / 1000
    QCOMPARE(rig.bands[1]->startCountdown, 0);
    QCOMPARE(c.listenTimer.interval(), 2 * 506 + 500);
}

void tst_Canvas::settingsAndFps()
{
    Rig rig;
    Canvas& c = rig.canvas;
    c.setBright(80);
    QCOMPARE(c.laserBright, 25);
    c.setBright(255);
    QCOMPARE(c.laserBright, 255);
    c.setGamma(7);
    QCOMPARE(c.laserGamma, 7);
    c.frameCount = 21;
    c.calcFps();
    QCOMPARE(c.fps, 42);
    QCOMPARE(c.frameCount, 0);
    c.noMults();
    QVERIFY(!c.showMults);
}

QTEST_MAIN(tst_Canvas)
#include "tst_canvas.moc"
