#include "audio/audioformats.h"
#include "audio/audioin.h"
#include "strobe/band.h"
#include "tests/support/allocationcounter.h"
#include "tests/support/testtone.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

QAudioFormat format(int rate, int channels, int bits, QAudioFormat::SampleType type,
                    QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleSize(bits);
    f.setSampleType(type);
    f.setByteOrder(order);
    f.setCodec(QStringLiteral("audio/pcm"));
    return f;
}

// Encodes samples in [-1, 1) into the given layout. The first channel carries x, the
// others a loud 1000 Hz tone that must not leak into the analysis.
QByteArray encode(const QVector<double>& x, const QAudioFormat& f)
{
    const int bytes = f.sampleSize() / 8;
    QByteArray out;
    out.reserve(x.size() * bytes * f.channelCount());
    for (int i = 0; i < x.size(); ++i) {
        for (int c = 0; c < f.channelCount(); ++c) {
            const double v = c == 0 ? x[i] : 0.9 * std::sin(2 * M_PI * 1000.0 * i / f.sampleRate());
            QByteArray s(bytes, '\0');
            if (f.sampleType() == QAudioFormat::Float) {
                const float fv = float(v);
                std::memcpy(s.data(), &fv, 4);
            } else {
                const double full = std::ldexp(1.0, f.sampleSize() - 1);
                qint64 iv = qint64(std::floor(v * full + 0.5));
                iv = qBound(qint64(-full), iv, qint64(full - 1));
                if (f.sampleType() == QAudioFormat::UnSignedInt)
                    iv += qint64(full);
                for (int b = 0; b < bytes; ++b)
                    s[b] = char((quint64(iv) >> (8 * b)) & 0xff); // little-endian
            }
            if (f.byteOrder() == QAudioFormat::BigEndian)
                std::reverse(s.begin(), s.end());
            out += s;
        }
    }
    return out;
}

QVector<double> sine(double hz, int rate, double amplitude, int count)
{
    const std::vector<double> x = TestTone {hz, {1.0}, amplitude}.samples(rate, size_t(count));
    return QVector<double>(x.begin(), x.end());
}

QVector<double> silence(int count)
{
    return QVector<double>(count, 0.0);
}

// A capture stream that hands out a fixed number of bytes per poll, like a device.
class Trickle : public QIODevice
{
public:
    explicit Trickle(const QByteArray& d)
        : data(d)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void tick(qint64 bytes) { quota = bytes; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = std::min({max, quota, qint64(data.size()) - pos});
        std::memcpy(out, data.constData() + pos, size_t(n));
        pos += n;
        quota -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data;
    qint64 pos = 0;
    qint64 quota = 0;
};

} // namespace

Q_DECLARE_METATYPE(AutoMode)

class tst_AudioIn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void blockSizeFollowsTheRate_data();
    void blockSizeFollowsTheRate();
    void aFormatWithoutARateKeepsTheLastUsableOne_data();
    void aFormatWithoutARateKeepsTheLastUsableOne();
    void everyLayoutReachesTheStrobe_data();
    void everyLayoutReachesTheStrobe();
    void unsignedMidScaleIsSilence();
    void toneAgainstTheBand_data();
    void toneAgainstTheBand();
    void meterHoldsAnOverload();
    void pausedInputIsThrownAway();
    void quietSteadyToneIsOneOnset();
    void loudSteadyToneIsOneNote();
    void armedSpectrumCapturesAfterTwelveBlocks();
    void beepWaitsForTheNoteToFall();
    void theNoteAfterTheAttackKeepsTheAutoMode_data();
    void theNoteAfterTheAttackKeepsTheAutoMode();
    void theTickDoesNotAllocate();

private:
    // Runs the pipeline the way the poll timer does, on everything in data.
    void feed(const QByteArray& data);

    AudioIn* audio = nullptr;
};

void tst_AudioIn::init()
{
    audio = new AudioIn(nullptr, false);
    audio->strobe.canvas.map = false;
    audio->setFormat(format(44100, 1, 16, QAudioFormat::SignedInt));
}

void tst_AudioIn::cleanup()
{
    delete audio;
    audio = nullptr;
}

void tst_AudioIn::feed(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    audio->source = &buffer;
    audio->getData();
    audio->source = nullptr;
}

