// The audio input against a private PulseAudio server (started by tst_audioin_live.sh):
// tones fed into the virtual microphone move the strobe as they should, the device list
// offers the real inputs and then the monitors, follows devices that come and go as the
// server announces them, and keeps to the device the user picked; the display moves once
// per block, and with no input at all the program says so and ends.
#include <QApplication>
#include <QAudioInput>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstdio>

#include "app/processend.h"
#include "audio/audioformats.h"
#include "audio/audioin.h"
#include "audio/devicelister.h"
#include "strobe/band.h"

namespace {

// How long a device change may take to reach the program. The instrumented build answers
// the server's events several times slower, and on a busy two-core machine a plug-in
// took 4.3 s to show there; the plain build keeps the bound that users notice.
constexpr int late(int ms)
{
#ifdef VORABELL_SANITIZED
    return 3 * ms;
#else
    return ms;
#endif
}

// Runs a subcommand of the audio server script and waits for it.
bool audioScript(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("bash", QStringList {qEnvironmentVariable("E2E_START_AUDIO")} + args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool feed(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("bash", QStringList {qEnvironmentVariable("E2E_FEED")} + args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start("pactl", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Counts what the display really paints, as opposed to the repaints asked for.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Child mode: build the audio input with no device present, report the box it shows and
// answer it. The process is expected to end by itself, with status 0.
int noInputChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("box: %s | %s | %s | %d\n", qPrintable(box->windowTitle()),
                        qPrintable(box->text()), qPrintable(box->informativeText()), int(box->icon()));
            std::fflush(stdout);
            box->done(0);
        }
    });
    answer.start(50);
    AudioIn audio(nullptr);
    std::printf("still running\n");
    return 3;
}

// Child mode: the input goes away while the program runs. The box is shown and answered,
// and the event loop ends with 0, so that main can save the preferences.
int vanishingInputChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("box: %s\n", qPrintable(box->windowTitle()));
            std::fflush(stdout);
            box->done(0);
        }
    });
    answer.start(50);
    AudioIn audio(nullptr);
    std::printf("running %s\n", qPrintable(audio.currentName));
    std::fflush(stdout);
    const int r = app.exec();
    std::printf("loop ended %d\n", r);
    return r;
}

} // namespace

class tst_AudioInLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void realInputsFirstThenMonitors();
    void theServerTellsOfChanges();
    void toneAgainstTheFundamental_data();
    void toneAgainstTheFundamental();
    void aNewNoteIsNamed();
    void theDisplayMovesOncePerBlock();
    void suspendAndResume();
    void devicesComeAndGo();
    void aPickedDeviceIsKept();
    void noInputAtAllEndsTheProgram();
    void inputVanishingEndsTheProgramInOrder();

private:
    // Lets the pipeline run for the given time on live input.
    void run(int ms) { QTest::qWait(ms); }
    int row(const QString& name) const { return audio->listedNames.indexOf(name); }

    AudioIn* audio = nullptr;
    QVariantList lastInput; // the last setInput(current, default)
    int panelRow = -1;      // what the panel's combo box shows
};

void tst_AudioInLive::initTestCase()
{
    QVERIFY(feed({"sine", "440", "0.5"}));
    audio = new AudioIn(nullptr);
    // The panel's combo box: a new current row it did not show yet calls deviceChanged.
    connect(audio, &AudioIn::setInput, this, [this](QVariant current, QVariant deflt) {
        lastInput = {current, deflt};
        if (current.toInt() != panelRow) {
            panelRow = current.toInt();
            audio->deviceChanged(panelRow);
        }
    });
    audio->updateDevices(); // what main does once the panel is connected
    // The display's rate measurement would reset the repaint count twice a second.
    audio->strobe.canvas.fpsTimer.stop();
    QVERIFY(audio->input);
    QVERIFY(audio->source);
}

void tst_AudioInLive::cleanupTestCase()
{
    delete audio;
    feed({"silence"});
}

