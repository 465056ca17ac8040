/*
 * Checks scale arithmetic: cents and octave factors, transposition steps, the note nearest to a
 * frequency, and the distance from a pitch in cents. QtTest pairs each test slot with the slot of
 * the same name plus _data, calls that one first to fill a table, then runs the test once per row.
 * QFETCH reads the columns by name and type, so both must match the table. The tests share no
 * state, and the expected values are written out or computed with the standard library.
 */
#include "scale/scalemath.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Equal temperament with A4 = 440 Hz: the values of the pitch chains of a default scale.
QVector<double> equalPitches()
{
    QVector<double> v;
    // Index 9 has exponent 0 and gives 440 Hz; index 0 gives 440 * 2^(-9/12), about 261.63 Hz, so
    // the vector runs from C up to B.
    for (int i = 0; i < 12; ++i)
        v.append(440.0 * std::exp2((i - 9) / 12.0));
    return v;
}

} // namespace

class tst_ScaleMath : public QObject
{
    Q_OBJECT

private slots:
    void factors_data();
    void factors();
    void transStep_data();
    void transStep();
    void nearest_data();
    void nearest();
    void deviation_data();
    void deviation();
};

// Relative 1e-15: a few units in the last place of values between 0.25 and 4.
void tst_ScaleMath::factors_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("expected");
    QTest::newRow("no cents offset is no factor") << ScaleMath::centsFactor(0) << 1.0;
    QTest::newRow("1200 cents are an octave") << ScaleMath::centsFactor(1200) << 2.0;
    QTest::newRow("-1200 cents are an octave down") << ScaleMath::centsFactor(-1200) << 0.5;
    QTest::newRow("pitch 7 of equal temperament is the equal fifth")
        << ScaleMath::equalFactor(7) << std::exp2(7.0 / 12.0);
    QTest::newRow("the reference octave has no octave factor")
        << ScaleMath::octaveFactor(2.0, 4, 4) << 1.0;
    QTest::newRow("an octave up doubles") << ScaleMath::octaveFactor(2.0, 5, 4) << 2.0;
    QTest::newRow("two octaves down are a quarter") << ScaleMath::octaveFactor(2.0, 2, 4) << 0.25;
    // Two periods above the reference: 1.5^(6 - 4) = 2.25.
    QTest::newRow("a period of 3/2, two periods up") << ScaleMath::octaveFactor(1.5, 6, 4) << 2.25;
}