void tst_AudioIn::blockSizeFollowsTheRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("block");
    QTest::newRow("44100 Hz") << 44100 << 1024;
    QTest::newRow("48000 Hz") << 48000 << 1024;
    QTest::newRow("22050 Hz") << 22050 << 512;
    QTest::newRow("96000 Hz") << 96000 << 2048;
    QTest::newRow("8000 Hz") << 8000 << 256;
}

void tst_AudioIn::blockSizeFollowsTheRate()
{
    QFETCH(int, rate);
    QFETCH(int, block);
    audio->setFormat(format(rate, 1, 16, QAudioFormat::SignedInt));
    QCOMPARE(audio->pipeline.strobeAnalyser.n, block);
    QCOMPARE(audio->pipeline.spectrumAnalyser.n, 8 * block);
    QCOMPARE(audio->strobe.minRel, 0.25 / block);
    QCOMPARE(inputFormat.sampleRate(), rate);
    // The bands are tuned for the new rate.
    QVERIFY(std::fabs(audio->strobe.bands[0]->rel - 440.0 / rate) < 1e-15);
}

void tst_AudioIn::aFormatWithoutARateKeepsTheLastUsableOne_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("a device that reports -1") << -1;
    QTest::newRow("a device that reports 0") << 0;
}

// The analysis, the bands and the display stay at the last usable rate; the sample layout
// still follows the new format.
void tst_AudioIn::aFormatWithoutARateKeepsTheLastUsableOne()
{
    QFETCH(int, rate);
    audio->setFormat(format(48000, 1, 16, QAudioFormat::SignedInt));
    audio->setFormat(format(rate, 2, 16, QAudioFormat::SignedInt));
    QCOMPARE(audio->pipeline.rate(), 48000);
    QCOMPARE(audio->pipeline.blockSize(), 1024);
    QCOMPARE(audio->pipeline.spectrumAnalyser.n, 8 * 1024);
    QCOMPARE(audio->strobe.canvas.captureRate, 48000.0);
    QCOMPARE(audio->strobe.minRel, 0.25 / 1024);
    QVERIFY(std::fabs(audio->strobe.bands[0]->rel - 440.0 / 48000) < 1e-15);

    // C5 captured at 48000 Hz in the new two-channel layout is named C5 once confirmed (the
    // dial, on A4, moves only to a confirmed other note), and band 0, still on A4 (no panel
    // here turns the dial), reads it 300 cents sharp to a cent, as a steady sine at bin 22
    // does: the rate the analysis kept is the one the samples come at.
    QSignalSpy autoSpy(&audio->strobe.scale, SIGNAL(setAuto(QVariant, QVariant)));
    const QAudioFormat heard = format(48000, 2, 16, QAudioFormat::SignedInt);
    feed(encode(silence(4 * 1024), heard));
    feed(encode(sine(523.2511, 48000, 0.5, 40 * 1024), heard));
    audio->strobe.updateBands();
    QVERIFY(!autoSpy.isEmpty());
    QCOMPARE(autoSpy.last().at(0).toInt(), 0);
    QCOMPARE(autoSpy.last().at(1).toInt(), 5);
    const Band* b = audio->strobe.bands[0];
    QVERIFY2(std::fabs(b->centsDev - 300.0) < 1.0, qPrintable(QString::number(b->centsDev)));
}

void tst_AudioIn::everyLayoutReachesTheStrobe_data()
{
    QTest::addColumn<QAudioFormat>("fmt");
    QTest::newRow("8-bit unsigned") << format(44100, 1, 8, QAudioFormat::UnSignedInt);
    QTest::newRow("8-bit signed") << format(44100, 1, 8, QAudioFormat::SignedInt);
    QTest::newRow("16-bit signed big-endian")
        << format(44100, 1, 16, QAudioFormat::SignedInt, QAudioFormat::BigEndian);
    QTest::newRow("16-bit unsigned") << format(44100, 1, 16, QAudioFormat::UnSignedInt);
    QTest::newRow("16-bit stereo, left channel only") << format(44100, 2, 16, QAudioFormat::SignedInt);
    QTest::newRow("48000 Hz two-channel 24-bit") << format(48000, 2, 24, QAudioFormat::SignedInt);
    QTest::newRow("96000 Hz two-channel 24-bit, a studio interface's nearest format")
        << format(96000, 2, 24, QAudioFormat::SignedInt);
    QTest::newRow("32-bit big-endian")
        << format(44100, 1, 32, QAudioFormat::SignedInt, QAudioFormat::BigEndian);
    QTest::newRow("32-bit float") << format(44100, 1, 32, QAudioFormat::Float);
}

