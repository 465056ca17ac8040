/*
 * Checks how a strobe band turns its numerator and denominator into a ratio, a frequency per
 * sample and the rotation coefficients of its tone and gate envelope. Most tests call a band
 * method directly on chosen fields and compare the fields it leaves behind. One test goes further:
 * it tunes several bands, pushes a synthetic stiff-string tone through the analysis pipeline
 * sample by sample, and judges the bands at intervals to read their deviation in cents. Expected
 * values come from closed formulas or quoted pitches, so the tolerances reflect rounding, except
 * in the pipeline test, where the limit is an audible-scale 0.1 cent.
 */
#include "audio/analysispipeline.h"
#include "scale/pitchtable.h"
#include "strobe/band.h"
#include "strobe/bandjudge.h"
#include "tests/support/stiffstringtone.h"

#include <QtTest>
#include <algorithm>
#include <cmath>

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the slot of the same name without that ending. The test body then runs once per row, so the
// order and types of the streamed values must match the addColumn calls, and QFETCH must name the
// same types.
class tst_Band : public QObject
{
    Q_OBJECT

private slots:
    // On a stiff string only the harmonic bands n/1 move, to where partial n lies; other
    // ratios are intervals and cents bands offsets, which no string stretches.
    void partialRatio_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<double>("B");
        QTest::addColumn<double>("expected");
        const double B = 7e-4;
        QTest::newRow("no B: the plain harmonic") << 4 << 1 << 0.0 << 4.0;
        QTest::newRow("the fundamental stays") << 1 << 1 << B << 1.0;
        // The factor is sqrt((1 + B n^2) / (1 + B)). With n = 4 and B = 7e-4 that is sqrt(1.0112 /
        // 1.0007), about 1.00523, which is 9.04 cents. Dividing by 1 + B makes the ratio relative
        // to the sounding first partial, which is why 1/1 stays at 1.
        QTest::newRow("partial 4 of a grand's A4, 9.04 cents up")
            << 4 << 1 << B << 4.0 * std::sqrt((1.0 + 16.0 * B) / (1.0 + B));
        QTest::newRow("partial 8, 37.3 cents up")
            << 8 << 1 << B << 8.0 * std::sqrt((1.0 + 64.0 * B) / (1.0 + B));
        QTest::newRow("a just fifth is no partial") << 3 << 2 << B << 1.5;
        // A zero denominator marks the numerator as cents, so 700 over 0 is 2^(700/1200) and not a
        // division by zero.
        QTest::newRow("a cents band is no partial") << 700 << 0 << B << std::exp2(7.0 / 12.0);
        // The formula would still give a real number here, about 3.97, so this row tells ignoring
        // a negative B apart from merely avoiding the root of a negative number.
        QTest::newRow("a negative B is none") << 4 << 1 << -1e-3 << 4.0;
        QTest::newRow("nor is one that is not a number") << 4 << 1 << std::nan("") << 4.0;
    }
    void partialRatio()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(double, B);
        QFETCH(double, expected);
        // A result that is not a number also fails here, because a comparison with it is false.
        QVERIFY2(std::fabs(Band::partialRatio(num, den, B) - expected) < 1e-12,
                 qPrintable(QString::number(Band::partialRatio(num, den, B), 'g', 17)));
    }

    // An in-tune piano note with its B in force: the bands on partials 1, 2, 4 and 6 all read
    // within 0.1 cent of it, where plain harmonic bands would read partial 6 at +29.8 cents
    // (B = 1e-3, a grand's C5). 0.1 cent at partial 6 of C5 is a stripe drifting 0.18 times
    // a second, about what a tuner still sees move.
    void stretchedBandsStandStill_data()
    {
        QTest::addColumn<double>("f1");
        QTest::addColumn<double>("B");
        QTest::newRow("A2, wound bass") << 110.0 << 1.2e-4;
        QTest::newRow("C5") << 523.25 << 1e-3;
        QTest::newRow("A5") << 880.0 << 1.4e-3;
    }
    void stretchedBandsStandStill()
    {
        QFETCH(double, f1);
        QFETCH(double, B);
        const int rate = 44100;
        StiffStringTone tone;
        tone.f1 = f1;
        tone.B = B;
        tone.seconds = 2.5;
        const std::vector<double> x = tone.render(rate);
        const int partials[] = {1, 2, 4, 6};
        QVector<Band*> bands;
        for (int n : partials) {
            // The vector holds plain pointers, so the test owns these bands and deletes them after
            // the last reading.
            Band* b = new Band;
            b->num = n;
            b->den = 1;
            bands.append(b);
        }
        AnalysisPipeline pipeline;
        QVERIFY(pipeline.setup(rate));
        // The pipeline gets the address of this local vector, so the vector and its bands must
        // outlive the pushes below.
        pipeline.controls.bands = &bands;
        // Passing B here puts the bands on the stretched partials. At C5 the 6/1 band is tuned to
        // about 6.104 times f1 instead of 6 times, matching the tone that the string model
        // renders.
        Band::tuneAll(bands, f1, rate, 22050, pipeline.minRel(), 0.0, B);
        // Readings over the second half second to the end, judged every 200 ms as the
        // controller judges them.
        std::vector<std::vector<double>> cents(bands.size());
        // 44100 / 5 is 8820 samples, or 200 ms.
        const int judgeEvery = rate / 5;
        for (size_t i = 0; i < x.size(); ++i) {
            pipeline.push(x[i]);
            if (i > 0 && i % size_t(judgeEvery) == 0) {
                for (int b = 0; b < bands.size(); ++b) {
                    // Judging also happens before readings are kept, so the early rounds at
                    // samples 8820 and 17640 run but are not recorded. The first kept reading is
                    // at sample 26460, once the half second of 22050 samples has passed.
                    BandJudge::judge(*bands[b], 5, false);
                    if (i > size_t(rate / 2))
                        cents[size_t(b)].push_back(bands[b]->centsDev);
                }
            }
        }
        for (int b = 0; b < bands.size(); ++b) {
            std::vector<double>& c = cents[size_t(b)];
            // Guards the median below: indexing an empty vector would be undefined behaviour.
            QVERIFY(!c.empty());
            std::sort(c.begin(), c.end());
            // The median keeps a stray reading from deciding the result. For an even count this
            // takes the upper of the two middle values.
            const double median = c[c.size() / 2];
            QVERIFY2(
                std::fabs(median) < 0.1,
                qPrintable(QStringLiteral("band %1/1 reads %2 cents").arg(partials[b]).arg(median)));
        }
        qDeleteAll(bands);
    }

    // Ratios are compared to 1e-15, a few units in the last place of values near 1.
    void ratioOf_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<double>("expected");
        QTest::newRow("a fifth as a fraction") << 3 << 2 << 1.5;
        QTest::newRow("the fundamental") << 1 << 1 << 1.0;
        QTest::newRow("1200 cents are an octave") << 1200 << 0 << 2.0;
        QTest::newRow("-1200 cents are an octave down") << -1200 << 0 << 0.5;
        QTest::newRow("zero cents") << 0 << 0 << 1.0;
        QTest::newRow("700 cents are an equal fifth") << 700 << 0 << std::exp2(7.0 / 12.0);
    }
    void ratioOf()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(double, expected);
        const double r = Band::ratioOf(num, den);
        // The tolerance scales with the expected value, so it is relative: 5e-16 for the octave
        // down and 2e-15 for the octave up.
        QVERIFY2(std::abs(r - expected) < 1e-15 * expected,
                 qPrintable(QString("%1 against %2").arg(r, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }

    // The preferences, the controller and the command-line tool all ask here, so a band
    // they disagree on can no longer load in one and vanish in another.
    void isBand_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("band");
        QTest::newRow("a fifth is a band") << 3 << 2 << true;
        QTest::newRow("a zero numerator is no band") << 0 << 3 << false;
        QTest::newRow("a negative numerator is no band") << -2 << 1 << false;
        QTest::newRow("a negative denominator is no band") << 3 << -2 << false;
        // -2 / -1 is 2, so a check on the quotient alone would let this pair through; the signs of
        // the parts have to be looked at.
        QTest::newRow("two negative parts are no band, though their quotient is positive")
            << -2 << -1 << false;
        QTest::newRow("zero cents are a band") << 0 << 0 << true;
        QTest::newRow("100 octaves down are a band") << -Band::maxCents << 0 << true;
        QTest::newRow("100 octaves up are a band") << Band::maxCents << 0 << true;
        QTest::newRow("cents past 100 octaves are no band") << Band::maxCents + 1 << 0 << false;
        // 2000000 cents are about 1667 octaves, and 2^1667 is beyond the largest double, near
        // 2^1024.
        QTest::newRow("cents whose ratio overflows are no band") << 2000000 << 0 << false;
    }
    void isBand()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, band);
        QCOMPARE(Band::isBand(num, den), band);
        if (band) {
            // What makes it a band: the ratio, and its quotient with any other band, stay
            // finite and positive.
            const double extreme = Band::ratioOf(-Band::maxCents, 0);
            // The lowest cents band is 2^-100, so dividing the highest, 2^100, by it gives 2^200,
            // about 1.6e60, well inside the range of a double.
            QVERIFY(Band::ratioOf(num, den) > 0.0);
            QVERIFY(std::isfinite(Band::ratioOf(num, den) / extreme));
        }
    }

    void defaultBandsAreBands()
    {
        const QVector<QPoint> points = Band::defaultPoints();
        // The parentheses round the expected vector are needed because the preprocessor would
        // otherwise split the macro arguments at the commas inside the braces. In a point, x is
        // the numerator and y the denominator.
        QCOMPARE(points, (QVector<QPoint> {QPoint(1, 1), QPoint(2, 1), QPoint(3, 1)}));
        for (const QPoint& p : points)
            QVERIFY(Band::isBand(p.x(), p.y()));
    }

    void setFreqJudgesUsability_data()
    {
        // The frequency is in cycles per input sample, so 0.5 is half the sample rate, the highest
        // one in range. State 0 is off, and 3 is the state in which a band waits for judgement.
        QTest::addColumn<double>("f");
        QTest::addColumn<int>("stateBefore");
        QTest::addColumn<int>("stateAfter");
        QTest::addColumn<double>("amplitudeAfter");
        QTest::newRow("a new band in range waits for judgement") << 0.01 << 0 << 3 << 0.25;
        QTest::newRow("a judged band in range keeps its state") << 0.01 << 5 << 5 << 0.25;
        QTest::newRow("half the sample rate is still in range") << 0.5 << 0 << 3 << 0.25;
        QTest::newRow("above half the sample rate is off and dark") << 0.51 << 5 << 0 << 0.0;
        QTest::newRow("zero is off") << 0.0 << 4 << 0 << 0.0;
        QTest::newRow("not a number is off") << std::nan("") << 4 << 0 << 0.0;
    }
    void setFreqJudgesUsability()
    {
        QFETCH(double, f);
        QFETCH(int, stateBefore);
        QFETCH(int, stateAfter);
        QFETCH(double, amplitudeAfter);
        Band band;
        band.state = stateBefore;
        band.amplitude = 0.25;
        band.setFreq(f, 1.0, 44100, 192000); // no tone lowering in the way
        QCOMPARE(band.state, stateAfter);
        // For doubles QCOMPARE allows a small relative error, which shrinks to nothing at 0.0, so
        // a dark band must have an amplitude of exactly zero.
        QCOMPARE(band.amplitude, amplitudeAfter);
        // The band stores the frequency even when it turns itself off. The second half is needed
        // because a value that is not a number does not equal itself.
        QVERIFY(band.rel == f || (std::isnan(f) && std::isnan(band.rel)));
    }

    void setFreqSetsTheHalfPeriodUnlessTheRatioIsZero()
    {
        Band band;
        band.setFreq(0.02, 3.0, 44100, 22050);
        QCOMPARE(band.halfPeriod, 0.5 / 3.0);
        // A zero ratio would make 0.5 / ratio infinite, so the earlier half period, 0.5 / 3, must
        // survive the call.
        band.setFreq(0.02, 0.0, 44100, 22050);
        QCOMPARE(band.halfPeriod, 0.5 / 3.0);
    }

    // 440 Hz captured at 44100 Hz plays at 440 / 22050 cycles per output sample.
    void toneCoefficientsFollowTheOutputRate()
    {
        Band band;
        band.setFreq(440.0 / 44100.0, 1.0, 44100, 22050);
        const double theta = 2 * M_PI * 440.0 / 22050.0;
        // Alpha = 2 sin^2(theta / 2) equals 1 - cos(theta), and beta is sin(theta): together they
        // turn a cosine and sine pair by theta per output sample. The squared half-angle form
        // avoids the digits lost in subtracting a cosine close to 1.
        QVERIFY(std::abs(band.toneAlpha - 2 * std::pow(std::sin(theta / 2), 2)) < 1e-15);
        QVERIFY(std::abs(band.toneBeta - std::sin(theta)) < 1e-15);
    }

    void tonesAboveTheOutputNyquistAreLoweredByOctaves_data()
    {
        QTest::addColumn<double>("f");
        QTest::addColumn<int>("outputRate");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<double>("playedHz");
        QTest::newRow("17640 Hz at 22050 Hz is lowered once")
            << 0.4 << 22050 << QStringList {"lowering 17640 Hz tone by an octave"} << 8820.0;
        // The limit is 4000 Hz, so 17640 goes to 8820, 4410 and then 2205. The 4410 Hz step is
        // still above the limit and needs the third halving.
        QTest::newRow("17640 Hz at 8000 Hz is lowered three times")
            << 0.4 << 8000
            << QStringList {"lowering 17640 Hz tone by an octave", "lowering 8820 Hz tone by an octave",
                            "lowering 4410 Hz tone by an octave"}
            << 2205.0;
        // At the limit theta is pi, giving alpha 2 and beta 0. One halving too many would give
        // alpha 1 and beta 1, so the coefficients reveal it even though no warning is listed.
        QTest::newRow("exactly the output Nyquist frequency stays")
            << 0.25 << 22050 << QStringList {} << 11025.0;
    }
    void tonesAboveTheOutputNyquistAreLoweredByOctaves()
    {
        QFETCH(double, f);
        QFETCH(int, outputRate);
        QFETCH(QStringList, warnings);
        QFETCH(double, playedHz);
        // The expected warnings must be registered before setFreq runs. Qt Test also fails the row
        // if a registered message does not arrive.
        for (const QString& w : warnings)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(w));
        Band band;
        band.setFreq(f, 1.0, 44100, outputRate);
        const double theta = 2 * M_PI * playedHz / outputRate;
        QVERIFY(std::abs(band.toneBeta - std::sin(theta)) < 1e-12);
        QVERIFY(std::abs(band.toneAlpha - 2 * std::pow(std::sin(theta / 2), 2)) < 1e-12);
    }

    void anInfiniteFrequencyGivesASilentBandAtOnce()
    {
        Band band;
        // Halving infinity leaves infinity, so lowering by octaves would not end without a check
        // for it. Both coefficients at zero mean a turn by nothing.
        band.setFreq(INFINITY, 1.0, 44100, 22050);
        QCOMPARE(band.state, 0);
        QCOMPARE(band.toneAlpha, 0.0);
        QCOMPARE(band.toneBeta, 0.0);
    }

    void setGate_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("toneOn");
        QTest::addColumn<bool>("gateBefore");
        QTest::addColumn<double>("envCos");
        QTest::addColumn<double>("envSin");
        QTest::addColumn<bool>("gateAfter");
        QTest::addColumn<bool>("toneReset");
        // The envelope is a phase on a circle, with its bottom at cosine 0 and sine -1. Its cosine
        // is positive on the way up and negative on the way down.
        QTest::newRow("opening a toned gate at rest restarts the tone at phase 0")
            << true << true << false << 0.0 << -1.0 << true << true;
        QTest::newRow("opening a toned gate in mid-fade keeps the tone running")
            << true << true << false << -0.5 << 0.8 << true << false;
        // One opening step at 22050 Hz is 250 / 22050, about 0.0113 rad. A cosine of 0.01 lies
        // within that step, so the gate still counts as at rest; 0.6 in the next row is far past
        // it.
        QTest::newRow("opening a toned gate one step past the bottom restarts the tone")
            << true << true << false << 0.01 << -0.99995 << true << true;
        QTest::newRow("opening a toned gate on its way up from the bottom keeps the tone running")
            << true << true << false << 0.6 << -0.8 << true << false;
        QTest::newRow("opening an untoned gate changes only the rate")
            << true << false << false << 0.0 << -1.0 << false << false;
        QTest::newRow("opening an open gate changes nothing else")
            << true << true << true << 0.0 << -1.0 << true << false;
        QTest::newRow("closing a gate") << false << true << true << 0.0 << 1.0 << false << false;
    }
    void setGate()
    {
        QFETCH(bool, on);
        QFETCH(bool, toneOn);
        QFETCH(bool, gateBefore);
        QFETCH(double, envCos);
        QFETCH(double, envSin);
        QFETCH(bool, gateAfter);
        QFETCH(bool, toneReset);
        Band band;
        band.toneOn = toneOn;
        band.gateOn = gateBefore;
        band.envCos = envCos;
        band.envSin = envSin;
        // A tone phase on the unit circle but away from phase 0, which is cosine 1 and sine 0, so
        // a restart can be told from a tone left running.
        band.toneCos = 0.6;
        band.toneSin = -0.8;
        band.setGate(on, 22050);
        // 250 rad/s opening, 125 rad/s closing, at 22050 Hz.
        const double w = (on ? 250.0 : 125.0) / 22050.0;
        QVERIFY(std::abs(band.envBeta - std::sin(w)) < 1e-15);
        QVERIFY(std::abs(band.envAlpha - 2 * std::pow(std::sin(w / 2), 2)) < 1e-15);
        QCOMPARE(band.gateOn, gateAfter);
        QCOMPARE(band.toneCos, toneReset ? 1.0 : 0.6);
        QCOMPARE(band.toneSin, toneReset ? 0.0 : -0.8);
        // The envelope phase itself must stay put: a gate switched in mid-fade carries on from its
        // present level, and a jump there would be heard as a click.
        QCOMPARE(band.envCos, envCos);
        QCOMPARE(band.envSin, envSin);
    }

    // With the note map on a band is tuned to the scale note nearest its ratio of the
    // target, not to the ratio: C4's third harmonic band sits on G5 (783.99 Hz), 1.96
    // cents under 3 x 261.63 Hz. Equal temperament with A4 at 440 Hz; frequencies to
    // 0.005 Hz, half a unit in the last place quoted.
    void tuneToNotes_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("octave");
        QTest::addColumn<double>("hz");
        QTest::newRow("the fundamental stays on C4") << 1 << 1 << 0 << 4 << 261.63;
        QTest::newRow("the octave is C5") << 2 << 1 << 0 << 5 << 523.25;
        QTest::newRow("the third harmonic is the tempered G5") << 3 << 1 << 7 << 5 << 783.99;
        QTest::newRow("the fifth harmonic is the tempered E6, not 1308.1 Hz")
            << 5 << 1 << 4 << 6 << 1318.51;
        // 40 cents is less than half a semitone, so the nearest note is still C4.
        QTest::newRow("a band 40 cents up is still C4") << 40 << 0 << 0 << 4 << 261.63;
        QTest::newRow("a band 702 cents up is G4") << 702 << 0 << 7 << 4 << 392.00;
    }
    void tuneToNotes()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, note);
        QFETCH(int, octave);
        QFETCH(double, hz);
        PitchTable table;
        Band first;
        first.num = 1;
        first.den = 1;
        Band band;
        band.num = num;
        band.den = den;
        // The bands live on the stack, and the vector merely points at them. The 1/1 band comes
        // first, so the returned base can be compared with it whatever the second band is.
        const QVector<Band*> bands {&first, &band};
        const double rate = 44100.0;
        const double c4 = table.frequencyOf(0, 4);
        const double base = Band::tuneToNotes(bands, c4, table, rate, 22050.0, 0.0, 0.0);
        QCOMPARE(band.mappedNote, note);
        QCOMPARE(band.mappedOctave, octave);
        // rel is in cycles per input sample, so multiplying by the rate gives the tuned frequency
        // in Hz.
        QVERIFY2(std::abs(band.rel * rate - hz) < 0.005, qPrintable(QString::number(band.rel * rate)));
        QCOMPARE(base, first.rel);
    }
};

// Builds a main function without an application object, which these tests do not need. The moc
// include after it is required because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_APPLESS_MAIN(tst_Band)
#include "tst_band.moc"
