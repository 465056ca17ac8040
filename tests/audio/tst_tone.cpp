#include <QAudioFormat>
#include <QByteArray>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/audioformats.h"
#include "audio/tone.h"
#include "strobe/band.h"
#include "tests/support/allocationcounter.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int outRate = 22050;

QAudioFormat makeFormat(int bits, QAudioFormat::SampleType type, int channels,
                        QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat f;
    f.setSampleRate(outRate);
    f.setChannelCount(channels);
    f.setSampleSize(bits);
    f.setSampleType(type);
    f.setByteOrder(order);
    f.setCodec("audio/pcm");
    return f;
}

// Tone coefficients for hz at the output rate, as the band computes them.
void tune(Band& b, double hz)
{
    const double theta = 2.0 * pi * hz / outRate;
    b.toneAlpha = 2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta);
    b.toneBeta = std::sin(theta);
}

void setEnvelope(Band& b, double rate)
{
    const double w = rate / outRate;
    b.envAlpha = 2.0 * std::sin(0.5 * w) * std::sin(0.5 * w);
    b.envBeta = std::sin(w);
}

// A band resting at full gain, its tone switched on.
void openFully(Band& b, double hz)
{
    tune(b, hz);
    setEnvelope(b, 250.0);
    b.envCos = 0.0;
    b.envSin = 1.0;
    b.gateOn = true;
    b.toneOn = true;
}

// Gains of `frames` successive gate calls.
QVector<double> gains(Band& b, int frames)
{
    QVector<double> g;
    for (int i = 0; i < frames; ++i)
        g.append(Tone::gate(&b, outRate));
    return g;
}

int firstIndexOf(const QVector<double>& g, double value, int from = 0)
{
    for (int i = from; i < g.size(); ++i) {
        if (g[i] == value)
            return i;
    }
    return -1;
}

} // namespace

class tst_Tone : public QObject
{
    Q_OBJECT

private:
    QVector<Band*> bands;
    Tone* tone = nullptr;

    QByteArray pull(qint64 n)
    {
        QByteArray out(int(n), '\xAA');
        const qint64 got = tone->read(out.data(), n);
        out.resize(int(got));
        return out;
    }

private slots:
    void init()
    {
        setOutputFormat(makeFormat(8, QAudioFormat::UnSignedInt, 1));
        bands.clear();
        tone = new Tone(&bands);
        QVERIFY(tone->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    }

    void cleanup()
    {
        delete tone;
        tone = nullptr;
        qDeleteAll(bands);
        bands.clear();
        setOutputFormat(preferredOutputFormat());
    }

    void silenceIsConstant_data()
    {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("8-bit unsigned silence is 127, one below the midpoint")
            << makeFormat(8, QAudioFormat::UnSignedInt, 1) << QByteArray("\x7f", 1);
        QTest::newRow("8-bit signed silence is 0")
            << makeFormat(8, QAudioFormat::SignedInt, 1) << QByteArray("\x00", 1);
        QTest::newRow("16-bit little-endian words are 127 then the value byte")
            << makeFormat(16, QAudioFormat::SignedInt, 1) << QByteArray("\x7f\x00", 2);
        QTest::newRow("16-bit big-endian words are the value byte then 127")
            << makeFormat(16, QAudioFormat::SignedInt, 1, QAudioFormat::BigEndian)
            << QByteArray("\x00\x7f", 2);
        QTest::newRow("16-bit unsigned stereo writes every channel")
            << makeFormat(16, QAudioFormat::UnSignedInt, 2) << QByteArray("\x7f\x7f\x7f\x7f", 4);
        QTest::newRow("24-bit frames are whole, the word at the top, zeros below")
            << makeFormat(24, QAudioFormat::SignedInt, 1) << QByteArray("\x00\x7f\x00", 3);
        QTest::newRow("32-bit big-endian frames are whole")
            << makeFormat(32, QAudioFormat::SignedInt, 1, QAudioFormat::BigEndian)
            << QByteArray("\x00\x7f\x00\x00", 4);
        QTest::newRow("32-bit float silence is 0.0")
            << makeFormat(32, QAudioFormat::Float, 2) << QByteArray(8, '\0');
    }

    void silenceIsConstant()
    {
        QFETCH(QAudioFormat, format);
        QFETCH(QByteArray, frame);
        setOutputFormat(format);
        // A band that is tuned but closed adds nothing, not even to the normaliser.
        bands.append(new Band);
        tune(*bands[0], 440.0);

        const QByteArray out = pull(frame.size() * 100);
        QCOMPARE(out.size(), frame.size() * 100);
        QCOMPARE(out, frame.repeated(100));
    }

    void onlyWholeFramesAreWritten_data()
    {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<qint64>("request");
        QTest::addColumn<qint64>("written");
        QTest::newRow("nothing asked, nothing written")
            << makeFormat(8, QAudioFormat::UnSignedInt, 1) << qint64(0) << qint64(0);
        QTest::newRow("a request shorter than a 16-bit stereo frame writes nothing")
            << makeFormat(16, QAudioFormat::SignedInt, 2) << qint64(3) << qint64(0);
        QTest::newRow("a request of one frame and a bit writes one frame")
            << makeFormat(16, QAudioFormat::SignedInt, 2) << qint64(7) << qint64(4);
        QTest::newRow("24-bit stereo frames of 6 bytes: 20 bytes give 3 frames")
            << makeFormat(24, QAudioFormat::SignedInt, 2) << qint64(20) << qint64(18);
        QTest::newRow("a format with no whole byte per sample writes nothing")
            << makeFormat(4, QAudioFormat::SignedInt, 2) << qint64(64) << qint64(0);
        QTest::newRow("a format with no channel writes nothing")
            << makeFormat(8, QAudioFormat::UnSignedInt, 0) << qint64(64) << qint64(0);
    }

    void onlyWholeFramesAreWritten()
    {
        QFETCH(QAudioFormat, format);
        QFETCH(qint64, request);
        QFETCH(qint64, written);
        setOutputFormat(format);
        bands.append(new Band);
        openFully(*bands[0], 1000.0);

        // One spare byte past the request shows that nothing is written beyond it.
        QByteArray buffer(int(request) + 1, '\xAA');
        QCOMPARE(tone->read(buffer.data(), request), written);
        for (qint64 i = written; i <= request; ++i)
            QCOMPARE(buffer.at(int(i)), '\xAA');
    }

    void sixteenBitWordsCarryTheValueInTheirHighByte_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("little-endian") << int(QAudioFormat::LittleEndian);
        QTest::newRow("big-endian") << int(QAudioFormat::BigEndian);
    }