void tst_AudioIn::everyLayoutReachesTheStrobe()
{
    QFETCH(QAudioFormat, fmt);
    audio->setFormat(fmt);
    // Detection off: the panel is told the note heard even when it is the one selected.
    audio->strobe.autoMode = AutoMode::Off;
    QSignalSpy autoSpy(&audio->strobe.scale, SIGNAL(setAuto(QVariant, QVariant)));
    const int rate = fmt.sampleRate();
    const int n = audio->pipeline.strobeAnalyser.n;
    // Onsets are rises above a quieter floor: start from silence. (An 8-bit tone is 48 dB
    // below a 16-bit one and never passes the absolute margin of the onset test.)
    feed(encode(silence(4 * n), fmt));
    const QByteArray tone = encode(sine(440.0, rate, 0.5, 40 * n), fmt);
    const int blockBytes = tone.size() / 40;
    feed(tone.left(10 * blockBytes));
    audio->strobe.updateBands(); // forget the frames that began in silence
    feed(tone.mid(10 * blockBytes));
    audio->strobe.updateBands();

    QCOMPARE(audio->strobe.canvas.frameCount, 44);
    // Pitch detection names A4 once its attack is over.
    QVERIFY(!autoSpy.isEmpty());
    QCOMPARE(autoSpy.last().at(0).toInt(), 9);
    QCOMPARE(autoSpy.last().at(1).toInt(), 4);
    // The fundamental band is the loudest and reads the tone in tune. A phase-vocoder
    // reading of a steady sine is exact to well under 0.01 bin; at bin 20 that is under
    // 1 cent even with 8-bit quantisation noise.
    const Band* b = audio->strobe.bands[0];
    QCOMPARE(b->amplitude, 0.5);
    QVERIFY2(std::fabs(b->centsDev) < 1.0, qPrintable(QString::number(b->centsDev)));
    QCOMPARE(b->state, 5);
    // A 440 Hz sine at half scale reads as fine on the meter: 0.5 of full scale.
    QCOMPARE(int(audio->meterState), 1);
}

void tst_AudioIn::unsignedMidScaleIsSilence()
{
    const QAudioFormat fmt = format(44100, 1, 8, QAudioFormat::UnSignedInt);
    audio->setFormat(fmt);
    QSignalSpy level(audio, SIGNAL(setLevel(QVariant)));
    feed(QByteArray(8 * 1024, char(128)));
    QCOMPARE(audio->strobe.canvas.frameCount, 8);
    QCOMPARE(audio->pipeline.strobeAnalyser.level, -67076096); // digital silence
    QCOMPARE(audio->meter, 0.0);
    QCOMPARE(level.count(), 0);
    for (const Band* b : qAsConst(audio->strobe.bands))
        QCOMPARE(b->amplitude, 0.0);
}

void tst_AudioIn::toneAgainstTheBand_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("judged");
    QTest::newRow("in tune stands still") << 440.0 << 5;
    QTest::newRow("1 Hz sharp drifts sharp") << 441.0 << 6;
    QTest::newRow("1 Hz flat drifts flat") << 439.0 << 4;
}

void tst_AudioIn::toneAgainstTheBand()
{
    QFETCH(double, hz);
    QFETCH(int, judged);
    audio->strobe.setSlack(3);
    const QByteArray tone = encode(sine(hz, 44100, 0.5, 40 * 1024), inputFormat);
    feed(tone.left(20 * 2048));
    const Band* b = audio->strobe.bands[0];
    const double before = b->phase;
    feed(tone.mid(20 * 2048));
    // Each block the phase moves by the deviation in bins of the 2048-point frame:
    // (hz - 440) * 2048 / 44100. The vocoder reads a steady sine to about 1e-4 bin.
    const double step = (hz - 440.0) * 2048 / 44100;
    QVERIFY2(std::fabs(b->phaseStep - step) < 1e-3,
             qPrintable(QStringLiteral("%1 vs %2").arg(b->phaseStep).arg(step)));
    double moved = b->phase - before; // 20 blocks, wrapped into one cycle (2.0)
    moved -= 2.0 * std::floor((moved - 20 * step) / 2.0 + 0.5);
    QVERIFY2(std::fabs(moved - 20 * step) < 0.02, qPrintable(QString::number(moved)));
    // 1200 log2(441 / 440) = 3.93 cents, beyond a slack of 3.
    QVERIFY(std::fabs(b->centsDev - 1200 * std::log2(hz / 440.0)) < 0.05);
    QCOMPARE(b->state, judged);
}

