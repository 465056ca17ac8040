// The real native objects and the real panel, wired by the same code start-up uses.
// The two sides meet only through names (string connections to functions of the
// panel's root, calls by name), which no compiler checks: a renamed function, a changed
// argument count or a panel function that calls a native method that does not exist
// shows up here as a failed connection, a failed invokeMethod or a QML warning. Each
// link is then driven from the native side and followed through the panel back into
// the native objects.
#include "app/mywindow.h"
#include "app/panelwiring.h"
#include "app/preferences.h"
#include "audio/audioin.h"
#include "audio/audioout.h"
#include "panel/wheelarea.h"
#include "strobe/band.h"
#include "strobe/canvas.h"
#include "strobe/strobe.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QStringList* messages = nullptr;

void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // Notices of the offscreen platform and of a machine without a sound server, not of
    // the panel or its wiring.
    if (text.contains("propagateSizeHints") || text.contains("XDG_RUNTIME_DIR")
        || text.startsWith("PulseAudioService:"))
        return;
    if (messages)
        messages->append(text);
}

// A machine that runs the tests may have no capture device, and the input's report of
// an empty list ends the program (it cannot tune without one). So the input's report
// is replaced by one of two made-up devices, sent through the same signal and at the
// same point of the wiring; the output's report is the real one.
class WiringWithoutDevices : public PanelWiring
{
public:
    WiringWithoutDevices(MyWindow& window, AudioIn& input, AudioOut& output)
        : PanelWiring(window, input, output)
        , input(input)
    {
    }
    int inputReports = 0;
    int outputReports = 0;

protected:
    void reportInputDevices() override
    {
        ++inputReports;
        input.devicesModel.setStringList({"vmic", "usbmic"});
        emit input.setInput(QVariant(1), QVariant(0));
    }
    void reportOutputDevices() override
    {
        ++outputReports;
        PanelWiring::reportOutputDevices();
    }

private:
    AudioIn& input;
};

// Frequencies are compared to a millionth of a cent: the chain of factors is exact to
// double precision, far below that.
bool sameHz(double a, double b)
{
    return std::fabs(1200.0 * std::log2(a / b)) < 1e-6;
}

} // namespace

class tst_PanelWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyLinkIsMadeWithoutWarnings();
    void switchesShowWhatTheDisplayDoes();
    void deviceReportsFillTheMenusWhileWiring();
    void dialsFollowTheScaleAndTuneItBack();
    void detectedNoteFlashesAndSingleShotFollowsIt();
    void transpositionReachesThePanelAndComesBack();
    void scaleFileRefillsTheDialAndTheScaleButton();
    void inputSignalsReachTheLampAndTheSpectrumSwitch();
    void centsFromTheDisplayAndTheControllerMoveTheScale();
    void bandButtonFollowsTheSelection();
    void selectedBandShowsItsRatio();
    void followedTuningReachesThePanelAndTheScale();
    void keysOfTheWindowReachTheKeyMap();
    void windowShapeSwitchesThePanelLayout();
    void preferenceLoaderCallsReachTheController();
    void slaveSwitchReachesTheWindow();
    void cleanup();
    void cleanupTestCase();

private:
    QObject* item(const char* path) const;
    QVariant value(const char* path, const char* property) const;
    void settle(int ms = 30);

    QStringList warnings;
    QtMessageHandler previous = nullptr;
    MyWindow* window = nullptr;
    AudioIn* input = nullptr;
    QQuickView* view = nullptr;
    AudioOut* output = nullptr;
    WiringWithoutDevices* wiring = nullptr;
    QObject* root = nullptr;
    int failedLinks = -1;
    QTemporaryDir dir;
};

QObject* tst_PanelWiring::item(const char* path) const
{
    QObject* o = root;
    for (const QString& name : QString(path).split('.', Qt::SkipEmptyParts)) {
        o = o ? o->property(name.toLatin1()).value<QObject*>() : nullptr;
    }
    return o;
}

QVariant tst_PanelWiring::value(const char* path, const char* property) const
{
    QObject* o = item(path);
    return o ? o->property(property) : QVariant();
}

void tst_PanelWiring::settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Whatever a test function provoked fails that function, and only that one.
void tst_PanelWiring::cleanup()
{
    const QString text = warnings.join('\n');
    warnings.clear();
    QVERIFY2(text.isEmpty(), qPrintable(text));
}