void tst_ScaleMath::factors()
{
    QFETCH(double, factor);
    QFETCH(double, expected);
    // The tolerance scales with the expected value, which must therefore be positive. A NaN factor
    // fails too, because its comparison is false.
    QVERIFY2(
        std::fabs(factor - expected) <= 1e-15 * expected,
        qPrintable(QStringLiteral("%1 against %2").arg(factor, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

void tst_ScaleMath::transStep_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("refNote");
    QTest::addColumn<int>("trans");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<double>("w");
    QTest::newRow("no transposition keeps the reference pitch") << 12 << 9 << 0 << 9 << 1.0;
    QTest::newRow("two steps up divide by the pitch two below") << 12 << 9 << 2 << 7 << 1.0;
    QTest::newRow("half the scale still counts as up") << 12 << 9 << 6 << 3 << 1.0;
    // 0 - 2 = -2 lies below the first pitch, so it wraps to -2 + 12 = 10.
    QTest::newRow("steps up below the first pitch wrap an octave up") << 12 << 0 << 2 << 10 << 2.0;
    QTest::newRow("steps down count from the pitch above") << 12 << 9 << 10 << 11 << 1.0;
    // 7 is more than half of 12, so it counts as 12 - 7 = 5 steps down: 11 + 5 = 16 wraps to 4.
    QTest::newRow("steps down past the last pitch wrap an octave down") << 12 << 11 << 7 << 4 << 0.5;
    // Half of 7 is 3.5, so 4 becomes 7 - 4 = 3 steps down, and 0 + 3 = 3 needs no wrap.
    QTest::newRow("a seven-note scale counts 4 steps as down") << 7 << 0 << 4 << 3 << 1.0;
}

void tst_ScaleMath::transStep()
{
    QFETCH(int, count);
    QFETCH(int, refNote);
    QFETCH(int, trans);
    QFETCH(int, pitch);
    QFETCH(double, w);
    const ScaleMath::TransStep s = ScaleMath::transStep(count, refNote, trans);
    QCOMPARE(s.pitch, pitch);
    // QCOMPARE compares doubles with a relative tolerance, which suits these rows because no
    // expected w is zero.
    QCOMPARE(s.w, w);
}

void tst_ScaleMath::nearest_data()
{
    QTest::addColumn<QVector<double>>("pitches");
    QTest::addColumn<double>("period");
    QTest::addColumn<int>("cents");
    QTest::addColumn<double>("f");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("445 Hz is A4") << equalPitches() << 2.0 << 0 << 445.0 << 9 << 4;
    QTest::newRow("middle C is note 0 in octave 4") << equalPitches() << 2.0 << 0 << 261.63 << 0 << 4;
    // 520 / 261.63 is just under 2, so counting whole octaves from the frequency alone would give
    // 4.
    QTest::newRow("520 Hz is C5, the octave counted from the note found")
        << equalPitches() << 2.0 << 0 << 520.0 << 0 << 5;
    QTest::newRow("the lowest A of a piano is A0") << equalPitches() << 2.0 << 0 << 27.5 << 9 << 0;
    // 440 Hz raised by 100 cents is about 466.16 Hz, so index 9 matches.
    QTest::newRow("with 100 cents added, B flat's frequency finds A")
        << equalPitches() << 2.0 << 100 << 466.16 << 9 << 4;
    QTest::newRow("of two equal pitches the lower index wins")
        << QVector<double> {440.0, 440.0} << 2.0 << 0 << 450.0 << 0 << 4;
    // 900 = 100 * 3^2, two periods above octave 4.
    QTest::newRow("octaves count in the scale's period")
        << QVector<double> {100.0, 150.0} << 3.0 << 0 << 900.0 << 0 << 6;
    QTest::newRow("a broken chain places nothing and names the reference octave")
        << QVector<double> {nan} << 2.0 << 0 << 440.0 << -1 << 4;
}

void tst_ScaleMath::nearest()
{
    QFETCH(QVector<double>, pitches);
    QFETCH(double, period);
    QFETCH(int, cents);
    QFETCH(double, f);
    QFETCH(int, note);
    QFETCH(int, octave);
    // The reference octave is fixed at 4, and the pitches are handed over through a callback by
    // index.
    const ScaleMath::Nearest n = ScaleMath::nearest(f, ScaleMath::centsFactor(cents), pitches.size(),
                                                    period, 4, [&pitches](int i) { return pitches[i]; });
    QCOMPARE(n.note, note);
    QCOMPARE(n.octave, octave);
}

// Cents to 0.005, the precision the figures are given to.
void tst_ScaleMath::deviation_data()
{
    QTest::addColumn<double>("f");
    QTest::addColumn<int>("cents");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("period");
    QTest::addColumn<double>("expected");
    QTest::newRow("445 Hz is about 19.56 cents sharp of A") << 445.0 << 0 << 440.0 << 2.0 << 19.56;
    QTest::newRow("430 Hz is about 39.80 cents flat of A") << 430.0 << 0 << 440.0 << 2.0 << -39.80;
    QTest::newRow("any octave of the pitch is in tune") << 1760.0 << 0 << 440.0 << 2.0 << 0.0;
    // 0.6 of an octave is 720 cents up, nearer to the next octave: 720 - 1200 = -480.
    QTest::newRow("more than half a period above reads as below")
        << 440.0 * std::exp2(0.6) << 0 << 440.0 << 2.0 << -480.0;
    QTest::newRow("the cents offset is part of the target") << 440.0 << 100 << 440.0 << 2.0 << -100.0;
    // The result stays in 1200ths of an octave: 1200 * log2(3^0.1) = 190.196, where 1200 per
    // period would give 120.
    QTest::newRow("cents count in the scale's period")
        << 100.0 * std::pow(3.0, 0.1) << 0 << 100.0 << 3.0 << 190.196;
}

void tst_ScaleMath::deviation()
{
    QFETCH(double, f);
    QFETCH(int, cents);
    QFETCH(double, pitch);
    QFETCH(double, period);
    QFETCH(double, expected);
    const double got = ScaleMath::deviation(f, ScaleMath::centsFactor(cents), pitch, period);
    // The tolerance is absolute because one row expects 0, where a relative one would shrink to
    // nothing.
    QVERIFY2(std::fabs(got - expected) < 0.005,
             qPrintable(QStringLiteral("%1 cents, expected %2").arg(got).arg(expected)));
}

// No application object is created, as these tests need no event loop.
QTEST_APPLESS_MAIN(tst_ScaleMath)
#include "tst_scalemath.moc"