void tst_AudioIn::meterHoldsAnOverload()
{
    QSignalSpy level(audio, SIGNAL(setLevel(QVariant)));
    feed(encode(sine(440.0, 44100, 1.0, 512), inputFormat));
    QCOMPARE(audio->meter, 5.0);
    QCOMPARE(level.count(), 1);
    QCOMPARE(level.last().at(0).toInt(), 2);
    // 5 * 0.9^15 = 1.03 still shows the overload; the 16th quiet read does not.
    for (int i = 0; i < 15; ++i)
        feed(encode(silence(441), inputFormat));
    QCOMPARE(int(audio->meterState), 2);
    feed(encode(silence(441), inputFormat));
    QCOMPARE(int(audio->meterState), 1);
    QCOMPARE(level.last().at(0).toInt(), 1);
    // Below 0.02 it is quiet: 5 * 0.9^k < 0.02 from k = 53 on. A read shorter than a
    // frame still counts as a quiet read.
    for (int i = 16; i < 52; ++i)
        feed(QByteArray(1, '\x7f'));
    QCOMPARE(int(audio->meterState), 1);
    feed(QByteArray(1, '\x7f'));
    QCOMPARE(int(audio->meterState), 0);
    QCOMPARE(level.count(), 3);
    // An empty read is no read: the meter stays.
    const double meter = audio->meter;
    feed(QByteArray());
    QCOMPARE(audio->meter, meter);
}

void tst_AudioIn::pausedInputIsThrownAway()
{
    audio->strobe.pause();
    QSignalSpy level(audio, SIGNAL(setLevel(QVariant)));
    QBuffer buffer;
    buffer.setData(encode(sine(440.0, 44100, 1.0, 8 * 1024), inputFormat));
    buffer.open(QIODevice::ReadOnly);
    audio->source = &buffer;
    audio->getData();
    audio->source = nullptr;
    QVERIFY(buffer.atEnd());
    QCOMPARE(audio->strobe.canvas.frameCount, 0);
    QCOMPARE(audio->meter, 0.0);
    QCOMPARE(level.count(), 0);
    QCOMPARE(audio->strobe.bands[0]->amplitude, 0.0);
}

void tst_AudioIn::quietSteadyToneIsOneOnset()
{
    // A 1000-step sine: bin power (1000 * 1024)^2, level about 2.6e6, below the margin.
    audio->strobe.autoMode = AutoMode::Off; // the panel is told every note heard
    QSignalSpy autoSpy(&audio->strobe.scale, SIGNAL(setAuto(QVariant, QVariant)));
    feed(encode(silence(10 * 1024), inputFormat));
    QCOMPARE(audio->pipeline.onsets.floorLevel, -67076096);
    feed(encode(sine(440.0, 44100, 1000.0 / 32768, 60 * 1024), inputFormat));
    QCOMPARE(autoSpy.count(), 1);
    QCOMPARE(audio->pipeline.onsets.onsetLevel, audio->pipeline.onsets.floorLevel);
    QVERIFY(audio->pipeline.onsets.onsetLevel < 3000000);
}

// A loud steady tone passes the onset test on every block but the first one or two (their
// predecessor was silent); the panel still hears of one note, named once.
void tst_AudioIn::loudSteadyToneIsOneNote()
{
    audio->strobe.autoMode = AutoMode::Off; // the panel is told every note heard
    QSignalSpy autoSpy(&audio->strobe.scale, SIGNAL(setAuto(QVariant, QVariant)));
    feed(encode(silence(10 * 1024), inputFormat));
    feed(encode(sine(440.0, 44100, 0.5, 40 * 1024), inputFormat));
    QVERIFY(audio->pipeline.strobeAnalyser.level > 3000000);
    QCOMPARE(autoSpy.count(), 1);

    // Pitch detection off: onsets still happen but nothing is reported.
    audio->strobe.autoMode = AutoMode::Pending;
    autoSpy.clear();
    feed(encode(sine(440.0, 44100, 0.5, 10 * 1024), inputFormat));
    QCOMPARE(autoSpy.count(), 0);
}