    void sixteenBitWordsCarryTheValueInTheirHighByte()
    {
        QFETCH(int, order);
        const auto endian = QAudioFormat::Endian(order);
        bands.append(new Band);
        openFully(*bands[0], 1000.0);

        setOutputFormat(makeFormat(8, QAudioFormat::SignedInt, 1));
        const QByteArray reference = pull(200);
        // Same band state again, now as 16-bit stereo words.
        bands[0]->toneCos = 1.0;
        bands[0]->toneSin = 0.0;
        setOutputFormat(makeFormat(16, QAudioFormat::SignedInt, 2, endian));
        const QByteArray words = pull(200 * 4);
        QCOMPARE(words.size(), 800);
        for (int i = 0; i < 200; ++i) {
            const char* frame = words.constData() + 4 * i;
            const qint16 left = endian == QAudioFormat::LittleEndian ? qFromLittleEndian<qint16>(frame)
                                                                     : qFromBigEndian<qint16>(frame);
            const qint16 right = endian == QAudioFormat::LittleEndian
                ? qFromLittleEndian<qint16>(frame + 2)
                : qFromBigEndian<qint16>(frame + 2);
            QCOMPARE(left, qint16(reference.at(i) * 256 + 127));
            QCOMPARE(right, left);
        }
    }

    void floatSamplesFollowTheValueByte()
    {
        bands.append(new Band);
        openFully(*bands[0], 1000.0);
        setOutputFormat(makeFormat(8, QAudioFormat::SignedInt, 1));
        const QByteArray reference = pull(100);
        bands[0]->toneCos = 1.0;
        bands[0]->toneSin = 0.0;
        setOutputFormat(makeFormat(32, QAudioFormat::Float, 1));
        const QByteArray floats = pull(100 * 4);
        for (int i = 0; i < 100; ++i) {
            const quint32 bits = qFromLittleEndian<quint32>(floats.constData() + 4 * i);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            QCOMPARE(f, reference.at(i) / 128.0f);
        }
    }

    void oneOpenBandSoundsAtItsFrequency()
    {
        setOutputFormat(makeFormat(16, QAudioFormat::SignedInt, 1));
        bands.append(new Band);
        openFully(*bands[0], 1000.0);
        // One second: 1000 periods give 2000 sign changes, and the peak of a single band
        // at full gain is 127 * 2/3 (the normaliser is 1 + 2).
        const QByteArray out = pull(2 * outRate);
        int changes = 0;
        int peak = 0;
        for (int i = 0; i < outRate; ++i) {
            const int v = static_cast<signed char>(out.at(2 * i + 1));
            peak = qMax(peak, std::abs(v));
            if (i > 0) {
                const int prev = static_cast<signed char>(out.at(2 * i - 1));
                // Truncation makes a run of zeros around each crossing; count sign flips.
                if ((v > 0 && prev <= 0) || (v < 0 && prev >= 0))
                    ++changes;
            }
        }
        // 1000 periods from phase 0 cross zero 1999 times inside the second; a lone zero
        // sample near a crossing may add a flip: allow 1%.
        QVERIFY2(changes >= 1999 && changes <= 2020, qPrintable(QString::number(changes)));
        QCOMPARE(peak, 84);
    }

