#include "strobe/canvas.h"

#include <QApplication>
#include <QConicalGradient>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "audio/fastlog2.h"
#include "panel/mymessagebox.h"
#include "scale/scale.h"
#include "strobe/band.h"

namespace {

// Each measurement of the repaint rate, for long-running checks of the display; off
// unless QT_LOGGING_RULES="vorabell.fps.debug=true".
Q_LOGGING_CATEGORY(fpsLog, "vorabell.fps", QtWarningMsg)

const QColor unmeasuredColour(0x40, 0x20, 0x20);
const QColor separatorColour(0x80, 0x40, 0x00);
const QColor steelBlue(0xb0, 0xc4, 0xde); // "lightsteelblue"
const QColor silver(0xc0, 0xc0, 0xc0);
const QColor markerColour(0x20, 0x24, 0x28);
const QColor spectrumColour(0x90, 0xc8, 0xf0);

const QChar crossChar(0x2723); // drawn turned a quarter, it reads as a double sharp

// The spectrum window's units: 65536 per octave across (fastLog2Q16) and 65536 per doubling
// of power down. A doubling of power is 10 log10(2) = 3.0103 dB, so one dB is
// 65536 / 3.0103 = 21770.6 units; a cent is 65536 / 1200 = 54.6133 units across; and x units
// across are a frequency ratio of 2^(x / 65536) = exp(x ln(2) / 65536), ln(2) / 65536 being
// 1.0577e-05.
constexpr double unitsPerDecibel = 65536 / 3.0102999566398120;
constexpr double unitsPerCent = 65536 / 1200.0;
constexpr double lnRatioPerUnit = 0.69314718055994531 / 65536;

// Font sizes are products truncated to whole pixels. Qt rejects a size of 0 (a display only
// a few pixels high), so the smallest size used is 1.
void setPixels(QPainter& p, QFont& font, double size)
{
    font.setPixelSize(std::max(1, int(size)));
    p.setFont(font);
}

// The same, but only when the size changes: each change of a font the painter shares
// copies it, and the figures and glyphs mostly keep the size set before them.
void keepPixels(QPainter& p, QFont& font, double size)
{
    if (font.pixelSize() != std::max(1, int(size)))
        setPixels(p, font, size);
}

// The hit test and the painter both split a packed value this way, so a negative band index
// (a point below the bottom row) keeps its zone.
int bandOf(int where)
{
    return where >> 2;
}
int zoneOf(int where)
{
    return where & 3;
}

QStaticText staticText(const QString& text, Qt::Alignment align, double width)
{
    QStaticText t(text);
    QTextOption option;
    option.setAlignment(align);
    t.setTextOption(option);
    t.setTextWidth(width);
    return t;
}

} // namespace

Canvas::Canvas(QVector<Band*>* bands, Scale* scale)
    : QWidget(nullptr)
    , scale(scale)
    , patternGradient(0, 0, 1, 0)
    , showMults(true)
    , fps(0)
    , listenTimer(this)
    , bands(bands)
    , frameCount(0)
    , specTop(-113596)
    , specHeight(1855148)
    ,
    // Set by the strobe controller once it has bands; the overlay is not drawn before.
    specLeft(0)
    , specWidth(0)
    , selectedBand(-1)
    , rootObject(nullptr)
    , laserBright(80)
    , laserGamma(0)
    , chars(QApplication::font())
    , toneCount(0)
    , beepMode(false)
    , listen(true)
    , paused(false)
    , retro(true)
    , hertz(true)
    , map(true)
    , spectrumShown(false)
    , centsAvg(false)
{
    patternGradient.setSpread(QGradient::ReflectSpread);
    patternGradient.setCoordinateMode(QGradient::ObjectBoundingMode);

    const Qt::Alignment leftTop = Qt::AlignLeft | Qt::AlignTop;
    patPendText = staticText(QStringLiteral("pat. pend."), leftTop, 300);
    beepNoteGlyph = staticText(chars.glyph(SpecialChars::BeepNote), leftTop, 500);
    // Set from their top-left corner: centred on a width of none, a glyph hung half its
    // width left of its point, and the flat sign half off the window.
    flatGlyph = staticText(chars.glyph(SpecialChars::Flat), leftTop, -1);
    leftArrowGlyph = staticText(chars.glyph(SpecialChars::LeftArrow), leftTop, -1);
    rightArrowGlyph = staticText(chars.glyph(SpecialChars::RightArrow), leftTop, -1);
    sharpGlyph = staticText(chars.glyph(SpecialChars::Sharp), leftTop, -1);
    fpsText = staticText(QStringLiteral("fps"), leftTop, -1);

    setWindowFlags(Qt::BypassGraphicsProxyWidget);
    setMouseTracking(true);

    connect(&multTimer, SIGNAL(timeout()), this, SLOT(noMults()));
    multTimer.setSingleShot(true);
    multTimer.start(3000);
    connect(&listenTimer, SIGNAL(timeout()), this, SLOT(listenAgain()));
    listenTimer.setSingleShot(true);
    connect(&fpsTimer, SIGNAL(timeout()), this, SLOT(calcFps()));
    fpsTimer.start(500);

    numberText.reserve(16);
}

Canvas::~Canvas() = default;

void Canvas::listenAgain()
{
    listen = true;
}

void Canvas::noMults()
{
    showMults = false;
}

void Canvas::calcFps()
{
    fps = 2 * frameCount;
    frameCount = 0;
    qCDebug(fpsLog, "fps %d visible %d paused %d", fps, int(isVisible()), int(paused));
}

void Canvas::setBright(int b)
{
    laserBright = b * b / 255;
}

void Canvas::setGamma(int g)
{
    laserGamma = g;
}

double Canvas::inputRate() const
{
    return captureRate;
}

bool Canvas::frozen() const
{
    return rootObject && rootObject->property("frozen").toBool();
}

QString Canvas::removeGlyph() const
{
    return chars.glyph(SpecialChars::Remove);
}

QString Canvas::addGlyph() const
{
    return chars.glyph(SpecialChars::Add);
}

Canvas::FanGeometry Canvas::fanGeometry() const
{
    const double W = width(), H = height();
    const int N = bands->size();
    FanGeometry g;
    const double rowH = std::max(H / N, 6.0);
    g.cx = 0.5 * W;
    g.r0 = 0.5 * H / (N + 1);
    const double R = H - 0.9 * g.r0;
    const double q = R / g.cx;
    const double t = std::max(0.0, g.cx - 0.2 * q * q * rowH);
    double alpha = std::acos(t / R);
    if (std::isnan(alpha))
        alpha = 0.0;
    g.alpha = std::min(std::max(alpha, 0.0), 1.2);
    g.yc = R + std::min(g.alpha, 0.45) * g.r0;
    g.ringW = 0.98 * std::max((g.yc - g.r0) / N, 6.0);
    g.alphaDeg = g.alpha * 57.29577951308232;
    return g;
}