void tst_AudioIn::armedSpectrumCapturesAfterTwelveBlocks()
{
    Strobe& s = audio->strobe;
    QSignalSpy taken(audio, SIGNAL(specTaken()));
    feed(encode(silence(10 * 1024), inputFormat));
    s.specMode = SpecMode::Armed;
    const QByteArray tone = encode(sine(440.0, 44100, 1000.0 / 32768, 40 * 1024), inputFormat);
    int block = 0;
    int onsetBlock = -1;
    int captureBlock = -1;
    for (; block < 40 && captureBlock < 0; ++block) {
        feed(tone.mid(block * 2048, 2048));
        if (onsetBlock < 0 && audio->pipeline.onsets.onsetCountdown == 11)
            onsetBlock = block;
        if (s.specMode == SpecMode::Capturing)
            captureBlock = block;
        QVERIFY(!s.canvas.spectrumShown || s.specMode == SpecMode::Capturing);
    }
    QVERIFY(onsetBlock >= 0);
    QCOMPARE(captureBlock - onsetBlock, 12);
    QCOMPARE(taken.count(), 0);
    // The next spectrum frame (8 blocks at most) completes the capture.
    for (int i = 0; i < 8 && taken.isEmpty(); ++i, ++block)
        feed(tone.mid(block * 2048, 2048));
    QCOMPARE(taken.count(), 1);
    QVERIFY(s.canvas.spectrumShown);
    QVERIFY(s.specRef >= audio->pipeline.spectrumAnalyser.level);
}

void tst_AudioIn::theNoteAfterTheAttackKeepsTheAutoMode_data()
{
    QTest::addColumn<AutoMode>("mode");
    QTest::addColumn<bool>("panelSpendsTheShot");
    QTest::addColumn<int>("autoReports"); // setAuto of A1 after the attack: 0 or 1
    QTest::addColumn<int>("dialMoves");   // setDials to A1
    QTest::addColumn<double>("rise");     // s the attack takes to rise by 30 dB

    QTest::newRow("continuous: the panel is told the corrected note")
        << AutoMode::Continuous << false << 1 << 0 << 0.0;
    QTest::newRow("off: the panel is told, and nothing moves")
        << AutoMode::Off << false << 1 << 0 << 0.0;
    QTest::newRow("single shot: spent on the note confirmed, not on the attack's pick")
        << AutoMode::Once << true << 1 << 0 << 0.0;
    QTest::newRow("pending: no detection at all") << AutoMode::Pending << false << 0 << 0 << 0.0;
    // Each block louder than the last starts the measurement again, as an organ's ranks do
    // when they come in one after another; the shot waits for the note confirmed.
    QTest::newRow("single shot while the sound still swells: spent on the note confirmed")
        << AutoMode::Once << true << 1 << 0 << 0.25;
}