    void pullingAllocatesNothing()
    {
        setOutputFormat(makeFormat(16, QAudioFormat::SignedInt, 2));
        for (int i = 0; i < 3; ++i) {
            bands.append(new Band);
            openFully(*bands[i], 220.0 * (i + 1));
        }
        bands[2]->gateOn = false;
        bands[2]->stopCountdown = 0;
        bands[1]->stopCountdown = 3000;
        QByteArray buffer(4096, '\0');
        tone->read(buffer.data(), buffer.size());
        // A second owner of the band list: walking the list in a way that could write to
        // it would detach it, taking new memory from malloc (not counted).
        const QVector<Band*> shared = bands;
        const long before = allocations.load();
        for (int i = 0; i < 100; ++i)
            tone->read(buffer.data(), buffer.size());
        QCOMPARE(allocations.load() - before, 0L);
        QVERIFY(bands.constData() == shared.constData());
    }

    void soundingBandsNeverClip_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("bound");
        // The mix is sum(g_i s_i) * 127 / (1 + sum g_i) with g_i <= 2 and |s_i| <= 1:
        // with n bands at full gain and in phase it peaks at 127 * 2n / (1 + 2n).
        QTest::newRow("two bands in phase stay below 127 * 4/5") << 2 << 101;
        QTest::newRow("eight bands in phase stay below 127 * 16/17") << 8 << 119;
    }

    void soundingBandsNeverClip()
    {
        QFETCH(int, count);
        QFETCH(int, bound);
        setOutputFormat(makeFormat(8, QAudioFormat::UnSignedInt, 1));
        for (int i = 0; i < count; ++i) {
            bands.append(new Band);
            openFully(*bands[i], 441.0);
        }
        const QByteArray out = pull(outRate);
        int lowest = 255, highest = 0;
        for (char c : out) {
            lowest = qMin(lowest, int(quint8(c)));
            highest = qMax(highest, int(quint8(c)));
        }
        // In phase at 441 Hz, the sine reaches within 0.03% of its peak: the bound is met.
        QCOMPARE(highest, 127 + bound);
        QVERIFY2(lowest >= 127 - bound - 1, qPrintable(QString::number(lowest)));
    }

    void fadesTakeHalfATurnOfTheEnvelope_data()
    {
        QTest::addColumn<bool>("opening");
        QTest::addColumn<double>("milliseconds");
        // Half a turn at 250 rad/s: pi / 250 s = 12.566 ms; at 125 rad/s: 25.133 ms.
        QTest::newRow("fade-in takes about 12.6 ms") << true << 1000.0 * pi / 250.0;
        QTest::newRow("fade-out takes about 25 ms") << false << 1000.0 * pi / 125.0;
    }

    void fadesTakeHalfATurnOfTheEnvelope()
    {
        QFETCH(bool, opening);
        QFETCH(double, milliseconds);
        Band b;
        tune(b, 440.0);
        b.toneOn = true;
        if (opening) {
            // Opened by the start countdown, from rest.
            b.startCountdown = 1;
        } else {
            b.envCos = 0.0;
            b.envSin = 1.0;
            b.gateOn = true;
            b.stopCountdown = 1;
        }
        const QVector<double> g = gains(b, 2000);
        const double target = opening ? 2.0 : 0.0;
        const int held = firstIndexOf(g, target);
        QVERIFY(held > 0);
        // Everything from the first gate call up to the held value is the fade; the
        // gains move one way only and then stay. (The last step of the turn may pass the
        // top or bottom by a fraction of a step: it is not compared.)
        for (int i = 1; i < held - 1; ++i)
            QVERIFY(opening ? g[i] > g[i - 1] : g[i] < g[i - 1]);
        for (double v : g)
            QVERIFY(v >= 0.0 && v <= 2.0);
        for (int i = held; i < g.size(); ++i)
            QCOMPARE(g[i], target);
        // The fade ends within one output frame (0.045 ms) after half a turn.
        const double ms = 1000.0 * held / outRate;
        QVERIFY2(std::abs(ms - milliseconds) <= 1000.0 / outRate,
                 qPrintable(QString("fade %1 ms, expected %2 ms").arg(ms).arg(milliseconds)));
    }

    void startCountdownOpensOnlyTonedBands()
    {
        // An arpeggio skips a band whose tone was switched off meanwhile.
        Band off;
        tune(off, 440.0);
        off.startCountdown = 10;
        off.stopCountdown = 100;
        for (double g : gains(off, 1000))
            QCOMPARE(g, 0.0);
        QVERIFY(!off.gateOn);

        // A toned band starts its note at phase 0 once its delay has run out.
        Band on;
        tune(on, 440.0);
        on.toneOn = true;
        on.toneCos = -0.6;
        on.toneSin = 0.8;
        on.startCountdown = 10;
        const QVector<double> g = gains(on, 10);
        QCOMPARE(g.mid(0, 9), QVector<double>(9, 0.0));
        QVERIFY(g[9] > 0.0);
        QVERIFY(on.gateOn);
        QCOMPARE(on.toneCos, 1.0);
        QCOMPARE(on.toneSin, 0.0);
    }

    void openGateSoundsUntilItsStopCountdown()
    {
        // Open and held, its tone switched off: the start countdown does not close it,
        // the stop countdown does, once the start countdown has run out.
        Band b;
        tune(b, 440.0);
        b.envCos = 0.0;
        b.envSin = 1.0;
        b.gateOn = true;
        b.startCountdown = 10;
        b.stopCountdown = 100;
        const QVector<double> g = gains(b, 1000);
        QCOMPARE(g.mid(0, 109), QVector<double>(109, 2.0));
        QVERIFY(g[109] < 2.0);
        QVERIFY(!b.gateOn);
        QCOMPARE(g.last(), 0.0);
    }

    void envelopeOnlyTurnsForward()
    {
        // Largest change of the gain in one frame: the opening step, 250 / 22050 = 0.0113.
        const double maxStep = 250.0 / outRate * 1.01;
        auto smooth = [&](const QVector<double>& g) {
            for (int i = 1; i < g.size(); ++i) {
                if (std::abs(g[i] - g[i - 1]) > maxStep)
                    return false;
            }
            return true;
        };

        // A stop during a fade-in: the gain rises on to 2, then falls to 0 and stays.
        Band rising;
        tune(rising, 440.0);
        rising.toneOn = true;
        rising.startCountdown = 1;
        gains(rising, 100);
        rising.stopCountdown = 1;
        QVector<double> g = gains(rising, 1000);
        int top = 0;
        for (int i = 1; i < g.size(); ++i) {
            if (g[i] > g[top])
                top = i;
        }
        QVERIFY2(g[top] > 1.999, qPrintable(QString::number(g[top])));
        for (int i = 1; i <= top; ++i)
            QVERIFY(g[i] > g[i - 1]);
        const int silent = firstIndexOf(g, 0.0, top);
        QVERIFY(silent > top);
        for (int i = top + 1; i < silent - 1; ++i)
            QVERIFY(g[i] < g[i - 1]);
        QVERIFY(smooth(g));
        // The way down runs at the closing rate: half a turn at 125 rad/s, 554 frames.
        QVERIFY2(std::abs((silent - top) - pi * outRate / 125.0) <= 2.0,
                 qPrintable(QString::number(silent - top)));

        // A start in the first half of a fade-out (gain above 1): full gain at once.
        Band early;
        tune(early, 440.0);
        early.toneOn = true;
        early.envCos = 0.0;
        early.envSin = 1.0;
        early.gateOn = true;
        early.stopCountdown = 1;
        g = gains(early, 100);
        QVERIFY(g.last() > 1.0 && g.last() < 2.0);
        early.startCountdown = 1;
        QCOMPARE(Tone::gate(&early, outRate), 2.0);
        QVERIFY(early.gateOn);

        // A start in the second half (gain below 1): down to silence, then up again.
        Band late;
        tune(late, 440.0);
        late.toneOn = true;
        late.envCos = 0.0;
        late.envSin = 1.0;
        late.gateOn = true;
        late.stopCountdown = 1;
        g = gains(late, 400);
        const double before = g.last();
        QVERIFY(before < 1.0 && before > 0.0);
        late.startCountdown = 1;
        g = gains(late, 1000);
        int bottom = 0;
        for (int i = 1; i < g.size(); ++i) {
            if (g[i] < g[bottom])
                bottom = i;
        }
        QVERIFY(g[0] < before);
        QVERIFY2(g[bottom] < 0.001, qPrintable(QString::number(g[bottom])));
        QCOMPARE(g.last(), 2.0);
        QVERIFY(smooth(g));
    }
};

QTEST_GUILESS_MAIN(tst_Tone)
#include "tst_tone.moc"
