/*
 * Feeds synthetic signals sample by sample into a FrameAnalyser and checks what can be read after
 * a completed frame: bin frequencies, strobe phases, pitch and spectrum points. feedFrames drives
 * push, which reports a completed frame once per n samples; the readings are then taken from that
 * frame, often together with the one before it. Most tests therefore warm up for a few frames
 * before they measure. Bins are 1 / (2n) of the sample rate wide, and bin k is addressed by the
 * even index 2k. Separate cases cover the logarithm and arctangent helpers, refused arguments and
 * heap use.
 */
#include "audio/fastlog2.h"
#include "audio/frameanalyser.h"
#include "strobe/band.h"
#include "tests/support/allocationcounter.h"

#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// With Block = 1024 a bin is 44100 / 2048 = 21.53 Hz wide.
constexpr int Rate = 44100;
constexpr int Block = 1024;
// The result of fastLog2Q16 for zero: -1023.5 * 65536, so about 1023 doublings below one.
constexpr double Silence = -67076096;

// A sine as the capture stream would deliver it, phase kept in one turn.
struct Sine
{
    double step; // radians per sample
    double amplitude;
    double phase = 0.0;
    // Returns the value before advancing, so the first sample is 0. One subtraction is enough to
    // wrap because the steps used here stay below a full turn.
    double next()
    {
        const double x = amplitude * std::sin(phase);
        phase += step;
        if (phase > 2 * M_PI)
            phase -= 2 * M_PI;
        return x;
    }
};

// The position is in bins of an analyser with block size n and may be fractional: 40.37 lies
// between two bins. One bin is 1 / (2n) cycles per sample.
Sine sineAtBins(double bins, int n, double amplitude = 10000.0)
{
    return Sine {2 * M_PI * bins / (2.0 * n), amplitude};
}

Sine sineAtHz(double hz, double amplitude = 10000.0)
{
    return Sine {2 * M_PI * hz / Rate, amplitude};
}

// Pushes samples until the given number of frames has completed.
template <typename Source>
void feedFrames(FrameAnalyser& fa, Source&& source, int frames)
{
    // The source is called exactly once per pushed sample, so a stateful source carries on without
    // a gap in the next call.
    while (frames > 0)
        if (fa.push(source()))
            --frames;
}

// A ratio of 2 is 1200 cents; the sign tells sharp from flat, so callers wanting an error size
// take the absolute value.
double cents(double ratio)
{
    return 1200.0 * std::log2(ratio);
}

} // namespace