int Canvas::where(int x, int y) const
{
    const int W = width(), H = height();
    const int N = bands ? bands->size() : 0;
    if (N == 0 || W <= 0 || H <= 0)
        return -4;
    if (retro && !spectrumShown) {
        const FanGeometry g = fanGeometry();
        const double dx = x - g.cx;
        const double dy = std::fabs(y - g.yc);
        const double d = std::sqrt(dx * dx + dy * dy) - g.r0;
        const double band = std::floor(d / g.ringW);
        if (!(band >= -1.0 && band <= N))
            return band < 0 ? -4 : 4 * N;
        const double theta = std::atan2(dx, dy);
        const double beta = M_PI / 2 - g.alpha;
        int zone = 0;
        if (3 * std::fabs(theta) < beta)
            zone = 2;
        else if (std::fabs(theta) < beta + 0.15 * H / (g.r0 + d))
            zone = 3 * theta < -2 * beta ? 1 : 3 * theta > 2 * beta ? 3 : 0;
        return int(band) * 4 + zone;
    }
    const int band = int((1.0 - double(y) / H) * N);
    int zone = 0;
    if (x < W / 4)
        zone = 1;
    else if (3 * W / 8 < x && x < 5 * W / 8)
        zone = 2;
    else if (x > 3 * W / 4)
        zone = 3;
    return band * 4 + zone;
}

bool Canvas::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip || spectrumShown)
        return QWidget::event(e);
    auto* help = static_cast<QHelpEvent*>(e);
    const int w = where(help->pos().x(), help->pos().y());
    const int band = bandOf(w), zone = zoneOf(w);
    if (band < 0 || band >= bands->size()) {
        e->ignore();
        return true;
    }
    const Band* b = bands->at(band);
    const QString suffix = beepMode ? QStringLiteral(" beep") : QStringLiteral(" tone");
    QString text;
    if (paused)
        text = QStringLiteral("click to resume\nstrobe display");
    else if (zone == 1 && toneCount == 0)
        text = QStringLiteral("click to hear\nreference tone");
    else if (zone == 1 && toneCount == 1 && b->toneOn)
        text = beepMode ? QStringLiteral("turn beeps off") : QStringLiteral("switch to beeps");
    else if (zone == 1 && toneCount == 1)
        text = QStringLiteral("add to") + suffix;
    else if (zone == 1)
        text = (b->toneOn ? QStringLiteral("remove from") : QStringLiteral("add to")) + suffix;
    else if (zone == 2)
        text = band == selectedBand ? QStringLiteral("click to\ndeselect")
                                    : QStringLiteral("click here to\nselect band");
    else if (zone == 3)
        text = frozen() ? QStringLiteral("cents offset\nis frozen")
                        : QStringLiteral("sync this band to\nsignal (if present)");
    if (text.isEmpty()) {
        e->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos() + QPoint(-40, -70), text);
    return true;
}

void Canvas::mousePressEvent(QMouseEvent* e)
{
    if (paused) {
        paused = false;
        return;
    }
    const int w = where(qRound(e->localPos().x()), qRound(e->localPos().y()));
    const int index = bandOf(w);
    if (index < 0 || index >= bands->size())
        return;
    Band* b = bands->at(index);
    switch (zoneOf(w)) {
    case 1: {
        const int n = toneCount;
        if (!b->toneOn) {
            toneCount = n + 1;
            b->toneOn = true;
            if (!beepMode)
                b->setGate(true, playbackRate);
        } else if (n < 2) {
            beepMode = !beepMode;
            if (!beepMode) {
                b->toneOn = false;
                toneCount = n - 1;
            } else {
                b->setGate(false, playbackRate);
            }
        } else {
            toneCount = n - 1;
            b->toneOn = false;
            if (!beepMode)
                b->setGate(false, playbackRate);
        }
        break;
    }
    case 2:
        showMults = true;
        multTimer.start(2000);
        if (index == selectedBand) {
            selectedBand = -1;
            emit addel(addGlyph());
        } else {
            selectedBand = index;
            emit setRatio(index);
            emit addel(removeGlyph());
        }
        break;
    case 3:
        if (b->state > 3 && !frozen()) {
            // The fundamental implied by the band's measured frequency.
            const double f = (b->rel + b->offsetRel) * inputRate() / Band::ratioOf(b->num, b->den);
            const double cents = scale->setNearest(f, true);
            emit addCents(QVariant(cents));
        }
        break;
    default:
        break;
    }
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (where(qRound(e->localPos().x()), qRound(e->localPos().y())) != 2)
        return;
    centsAvg = !centsAvg;
    // The press that opened the double-click changed the selection; put it back.
    if (selectedBand != 0) {
        selectedBand = 0;
        emit addel(removeGlyph());
    } else {
        selectedBand = -1;
        emit addel(addGlyph());
    }
    MyMessageBox box(QMessageBox::Information, QStringLiteral("Cents Averaging Changed"),
                     QStringLiteral("Cents averaging has now been turned ")
                         + (centsAvg ? QStringLiteral("on.") : QStringLiteral("off.")),
                     QMessageBox::NoButton, this);
    box.exec();
}

void Canvas::mouseMoveEvent(QMouseEvent* e)
{
    if (!spectrumShown) {
        QToolTip::showText(QPoint(0, 0), QString());
        return;
    }
    if (bands->isEmpty() || width() <= 0 || height() <= 0)
        return;
    const int mx = qRound(e->localPos().x()), my = qRound(e->localPos().y());
    const QRect window = spectrumWindow();
    // Level relative to the spectrum reference, and frequency as a multiple of band 0's
    // fundamental, under the pointer as the overlay draws them.
    const double depth = window.y() + double(window.height()) * my / height();
    const int dB = qRound(-depth / unitsPerDecibel);
    const Band* first = bands->at(0);
    const double c = first->den == 0 ? first->num * unitsPerCent : 0.0; // band 0's cents
    const int x = int(double(window.width()) * mx / width() + c + window.x());
    const double r = first->den == 0 ? 1.0 : double(first->num) / first->den;
    const double m = std::exp(x * lnRatioPerUnit) * r / first->rel;
    const QString text =
        QStringLiteral("%1 f<sub>0</sub><br>&nbsp;%2 dB").arg(m, 1, 'f', 2, QLatin1Char(' ')).arg(dB);
    QToolTip::showText(e->globalPos() + QPoint(-20, -80), text, this);
}

void Canvas::beep()
{
    if (!beepMode)
        return;
    int d = 0; // ms from now to the next band's beep
    listen = false;
    const int step = qRound(750 / std::sqrt(toneCount + 0.2));
    const int gap = std::max(step, 50) - 25;
    const qint64 rate = qint64(playbackRate);
    for (Band* b : qAsConst(*bands)) {
        if (!b->toneOn)
            continue;
        if (!b->gateOn) {
            b->startCountdown = int(rate * std::max(d, 1) / 1000);
            b->stopCountdown = int(rate * gap / 1000);
        }
        d += step;
    }
    listenTimer.start(d + 500);
}