// A1 with its fundamental 26 dB below the second harmonic: the onset names the octave
// above (or worse); the note named after the attack is A1.
void tst_AudioIn::theNoteAfterTheAttackKeepsTheAutoMode()
{
    QFETCH(AutoMode, mode);
    QFETCH(bool, panelSpendsTheShot);
    QFETCH(int, autoReports);
    QFETCH(int, dialMoves);
    QFETCH(double, rise);

    audio->strobe.autoMode = mode;
    if (panelSpendsTheShot) {
        // The panel switches single-shot detection off at the first note it hears.
        connect(&audio->strobe.scale, &Scale::setAuto, audio,
                [this] { audio->strobe.autoMode = AutoMode::Off; });
    }
    QSignalSpy autoSpy(&audio->strobe.scale, SIGNAL(setAuto(QVariant, QVariant)));
    QSignalSpy dialSpy(&audio->strobe.scale, SIGNAL(setDials(QVariant, QVariant)));
    const std::vector<double> a1 =
        TestTone {55.0, TestTone::weakFundamental(), 0.25, 0.3, 1.0, rise}.render(44100, 1.5);
    const QByteArray bytes = encode(QVector<double>(a1.begin(), a1.end()), inputFormat);
    for (int at = 0; at < bytes.size(); at += 882)
        feed(bytes.mid(at, 882));

    auto isA1 = [](const QList<QVariant>& args) {
        return args.at(0).toInt() == 9 && args.at(1).toInt() == 1;
    };
    // The attack's own pick is another note (the octave above or worse) on this sound: the
    // same samples through a pipeline of their own show it, so the case has a wrong pick
    // for the dial to hide.
    struct FirstOnset : AnalysisPipeline::Client
    {
        double hz = -1.0;
        void onset(double pitchHz, bool) override
        {
            if (hz < 0.0)
                hz = pitchHz;
        }
    } first;
    AnalysisPipeline alone;
    QVERIFY(alone.setup(44100));
    alone.setClient(&first);
    for (double v : a1)
        alone.push(v);
    QVERIFY2(first.hz >= 0.0, "no onset on the attack");
    QVERIFY2(!(first.hz > 0.0 && std::fabs(1200.0 * std::log2(first.hz / 55.0)) < 50.0),
             qPrintable(QStringLiteral("the attack's pick is A1 already (%1 Hz): the case hides nothing")
                            .arg(first.hz)));
    // The panel hears the note after the attack and nothing before it: no wrong note shown.
    int a1Reports = 0;
    for (const QList<QVariant>& args : qAsConst(autoSpy)) {
        QVERIFY2(isA1(args), qPrintable(args.at(0).toString() + " " + args.at(1).toString()));
        ++a1Reports;
    }
    QCOMPARE(a1Reports > 0 ? 1 : 0, autoReports);
    if (autoReports > 0)
        QVERIFY(isA1(autoSpy.last()));
    QCOMPARE(dialSpy.size(), dialMoves);
    if (dialMoves)
        QVERIFY(isA1(dialSpy.first()));
}

void tst_AudioIn::beepWaitsForTheNoteToFall()
{
    // A coarse timer may round its 800 ms up by 5 %: "restarted" means at most 1000 ms.
    audio->strobe.canvas.beepMode = true;
    feed(encode(silence(10 * 1024), inputFormat));
    QVERIFY(!audio->beepTimer.isActive());
    const QByteArray tone = encode(sine(440.0, 44100, 1000.0 / 32768, 4 * 1024), inputFormat);
    feed(tone);
    QVERIFY(audio->beepTimer.isActive());
    QVERIFY(audio->beepTimer.remainingTime() <= 1000);

    // While the note holds, every block restarts the wait.
    audio->beepTimer.start(100000);
    feed(tone.mid(0, 2048));
    QVERIFY(audio->beepTimer.remainingTime() <= 1000);

    // A note 20 dB down (about 435000 level units) lets the wait run out, once the frame
    // that still holds half of the loud block has passed.
    const QByteArray soft = encode(sine(440.0, 44100, 100.0 / 32768, 4 * 1024), inputFormat);
    feed(soft.left(2048));
    audio->beepTimer.start(100000);
    feed(soft.mid(2048));
    QVERIFY(audio->beepTimer.remainingTime() > 1000);
}

void tst_AudioIn::theTickDoesNotAllocate()
{
    // A quiet tone with the spectrum on: every block updates the bands and every eighth
    // one extracts the spectrum; the tone has settled, so no onset happens.
    audio->strobe.specMode = SpecMode::Continuous;
    const QVector<double> x = sine(440.0, 44100, 1000.0 / 32768, 400 * 1024);
    const QByteArray data = encode(x, inputFormat);
    Trickle source(data);
    audio->source = &source;
    for (int tick = 0; tick < 300; ++tick)
        source.tick(882), audio->getData(); // 10 ms of warm-up each
    const long before = allocations.load();
    const int frames = audio->strobe.canvas.frameCount;
    for (int tick = 0; tick < 300; ++tick)
        source.tick(882), audio->getData();
    const long after = allocations.load();
    audio->source = nullptr;
    QCOMPARE(after, before);
    // 300 ticks of 441 samples are 129 blocks of 1024.
    QCOMPARE(audio->strobe.canvas.frameCount - frames, 129);
}

QTEST_MAIN(tst_AudioIn)
#include "tst_audioin.moc"