// Built in the order and the way start-up builds them, except that the audio input
// opens no device.
void tst_PanelWiring::initTestCase()
{
    QVERIFY(dir.isValid());
    // The window links up with other running strobes through keys made from files in the
    // temporary folder: a private one keeps this window the first and only strobe, so
    // no other test or running program can steer it.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    messages = &warnings;
    previous = qInstallMessageHandler(collect);
    qmlRegisterType<WheelArea>("MyTools", 1, 0, "WheelArea");

    window = new MyWindow;
    window->setWindowTitle("vorabell");
    input = new AudioIn(window, false);
    Strobe& strobe = input->strobe;
    Canvas& canvas = strobe.canvas;
    canvas.setParent(window);
    window->canvas = &canvas;

    view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    QWidget* container = QWidget::createWindowContainer(view, window, Qt::WindowFlags());
    window->panelContainer = container;
    container->hide();
    QCoreApplication::processEvents();

    QQmlContext* context = view->rootContext();
    PanelWiring::ContextObjects inputSide;
    inputSide.window = window;
    inputSide.input = input;
    inputSide.inputDevices = &input->devicesModel;
    inputSide.strobe = &strobe;
    inputSide.scala = &strobe.scale;
    inputSide.noteNames = &strobe.scale.noteNames;
    inputSide.noteAbles = &strobe.scale.noteAbles;
    PanelWiring::expose(context, inputSide);

    output = new AudioOut(&canvas);
    wiring = new WiringWithoutDevices(*window, *input, *output);
    QVERIFY(wiring->connectDisplay());
    PanelWiring::ContextObjects outputSide;
    outputSide.output = output;
    outputSide.tone = &output->tone;
    outputSide.outputDevices = &output->devicesModel;
    PanelWiring::expose(context, outputSide);

    root = wiring->loadPanel(*view, QUrl("qrc:/main.qml"));
    QVERIFY2(root, qPrintable(warnings.join('\n')));
    failedLinks = wiring->failedLinks();

    // What the preference loader leaves behind on a first run: the default bands, the
    // panel knowing its root, and no transposition question (a modal box would stall).
    strobe.loadBands(Band::defaultPoints());
    canvas.rootObject = root;
    strobe.scale.askTrans = false;

    window->resize(900, 560);
    window->show();
    container->showNormal();
    QCoreApplication::processEvents();
    window->doResize(window->geometry());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    settle();
}

void tst_PanelWiring::everyLinkIsMadeWithoutWarnings()
{
    QCOMPARE(failedLinks, 0);
    // The glyphs reached the panel: the add button's label is what the font decided.
    QVERIFY(!root->property("add").toString().isEmpty());
    QCOMPARE(root->property("platform").toString(), QString("mac"));
    QCOMPARE(root->property("qtversion").toInt(), int(QT_VERSION));
}

// From the first start (an empty preference store, as the loader runs it) and after every
// click, each switch's lamp says what the display and the controller do; the Hz switch's
// tip offers the unit not shown. The Hz tip offered "frequencies" while they were shown.
void tst_PanelWiring::switchesShowWhatTheDisplayDoes()
{
    Strobe& strobe = input->strobe;
    Canvas& canvas = strobe.canvas;
    Preferences::load(strobe, root, nullptr);
    settle();
    strobe.scale.askTrans = false;

    QObject* hz = item("front.cHz");
    QObject* retro = item("back.retro");
    QObject* map = item("front.map");
    QObject* peaks = item("front.spec");
    QObject* autoLed = item("front.auto");
    QVERIFY(hz && retro && map && peaks && autoLed);
    auto check = [&](const char* when) {
        const QString at = QString::fromLatin1(when);
        QVERIFY2((hz->property("state").toInt() == 1) == canvas.hertz, qPrintable("hertz, " + at));
        QVERIFY2(
            hz->property("tooltip").toString().contains(canvas.hertz ? "notes & cents" : "frequencies"),
            qPrintable(hz->property("tooltip").toString() + ", " + at));
        QVERIFY2((retro->property("state").toInt() == 1) == canvas.retro, qPrintable("retro, " + at));
        QVERIFY2((map->property("state").toInt() == 1) == canvas.map, qPrintable("map, " + at));
        // Off on both sides; the multi-state switches are followed in their own tests.
        QVERIFY2((peaks->property("state").toInt() == 0) == (strobe.specMode == SpecMode::Off),
                 qPrintable("peaks, " + at));
        QVERIFY2((autoLed->property("state").toInt() == 0) == (strobe.autoMode == AutoMode::Off),
                 qPrintable("auto, " + at));
    };
    // The first start shows hertz, the fan and mapped bands, with peaks and auto off.
    QVERIFY(canvas.hertz && canvas.retro && canvas.map);
    check("first start");
    for (const char* name : {"hertz", "retro", "map"}) {
        QVERIFY2(QMetaObject::invokeMethod(root, name), name);
        settle();
        check(name);
        QVERIFY2(QMetaObject::invokeMethod(root, name), name);
        settle();
        check(name);
    }
}