// ---- painting ----

void Canvas::updateGeometryCache()
{
    const int N = bands->size();
    if (cachedSize == size() && cachedBands == N && cachedSelected == selectedBand)
        return;
    cachedSize = size();
    cachedBands = N;
    cachedSelected = selectedBand;
    const int W = width(), H = height();

    framePenGradient = QLinearGradient(0, 0, W, H);
    framePenGradient.setColorAt(0, QColor(0x40, 0x20, 0x00));
    framePenGradient.setColorAt(0.5, silver);
    framePenGradient.setColorAt(1, QColor(0xd0, 0xd0, 0xd0));

    const double rowH = std::max(double(H) / std::max(N, 1), 6.0);
    selectionPath = QPainterPath();
    if (selectedBand != -1) {
        const int s = selectedBand;
        const int yb = int((N - s) * rowH);
        const int y1 = s == 0 ? yb - 4 : yb;
        const int y0 = std::max(4, int(yb - (rowH - 2)));
        selectionPath.moveTo(3, y1);
        selectionPath.lineTo(W - 4, y1);
        selectionPath.lineTo(W - 4, y0);
        selectionPath.lineTo(3, y0);
        selectionPath.closeSubpath();
    }

    fanOutline = QPainterPath();
    ringPaths.clear();
    ringPixels.clear(); // rebuilt by the next fan repaint
    if (N == 0)
        return;
    const FanGeometry g = fanGeometry();

    // The rows look puts the glyphs in the top corners; the fan look above the ends of
    // its arcs, at a size that grows with the fan. Each is then moved in just far enough
    // that it stays whole: at the first start the flat sign hung half off the left edge.
    {
        const double u = rowH;
        const QPointF rows[4] = {{0, 4}, {0.35 * u, 4}, {W - 0.75 * u, 4}, {W - 0.3 * u, 4}};
        rowGlyphs = placeDirectionGlyphs(0.4 * u, rows);
        // Four glyphs two sizes apart share the width with the fan between them: in a
        // narrow window 0.2 Yc would make them wider than the window. A fan opened so
        // wide that its ends reach into the top corners leaves them only a narrow strip
        // beside each end: there each arrow goes under its sign, at a smaller size.
        const bool steep = g.alpha >= 0.9;
        const double size = std::min({0.2 * g.yc, 0.16 * W, steep ? 0.1 * W : 0.16 * W});
        const double xL = std::max(0.5 * W - 0.9 * H, -0.25 * size);
        const double yL = -0.25 * size;
        const QPointF wide[4] = {
            {xL, yL}, {xL + size, yL}, {W - 2 * size - xL, yL}, {W - 0.75 * size - xL, yL}};
        const QPointF stacked[4] = {
            {xL, yL}, {xL, yL + size}, {W - size - xL, yL + size}, {W - 0.75 * size - xL, yL}};
        fanGlyphs = placeDirectionGlyphs(size, steep ? stacked : wide);
    }
    const double yc3 = g.yc + 3;
    const QRectF outer(g.cx - 0.98 * g.yc, 3 + 0.02 * g.yc, 1.96 * g.yc, 1.96 * g.yc);
    const QRectF hub(g.cx - g.r0, yc3 - g.r0, 2 * g.r0, 2 * g.r0);
    fanOutline.arcMoveTo(outer, g.alphaDeg);
    fanOutline.arcTo(outer, g.alphaDeg, 180 - 2 * g.alphaDeg);
    fanOutline.arcTo(hub, 180 - g.alphaDeg, 2 * g.alphaDeg - 180);
    fanOutline.closeSubpath();

    hubGradient = QRadialGradient(QPointF(g.cx, yc3), 0.5 * g.r0, QPointF(-0.2 * g.r0, -0.2 * g.r0));
    hubGradient.setColorAt(0, Qt::white);
    hubGradient.setColorAt(0.8, silver);
    hubGradient.setColorAt(1, Qt::black);

    // Adjacent rings overlap by 0.05 px; the selected ring's outline pushes the later
    // rings out by one pixel.
    ringPaths.resize(N);
    double r = g.r0;
    for (int i = 0; i < N; ++i) {
        const double rIn = r - 0.05;
        r = rIn + g.ringW + 0.05;
        QPainterPath& path = ringPaths[i];
        const QRectF inner(g.cx - rIn, yc3 - rIn, 2 * rIn, 2 * rIn);
        const QRectF outerRing(g.cx - r, yc3 - r, 2 * r, 2 * r);
        path.arcMoveTo(inner, g.alphaDeg);
        path.arcTo(inner, g.alphaDeg, 180 - 2 * g.alphaDeg);
        path.arcTo(outerRing, 180 - g.alphaDeg, 2 * g.alphaDeg - 180);
        path.closeSubpath();
        if (i == selectedBand)
            r += 1;
    }
}

Canvas::DirectionGlyphs Canvas::placeDirectionGlyphs(double size, const QPointF (&wanted)[4]) const
{
    DirectionGlyphs place;
    place.pixelSize = std::max(1, int(size));
    QFont font = QApplication::font();
    font.setPixelSize(place.pixelSize);
    const QFontMetricsF metrics(font);
    const QStaticText* texts[4] = {&flatGlyph, &leftArrowGlyph, &rightArrowGlyph, &sharpGlyph};
    const double W = width(), H = height();
    for (int k = 0; k < 4; ++k) {
        // A static text's point is the top of its line; the glyph's ink hangs from the
        // baseline, an ascent lower.
        // A pixel is kept free on each side for the antialiased edge.
        const QRectF ink = metrics.tightBoundingRect(texts[k]->text()).translated(0, metrics.ascent());
        double x = wanted[k].x(), y = wanted[k].y();
        x = std::min(x, W - 2 - ink.right());
        x = std::max(x, 1 - ink.left());
        y = std::min(y, H - 2 - ink.bottom());
        y = std::max(y, 1 - ink.top());
        place.at[k] = QPoint(int(std::ceil(x)), int(std::ceil(y)));
    }
    return place;
}

void Canvas::drawDirectionGlyphs(QPainter& p, QFont& font, const DirectionGlyphs& glyphs)
{
    keepPixels(p, font, glyphs.pixelSize);
    p.drawStaticText(glyphs.at[0], flatGlyph);
    p.drawStaticText(glyphs.at[1], leftArrowGlyph);
    p.drawStaticText(glyphs.at[2], rightArrowGlyph);
    p.drawStaticText(glyphs.at[3], sharpGlyph);
}

void Canvas::fitNumber(QPainter& p, QFont& font, double size, int box)
{
    keepPixels(p, font, size);
    // The advance of each character is a glyph lookup: measuring the string would lay it
    // out on every repaint.
    // Two pixels are kept free: the fan's figures carry a shadow one pixel to the right,
    // and a glyph's ink may reach a little past its advance.
    const double room = box - 2;
    for (int tries = 0; tries < 8; ++tries) {
        const QFontMetricsF metrics(p.font());
        double width = 0;
        for (const QChar c : qAsConst(numberText))
            width += metrics.horizontalAdvance(c);
        if (width <= room || font.pixelSize() <= 1)
            return;
        // Glyph widths do not scale quite linearly once hinted: shrink, then check again.
        setPixels(p, font, std::min(font.pixelSize() - 1, int(font.pixelSize() * room / width)));
    }
}

