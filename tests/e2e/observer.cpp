// Linked into a copy of the real program for end-to-end tests: it only reads what the
// tuner shows and prints it on standard output, one line per change, so that a script can
// wait for it and click where a band really is.
//   outputs: ROW|ROW|...     the rows of the output device box
//   inputs: ROW|ROW|...      the rows of the input device box
//   bandK-left: X Y          screen position of the middle of band K's tone zone
//   bands: X Y W H N RETRO   the display they were found on (after the bandK lines)
//   band0-hz: F              the frequency band 0 is tuned to
//   band0-cents: C           band 0's measured deviation, at each band judgement (the
//                            strobe's stripes move by it)
//   paints: N R              every second: strobe repaints so far, and repaint requests
//                            per second (the analysis asks whether or not it paints)
//   note: NAME OCTAVE        the note the dials show
//   auto: M                  the pitch detection switch (AutoMode's value)
#include <QApplication>
#include <QQmlContext>
#include <QQuickView>
#include <QStringListModel>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include "audio/audioformats.h"
#include "scale/scale.h"
#include "strobe/band.h"
#include "strobe/canvas.h"
#include "strobe/strobe.h"

namespace {

QString lastOutputs;
QString lastInputs;
QString lastShape; // what the zone search last ran on
QString lastTuning;
QString lastNote;
QString lastAuto;
double lastCents = 0.0;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QObject* panelObject(const char* name)
{
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (auto* view = qobject_cast<QQuickView*>(w))
            return view->rootContext()->contextProperty(name).value<QObject*>();
    }
    return nullptr;
}

QStringListModel* deviceModel(const char* name)
{
    return qobject_cast<QStringListModel*>(panelObject(name));
}

void sayChanged(const QString& line, QString& last)
{
    if (line != last) {
        last = line;
        say(line);
    }
}

void sayRows(const char* model, const char* label, QString& last)
{
    if (QStringListModel* list = deviceModel(model)) {
        const QString rows = list->stringList().join('|');
        if (rows != last) {
            last = rows;
            say(QLatin1String(label) + QStringLiteral(": ") + rows);
        }
    }
}

Canvas* shownCanvas()
{
    for (QWidget* w : QApplication::allWidgets()) {
        auto* canvas = qobject_cast<Canvas*>(w);
        if (canvas && canvas->isVisible() && canvas->width() > 0 && canvas->height() > 0)
            return canvas;
    }
    return nullptr;
}

// The point of the zone farthest from its edges (as far as a 40-pixel probe reaches), so
// that a click lands in it whatever the rounding.
QPoint zoneMiddle(const Canvas& canvas, int target)
{
    QPoint best(-1, -1);
    int bestRadius = -1;
    for (int y = 0; y < canvas.height(); y += 4) {
        for (int x = 0; x < canvas.width(); x += 4) {
            if (canvas.where(x, y) != target)
                continue;
            int radius = 0;
            for (int r = 2; r <= 40; r += 2) {
                bool inside = true;
                for (int k = 0; k < 16 && inside; ++k) {
                    const double a = k * 3.14159265358979 / 8;
                    inside = canvas.where(x + int(r * std::cos(a)), y + int(r * std::sin(a))) == target;
                }
                if (!inside)
                    break;
                radius = r;
            }
            if (radius > bestRadius) {
                bestRadius = radius;
                best = QPoint(x, y);
            }
        }
    }
    return best;
}

void look()
{
    sayRows("outputDevices", "outputs", lastOutputs);
    sayRows("inputDevices", "inputs", lastInputs);
    if (const auto* strobe = qobject_cast<const Strobe*>(panelObject("strobe")))
        sayChanged(QStringLiteral("auto: %1").arg(int(strobe->autoMode)), lastAuto);
    if (const Canvas* canvas = shownCanvas()) {
        const Scale& scale = *canvas->scale;
        const QStringList names = scale.noteNames.stringList();
        if (scale.note >= 0 && scale.note < names.size())
            sayChanged(QStringLiteral("note: %1 %2").arg(names.at(scale.note)).arg(scale.octave),
                       lastNote);
        if (!canvas->bands->isEmpty()) {
            const double hz = canvas->bands->at(0)->rel * inputFormat.sampleRate();
            const QString tuning = QStringLiteral("band0-hz: ") + QString::number(hz, 'f', 2);
            if (tuning != lastTuning) {
                lastTuning = tuning;
                say(tuning);
            }
            // A new judgement gives a new mean of the measured ratios; two equal to the
            // last bit are as good as never.
            const double cents = canvas->bands->at(0)->centsDev;
            if (cents != lastCents) {
                lastCents = cents;
                say(QStringLiteral("band0-cents: ") + QString::number(cents, 'f', 4));
            }
        }
        const QPoint origin = canvas->mapToGlobal(QPoint(0, 0));
        const QString shape = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                  .arg(origin.x())
                                  .arg(origin.y())
                                  .arg(canvas->width())
                                  .arg(canvas->height())
                                  .arg(canvas->bands->size())
                                  .arg(canvas->retro);
        if (shape == lastShape)
            return;
        lastShape = shape;
        for (int band = 0; band < canvas->bands->size(); ++band) {
            const QPoint local = zoneMiddle(*canvas, 4 * band + 1);
            if (local.x() < 0)
                continue;
            const QPoint global = canvas->mapToGlobal(local);
            say(QStringLiteral("band%1-left: %2 %3").arg(band).arg(global.x()).arg(global.y()));
        }
        say(QStringLiteral("bands: ") + shape);
    }
}

// Counts the paint events the strobe display receives.
struct PaintCounter : QObject
{
    using QObject::QObject;
    long long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

PaintCounter* paintCounter = nullptr;
Canvas* countedCanvas = nullptr;

void countPaints()
{
    Canvas* canvas = shownCanvas();
    if (!canvas)
        return;
    if (canvas != countedCanvas) {
        countedCanvas = canvas;
        canvas->installEventFilter(paintCounter);
    }
    say(QStringLiteral("paints: %1 %2").arg(paintCounter->paints).arg(canvas->fps));
}

void startObserving()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, look);
    timer->start(100);
    paintCounter = new PaintCounter(QCoreApplication::instance());
    auto* paintTimer = new QTimer(QCoreApplication::instance());
    QObject::connect(paintTimer, &QTimer::timeout, countPaints);
    paintTimer->start(1000);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startObserving)