void tst_AudioInLive::realInputsFirstThenMonitors()
{
    // The server has vmic (the default) and the monitors of two sinks; ALSA lists its
    // plugins. The microphone comes first, then what the sinks play, as the desktop
    // names them, in the server's order (the test's server loads the speaker first); none
    // of ALSA's plugins.
    QCOMPARE(audio->listedNames, (QStringList {"vmic", "vspeaker.monitor", "vmic_sink.monitor"}));
    QCOMPARE(audio->devicesModel.stringList(),
             (QStringList {"Virtual_Mic", "Monitor of Virtual_Speaker", "Monitor of Virtual_Mic_Feed"}));
    QCOMPARE(lastInput, (QVariantList {0, 0}));
    QCOMPARE(audio->currentName, QStringLiteral("vmic"));
    QCOMPARE(inputFormat.sampleRate(), 44100);
    QCOMPARE(audio->pipeline.strobeAnalyser.n, 1024);
    QCOMPARE(audio->pipeline.spectrumAnalyser.n, 8192);
    // An unchanged list announces nothing.
    QSignalSpy spy(audio, SIGNAL(setInput(QVariant, QVariant)));
    audio->updateDevices();
    QCOMPARE(spy.count(), 0);
    // A row past the end (the list changed under the panel) is ignored.
    QIODevice* before = audio->source;
    audio->deviceChanged(5);
    QCOMPARE(audio->source, before);
}

void tst_AudioInLive::theServerTellsOfChanges()
{
    // What the first listing at start-up costs, against Qt's own list (printed only).
    QElapsedTimer cost;
    cost.start();
    DeviceLister::take(QAudio::AudioInput);
    const qint64 qtMs = cost.elapsed();
    DeviceLister lister(QAudio::AudioInput, 50);
    cost.restart();
    lister.refresh();
    qInfo("first listing: %lld ms from the server (with connecting), %lld ms from Qt", cost.elapsed(),
          qtMs);
    lister.start();
    // A server answers: nothing polls.
    QVERIFY(lister.isRunning());
    QVERIFY(!lister.isPolling());
    QTRY_COMPARE(lister.listings(), 2); // the first, and the look for Qt's handles
    QTest::qWait(500);                  // ten poll intervals
    QCOMPARE(lister.listings(), 2);

    QElapsedTimer clock;
    QVERIFY(audioScript({"add-mic", "latemic"}));
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(lister.names().contains("latemic"), late(3000));
    qInfo("a new source was listed %lld ms after the script that adds it returned", clock.elapsed());
    QVERIFY(lister.listings() > 2);
    QCOMPARE(lister.descriptions().at(lister.names().indexOf("latemic")), QStringLiteral("latemic"));
    // Real inputs before monitors, whose descriptions say what they record.
    QCOMPARE(lister.names().mid(0, 2), (QStringList {"vmic", "latemic"}));
    QVERIFY(lister.names().last().endsWith(".monitor"));
    QVERIFY(lister.descriptions().contains("Monitor of latemic_feed"));
    // Qt's handle follows, so that the device can be opened without listing on the spot.
    QTRY_VERIFY_WITH_TIMEOUT(!lister.devices().at(lister.names().indexOf("latemic")).info.isNull(),
                             late(3000));

    QVERIFY(audioScript({"remove-mic", "latemic"}));
    // The removal is over once the lister shows all of it: the microphone and the monitor
    // of its feed, two sources and two announcements, whichever listing carries them.
    QTRY_VERIFY_WITH_TIMEOUT(!lister.names().contains("latemic")
                                 && !lister.names().contains("latemic_feed.monitor"),
                             late(3000));
    // The server may still announce the rest of the removal (the feed's sink going) a moment
    // later, and each announcement is listed; then nothing lists again. A lister that polled
    // every 50 ms would never go quiet for half a second.
    int settled = lister.listings();
    for (int waits = 0; waits < 6; ++waits) {
        QTest::qWait(500);
        if (lister.listings() == settled)
            break;
        settled = lister.listings();
    }
    QTest::qWait(500);
    QCOMPARE(lister.listings(), settled);
    lister.stop();
}

void tst_AudioInLive::toneAgainstTheFundamental_data()
{
    QTest::addColumn<QString>("hz");
    QTest::addColumn<int>("slack");
    QTest::addColumn<int>("judged");
    QTest::newRow("440.00 Hz stands still and is in tune") << "440.00" << 5 << 5;
    QTest::newRow("441.00 Hz drifts sharp and is sharp with slack 3") << "441.00" << 3 << 6;
}