// The cached stripes and rings reproduce the raster engine's 32-bit gradient arithmetic at
// whole-pixel device positions (a widget offset in its window). A scaled painter (a
// high-density screen) or another target (a deeper image, a printer) paints the gradients
// directly.
bool Canvas::cachedPaintApplies(QPainter& p) const
{
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx())
        || device.dy() != std::floor(device.dy()))
        return false;
    return scaledCacheApplies(p);
}

// The fan's texture and the spectrum layer are laid out in device pixels, so they also
// serve a uniformly scaled painter: a screen at 125 % or Xvfb's 1.04, where painting the
// conical gradients directly computes an arc tangent for every pixel of every ring, and the
// overlay's strokes cost about 80 ms, on every frame.
bool Canvas::scaledCacheApplies(QPainter& p) const
{
    const QTransform device = p.deviceTransform();
    if (!fastPaint || device.type() > QTransform::TxScale || device.m11() != device.m22()
        || device.m11() <= 0)
        return false;
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image
        || p.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    const QImage::Format format = static_cast<const QImage*>(target)->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

// The fan's texture and the spectrum layer depend on the scale and the fractional part of
// the device offset only: a widget moved by whole device pixels (a new layout) keeps them.
bool Canvas::sameDeviceGrid(const QTransform& a, const QTransform& b)
{
    auto fraction = [](double v) { return v - std::floor(v); };
    return a.m11() == b.m11() && a.m22() == b.m22() && fraction(a.dx()) == fraction(b.dx())
        && fraction(a.dy()) == fraction(b.dy());
}

// Texel (i, j) of the fan's texture is device pixel (i, j) from the whole pixel at or above
// and left of the widget's device origin; the brush's transform undoes the painter's, so the
// raster engine copies texels without resampling, and each texel's angle is taken at the
// centre of the device pixel it lands on, as the conical gradient takes it.
void Canvas::layOutFanTexture(const QTransform& device, const FanGeometry& g)
{
    const int N = bands->size();
    const double s = device.m11();
    const double ox = std::floor(device.dx()), oy = std::floor(device.dy());
    const double fx = device.dx() - ox, fy = device.dy() - oy;
    const int tw = int(std::ceil(fx + s * width())), th = int(std::ceil(fy + s * height()));
    fanDevice = device;
    fanTexels.fill(0, tw * th);
    fanTexture =
        QImage(reinterpret_cast<uchar*>(fanTexels.data()), tw, th, tw * 4, QImage::Format_RGB32);
    fanBrush = QBrush(fanTexture);
    fanBrush.setTransform(
        QTransform(1 / s, 0, 0, 1 / s, (ox - device.dx()) / s, (oy - device.dy()) / s));
    if (!tablePainter.isActive()) {
        tableTexels.fill(0, 1024);
        tableImage =
            QImage(reinterpret_cast<uchar*>(tableTexels.data()), 1, 1024, 4, QImage::Format_RGB32);
        tableGradient = QLinearGradient(QPointF(0, 0.5), QPointF(0, 1023.5));
        tablePainter.begin(&tableImage);
        tablePainter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    ringPixels.resize(N);
    double r = g.r0;
    for (int i = 0; i < N; ++i) {
        const double rIn = r - 0.05;
        r = rIn + g.ringW + 0.05;
        buildRingPixels(i, QPointF(g.cx, g.yc + 3), rIn, r, M_PI / 2 - g.alpha);
        if (i == selectedBand)
            r += 1;
    }
}

// Ring radii and the fan's centre are logical; spans and texels are device pixels. Each
// texel's angle is computed as the raster engine computes it for the device pixel the texel
// lands on: the pixel centre mapped back through the inverse device transform.
void Canvas::buildRingPixels(int ring, QPointF centre, double rIn, double rOut, double beta)
{
    const QTransform inv = fanDevice.inverted();
    const double s = fanDevice.m11();
    const double ox = std::floor(fanDevice.dx()), oy = std::floor(fanDevice.dy());
    const double cx = s * centre.x() + fanDevice.dx() - ox, cy = s * centre.y() + fanDevice.dy() - oy;
    // Two pixels of margin around the path cover every pixel the antialiased edge can touch.
    const double margin = 2.0;
    const double lo = std::max(0.0, s * rIn - margin), hi = s * rOut + margin;
    const double betaOut = beta + margin / std::max(lo, 1.0);
    const int W = fanTexture.width(), H = fanTexture.height();
    RingPixels& rp = ringPixels[ring];
    rp.spans.clear();
    rp.angles.clear();
    rp.startAngle = qQNaN();
    const int yTop = std::max(0, int(std::floor(cy - hi)));
    const int yBottom = std::min(H - 1, int(std::ceil(cy + margin)));
    for (int y = yTop; y <= yBottom; ++y) {
        const double ry = (y + 0.5) - cy;
        if (ry * ry > hi * hi)
            continue;
        const double half = std::sqrt(hi * hi - ry * ry);
        const int x0 = std::max(0, int(std::floor(cx - half - 1)));
        const int x1 = std::min(W - 1, int(std::ceil(cx + half)));
        const double gy = inv.m22() * (oy + y + 0.5) + inv.dy() - centre.y();
        int start = -1;
        for (int x = x0; x <= x1 + 1; ++x) {
            bool inside = false;
            if (x <= x1) {
                const double rx = (x + 0.5) - cx;
                const double d = std::sqrt(rx * rx + ry * ry);
                inside = d >= lo && d <= hi && std::fabs(std::atan2(rx, -ry)) <= betaOut;
            }
            if (inside && start < 0) {
                start = x;
            } else if (!inside && start >= 0) {
                rp.spans.append({y, start, x - start, int(rp.angles.size())});
                for (int k = start; k < x; ++k)
                    rp.angles.append(std::atan2(gy, inv.dx() + inv.m11() * (ox + k + 0.5) - centre.x()));
                start = -1;
            }
        }
    }
    rp.index.resize(rp.angles.size());
}

// Writes the ring's pixels of the texture as the raster engine's conical gradient would
// colour them: the same angle per pixel centre, the same index arithmetic, and the colour
// table of the current stops, read back from a linear gradient with one entry per row.
void Canvas::fillRingTexture(int ring, double startAngle)
{
    tableGradient.setStops(stops);
    tablePainter.fillRect(QRect(0, 0, 1, 1024), QBrush(tableGradient));
    RingPixels& rp = ringPixels[ring];
    if (!(rp.startAngle == startAngle)) {
        const double offset = 2 * M_PI * startAngle / 360.0; // as the raster engine has it
        const int n = rp.angles.size();
        for (int k = 0; k < n; ++k) {
            const double angle = rp.angles[k] + offset;
            int i = int((1 - angle / (2 * M_PI)) * 1023 + 0.5);
            if (i < 0 || i >= 1024) {
                i %= 1024;
                i = i < 0 ? 1024 + i : i;
            }
            rp.index[k] = quint16(i);
        }
        rp.startAngle = startAngle;
    }
    const uint* table = tableTexels.constData();
    uint* texels = fanTexels.data();
    const quint16* index = rp.index.constData();
    const int W = fanTexture.width();
    for (const RingSpan& s : qAsConst(rp.spans)) {
        uint* out = texels + s.y * W + s.x;
        const quint16* in = index + s.first;
        for (int k = 0; k < s.length; ++k)
            out[k] = table[in[k]];
    }
}

void Canvas::setPatternColours(const Band* b)
{
    const double h = b->state == 5 ? 0.25 : 0.05;
    brightColor = QColor::fromHsvF(h, 0.95, 0.5 + b->amplitude, 1.0);
    darkColor = QColor::fromHsvF(h, 0.95, 0.5 - b->amplitude, 1.0);
}

// Deviation of band b as tenths of a hertz or whole cents, written into numberText.
void Canvas::deviationText(const Band* b, bool fanForm)
{
    const int n = hertz ? qRound(10 * inputRate() * b->offsetRel) : qRound(b->centsDev);
    numberText.setNum(n);
    if (n > 0)
        numberText.prepend(QLatin1Char('+'));
    else if (fanForm)
        numberText.prepend(n == 0 ? QLatin1String("  ") : QLatin1String(" "));
    if (hertz) {
        if (std::abs(n) <= 9)
            numberText.insert(numberText.size() - 1, QLatin1Char('0'));
        numberText.insert(numberText.size() - 1, QLatin1Char('.'));
    }
}

void Canvas::toneGlyph(QPainter& p, QPointF at, double v)
{
    const double px = at.x(), py = at.y();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(px - 3 * v, py - 8 * v, 6 * v, 6 * v), 0, 180 * 16);
    p.drawPoint(QPointF(px, py - 5 * v));
    p.drawEllipse(QRectF(px - 3 * v, py - 2.5 * v, 6 * v, 4 * v));
    p.drawEllipse(QRectF(px - 3 * v, py - 2 * v, 6 * v, 4 * v));
    p.drawLine(QPointF(px - 5 * v, py), QPointF(px + 5 * v, py));
    p.setRenderHint(QPainter::Antialiasing, false);
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width(), H = height();
    const int N = bands->size();
    if (N == 0) {
        // Nothing to measure: show the display as one unmeasured band.
        p.fillRect(rect(), unmeasuredColour);
        return;
    }
    updateGeometryCache();
    const bool fan = retro && !spectrumShown;
    const double rowH = std::max(double(H) / N, 6.0);

    QFont font = QApplication::font();
    setPixels(p, font, (fan ? 0.4 : 0.45) * rowH);
    const QPen framePen(QBrush(framePenGradient), 8.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);

    double u, uWarn;
    if (fan) {
        const FanGeometry g = fanGeometry();
        paintFan(p, font, framePen, g);
        u = uWarn = g.ringW;
    } else {
        paintRows(p, framePen, rowH);
        u = rowH;
        uWarn = rowH - 0.5 * rowH / N;
    }

    setPixels(p, font, 0.4 * u);
    const QPen commonPen(steelBlue, 0.02 * u, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    p.setPen(commonPen);

    if (!fan) {
        drawDirectionGlyphs(p, font, rowGlyphs);
        keepPixels(p, font, 0.4 * u);
    }

    if (spectrumShown) {
        paintSpectrum(p);
        p.setPen(commonPen);
    } else if (testAttribute(Qt::WA_SetCursor)) {
        unsetCursor();
    }

    if (showMults) {
        for (int i = 0; i < N; ++i) {
            const double y = (!fan && i == 0) ? (N - 0.9) * u : (N - i - 0.8) * u;
            drawBandLabel(p, font, u, y, i);
        }
        setPixels(p, font, 0.4 * u);
    }

    if (!fan) {
        if (selectedBand != -1) {
            p.setBrush(Qt::NoBrush);
            p.drawPath(selectionPath);
        }
        // Set flush right in a box a row wide. drawText clips to its box, so a figure too
        // wide for it (a hertz figure on a high band) is set smaller instead: widened, the
        // box cut the sign off or ran into the stripes.
        const int box = int(rowH);
        const int left = std::max(0, std::min(int(W - 1.2 * rowH), W - box));
        double y = H + 0.5 * rowH;
        for (const Band* b : qAsConst(*bands)) {
            y -= rowH;
            if (b->state < 4)
                continue;
            deviationText(b, false);
            fitNumber(p, font, 0.35 * rowH, box);
            p.drawText(QRect(left, int(y), box, int(rowH)), Qt::AlignRight, numberText);
        }
        setPixels(p, font, 0.5 * rowH);
        const double u2 = uWarn;
        for (int i = 0; i < N; ++i) {
            if (!bands->at(i)->toneOn)
                continue;
            if (beepMode)
                p.drawStaticText(int(0.2 * u2), int((N - i - 0.55) * u2), beepNoteGlyph);
            else if (toneCount > 0)
                toneGlyph(p, QPointF(0.35 * u2 - u2 / 40, (N - i - 0.1) * u2), u2 / 40);
        }
        setPixels(p, font, 0.2 * u2);
        p.drawStaticText(int(0.5 * W - 0.4 * u2), int(H - 0.3 * u2), patPendText);
    } else if (testAttribute(Qt::WA_SetCursor)) {
        unsetCursor();
    }

    setPixels(p, font, 0.2 * uWarn);
    if (fps < 40 && !paused) {
        if (fan) {
            QPen pen = p.pen();
            pen.setColor(Qt::black);
            p.setPen(pen);
        }
        p.drawStaticText(int(0.4 * uWarn), int(H - 0.3 * uWarn), fpsText);
        numberText.setNum(fps);
        p.drawText(QRect(int(0.12 * uWarn), int(H - 0.3 * uWarn), int(0.7 * uWarn), int(0.3 * uWarn)),
                   Qt::AlignLeft, numberText);
    }
}

void Canvas::paintRows(QPainter& p, const QPen& framePen, double rowH)
{
    const int W = width(), H = height();
    p.setPen(framePen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(2, 2, W - 4, H - 4));
    p.setClipRect(QRectF(2, 2, W - 4, H - 4), Qt::ReplaceClip);
    const QPen separator(separatorColour, 0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);

    // The stripes change only across a row, so one pixel row of each band is painted with
    // the real gradient fills and then copied down the band as a texture. A fill's colour at
    // a pixel depends on the rectangle's horizontal extent, the horizontal device offset and
    // where the clip starts the span, not on anything vertical; so band i's row is painted
    // into row i of a small image with the same offset, clip edges and rectangles. That needs
    // a whole-pixel offset (a widget inside a window); any other transform paints directly.
    const QTransform device = p.deviceTransform();
    const int tx = int(device.dx()), ty = int(device.dy());
    const bool fast = cachedPaintApplies(p) && tx >= 0 && ty >= 0;
    const int N = bands->size();
    if (fast && (rowCacheKey != QRect(tx, ty, W, H) || rowBrushes.size() != N)) {
        if (rowPainter.isActive())
            rowPainter.end();
        rowCacheKey = QRect(tx, ty, W, H);
        rowTexels.fill(0, (tx + W) * N);
        rowImage = QImage(reinterpret_cast<uchar*>(rowTexels.data()), tx + W, N, (tx + W) * 4,
                          QImage::Format_RGB32);
        rowPainter.begin(&rowImage);
        rowPainter.setClipRect(QRect(tx + 2, 0, W - 4, N));
        rowBrushes.fill(QBrush(), N);
        rowFirst.fill(-1, N);
        double y = H;
        for (int i = 0; i < N; ++i) {
            y -= rowH;
            // A row the band's fill covers inside the display's clip (fills round their
            // edges to whole pixels).
            const int first = std::max(qRound(y), 2);
            if (first >= std::min(qRound(y + rowH), H - 2))
                continue;
            rowFirst[i] = first;
            rowBrushes[i] =
                QBrush(QImage(reinterpret_cast<const uchar*>(rowTexels.constData() + i * (tx + W) + tx),
                              W, 1, W * 4, QImage::Format_RGB32));
        }
    }

    double y = H;
    for (int i = 0; i < N; ++i) {
        const Band* b = bands->at(i);
        y -= rowH;
        if (b->state == 0) {
            p.fillRect(QRectF(0, y, W, rowH), unmeasuredColour);
            continue;
        }
        setPatternColours(b);
        const double w = 0.249 * std::min(1.0, std::max(0.0001, std::fabs(b->phaseStep)));
        stops.resize(6);
        stops[0] = {0.0, brightColor};
        stops[1] = {0.25 - w, brightColor};
        stops[2] = {0.25 + w, darkColor};
        stops[3] = {0.75 - w, darkColor};
        stops[4] = {0.75 + w, brightColor};
        stops[5] = {1.0, brightColor};
        patternGradient.setStops(stops);
        const QBrush brush(patternGradient);
        const double P = std::fabs(W * b->halfPeriod);
        if (fast && rowFirst[i] >= 0) {
            // A one-row rectangle on the chosen row, moved down to image row i.
            rowPainter.setTransform(QTransform::fromTranslate(tx, i - rowFirst[i]));
            fillStripes(rowPainter, brush, b->phase, rowFirst[i], 1, P);
            p.fillRect(QRectF(0, y, W, rowH), rowBrushes[i]);
        } else {
            fillStripes(p, brush, b->phase, y, rowH, P);
        }
        p.setPen(separator);
        p.drawLine(QLine(0, int(y), W, int(y)));
    }
}

// The stripe periods of one row, each a gradient fill of one period's width; phase in
// [-2, 0] starts the pattern up to one period left of the edge.
void Canvas::fillStripes(QPainter& p, const QBrush& brush, double phase, double y, double h, double P)
{
    const int W = width();
    if (P > 0.01 && std::isfinite(P)) {
        for (double x = phase * P * 0.5; x < W; x += P)
            p.fillRect(QRectF(x, y, P, h), brush);
    } else {
        // No usable period (zero, or so small the loop could not advance): one gradient
        // across the row rather than a hang.
        p.fillRect(QRectF(0, y, W, h), brush);
    }
}

void Canvas::paintFan(QPainter& p, QFont& font, const QPen& framePen, const FanGeometry& g)
{
    const int W = width();
    const int N = bands->size();
    const double ringW = g.ringW, r0 = g.r0, yc = g.yc, alpha = g.alpha;
    const double ca = std::cos(alpha), sa = std::sin(alpha);

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(framePen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(fanOutline);

    p.setPen(QPen(Qt::black, 0.018 * ringW, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));

    // Always shown, arrows too: which way is flat is what a player looks for first, and a
    // tall window left none of the four.
    drawDirectionGlyphs(p, font, fanGlyphs);

    // Tone markers sit just outside the left end of each arc.
    setPixels(p, font, 0.4 * ringW);
    for (int i = 0; i < N; ++i) {
        if (!bands->at(i)->toneOn)
            continue;
        const double d = (i + 0.5) * ringW + r0;
        const QPointF at(g.cx - d * ca - 0.25 * ringW * sa, yc - d * sa + 0.35 * ringW * ca);
        if (beepMode)
            p.drawStaticText(int(at.x() - 0.1 * ringW), int(at.y() - 0.29 * ringW), beepNoteGlyph);
        else if (toneCount > 0)
            toneGlyph(p, at, ringW / 40);
    }

    setPixels(p, font, 0.3 * r0);
    p.drawStaticText(int(0.5 * W - 0.6 * r0), int(yc + 3 - 0.75 * r0), patPendText);
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(hubGradient));
    p.drawEllipse(QRect(int(g.cx - 0.4 * r0), int(yc + 3 - 0.4 * r0), int(0.8 * r0), int(0.8 * r0)));

    const QPen selectedPen(steelBlue, 0.02 * ringW, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
    const QPointF centre(g.cx, yc + 3);
    const bool fast = scaledCacheApplies(p);
    if (fast && (ringPixels.size() != N || !sameDeviceGrid(fanDevice, p.deviceTransform())))
        layOutFanTexture(p.deviceTransform(), g);
    for (int i = 0; i < N; ++i) {
        const Band* b = bands->at(i);
        if (b->state == 0) {
            p.setBrush(unmeasuredColour);
        } else {
            setPatternColours(b);
            const double q = 0.25 * b->halfPeriod;
            const double w = 0.498 * std::min(1.0, std::max(0.0001, std::fabs(b->phaseStep)));
            stops.clear();
            auto add = [this](double at, const QColor& c) {
                if (at >= 0.0 && at <= 1.0)
                    stops.append({at, c});
            };
            // One stripe period spans 2q of the turn; a q too small to advance ends the loop.
            if (q > 1e-6 && std::isfinite(q)) {
                for (double t = -b->phase * q; t < 0.75; t += 2 * q) {
                    add(t + w * q, brightColor);
                    add(t + (1 - w) * q, brightColor);
                    add(t + (1 + w) * q, darkColor);
                    add(t + (2 - w) * q, darkColor);
                }
            }
            const double startAngle = g.alphaDeg - 720 * q;
            if (fast) {
                p.setBrush(Qt::NoBrush);
                fillRingTexture(i, startAngle);
                p.setBrush(fanBrush);
            } else {
                QConicalGradient cone(centre, startAngle);
                cone.setStops(stops);
                p.setBrush(QBrush(cone));
            }
        }
        p.setPen(i == selectedBand ? selectedPen : QPen(Qt::NoPen));
        p.drawPath(ringPaths.at(i));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    paintFanNumbers(p, font, g);
}

// Deviation numbers sit just outside the right end of each arc. In a narrow window the fan
// opens wide and the outer arcs end near the right edge: there the number is set flush with
// the edge instead, so the player reads all of it rather than a cut-off figure, and since it
// then reaches over the fan's corner it is drawn after the rings (drawn under them, the sign
// of a wide figure was hidden). A silver shadow, not a plate, sets it off from the rings: in
// a tall window a plate covered the strobe it reads. Each figure keeps a box one ring wide
// and is set smaller when it is wider than that: in a wide window the arcs end side by side
// on one line, and a box widened for a long figure ran into the next band's figure.
void Canvas::paintFanNumbers(QPainter& p, QFont& font, const FanGeometry& g)
{
    const int W = width(), H = height();
    const int N = bands->size();
    const double ringW = g.ringW, r0 = g.r0, alpha = g.alpha, yc = g.yc;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    p.setPen(Qt::black);
    const int box = std::max(1, int(ringW));
    const int h = int(ringW);
    for (int i = 0; i < N; ++i) {
        const Band* b = bands->at(i);
        if (b->state < 4)
            continue;
        deviationText(b, true);
        const int x = int(g.cx + (i * ringW + r0) * ca + (0.2 - 0.1 * sa) * ringW);
        fitNumber(p, font, 0.35 * ringW, box);
        // Below the arc's end, the lowest rings' figures of a wide fan reached under the
        // window's bottom edge: the line is lifted just enough to show whole.
        const int line = int(std::ceil(QFontMetricsF(p.font()).height()));
        const int y = std::min(int(yc - ((i + 0.5) * ringW + r0) * sa + 0.2 * ringW * ca
                                   + 0.15 * ringW * std::sin(2 * alpha) - 0.1 * ringW),
                               H - 2 - line);
        if (x + box <= W - 3) {
            p.drawText(QRect(x, y, box, h), Qt::AlignLeft, numberText);
        } else {
            p.setPen(silver);
            // Two pixels short of the edge: a figure's last glyph may reach past its advance.
            p.drawText(QRect(W - 2 - box, y + 1, box, h), Qt::AlignRight, numberText);
            p.setPen(Qt::black);
            p.drawText(QRect(W - 3 - box, y, box, h), Qt::AlignRight, numberText);
        }
    }
}

// The logical window of the overlay, in the units above. A selected band zooms on a third of
// the frequency range centred on it and on the upper two thirds of the level range.
QRect Canvas::spectrumWindow() const
{
    const int N = bands->size();
    if (selectedBand >= 0 && selectedBand < N)
        return QRect(fastLog2Q16(bands->at(selectedBand)->rel) - specWidth / 6, specTop, specWidth / 3,
                     2 * specHeight / 3);
    return QRect(specLeft, specTop, specWidth, specHeight);
}

void Canvas::paintSpectrum(QPainter& p)
{
    if (cursor().shape() != Qt::CrossCursor || !testAttribute(Qt::WA_SetCursor))
        setCursor(Qt::CrossCursor);
    const int N = bands->size();
    const int s = selectedBand < N ? selectedBand : -1;
    if (specWidth <= 0 || specHeight <= 0 || width() <= 0)
        return;
    const QRect window = spectrumWindow();
    if (window.width() <= 0 || window.height() <= 0)
        return;
    const double lw = specWidth / (width() * (s >= 0 ? 1.0 : 0.5));
    markers.resize(N);
    for (int i = 0; i < N; ++i)
        markers[i] = fastLog2Q16(bands->at(i)->rel);

    if (!scaledCacheApplies(p)) {
        // A rotated or non-raster target would blur or misplace a layer of device pixels.
        p.setWindow(window);
        paintSpectrumItems(p, window, lw);
        p.setViewTransformEnabled(false);
        return;
    }
    // The layer's pixel (0, 0) is the whole device pixel at or above and left of the
    // widget's device origin, as for the fan's texture.
    const QTransform device = p.deviceTransform();
    const double scale = device.m11();
    const double ox = std::floor(device.dx()), oy = std::floor(device.dy());
    const QSize size(int(std::ceil(device.dx() - ox + scale * width())),
                     int(std::ceil(device.dy() - oy + scale * height())));
    if (!layerValid || spectrumLayer.size() != size || !sameDeviceGrid(layerDevice, device)
        || layerWindow != window || layerPenWidth != lw || layerMarkers != markers
        || layerPoints != specPoints) {
        if (spectrumLayer.size() != size)
            spectrumLayer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        layerDevice = device;
        paintSpectrumLayer(window, lw);
        // Copied element by element: sharing the vectors would make the spectrum analysis
        // detach (allocate) the next time it rewrites specPoints.
        layerPoints.resize(specPoints.size());
        std::copy(specPoints.cbegin(), specPoints.cend(), layerPoints.begin());
        layerMarkers.resize(N);
        std::copy(markers.cbegin(), markers.cend(), layerMarkers.begin());
        layerWindow = window;
        layerPenWidth = lw;
        layerValid = true;
    }
    // Drawn in device pixels, a copy: through the scale the raster engine would resample it.
    const QTransform world = p.worldTransform();
    p.setWorldTransform(QTransform::fromTranslate(ox, oy) * device.inverted() * world);
    p.drawImage(0, 0, spectrumLayer);
    p.setWorldTransform(world);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// The band markers, the shaded peaks and their outlines, on a painter whose window is the
// spectrum window; lw is the line width in window units. Leaves antialiasing off.
void Canvas::paintSpectrumItems(QPainter& p, const QRect& window, double lw)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(markerColour, lw, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    for (int x : qAsConst(markers))
        p.drawLine(QLine(x, 65536, x, 1524183));

    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(spectrumFade(window)));
    const int count = specPoints.size();
    for (int k = 0; k + 4 <= count; k += 4)
        p.drawConvexPolygon(specPoints.constData() + k, 4);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(spectrumColour, lw, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.drawLines(specPoints.constData(), count / 2);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// The shading of the peaks: the spectrum colour fading out from the window's top to its
// bottom, in window units.
QLinearGradient Canvas::spectrumFade(const QRect& window) const
{
    QLinearGradient fade(0, 0, 0, window.height());
    QColor top = spectrumColour;
    top.setAlpha(200);
    QColor bottom = spectrumColour;
    bottom.setAlpha(0);
    fade.setColorAt(0, top);
    fade.setColorAt(1, bottom);
    return fade;
}

// The overlay into the widget-sized layer, the picture paintSpectrumItems paints. Its markers
// and outlines are strokes of a pen that the spectrum window squashes into an ellipse (about
// 2 px wide and 0.2 px high on a large display), which the raster engine fills slowly; the
// overlay raster draws the same shapes in device pixels, and the peaks' shading with them.
void Canvas::paintSpectrumLayer(const QRect& window, double lw)
{
    // The window onto the widget, then the device's scale and the fraction of a pixel by
    // which the widget's origin sits inside the layer's first pixel.
    const double scale = layerDevice.m11();
    const double fx = layerDevice.dx() - std::floor(layerDevice.dx());
    const double fy = layerDevice.dy() - std::floor(layerDevice.dy());
    const int H = spectrumLayer.height();
    const double sx = scale * width() / window.width(), sy = scale * height() / window.height();
    const QTransform view(sx, 0, 0, sy, fx - window.x() * sx, fy - window.y() * sy);
    raster.setPen(0.5 * lw * sx, 0.5 * lw * sy);
    const int count = specPoints.size();
    devicePoints.resize(std::max(2, count));
    for (int x : qAsConst(markers)) {
        devicePoints[0] = view.map(QPointF(x, 65536));
        devicePoints[1] = view.map(QPointF(x, 1524183));
        raster.stroke(devicePoints.constData(), 1, markerColour.rgb());
    }
    if (count > 0) {
        // The fade varies down the rows only, so the raster engine's own gradient colours are
        // taken from a one-pixel column painted through the same window.
        if (fadeColumn.height() != H)
            fadeColumn = QImage(1, H, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter column(&fadeColumn);
            column.setCompositionMode(QPainter::CompositionMode_Source);
            column.setTransform(QTransform(1, 0, 0, sy, 0, fy - window.y() * sy));
            column.fillRect(QRect(0, window.y(), 1, window.height()), QBrush(spectrumFade(window)));
        }
        for (int k = 0; k < count; ++k)
            devicePoints[k] = view.map(QPointF(specPoints[k]));
        raster.fill(devicePoints.constData(), count / 4, 4,
                    reinterpret_cast<const QRgb*>(fadeColumn.constBits()));
        // QPainter strokes a run of lines sixteen at a time, uniting the lines of each batch;
        // the same batches give the same picture where neighbouring peaks share a valley.
        const int lines = count / 2;
        for (int k = 0; k < lines; k += 16)
            raster.stroke(devicePoints.constData() + 2 * k, std::min(16, lines - k),
                          spectrumColour.rgb());
    }
    raster.render(spectrumLayer);
}

void Canvas::drawBandLabel(QPainter& p, QFont& font, double u, double y, int i)
{
    const Band* b = bands->at(i);
    const int N = bands->size();
    const int W = width();
    const int halfW = W / 2;
    const int boxH = int(0.6 * u);

    if (hertz) {
        setPixels(p, font, 0.35 * u);
        p.drawText(QRect(0, int(y), W, boxH), Qt::AlignCenter,
                   QString::number(b->rel * inputRate(), 'f', 1));
        return;
    }

    if (!map) {
        double yr = (N - i - 0.8) * u;
        if (i == 0 && !(retro && !spectrumShown))
            yr -= 0.1 * u;
        if (b->den == 1) {
            p.drawText(QRect(0, int(yr), W, boxH), Qt::AlignCenter,
                       QString::number(b->num) + QLatin1Char('x'));
        } else if (b->den == 0) {
            setPixels(p, font, 0.35 * u);
            p.drawText(QRect(0, int(yr), W, boxH), Qt::AlignCenter,
                       QString::number(b->num / 100.0, 'f', 2));
            setPixels(p, font, 0.4 * u);
        } else {
            p.drawText(QRect(0, int(yr), W - 1, boxH), Qt::AlignCenter, QStringLiteral("/"));
            setPixels(p, font, 0.3 * u);
            p.drawText(QRect(0, int(yr - 0.1 * u), int(halfW - 0.05 * u), boxH),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(b->num));
            p.drawText(QRect(int(halfW + 0.05 * u), int(yr + 0.1 * u), halfW, boxH),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::number(b->den));
            setPixels(p, font, 0.4 * u);
        }
        return;
    }

    p.translate(0.2 * u, 0);
    QString name;
    if (scale)
        name = scale->noteNames.data(scale->noteNames.index(b->mappedNote), Qt::DisplayRole).toString();
    const int len = name.size();
    if (len >= 3 && name.at(len - 2) == QLatin1Char('^')) {
        QChar c = name.at(len - 1);
        name.chop(2);
        const QString flat = chars.glyph(SpecialChars::Flat);
        double mirror = 1.0;
        if (c == QLatin1Char('d')) {
            c = QLatin1Char('b');
            mirror = -1.0;
        }
        const bool plus = c == QLatin1Char('+');
        if (plus)
            c = QLatin1Char('#');
        QString g;
        if (c == QLatin1Char('b')) {
            g = flat;
        } else if (c == QLatin1Char('#')) {
            g = chars.glyph(SpecialChars::Sharp);
        } else if (c == QLatin1Char('B')) {
            g = chars.doubleFlat();
        } else if (c == QLatin1Char('x')) {
            g = chars.glyph(SpecialChars::Cross);
            if (g == QLatin1String("+"))
                g = chars.doubleSharp();
        } else {
            g = QString(c);
        }

        setPixels(p, font, 0.3 * u);
        p.scale(mirror, 1);
        const int raisedY = int(y - 0.12 * u);
        if (g == QLatin1String("B")) {
            // No double-flat glyph: two flats, the first 0.07 u right of the second.
            g = flat;
            p.drawText(QRect(int(0.07 * u), raisedY, int((W - 0.2 * u) * mirror), boxH), Qt::AlignCenter,
                       g);
        }
        if (plus) {
            p.drawText(QRect(int(halfW - 0.15 * u), raisedY, int(0.08 * u), boxH),
                       Qt::AlignRight | Qt::AlignVCenter, g);
        } else if (g.size() == 1 && g.at(0) == crossChar) {
            p.translate(halfW - 0.1 * u, y + 0.18 * u);
            p.scale(0.75, 0.75);
            p.rotate(-45);
            p.drawText(QRect(int(-0.2 * u), int(-0.3 * u), int(0.4 * u), boxH), Qt::AlignCenter, g);
            p.rotate(45);
            p.scale(1.33333, 1.33333);
            p.translate(0.1 * u - halfW, -0.18 * u - y);
        } else {
            p.drawText(QRect(0, raisedY, int((W - 0.2 * u) * mirror), boxH), Qt::AlignCenter, g);
        }
        p.scale(mirror, 1);
    }
    const bool isF = name == QLatin1String("F");

    setPixels(p, font, 0.45 * u);
    name += QLatin1Char(' ');
    p.drawText(QRect(0, int(y), int(0.5 * W - 0.05 * u), boxH), Qt::AlignRight | Qt::AlignVCenter, name);

    setPixels(p, font, 0.3 * u);
    QString octave = QString::number(b->mappedOctave);
    if (octave.size() == 1)
        octave += QLatin1Char(' ');
    if (isF)
        octave += QLatin1Char(' ');
    p.drawText(QRect(int(0.1 * u), int(y + 0.16 * u), int(0.5 * W), boxH),
               Qt::AlignRight | Qt::AlignVCenter, octave);

    setPixels(p, font, 0.35 * u);
    p.translate(-0.2 * u, 0);
}