void tst_PanelWiring::deviceReportsFillTheMenusWhileWiring()
{
    QCOMPARE(wiring->inputReports, 1);
    QCOMPARE(wiring->outputReports, 1);
    // The report was sent once, during the wiring: the menu can only show it if the
    // link already stood.
    QCOMPARE(value("back.audio_in", "count").toInt(), 2);
    QCOMPARE(value("back.audio_in", "currentIndex").toInt(), 1);
    QCOMPARE(value("back.audio_in", "defaultIndex").toInt(), 0);
    // The output's list is whatever this machine has, or the one placeholder row.
    const QStringList outputs = output->devicesModel.stringList();
    QVERIFY(!outputs.isEmpty());
    QCOMPARE(value("back.audio_out", "count").toInt(), outputs.size());
    QCOMPARE(value("back.audio_out", "defaultIndex").toInt(), output->defaultIndex);
}

// setDials moves the dial; the dial selects the note and octave in the scale and asks it
// for the frequency, which retunes the strobe and shows up as the read-out.
void tst_PanelWiring::dialsFollowTheScaleAndTuneItBack()
{
    Scale& scale = input->strobe.scale;
    QVERIFY(QMetaObject::invokeMethod(root, "setDials", Q_ARG(QVariant, 0), Q_ARG(QVariant, 4)));
    settle();
    scale.setNearest(880.0, true);
    settle();
    QCOMPARE(value("front.ps", "pick").toInt(), 9);
    QCOMPARE(value("front.octave", "value").toInt(), 5);
    QCOMPARE(scale.note, 9);
    QCOMPARE(scale.octave, 5);
    QVERIFY2(sameHz(input->strobe.frequency, 880.0),
             qPrintable(QString::number(input->strobe.frequency)));
    QCOMPARE(value("front.ps", "f").toString().left(6), QString("880.00"));
    QCOMPARE(value("front.target", "text").toString(), QString("880.00 Hz"));

    // The same note again only refreshes the frequency: nothing moves.
    scale.setNearest(881.0, true);
    settle();
    QCOMPARE(value("front.ps", "pick").toInt(), 9);
    QCOMPARE(scale.octave, 5);
}

void tst_PanelWiring::detectedNoteFlashesAndSingleShotFollowsIt()
{
    Scale& scale = input->strobe.scale;
    QObject* autoLed = item("front.auto");
    QVERIFY(autoLed);
    QCOMPARE(autoLed->property("state").toInt(), 0);

    // With detection off on the panel, the detected note only flashes (for 300 ms: read
    // at once, the connection is direct).
    scale.setNearest(261.6256, false);
    QCOMPARE(value("front.ps", "autom").toInt(), 0);
    QCOMPARE(scale.note, 9);

    // Single shot: the dial takes the note once, then the switch turns itself off.
    QVERIFY(QMetaObject::invokeMethod(autoLed, "toggle"));
    QCOMPARE(autoLed->property("state").toInt(), 1);
    scale.setNearest(293.6648, false);
    settle();
    QCOMPARE(value("front.ps", "pick").toInt(), 2);
    QCOMPARE(scale.note, 2);
    QCOMPARE(scale.octave, 4);
    // D4 in equal temperament, given to 0.1 mHz.
    QVERIFY2(std::fabs(input->strobe.frequency - 293.6648) < 1e-4,
             qPrintable(QString::number(input->strobe.frequency, 'f', 6)));
    QCOMPARE(autoLed->property("state").toInt(), 0);
}

// From the scale and from the controller (a followed master), the transposition lands
// on the dial, which hands it back to the scale.
void tst_PanelWiring::transpositionReachesThePanelAndComesBack()
{
    Scale& scale = input->strobe.scale;
    scale.setTrans(2);
    settle();
    QCOMPARE(value("front", "trans").toInt(), 2);
    QCOMPARE(scale.trans, 2);

    emit input->strobe.newTrans(QVariant(3));
    settle();
    QCOMPARE(value("front", "trans").toInt(), 3);
    QCOMPARE(scale.trans, 3);
    // The strobe follows: three steps up from the selected note.
    const double expected = scale.frequency();
    QVERIFY(sameHz(input->strobe.frequency, expected));

    emit input->strobe.newTrans(QVariant(0));
    settle();
    QCOMPARE(scale.trans, 0);
}