void tst_AudioInLive::toneAgainstTheFundamental()
{
    QFETCH(QString, hz);
    QFETCH(int, slack);
    QFETCH(int, judged);
    Strobe& s = audio->strobe;
    s.setSlack(slack);
    s.setFrequency(440.0);
    QVERIFY(feed({"sine", hz, "0.5"}));
    run(1500);
    const Band* b = s.bands[0];
    QVERIFY(std::fabs(b->rel * 44100 - 440.0) < 1e-9);
    QCOMPARE(b->state, judged);
    // The phase moves by the deviation in bins per block: 2048 (hz - 440) / 44100, that
    // is 0 and 0.0464. Over 43 blocks (a second) that is 0 and 2.0, one beat cycle.
    const double step = (hz.toDouble() - 440.0) * 2048 / 44100;
    const double start = b->phase;
    const int frames = s.canvas.frameCount;
    double moved = 0;
    double last = start;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        QTest::qWait(20);
        double d = b->phase - last; // unwrap: the phase lives in [-2, 0]
        d -= 2.0 * std::floor(d / 2.0 + 0.5);
        moved += d;
        last = b->phase;
    }
    const int blocks = s.canvas.frameCount - frames;
    qInfo("%s Hz: %d blocks, phase moved %.4f (expected %.4f), step %.5f, %.2f cents", qPrintable(hz),
          blocks, moved, blocks * step, b->phaseStep, b->centsDev);
    // The fed tone is exact; the sox sine and the vocoder agree to about 0.01 Hz, which
    // is 0.0005 bin per block, 0.02 over the second.
    QVERIFY(std::fabs(b->phaseStep - step) < 0.002);
    QVERIFY(std::fabs(moved - blocks * step) < 0.1);
    QVERIFY(std::fabs(b->centsDev - 1200 * std::log2(hz.toDouble() / 440.0)) < 0.1);
}

void tst_AudioInLive::aNewNoteIsNamed()
{
    Strobe& s = audio->strobe;
    QCOMPARE(s.autoMode, AutoMode::Continuous);
    QSignalSpy spy(&s.scale, SIGNAL(setAuto(QVariant, QVariant)));
    QVERIFY(feed({"silence"}));
    run(800);
    spy.clear();
    QVERIFY(feed({"sine", "523.25", "0.5"}));
    QVERIFY(spy.wait(3000));
    run(300);
    // C5; every onset of the steady loud tone names it again.
    for (const QList<QVariant>& args : qAsConst(spy)) {
        QCOMPARE(args.at(0).toInt(), 0);
        QCOMPARE(args.at(1).toInt(), 5);
    }
}

