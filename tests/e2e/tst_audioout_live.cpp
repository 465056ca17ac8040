// The output device against a private PulseAudio server (started by
// tst_audioout_live.sh): what the tones play is what the speaker records, the device
// list offers only devices a person can pick, and a device that appears while none
// is open gets opened.
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <cmath>

#include "audio/audioformats.h"
#include "audio/audioout.h"
#include "audio/devicelister.h"
#include "audio/samplerates.h"
#include "strobe/band.h"
#include "strobe/canvas.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// Runs a subcommand of the audio server script and waits for it.
bool audioScript(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("bash", QStringList{qEnvironmentVariable("E2E_START_AUDIO")} + args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Mono 16-bit samples of a WAV file, as doubles in [-1, 1).
QVector<double> readWav(const QString& path, int* rate)
{
    QVector<double> samples;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return samples;
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return samples;
    int pos = 12;
    int channels = 0, bits = 0;
    while (pos + 8 <= all.size()) {
        const QByteArray id = all.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + pos + 4);
        const int body = pos + 8;
        if (id == "fmt " && body + 16 <= all.size()) {
            channels = qFromLittleEndian<quint16>(all.constData() + body + 2);
            *rate = int(qFromLittleEndian<quint32>(all.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(all.constData() + body + 14);
        } else if (id == "data") {
            if (channels != 1 || bits != 16)
                return samples;
            // A recorder stopped by a signal may leave the size unwritten: take what is there.
            const qint64 end = qMin<qint64>(all.size(), qint64(body) + size);
            for (qint64 i = body; i + 1 < end; i += 2)
                samples.append(qFromLittleEndian<qint16>(all.constData() + i) / 32768.0);
            return samples;
        }
        pos = body + int(size) + int(size & 1);
    }
    return samples;
}

// Magnitude of the Hann-windowed signal's spectrum at hz (Goertzel).
double magnitudeAt(const QVector<double>& x, double hz, int rate)
{
    const double w = 2.0 * pi * hz / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2);
}

// Frequency of the strongest sine between lo and hi: a 1 Hz scan, then 0.005 Hz steps
// around the best bin.
double strongestFrequency(QVector<double> x, int rate, double lo, double hi)
{
    const int n = x.size();
    for (int i = 0; i < n; ++i)
        x[i] *= 0.5 - 0.5 * std::cos(2.0 * pi * i / (n - 1));
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += 1.0) {
        const double m = magnitudeAt(x, f, rate);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    const double centre = best;
    for (double f = centre - 1.5; f <= centre + 1.5; f += 0.005) {
        const double m = magnitudeAt(x, f, rate);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    return best;
}

} // namespace

class tst_AudioOutLive : public QObject
{
    Q_OBJECT

private slots:
    void listsOnlyDevicesAPersonCanPick()
    {
        const QList<QAudioDeviceInfo> devices = DeviceLister::take(QAudio::AudioOutput).devices;
        QStringList names;
        for (const QAudioDeviceInfo& d : devices)
            names.append(d.deviceName());
        qInfo() << "output devices:" << names;
        QVERIFY(names.contains("vspeaker"));
        QVERIFY(names.contains("vmic_sink"));
        QVERIFY(!names.contains(QString()));
        for (const char* plugin : {"lavrate", "samplerate", "speexrate", "jack", "oss", "pulse",
                                   "speex", "upmix", "vdownmix", "default"})
            QVERIFY2(!names.contains(plugin), plugin);
    }

    void playsTheBandToneAtItsFrequency()
    {
        Band band;
        QVector<Band*> bands;
        Canvas canvas(&bands, nullptr);
        AudioOut out(&canvas);
        QVERIFY(out.output);
        QCOMPARE(out.currentName, QString("vspeaker"));
        QVERIFY(out.devicesModel.stringList().contains("vspeaker"));
        QCOMPARE(outputFormat.sampleRate(), 22050);
        QCOMPARE(outputFormat.sampleSize(), 8);
        QCOMPARE(outputFormat.sampleType(), QAudioFormat::UnSignedInt);
        // A third of a second of 22050 Hz 8-bit mono.
        QCOMPARE(out.output->bufferSize(), 7350);

        bands.append(&band);
        band.setFreq(440.0 / SampleRates::input, 1.0);
        band.toneOn = true;
        band.setGate(true);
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

        // Once the list is published, polls of an unchanged list report nothing.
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
        QVERIFY(QTest::qWaitFor([] { return DeviceLister::take(QAudio::AudioOutput).devices.isEmpty(); }, 5000));

        QVector<Band*> bands;
        Canvas canvas(&bands, nullptr);
        AudioOut out(&canvas);
        QSignalSpy reports(&out, SIGNAL(setOutput(QVariant, QVariant)));
        QCOMPARE(out.devicesModel.stringList(), QStringList{"- no audio output available -"});
        QVERIFY(!out.output);
        // Picking the placeholder does nothing.
        out.deviceChanged(0);
        QVERIFY(!out.output);

        QVERIFY(audioScript({"reset"}));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QTest::qWaitFor([&] { return out.output != nullptr; }, 3000));
        const qint64 ms = clock.elapsed();
        qInfo() << "device opened" << ms << "ms after it appeared";
        QVERIFY2(ms <= 1000, qPrintable(QString::number(ms)));
        QCOMPARE(out.currentName, QString("vspeaker"));
        QVERIFY(out.devicesModel.stringList().contains("vspeaker"));
        QVERIFY(reports.count() >= 1);
        const QList<QVariant> last = reports.last();
        QCOMPARE(last.at(0).toInt(), out.devicesModel.stringList().indexOf("vspeaker"));
        QCOMPARE(out.output->error(), QAudio::NoError);
    }
};

QTEST_MAIN(tst_AudioOutLive)
#include "tst_audioout_live.moc"