void tst_PanelWiring::scaleFileRefillsTheDialAndTheScaleButton()
{
    const QString file = dir.filePath("slendro.scl");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write("! slendro.scl\n"
            "five equal steps to the octave, a slendro approximation\n"
            " 5\n"
            "!\n"
            " 240.0\n 480.0\n 720.0\n 960.0\n 2/1\n");
    f.close();

    Scale& scale = input->strobe.scale;
    QCOMPARE(scale.load(file), QString());
    settle();
    QCOMPARE(value("front.ps", "number").toInt(), 5);
    QCOMPARE(value("front.concert", "value").toInt(), qRound(10 * scale.refNode.factor));
    QCOMPARE(value("front.concert", "rn").toInt(), scale.refNote);
    QCOMPARE(value("front.octave", "ref").toInt(), scale.refOctave);
    QCOMPARE(value("front.scale", "label").toString(), QString("slendro"));
    QCOMPARE(value("front.scale", "tooltip").toString().simplified(),
             QString("five equal steps to the octave, a slendro approximation"));

    // Back to twelve notes for the rest of the tests.
    const QString twelve = dir.filePath("twelve.scl");
    QFile g(twelve);
    QVERIFY(g.open(QIODevice::WriteOnly | QIODevice::Text));
    g.write("twelve equal\n 12\n");
    for (int k = 1; k <= 11; ++k)
        g.write(QByteArray::number(100 * k) + ".0\n");
    g.write("2/1\n");
    g.close();
    QCOMPARE(scale.load(twelve), QString());
    settle();
    QCOMPARE(value("front.ps", "number").toInt(), 12);
    QCOMPARE(value("front.scale", "label").toString(), QString("twelve"));
}

void tst_PanelWiring::inputSignalsReachTheLampAndTheSpectrumSwitch()
{
    emit input->setLevel(QVariant(2));
    settle();
    QCOMPARE(value("front.level", "value").toInt(), 2);

    // A taken spectrum sets the peaks switch to "to clear"; the switch's change steps the
    // controller's spectrum mode, held (3) to off (0).
    Strobe& strobe = input->strobe;
    strobe.specMode = SpecMode::Held;
    emit input->specTaken();
    settle();
    QCOMPARE(value("front.spec", "state").toInt(), -1);
    QCOMPARE(strobe.specMode, SpecMode::Off);
}

void tst_PanelWiring::centsFromTheDisplayAndTheControllerMoveTheScale()
{
    Scale& scale = input->strobe.scale;
    const int before = scale.cents;
    emit input->strobe.canvas.addCents(QVariant(3));
    settle();
    QCOMPARE(scale.cents, before + 3);
    emit input->strobe.addCents(QVariant(-5));
    settle();
    QCOMPARE(scale.cents, before - 2);
    QCOMPARE(value("front.cents", "value").toInt(), before - 2);
    QVERIFY(sameHz(input->strobe.frequency, scale.frequency()));
}

// Selecting a band on the display turns the back panel's button into "delete"; deleting
// it through the panel's button turns it back.
void tst_PanelWiring::bandButtonFollowsTheSelection()
{
    Strobe& strobe = input->strobe;
    const QString add = root->property("add").toString();
    const QString del = root->property("del").toString();
    emit strobe.canvas.addel(QVariant(del));
    settle();
    QCOMPARE(value("back", "label").toString(), del);

    const int bands = strobe.bands.size();
    strobe.canvas.selectedBand = 1;
    QVERIFY(QMetaObject::invokeMethod(item("back.pm"), "clicked"));
    settle();
    QCOMPARE(strobe.bands.size(), bands - 1);
    QCOMPARE(value("back", "label").toString(), add);
    strobe.loadBands(Band::defaultPoints());
}

// A band picked on the display: the controller sends its ratio to the ratio box, which
// shows it and hands it back as the ratio for the selected band.
void tst_PanelWiring::selectedBandShowsItsRatio()
{
    Strobe& strobe = input->strobe;
    strobe.loadBands({QPoint(1, 1), QPoint(3, 2), QPoint(700, 0)});
    strobe.canvas.selectedBand = 1;
    emit strobe.canvas.setRatio(1);
    settle();
    QCOMPARE(value("back.ratio", "just").toBool(), true);
    QCOMPARE(value("back.ratio.num", "value").toInt(), 3);
    QCOMPARE(value("back.ratio.nom", "value").toInt(), 2);
    QCOMPARE(strobe.bands[1]->num, 3);
    QCOMPARE(strobe.bands[1]->den, 2);

    // A band in cents switches the box to semitones and cents without converting.
    strobe.canvas.selectedBand = 2;
    emit strobe.canvas.setRatio(2);
    settle();
    QCOMPARE(value("back.ratio", "just").toBool(), false);
    QCOMPARE(value("back.ratio.num", "value").toInt(), 7);
    QCOMPARE(value("back.ratio.nom", "value").toInt(), 0);
    QCOMPARE(strobe.bands[2]->num, 700);
    QCOMPARE(strobe.bands[2]->den, 0);
    strobe.canvas.selectedBand = -1;
    strobe.loadBands(Band::defaultPoints());
}