void tst_AudioInLive::theDisplayMovesOncePerBlock()
{
    // A source clocked like a sound card, which hands data over as its fragments fill.
    // (The virtual microphone passes on whatever its feeder writes every 10 ms and would
    // hide a large capture buffer.)
    const QString module = pactl(
        {"load-module", "module-null-source", "source_name=clockedmic", "rate=44100", "channels=1"});
    QVERIFY(!module.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(row("clockedmic") >= 0, late(3000));
    panelRow = row("clockedmic");
    audio->deviceChanged(panelRow);
    QCOMPARE(audio->currentName, QStringLiteral("clockedmic"));

    Canvas& canvas = audio->strobe.canvas;
    canvas.resize(400, 200);
    canvas.show();
    PaintCounter painted;
    canvas.installEventFilter(&painted);
    // A tick delivered data when the analyser's running block moved.
    int deliveries = 0;
    int lastCount = audio->pipeline.strobeAnalyser.count;
    int lastFrames = canvas.frameCount;
    QTimer after;
    after.setTimerType(Qt::PreciseTimer);
    connect(&after, &QTimer::timeout, this, [&] {
        if (audio->pipeline.strobeAnalyser.count != lastCount || canvas.frameCount != lastFrames)
            ++deliveries;
        lastCount = audio->pipeline.strobeAnalyser.count;
        lastFrames = canvas.frameCount;
    });
    run(500);
    after.start(10);
    const int frames = canvas.frameCount;
    painted.paints = 0;
    // What the stream handed over, measured by the stream itself, not by the wall clock: a
    // loaded machine or the instrumented build slows the clock and the deliveries alike.
    const qint64 usecs = audio->input->processedUSecs();
    run(3000);
    const double received = (audio->input->processedUSecs() - usecs) * 1e-6 * 44100 / 1024;
    after.stop();
    canvas.removeEventFilter(&painted);
    canvas.hide();
    const int blocks = canvas.frameCount - frames;
    qInfo("clocked source: %d deliveries, %d blocks of %.1f received, %d paints", deliveries, blocks,
          received, painted.paints);
    pactl({"unload-module", module});
    QTRY_VERIFY_WITH_TIMEOUT(audio->currentName == QStringLiteral("vmic"), late(5000));

    // Every block received is analysed and drawn, none lost: the count may differ by the
    // block in progress at either end, and by what waits in the stream's 10 ms buffer.
    QVERIFY2(std::fabs(blocks - received) <= 2.0, qPrintable(QString::number(received)));
    QVERIFY(blocks > 0);
    // A 64 KiB buffer gave one delivery for every 30 blocks here; a 10 ms one about two a
    // block. Painting every block is the aim; paints that fold two blocks into one are
    // fine, rarer ones are not.
#ifdef VORABELL_SANITIZED
    // The instrumented build's slower ticks fold more deliveries and paints together.
    const int per = 4;
#else
    const int per = 2;
#endif
    QVERIFY2(deliveries * per >= blocks, qPrintable(QString::number(deliveries)));
    QVERIFY2(painted.paints * per >= blocks, qPrintable(QString::number(painted.paints)));
}

void tst_AudioInLive::suspendAndResume()
{
    Canvas& canvas = audio->strobe.canvas;
    audio->suspend();
    run(100);
    const int frames = canvas.frameCount;
    run(300); // ticks keep coming and must leave the stopped stream alone
    QCOMPARE(canvas.frameCount, frames);
    audio->resume();
    QVERIFY(audio->source);
    run(300);
    QVERIFY(canvas.frameCount > frames + 5);
}

void tst_AudioInLive::devicesComeAndGo()
{
    QSignalSpy spy(audio, SIGNAL(setInput(QVariant, QVariant)));
    QVERIFY(audioScript({"add-mic", "usbmic"}));
    QVERIFY(feed({"--sink", "usbmic_sink", "sine", "220", "0.5"}));
    QVERIFY(feed({"sine", "440", "0.5"}));
    QTRY_VERIFY_WITH_TIMEOUT(row("usbmic") >= 0, late(3000));
    // The open device was found again: it stays open, only its row is announced.
    QCOMPARE(audio->currentName, QStringLiteral("vmic"));
    QCOMPARE(lastInput.at(0).toInt(), row("vmic"));

    // The user picks the new microphone: it hears 220 Hz, A3. The dial takes each note it
    // is told, as the panel's does: the tuner then names a note only when it is another one.
    Scale& scale = audio->strobe.scale;
    const QMetaObject::Connection dial =
        connect(&scale, &Scale::setAuto, &scale, [&scale](const QVariant& note, const QVariant& octave) {
            scale.setNote(note.toInt());
            scale.setOctave(octave.toInt());
        });
    const auto undo = qScopeGuard([dial] { QObject::disconnect(dial); });
    panelRow = row("usbmic");
    audio->deviceChanged(panelRow);
    QCOMPARE(audio->currentName, QStringLiteral("usbmic"));
    QSignalSpy autoSpy(&audio->strobe.scale, SIGNAL(setAuto(QVariant, QVariant)));
    QVERIFY(autoSpy.wait(3000));
    run(200);
    QCOMPARE(autoSpy.last().at(0).toInt(), 9);
    QCOMPARE(autoSpy.last().at(1).toInt(), 3);

    // The pick is kept for the next start.
    QCOMPARE(QSettings().value("strobe0/inputDevice").toString(), QStringLiteral("usbmic"));

    // Unplugged while open: the default device is opened again.
    QVERIFY(audioScript({"remove-mic", "usbmic"}));
    QTRY_VERIFY_WITH_TIMEOUT(audio->currentName == QStringLiteral("vmic"), late(5000));
    QVERIFY(row("usbmic") < 0);
    QTRY_VERIFY_WITH_TIMEOUT(row("usbmic_sink.monitor") < 0, late(3000));
    autoSpy.clear();
    QVERIFY(autoSpy.wait(3000));
    run(200);
    QCOMPARE(autoSpy.last().at(0).toInt(), 9);
    QCOMPARE(autoSpy.last().at(1).toInt(), 4);
    // Falling back was no pick of the user's.
    QCOMPARE(audio->chosenName, QStringLiteral("usbmic"));
    QCOMPARE(QSettings().value("strobe0/inputDevice").toString(), QStringLiteral("usbmic"));

    // Plugged in again: the picked microphone is back in use, and shown selected.
    QVERIFY(audioScript({"add-mic", "usbmic"}));
    QVERIFY(feed({"--sink", "usbmic_sink", "sine", "220", "0.5"}));
    QVERIFY(feed({"sine", "440", "0.5"}));
    QTRY_VERIFY_WITH_TIMEOUT(audio->currentName == QStringLiteral("usbmic"), late(5000));
    QCOMPARE(lastInput.at(0).toInt(), row("usbmic"));
    autoSpy.clear();
    QVERIFY(autoSpy.wait(3000));
    run(200);
    QCOMPARE(autoSpy.last().at(0).toInt(), 9);
    QCOMPARE(autoSpy.last().at(1).toInt(), 3);

    // Picking the default device is a pick too: the other one no longer takes over.
    panelRow = row("vmic");
    audio->deviceChanged(panelRow);
    QCOMPARE(audio->currentName, QStringLiteral("vmic"));
    QCOMPARE(QSettings().value("strobe0/inputDevice").toString(), QStringLiteral("vmic"));
    QVERIFY(audioScript({"remove-mic", "usbmic"}));
    QTRY_VERIFY_WITH_TIMEOUT(row("usbmic") < 0, late(3000));
    QVERIFY(audioScript({"add-mic", "usbmic"}));
    QTRY_VERIFY_WITH_TIMEOUT(row("usbmic") >= 0, late(3000));
    run(500);
    QCOMPARE(audio->currentName, QStringLiteral("vmic"));
    QVERIFY(audioScript({"remove-mic", "usbmic"}));
    QTRY_VERIFY_WITH_TIMEOUT(row("usbmic") < 0, late(3000));

    // Another one comes: the open device keeps running.
    QVERIFY(audioScript({"add-mic", "deskmic"}));
    QTRY_VERIFY_WITH_TIMEOUT(row("deskmic") >= 0, late(3000));
    QCOMPARE(audio->currentName, QStringLiteral("vmic"));
    const int frames = audio->strobe.canvas.frameCount;
    run(300);
    QVERIFY(audio->strobe.canvas.frameCount > frames + 5);
    QVERIFY(audioScript({"remove-mic", "deskmic"}));
    QTRY_VERIFY_WITH_TIMEOUT(row("deskmic") < 0, late(3000));
}

void tst_AudioInLive::aPickedDeviceIsKept()
{
    QSettings().setValue("strobe0/inputDevice", "usbmic");
    {
        // Stored but absent: the default, as without a pick; taken when it comes.
        AudioIn later(nullptr);
        QCOMPARE(later.currentName, QStringLiteral("vmic"));
        QVERIFY(audioScript({"add-mic", "usbmic"}));
        QTRY_VERIFY_WITH_TIMEOUT(later.currentName == QStringLiteral("usbmic"), late(5000));
        QVERIFY(later.source);
    }
    {
        // Present at start: in use from the start on.
        AudioIn present(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(present.currentName == QStringLiteral("usbmic"), late(3000));
        QVERIFY(present.source);
    }
    QVERIFY(audioScript({"remove-mic", "usbmic"}));
    QTRY_VERIFY_WITH_TIMEOUT(row("usbmic") < 0, late(3000));
    // A store without the key, as older versions wrote it: the default.
    QSettings().remove("strobe0/inputDevice");
    AudioIn plain(nullptr);
    QCOMPARE(plain.currentName, QStringLiteral("vmic"));
    QVERIFY(plain.chosenName.isEmpty());
}

void tst_AudioInLive::noInputAtAllEndsTheProgram()
{
    // This process would see the devices vanish too and answer with its own box.
    delete audio;
    audio = nullptr;
    QVERIFY(audioScript({"no-devices"}));
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--no-input-child"});
    QVERIFY(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY(audioScript({"reset"}));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(out.trimmed(),
             QStringLiteral("box: No Audio Input | No Audio Input | Please connect a source of "
                            "audio data to your computer, then restart vorabell. | %1")
                 .arg(int(QMessageBox::Critical)));
}

void tst_AudioInLive::inputVanishingEndsTheProgramInOrder()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--vanishing-input-child"});
    QVERIFY(child.waitForReadyRead(15000));
    QCOMPARE(QString::fromUtf8(child.readLine()).trimmed(), QStringLiteral("running vmic"));
    QVERIFY(audioScript({"no-devices"}));
    const bool ended = child.waitForFinished(15000);
    QVERIFY(audioScript({"reset"}));
    QVERIFY(ended);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(out, QStringLiteral("box: No Audio Input\nloop ended 0\n"));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char** argv)
{
    // Each ends as the program does: Qt's sound backend may abort a clean exit in its
    // teardown, and the children's exit codes are checked.
    if (argc > 1 && qstrcmp(argv[1], "--no-input-child") == 0)
        ProcessEnd::now(noInputChild(argc, argv));
    if (argc > 1 && qstrcmp(argv[1], "--vanishing-input-child") == 0)
        ProcessEnd::now(vanishingInputChild(argc, argv));
    int result = 0;
    {
        QApplication app(argc, argv);
        // The preferences live in the private home the test script made.
        QCoreApplication::setOrganizationName("vorabell");
        QCoreApplication::setApplicationName("vorabell");
        tst_AudioInLive t;
        result = QTest::qExec(&t, argc, argv);
    }
    ProcessEnd::now(result);
}

#include "tst_audioin_live.moc"