// The slots are independent: each builds its own analyser and signal, so they can run singly and
// in whatever order.
class tst_FrameAnalyser : public QObject
{
    Q_OBJECT

private slots:
    void fastLog2IsExactAtTheAnchors_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("expected");
        QTest::newRow("1024 is ten doublings") << 1024.0 << 655360;
        QTest::newRow("one is zero") << 1.0 << 0;
        QTest::newRow("a half is minus one doubling") << 0.5 << -65536;
        // 65536 * log2(3) is about 103872, so the fast version is 107 units low here, within the
        // 250 allowed below. The row pins the approximation itself, not the true logarithm.
        QTest::newRow("three rounds as constructed") << 3.0 << 103765;
        QTest::newRow("zero is the silence level") << 0.0 << -67076096;
    }
    void fastLog2IsExactAtTheAnchors()
    {
        QFETCH(double, x);
        QFETCH(int, expected);
        QCOMPARE(fastLog2Q16(x), expected);
    }

    // 250 units are 250 / 65536 of a doubling, about 4.6 cents. Drawing the exponent uniformly,
    // not x, gives small and large values equal weight.
    void fastLog2StaysWithin250UnitsOfTheLogarithm()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> exponent(-60.0, 60.0);
        for (int t = 0; t < 100000; ++t) {
            const double x = std::exp2(exponent(rng));
            const double exact = 65536.0 * std::log2(x);
            QVERIFY2(std::abs(fastLog2Q16(x) - exact) <= 250.0,
                     qPrintable(QString("x = %1: %2 against %3").arg(x).arg(fastLog2Q16(x)).arg(exact)));
        }
    }

    // Phases near pi carry an absolute rounding of about 4.4e-16 (one unit in the last
    // place of pi); four such units bound the table-and-series evaluation.
    void phasesAgreeWithAtan2()
    {
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::uniform_real_distribution<double> exponent(-40.0, 40.0);
        for (int t = 0; t < 200000; ++t) {
            // Independent exponents make the two parts differ by up to about 80 doublings, so
            // angles very close to the axes are tested as well as ordinary ones.
            const double re = unit(rng) * std::exp2(exponent(rng));
            const double im = unit(rng) * std::exp2(exponent(rng));
            const double err = std::abs(FrameAnalyser::phaseOf(im, re) - std::atan2(im, re));
            QVERIFY2(err <= 1.8e-15,
                     qPrintable(QString("(%1, %2): off by %3").arg(re).arg(im).arg(err)));
        }
        // The 36 pairs include signed zeros and magnitudes so far apart that a plain quotient
        // underflows or overflows.
        const double specials[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e300};
        for (double re : specials)
            for (double im : specials)
                QVERIFY2(std::abs(FrameAnalyser::phaseOf(im, re) - std::atan2(im, re)) <= 1.8e-15,
                         qPrintable(QString("(%1, %2)").arg(re).arg(im)));
        // On the negative real axis the sign of a zero imaginary part selects -pi or pi; getting
        // it wrong is an error of a full turn.
        QCOMPARE(FrameAnalyser::phaseOf(-0.0, -1.0), -M_PI);
        QCOMPARE(FrameAnalyser::phaseOf(0.0, -1.0), M_PI);
    }

    void setupRefusesBlockSizesItCannotTransform_data()
    {
        QTest::addColumn<int>("n");
        QTest::newRow("zero") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("not a power of two") << 1000;
        QTest::newRow("negative") << -1024;
    }
    // A refused setup must leave the earlier configuration working, so a valid one comes first.
    void setupRefusesBlockSizesItCannotTransform()
    {
        QFETCH(int, n);
        FrameAnalyser fa;
        QVERIFY(fa.setup(64));
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(
                QString("FrameAnalyser: got block size %1, but it must be a power of two >= 2").arg(n)));
        QVERIFY(!fa.setup(n));
        QCOMPARE(fa.n, 64);
        int frames = 0;
        for (int s = 0; s < 256; ++s)
            frames += fa.push(1.0);
        // The analyser still runs with block size 64: 256 samples / 64 = 4 completed frames.
        QCOMPARE(frames, 4);
    }

    void silenceGivesTheSilenceLevelAndNoPower()
    {
        FrameAnalyser fa;
        fa.setup(Block);
        feedFrames(
            fa, [] { return 0.0; }, 3);
        QCOMPARE(fa.level, int(Silence));
        // Even indices hold the power of a bin, so the step of 2 visits the Block bins.
        for (int i = 0; i < 2 * Block; i += 2)
            QCOMPARE(fa.current()[i], 0.0);
    }

    // The window leaks the tone's negative-frequency image into its bins; close to
    // DC that limits the reading to about 1e-3 bins, from bin 20 on it is below 1e-5.
    void binFrequencyFollowsThePhaseAdvance_data()
    {
        QTest::addColumn<double>("bins");
        QTest::addColumn<double>("tolerance");
        for (int k : {4, 5, 20, 21, 100, 101, 1000}) {
            for (double offset : {0.0, 0.25, 0.5, 0.75}) {
                const double bins = k + offset;
                QTest::newRow(qPrintable(QString("tone at bin %1").arg(bins)))
                    << bins << (k < 20 ? 1e-3 : 1e-5);
            }
        }
    }
    void binFrequencyFollowsThePhaseAdvance()
    {
        QFETCH(double, bins);
        QFETCH(double, tolerance);
        FrameAnalyser fa;
        fa.setup(Block);
        Sine sine = sineAtBins(bins, Block);
        // Three frames are needed before reading: a phase advance compares two successive frames,
        // and both must be filled with the tone.
        feedFrames(
            fa, [&] { return sine.next(); }, 3);
        for (int frame = 0; frame < 5; ++frame) {
            feedFrames(
                fa, [&] { return sine.next(); }, 1);
            // Nearest bin, as a doubled index: 4.25 gives bin 4 and index 8, 4.5 gives bin 5 and
            // index 10.
            const int i = 2 * int(std::floor(bins + 0.5));
            QVERIFY2(std::abs(fa.binFrequency(i) - bins) < tolerance,
                     qPrintable(QString("measured %1 bins").arg(fa.binFrequency(i), 0, 'g', 12)));
            const int peak = fa.climb(i);
            // At an offset of 0.5 two bins are equally near, so either may be the peak. Half a bin
            // is thus the tightest limit that holds.
            QVERIFY2(std::abs(peak / 2 - bins) <= 0.5, qPrintable(QString("climbed to %1").arg(peak)));
        }
    }

    void climbStopsAtTheEdges_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("below bin one gives bin one, without climbing") << 0 << 2;
        // The start index 4096 is past the end of the spectrum; the answer is 2046, which is bin
        // 1023.
        QTest::newRow("beyond the last bin gives the last bin") << 4 * Block << 2 * Block - 2;
        QTest::newRow("in the lobe of a tone at bin 30 it climbs to the peak") << 2 * 27 << 2 * 30;
        QTest::newRow("from above the peak it climbs down") << 2 * 32 << 2 * 30;
    }
    // Starts inside the lobe must reach index 60 from both sides. Starts outside the valid range
    // must be clamped without reading beyond the spectrum.
    void climbStopsAtTheEdges()
    {
        QFETCH(int, start);
        QFETCH(int, expected);
        FrameAnalyser fa;
        fa.setup(Block);
        Sine tone = sineAtBins(30.0, Block);
        Sine low = sineAtBins(3.0, Block); // louder, so a climb from bin 1 would end here
        feedFrames(
            fa, [&] { return tone.next() + 4 * low.next(); }, 3);
        QCOMPARE(fa.climb(start), expected);
    }

    // A tone at the band's own frequency leaves the strobe standing; the reading is
    // exact to the leakage bound above, so the phase moves by less than 1e-4 per block.
    void toneAtTheBandFrequencyKeepsThePhase_data()
    {
        QTest::addColumn<double>("bins");
        QTest::newRow("at a bin centre") << 40.0;
        QTest::newRow("between two bins") << 40.37;
        QTest::newRow("high up") << 700.5;
    }
    void toneAtTheBandFrequencyKeepsThePhase()
    {
        QFETCH(double, bins);
        FrameAnalyser fa;
        fa.setup(Block);
        Band band;
        // The band frequency is given in cycles per sample, hence the same bins / (2n) as for the
        // tone.
        band.setFreq(bins / (2.0 * Block), 1.0, Rate, Rate);
        band.phase = -0.7;
        Sine sine = sineAtBins(bins, Block);
        feedFrames(
            fa, [&] { return sine.next(); }, 3);
        for (int frame = 0; frame < 20; ++frame) {
            feedFrames(
                fa, [&] { return sine.next(); }, 1);
            fa.updateBand(band, 1.0);
            QVERIFY2(std::abs(band.phaseStep) < 1e-4,
                     qPrintable(QString("step %1").arg(band.phaseStep)));
        }
        // The drift of 20 blocks may add up to 20 * 1e-4 = 0.002 at most; the starting phase of
        // -0.7 is arbitrary.
        QVERIFY2(std::abs(band.phase + 0.7) < 20 * 1e-4,
                 qPrintable(QString("phase %1").arg(band.phase)));
        QVERIFY(band.amplitude > 0.0);
        // Each update adds one reading to the running sums from which the mean detuning is taken.
        QCOMPARE(band.ratioCount, 20);
    }

    void oneBinSharpMovesTheClampedHalfStepPerBlock_data()
    {
        QTest::addColumn<double>("sense");
        QTest::newRow("sensitivity 1") << 1.0;
        QTest::newRow("sensitivity 10") << 10.0;
    }
    // phaseStep is the distance in bins times the sensitivity, 1 or 10 here, while the phase
    // itself moves by no more than 0.5 per block. Both rows therefore expect the same phases.
    void oneBinSharpMovesTheClampedHalfStepPerBlock()
    {
        QFETCH(double, sense);
        FrameAnalyser fa;
        fa.setup(Block);
        Band band;
        band.setFreq(50.0 / (2.0 * Block), 1.0, Rate, Rate);
        Sine sine = sineAtBins(51.0, Block);
        feedFrames(
            fa, [&] { return sine.next(); }, 3);
        double expected = band.phase;
        for (int frame = 0; frame < 12; ++frame) {
            feedFrames(
                fa, [&] { return sine.next(); }, 1);
            fa.updateBand(band, sense);
            QVERIFY2(std::abs(band.phaseStep - sense) < 1e-3 * sense,
                     qPrintable(QString("step %1").arg(band.phaseStep)));
            expected += 0.5;
            // The phase lives in [-2, 0] and wraps only above zero, so 0.0 itself stays. Starting
            // from 0.0 it goes -1.5, -1.0, -0.5, 0.0 and then -1.5 again.
            if (expected > 0.0)
                expected -= 2.0;
            // Much tighter than the check on phaseStep, since a clamped move does not depend on
            // the measured frequency.
            QVERIFY2(std::abs(band.phase - expected) < 1e-9,
                     qPrintable(QString("phase %1, expected %2").arg(band.phase).arg(expected)));
            QVERIFY(band.phase >= -2.0 && band.phase <= 0.0);
        }
    }

    // The position 0.3 rounds to bin 0, which is replaced by bin 1 at index 2. The tone at bin 6
    // must not draw the reading towards it.
    void bandNearestBinZeroReadsBinOne()
    {
        FrameAnalyser fa;
        fa.setup(Block);
        Sine tone = sineAtBins(6.0, Block);
        feedFrames(
            fa, [&] { return tone.next(); }, 3);
        Band band;
        band.setFreq(0.3 / (2.0 * Block), 1.0, Rate, Rate); // nominal position 0.3 bins
        fa.updateBand(band, 1.0);
        // The amplitude is the fourth root of the power, i.e. the square root of the magnitude.
        QCOMPARE(band.amplitude, std::sqrt(std::sqrt(fa.current()[2])));
        // The ratio is measured over nominal position, both in bins, so 1.0 would mean in tune.
        QCOMPARE(band.ratioSum, fa.binFrequency(2) / 0.3);
        QCOMPARE(band.ratioCount, 1);
    }

    // A band at zero would divide by its nominal position; one above half the sample
    // rate is out of reach. Neither may be touched.
    void bandsOutOfReachAreLeftAlone_data()
    {
        QTest::addColumn<double>("rel");
        QTest::newRow("at zero") << 0.0;
        // Comparisons with a NaN are false, so a test for "too low" or "too high" alone would let
        // it through.
        QTest::newRow("not a number") << std::nan("");
        QTest::newRow("above half the sample rate") << 0.6;
    }
    void bandsOutOfReachAreLeftAlone()
    {
        QFETCH(double, rel);
        FrameAnalyser fa;
        fa.setup(Block);
        Sine tone = sineAtBins(6.0, Block);
        feedFrames(
            fa, [&] { return tone.next(); }, 3);
        Band band;
        // Set directly, so that the value under test reaches updateBand as it is. The phase and
        // amplitude below are recognisable values that an update would overwrite.
        band.rel = rel;
        band.phase = -1.25;
        band.amplitude = 0.125;
        fa.updateBand(band, 1.0);
        QCOMPARE(band.phase, -1.25);
        QCOMPARE(band.amplitude, 0.125);
        QCOMPARE(band.ratioCount, 0);
        QCOMPARE(band.ratioSum, 0.0);
    }

    void pitchOfAToneWithAnEquallyStrongOctaveIsItsFundamental_data()
    {
        QTest::addColumn<double>("hz");
        for (double hz : {82.41, 110.0, 196.0, 440.0, 1000.0, 2500.0})
            QTest::newRow(qPrintable(QString("%1 Hz").arg(hz))) << hz;
    }
    // With both partials equally strong, picking the strongest peak could return the octave, an
    // error of 1200 cents.
    void pitchOfAToneWithAnEquallyStrongOctaveIsItsFundamental()
    {
        QFETCH(double, hz);
        FrameAnalyser fa;
        fa.setup(Block);
        Sine fundamental = sineAtHz(hz);
        Sine octave = sineAtHz(2 * hz);
        feedFrames(
            fa, [&] { return fundamental.next() + octave.next(); }, 4);
        const double f = fa.detectPitch(Rate);
        // At 82.41 Hz 5 cents are 0.24 Hz, about a hundredth of a bin, so reading the peak's bin
        // number alone could not pass.
        QVERIFY2(std::abs(cents(f / hz)) < 5.0, qPrintable(QString("detected %1 Hz").arg(f)));
    }

    // The pipeline only takes pitches in [rate / (4n), rate / 4]; whatever the input,
    // the detector must hand it a finite number, and one outside that range when there
    // is nothing to detect.
    void pitchOfAwkwardInputsIsFinite_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("digital silence") << 0 << true;
        QTest::newRow("direct current") << 1 << false;
        QTest::newRow("full-scale square wave") << 2 << false;
        QTest::newRow("white noise") << 3 << false;
        QTest::newRow("one click in silence") << 4 << false;
    }
    void pitchOfAwkwardInputsIsFinite()
    {
        QFETCH(int, kind);
        QFETCH(bool, rejected);
        FrameAnalyser fa;
        fa.setup(Block);
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> noise(-32768.0, 32767.0);
        long s = 0;
        auto source = [&]() -> double {
            ++s;
            switch (kind) {
            case 1:
                return 20000.0;
            case 2:
                // Fifty samples per half wave make a period of 100, i.e. 44100 / 100 = 441 Hz, the
                // value checked at the end.
                return (s / 50) % 2 ? 32767.0 : -32768.0;
            case 3:
                return noise(rng);
            case 4:
                // Sample 2500 falls in the third of the four blocks, after a stretch of pure
                // silence.
                return s == 2500 ? 32767.0 : 0.0;
            default:
                return 0.0;
            }
        };
        feedFrames(fa, source, 4);
        const double f = fa.detectPitch(Rate);
        QVERIFY2(std::isfinite(f), qPrintable(QString("detected %1").arg(f)));
        // For this rate and block size the accepted range is about 10.8 Hz to 11025 Hz. Only
        // silence is required to fall outside it; the other inputs may land on either side.
        const bool inRange = 4.0 * f / Rate <= 1.0 && 4.0 * f * Block / Rate >= 1.0;
        if (rejected)
            QVERIFY2(!inRange, qPrintable(QString("detected %1 Hz").arg(f)));
        if (kind == 2)
            QVERIFY2(std::abs(cents(f / 441.0)) < 5.0,
                     qPrintable(QString("square wave at 441 Hz read as %1 Hz").arg(f)));
    }

    // Sines detuned by +1.00 cent from a band, two seconds each. The phase vocoder is
    // exact for a steady sine up to the window's leakage (about 1e-4 bins at bin 5, the
    // 110 Hz band), i.e. 0.0001 cent on the mean; 0.01 cent leaves room for rounding.
    void measuredDetuningIsAccurate_data()
    {
        QTest::addColumn<double>("hz");
        QTest::newRow("110 Hz") << 110.0;
        QTest::newRow("440 Hz") << 440.0;
        QTest::newRow("1760 Hz") << 1760.0;
    }
    void measuredDetuningIsAccurate()
    {
        QFETCH(double, hz);
        FrameAnalyser fa;
        fa.setup(Block);
        Band band;
        band.setFreq(hz / Rate, 1.0, Rate, Rate);
        // One cent up is a factor of 2^(1/1200): 440 Hz becomes about 440.254 Hz.
        const double tone = hz * std::exp2(1.0 / 1200.0);
        Sine sine = sineAtHz(tone);
        // The first frames are still filling; the band starts reading on the third.
        feedFrames(
            fa, [&] { return sine.next(); }, 2);
        double pitchErr = 0.0;
        // The count carries on after the 2048 samples already fed. Of the 86 blocks that fit into
        // 88200 samples, 84 reach the band.
        for (int s = 2 * Block; s < 2 * Rate; ++s) {
            if (fa.push(sine.next())) {
                fa.updateBand(band, 1.0);
                pitchErr = std::max(pitchErr, std::abs(cents(fa.detectPitch(Rate) / tone)));
            }
        }
        // The ratios are averaged first and converted to cents once, so the noise of single blocks
        // evens out, whereas pitchErr keeps the worst single block.
        const double measured = cents(band.ratioSum / band.ratioCount);
        qInfo("%g Hz + 1 cent: mean measured %+.5f cents over %d blocks, worst pitch error %.4f cents",
              hz, measured, band.ratioCount, pitchErr);
        QVERIFY2(std::abs(measured - 1.0) < 0.01,
                 qPrintable(QString("measured %1 cents").arg(measured)));
        QVERIFY2(pitchErr < 1.0, qPrintable(QString("pitch off by %1 cents").arg(pitchErr)));
    }

    // A peak is drawn only if the previous frame had it too. One frame of a new tone yields
    // nothing, and from the second on it yields four points.
    void spectrumShowsASteadySineFromItsSecondFrame()
    {
        const int n = 8 * Block;
        FrameAnalyser fa;
        fa.setup(n);
        QVector<QPoint> points;
        const double baseRel = 300.0 / (2.0 * n); // range from bin 150 to bin 1200
        const double span = 2.0;
        int specRef = 0;
        // The analyser works through pointers to values kept by its owner, so these locals must
        // outlive the takeSpectrum calls, and changes to specRef are seen without another
        // assignment.
        fa.owner = {&baseRel, &span, &specRef, &points};

        // Silence first, so that the frame before the tone is known to hold no peak.
        feedFrames(
            fa, [] { return 0.0; }, 2);
        Sine sine = sineAtBins(400.0, n);
        for (int frame = 1; frame <= 4; ++frame) {
            feedFrames(
                fa, [&] { return sine.next(); }, 1);
            // Raising the reference is the caller's job and has to happen before takeSpectrum,
            // which measures heights from it.
            specRef = std::max(specRef, fa.level);
            fa.takeSpectrum();
            if (frame == 1) {
                QVERIFY2(points.isEmpty(), "a peak not yet in the previous frame is drawn");
                continue;
            }
            QCOMPARE(points.size(), 4);
            // The four points of a peak are its left foot, its top twice and its right foot.
            // Horizontally they are logarithms of the relative frequency; vertically they count
            // down from specRef, so the feet have the larger y.
            QCOMPARE(points[1], points[2]);
            QCOMPARE(points[1].x(), fastLog2Q16(400.0 / (2.0 * n)));
            QCOMPARE(points[1].y(), specRef - fa.level);
            QVERIFY(points[0].x() < points[1].x() && points[1].x() < points[3].x());
            QVERIFY(points[0].y() > points[1].y() && points[3].y() > points[1].y());
        }
    }

    // The range runs from baseRel / 2 to 2 * span * baseRel. In the second row baseRel is bin 4,
    // so it starts at bin 2 and ends at 2 * 0.25 * 4 = 2; in the first it starts at half the
    // sample rate, past the last bin.
    void spectrumOfAnEmptyRangeIsEmpty_data()
    {
        QTest::addColumn<double>("baseRel");
        QTest::addColumn<double>("span");
        QTest::newRow("no bands yet, the controller's initial 1.0") << 1.0 << 1.0;
        QTest::newRow("range ends where it starts") << 2.0 / Block << 0.25;
        QTest::newRow("first band not a number") << std::nan("") << 2.0;
    }
    void spectrumOfAnEmptyRangeIsEmpty()
    {
        QFETCH(double, baseRel);
        QFETCH(double, span);
        FrameAnalyser fa;
        fa.setup(Block);
        // Leftover points from an earlier spectrum, which must be cleared even though nothing is
        // drawn.
        QVector<QPoint> points {QPoint(1, 2), QPoint(3, 4), QPoint(5, 6), QPoint(7, 8)};
        int specRef = 0;
        fa.owner = {&baseRel, &span, &specRef, &points};
        Sine sine = sineAtBins(40.0, Block);
        feedFrames(
            fa, [&] { return sine.next(); }, 3);
        fa.takeSpectrum();
        QVERIFY(points.isEmpty());
    }

    void spectrumOfAHugeSpanEndsAtTheLastBin()
    {
        FrameAnalyser fa;
        fa.setup(Block);
        QVector<QPoint> points;
        const double baseRel = 0.01;
        // The computed end of the range is far beyond what an int can hold, so it has to be
        // limited before it serves as an index.
        const double span = 1e300;
        int specRef = 0;
        fa.owner = {&baseRel, &span, &specRef, &points};
        Sine sine = sineAtBins(40.0, Block);
        feedFrames(
            fa,
            [&] {
                specRef = std::max(specRef, fa.level);
                return sine.next();
            },
            3);
        fa.takeSpectrum();
        // Far above the tone only rounding noise is left, and some of its ripples pass
        // as peaks; what matters here is that the walk stays inside the spectrum.
        QVERIFY(points.size() >= 4 && points.size() % 4 == 0);
        QCOMPARE(points[1].x(), fastLog2Q16(40.0 / (2.0 * Block)));
        // Half the sample rate is bin 1024, one past the last, so no point may reach it.
        for (const QPoint& p : points)
            QVERIFY(p.x() < fastLog2Q16(0.5));
    }

    // After set-up and one warm-up pass the per-sample and per-frame work must not
    // touch the heap: 200 strobe blocks with band updates, pitch detections and
    // spectra.
    void analysisDoesNotAllocateAfterSetup()
    {
        FrameAnalyser strobe;
        FrameAnalyser spectrum;
        const long beforeSetup = allocations.load();
        strobe.setup(Block);
        spectrum.setup(8 * Block);
        QVERIFY(allocations.load() > beforeSetup); // the counter does see the buffers
        QVector<QPoint> points;
        const double baseRel = 110.0 / Rate;
        const double span = 4.0;
        int specRef = 0;
        spectrum.owner = {&baseRel, &span, &specRef, &points};
        Band bands[4];
        for (int b = 0; b < 4; ++b)
            bands[b].setFreq((b + 1) * 110.0 / Rate, b + 1.0, Rate, Rate);
        Sine sine = sineAtHz(110.0);
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> noise(-100.0, 100.0);

        // Sends the same samples to both analysers and counts strobe blocks. The spectrum
        // completes one frame per eight of them: 2 during the warm-up of 20 blocks, 25 more in the
        // 200 that are measured.
        auto run = [&](int blocks) {
            while (blocks > 0) {
                const double x = sine.next() + noise(rng);
                if (spectrum.push(x)) {
                    specRef = std::max(specRef, spectrum.level);
                    spectrum.takeSpectrum();
                }
                if (strobe.push(x)) {
                    for (Band& band : bands)
                        strobe.updateBand(band, 1.0);
                    strobe.detectPitch(Rate);
                    --blocks;
                }
            }
        };
        // The warm-up lets the point buffer grow to its working size before the counters are read.
        run(20);
        QVERIFY(!points.isEmpty());
        // QVector takes its memory from malloc, not operator new: its buffer must stay.
        const QPoint* pointBuffer = points.constData();
        const int pointCapacity = points.capacity();
        const long before = allocations.load();
        run(200);
        QCOMPARE(allocations.load() - before, 0L);
        QCOMPARE(points.constData(), pointBuffer);
        QCOMPARE(points.capacity(), pointCapacity);
    }
};

// As a test without an application object it needs no display or event loop; the analysers are
// called directly.
QTEST_APPLESS_MAIN(tst_FrameAnalyser)
#include "tst_frameanalyser.moc"