// What a strobe that follows another one receives: concert pitch and dials.
void tst_PanelWiring::followedTuningReachesThePanelAndTheScale()
{
    Strobe& strobe = input->strobe;
    Scale& scale = strobe.scale;
    emit strobe.newConcert(QVariant(415.3));
    settle();
    QCOMPARE(value("front.concert", "value").toInt(), 4153);
    QVERIFY(sameHz(scale.refNode.factor, 415.3));

    emit strobe.setPitch(QVariant(7), QVariant(3));
    settle();
    QCOMPARE(scale.note, 7);
    QCOMPARE(scale.octave, 3);
    QVERIFY(sameHz(strobe.frequency, scale.frequency()));

    emit scale.newConcert(QVariant(440.0));
    settle();
    QVERIFY(sameHz(scale.refNode.factor, 440.0));
}

void tst_PanelWiring::keysOfTheWindowReachTheKeyMap()
{
    Scale& scale = input->strobe.scale;
    const int octave = scale.octave;
    QTest::keyClick(window, Qt::Key_D);
    settle();
    QCOMPARE(scale.octave, octave + 1);
    QTest::keyClick(window, Qt::Key_C);
    settle();
    QCOMPARE(scale.octave, octave);

    QTest::keyClick(window, Qt::Key_Escape);
    settle(700);
    QVERIFY(value("flipper", "flipped").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    settle(700);
    QVERIFY(!value("flipper", "flipped").toBool());
}

void tst_PanelWiring::windowShapeSwitchesThePanelLayout()
{
    window->doResize(QRect(0, 0, 420, 900));
    settle();
    QCOMPARE(root->property("tall").toBool(), true);
    window->doResize(QRect(0, 0, 900, 560));
    settle();
    QCOMPARE(root->property("tall").toBool(), false);
}

// The preference loader reaches the panel by name; the panel passes the values on to
// the real controller and scale.
void tst_PanelWiring::preferenceLoaderCallsReachTheController()
{
    Strobe& strobe = input->strobe;
    Scale& scale = strobe.scale;
    QVariant ignored;
    QVERIFY(QMetaObject::invokeMethod(root, "setPrefs", Q_RETURN_ARG(QVariant, ignored),
                                      Q_ARG(QVariant, 7), Q_ARG(QVariant, 0), Q_ARG(QVariant, 9),
                                      Q_ARG(QVariant, 2), Q_ARG(QVariant, 3), Q_ARG(QVariant, 1)));
    settle();
    QCOMPARE(scale.cents, 7);
    QCOMPARE(strobe.slack, 9);
    QCOMPARE(strobe.justTol, 3);
    QCOMPARE(strobe.sense, 2.0);
    QCOMPARE(scale.lang, 2);

    const bool hertz = strobe.canvas.hertz;
    const bool retro = strobe.canvas.retro;
    const bool map = strobe.canvas.map;
    for (const char* name : {"hertz", "retro", "map"})
        QVERIFY2(QMetaObject::invokeMethod(root, name), name);
    settle();
    QCOMPARE(strobe.canvas.hertz, !hertz);
    QCOMPARE(strobe.canvas.retro, !retro);
    QCOMPARE(strobe.canvas.map, !map);
}

// The preference loader puts the auto switch into slave mode by name, and the switch then
// reports to the window.
void tst_PanelWiring::slaveSwitchReachesTheWindow()
{
    QVERIFY(QMetaObject::invokeMethod(root, "enslave"));
    settle();
    QCOMPARE(value("front", "slave").toBool(), true);
    QCOMPARE(value("front.auto", "label").toString(), QString("slave"));
}

void tst_PanelWiring::cleanupTestCase()
{
    // In the reverse order of their creation, as at the end of start-up's run.
    delete wiring;
    delete output;
    delete view;
    delete input;
    delete window;
    qInstallMessageHandler(previous);
    messages = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QTEST_MAIN(tst_PanelWiring)

#include "tst_panelwiring.moc"
