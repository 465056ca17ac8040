/*
 * Checks how a band's pitch deviation is judged against a slack in cents, and how band amplitudes
 * are scaled for display. Both checks are table-driven: Qt Test runs the slot with the _data
 * suffix first, then the matching slot once per row. The judging half builds a fresh Band per row,
 * so no state carries over between rows. The scaling half works on a whole list, because one
 * factor taken from the loudest band or a floor applies to every entry.
 */
#include "strobe/band.h"
#include "strobe/bandjudge.h"

#include <QtTest>
#include <cmath>

class tst_BandJudge : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void normalise_data();
    void normalise();
};

// The edges of the judgement, and what happens to the readings of each kind of band.
// readings: how many measured ratios the analysis summed, each worth readCents.
void tst_BandJudge::judge_data()
{
    QTest::addColumn<int>("slack");
    // Codes as the rows use them: 0 off, 1 quiet, 3 not yet judged, 4 flat, 5 in tune, 6 sharp.
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("prevCents");
    QTest::addColumn<int>("readings");
    QTest::addColumn<double>("readCents");
    QTest::addColumn<bool>("keepAverage");
    QTest::addColumn<int>("judged");
    QTest::addColumn<double>("cents");
    QTest::addColumn<int>("readingsLeft");

    QTest::newRow("a deviation of exactly the slack is sharp")
        << 5 << 5 << 0.5 << 5.0 << 0 << 0.0 << false << 6 << 5.0 << 0;
    QTest::newRow("a deviation of exactly minus the slack is flat")
        << 5 << 5 << 0.5 << -5.0 << 0 << 0.0 << false << 4 << -5.0 << 0;
    QTest::newRow("an amplitude of exactly 0.05 is not quiet")
        << 5 << 5 << 0.05 << 0.0 << 0 << 0.0 << false << 5 << 0.0 << 0;
    // Together with the row above this pins a hysteresis: between 0.05 and 0.075 the result
    // depends on the state before, so a band hovering there does not flicker.
    QTest::newRow("a quiet band at exactly 0.075 stays quiet")
        << 5 << 1 << 0.075 << 0.0 << 0 << 0.0 << false << 1 << 0.0 << 0;
    QTest::newRow("slack 25 still judges")
        << 25 << 5 << 0.5 << 30.0 << 0 << 0.0 << false << 6 << 30.0 << 0;
    QTest::newRow("without new readings the last deviation is judged again")
        << 5 << 5 << 0.5 << -12.0 << 0 << 0.0 << false << 4 << -12.0 << 0;
    QTest::newRow("readings make the new deviation, and are used up")
        << 5 << 3 << 0.5 << 0.0 << 4 << 3.0 << false << 5 << 3.0 << 0;
    QTest::newRow("with averaging the readings stay for the next judgement")
        << 5 << 3 << 0.5 << 0.0 << 4 << 7.0 << true << 6 << 7.0 << 4;
    // The readings of 40 cents would make the band sharp. They are dropped instead, so the
    // deviation stays 2.0 and the band only moves on to state 3.
    QTest::newRow("a quiet band forgets its readings and keeps its deviation")
        << 5 << 1 << 0.5 << 2.0 << 4 << 40.0 << false << 3 << 2.0 << 0;
    QTest::newRow("a quiet band forgets them also with averaging")
        << 5 << 1 << 0.5 << 2.0 << 4 << 40.0 << true << 3 << 2.0 << 0;
    QTest::newRow("a band that is off is measured but stays off")
        << 5 << 0 << 0.5 << 0.0 << 2 << 9.0 << false << 0 << 9.0 << 0;
}

void tst_BandJudge::judge()
{
    QFETCH(int, slack);
    QFETCH(int, state);
    QFETCH(double, amplitude);
    QFETCH(double, prevCents);
    QFETCH(int, readings);
    QFETCH(double, readCents);
    QFETCH(bool, keepAverage);
    QFETCH(int, judged);
    QFETCH(double, cents);
    QFETCH(int, readingsLeft);

    Band b;
    b.rel = 0.01;
    b.state = state;
    b.amplitude = amplitude;
    b.centsDev = prevCents;
    b.ratioCount = readings;
    // The judgement averages ratios, not cents, so the sum is built from equal ratios whose mean
    // converts back to readCents. With no readings it is 0 and prevCents must survive.
    b.ratioSum = readings * std::exp(readCents / BandJudge::CentsPerLn);
    BandJudge::judge(b, slack, keepAverage);

    QCOMPARE(b.state, judged);
    // exp then log of a ratio near 1 loses a few ulps: far below 1e-9 cents.
    QVERIFY2(std::fabs(b.centsDev - cents) < 1e-9,
             qPrintable(QStringLiteral("%1 cents, expected %2").arg(b.centsDev, 0, 'g', 17).arg(cents)));
    QCOMPARE(b.ratioCount, readingsLeft);
    // A sum left behind with a count of 0 would leak into the next mean.
    if (readingsLeft == 0)
        QCOMPARE(b.ratioSum, 0.0);
    // A quiet band discards its readings, so they say nothing about its offset. A band that is off
    // is still measured and is checked here too.
    if (readings > 0 && state != 1) {
        // The offset is what the deviation means in cycles per sample: within 1e-15 of
        // a value near 1.7e-5.
        const double m = std::exp(readCents / BandJudge::CentsPerLn);
        QVERIFY(std::fabs(b.offsetRel - (m - 1.0) * b.rel) < 1e-15);
    }
}

// Amplitudes are powers of two, so the expected values are exact.
void tst_BandJudge::normalise_data()
{
    QTest::addColumn<QVector<double>>("amplitudes");
    QTest::addColumn<bool>("eightBit");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("the loudest band is scaled to half")
        << QVector<double> {4096.0, 2048.0, 1024.0} << false << QVector<double> {0.5, 0.25, 0.125};
    // The loudest, 640, becomes 0.25 rather than 0.5, which fits a floor of 1280 taking its place:
    // 0.5 * 640 / 1280.
    QTest::newRow("quiet 16-bit input is not stretched to full scale")
        << QVector<double> {640.0, 320.0} << false << QVector<double> {0.25, 0.125};
    QTest::newRow("8-bit input has a lower floor")
        << QVector<double> {40.0, 160.0} << true << QVector<double> {0.125, 0.5};
    // Dividing by a loudest amplitude of 0 would give NaN; the floor keeps the divisor positive.
    QTest::newRow("silence stays silent")
        << QVector<double> {0.0, 0.0} << false << QVector<double> {0.0, 0.0};
    QTest::newRow("no bands is nothing to do") << QVector<double> {} << false << QVector<double> {};
}

void tst_BandJudge::normalise()
{
    QFETCH(QVector<double>, amplitudes);
    QFETCH(bool, eightBit);
    QFETCH(QVector<double>, expected);
    QVector<Band*> bands;
    for (double a : amplitudes) {
        bands.append(new Band);
        bands.last()->amplitude = a;
    }
    BandJudge::normalise(bands, BandJudge::amplitudeFloor(eightBit));
    QVector<double> got;
    for (const Band* b : bands)
        got.append(b->amplitude);
    // Freed before the comparison, since a failing QCOMPARE returns from the function at once and
    // would leak the bands.
    qDeleteAll(bands);
    QCOMPARE(got, expected);
}

QTEST_APPLESS_MAIN(tst_BandJudge)
#include "tst_bandjudge.moc"
