// The output device against a private PulseAudio server (started by
// tst_audioout_live.sh): what the tones play is what the speaker records, the device
// list offers only devices a person can pick, and a device that appears while none
// is open gets opened.
#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>

#include "app/processend.h"
#include "audio/audioformats.h"
#include "audio/audioout.h"
#include "audio/devicelister.h"
#include "audio/samplerates.h"
#include "strobe/band.h"
#include "strobe/canvas.h"
#include "tests/e2e/wavanalysis.h"

namespace {

// Runs a subcommand of the audio server script and waits for it.
bool audioScript(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("bash", QStringList {qEnvironmentVariable("E2E_START_AUDIO")} + args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class tst_AudioOutLive : public QObject
{
    Q_OBJECT

private slots:
    void listsOnlyDevicesAPersonCanPick()
    {
        // Qt's list, as taken where no sound server answers ...
        const QList<DeviceLister::Device> devices = DeviceLister::take(QAudio::AudioOutput).devices;
        QStringList names;
        for (const DeviceLister::Device& d : devices)
            names.append(d.name);
        qInfo() << "output devices:" << names;
        QVERIFY(names.contains("vspeaker"));
        QVERIFY(names.contains("vmic_sink"));
        QVERIFY(!names.contains(QString()));
        for (const char* plugin : {"lavrate", "samplerate", "speexrate", "jack", "oss", "pulse", "speex",
                                   "upmix", "vdownmix", "default"})
            QVERIFY2(!names.contains(plugin), plugin);
        // ... and the server's own, with the names the desktop shows.
        DeviceLister lister(QAudio::AudioOutput, 2000);
        lister.refresh();
        // In the server's order: the test's server loads the speaker before the mic's feed.
        QCOMPARE(lister.names(), (QStringList {"vspeaker", "vmic_sink"}));
        QCOMPARE(lister.descriptions(), (QStringList {"Virtual_Speaker", "Virtual_Mic_Feed"}));
        QCOMPARE(lister.defaultName(), QString("vspeaker"));
    }

    void playsTheBandToneAtItsFrequency()
    {
        Band band;
        QVector<Band*> bands;
        Canvas canvas(&bands, nullptr);
        AudioOut out(&canvas);
        QVERIFY(out.output);
        QCOMPARE(out.currentName, QString("vspeaker"));
        QCOMPARE(out.devicesModel.stringList().at(out.listedNames.indexOf("vspeaker")),
                 QString("Virtual_Speaker"));
        QCOMPARE(outputFormat.sampleRate(), 22050);
        QCOMPARE(outputFormat.sampleSize(), 8);
        QCOMPARE(outputFormat.sampleType(), QAudioFormat::UnSignedInt);
        // A third of a second of 22050 Hz 8-bit mono.
        QCOMPARE(out.output->bufferSize(), 7350);

        bands.append(&band);
        band.setFreq(440.0 / SampleRates::input, 1.0, SampleRates::input, SampleRates::output);
        band.toneOn = true;
        band.setGate(true, SampleRates::output);
        QTest::qWait(200);

        const QString wav = qEnvironmentVariable("E2E_RECORDING");
        QProcess recorder;
        recorder.setProcessChannelMode(QProcess::ForwardedChannels);
        recorder.start("bash", {qEnvironmentVariable("E2E_START_AUDIO"), "record", wav, "3"});
        QVERIFY(recorder.waitForStarted());
        // The stream is pulled from the event loop: keep it running while recording.
        QVERIFY(QTest::qWaitFor([&] { return recorder.state() == QProcess::NotRunning; }, 10000));
        QCOMPARE(recorder.exitCode(), 0);

        int rate = 0;
        QVector<double> samples = readWav(wav, &rate);
        QCOMPARE(rate, 44100);
        QVERIFY2(samples.size() > 2 * rate, qPrintable(QString::number(samples.size())));
        // Skip the first half second (recorder start-up), then two seconds.
        samples = samples.mid(rate / 2, 2 * rate);
        double power = 0.0;
        for (double v : samples)
            power += v * v;
        const double rms = std::sqrt(power / samples.size());
        // Full gain is 2/3 of full scale, a sine's RMS 0.707 of its peak: about 0.47.
        QVERIFY2(rms > 0.3, qPrintable(QString("recorded RMS %1").arg(rms)));
        const double hz = strongestFrequency(samples, rate, 400.0, 480.0);
        qInfo() << "recorded tone:" << QString::number(hz, 'f', 3) << "Hz, RMS" << rms;
        QVERIFY2(std::abs(hz - 440.0) <= 0.1, qPrintable(QString("measured %1 Hz").arg(hz)));

        // The stream pulls on the GUI thread: while that thread is blocked for longer than
        // the whole stream buffer, nobody advances the oscillators. This is what lets the
        // tones share the band list without a lock.
        const double c = band.toneCos, s = band.toneSin;
        QThread::msleep(600);
        QCOMPARE(band.toneCos, c);
        QCOMPARE(band.toneSin, s);
        QVERIFY(QTest::qWaitFor([&] { return band.toneCos != c; }, 2000));

        // Stopped, nothing is pulled; started again, the tone goes on.
        out.suspend();
        QCOMPARE(out.output->state(), QAudio::StoppedState);
        const double held = band.toneCos;
        QTest::qWait(300);
        QCOMPARE(band.toneCos, held);
        out.resume();
        QVERIFY(QTest::qWaitFor([&] { return band.toneCos != held; }, 2000));

        // A row past the end of the list (it may have shrunk since it was picked) is ignored.
        QAudioOutput* stream = out.output;
        out.deviceChanged(out.devicesModel.rowCount() + 3);
        QCOMPARE(out.output, stream);
        QCOMPARE(out.currentName, QString("vspeaker"));

        // Once the list is published, an unchanged list reports nothing.
        out.updateDevices();
        QSignalSpy reports(&out, SIGNAL(setOutput(QVariant, QVariant)));
        QTest::qWait(1000);
        QCOMPARE(reports.count(), 0);
        bands.clear();
    }

    void opensADeviceThatAppearsLater()
    {
        QVERIFY(audioScript({"no-devices"}));
        // Qt learns of the change from the server's events.
        QVERIFY(QTest::qWaitFor(
            [] {
                for (const QAudioDeviceInfo& d :
                     QAudioDeviceInfo::availableDevices(QAudio::AudioOutput)) {
                    if (d.realm() != "alsa" && !d.deviceName().isEmpty())
                        return false;
                }
                return true;
            },
            5000));

        QVector<Band*> bands;
        Canvas canvas(&bands, nullptr);
        AudioOut out(&canvas);
        QSignalSpy reports(&out, SIGNAL(setOutput(QVariant, QVariant)));
        QCOMPARE(out.devicesModel.stringList(), QStringList {"- no audio output available -"});
        QVERIFY(!out.output);
        // Picking the placeholder does nothing.
        out.deviceChanged(0);
        QVERIFY(!out.output);

        QVERIFY(audioScript({"reset"}));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QTest::qWaitFor([&] { return out.output != nullptr; }, 5000));
        const qint64 ms = clock.elapsed();
        qInfo() << "device opened" << ms << "ms after it appeared";
#ifdef VORABELL_SANITIZED
        // The instrumented build runs several times slower; what matters there is that the
        // device is opened at all, and soon.
        const qint64 limit = 3000;
#else
        const qint64 limit = 1000;
#endif
        QVERIFY2(ms <= limit, qPrintable(QString::number(ms)));
        // The server announces the sinks one by one as the script loads them, and the
        // first to come (the feed sink, then the server's default) is opened at once;
        // the speaker that follows is offered beside it.
        QVERIFY(out.listedNames.contains(out.currentName));
        QTRY_VERIFY(out.listedNames.contains("vspeaker"));
        QVERIFY(out.devicesModel.stringList().contains("Virtual_Speaker"));
        QVERIFY(reports.count() >= 1);
        const QList<QVariant> last = reports.last();
        QCOMPARE(last.at(0).toInt(), out.listedNames.indexOf(out.currentName));
        QCOMPARE(out.output->error(), QAudio::NoError);
    }
};

int main(int argc, char** argv)
{
    int result = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        tst_AudioOutLive t;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&t, argc, argv);
    }
    // As the program does: Qt's sound backend may abort a clean exit in its teardown.
    ProcessEnd::now(result);
}
#include "tst_audioout_live.moc"
