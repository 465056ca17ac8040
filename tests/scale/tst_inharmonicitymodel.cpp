// B over the keyboard from a few sampled notes: two lines in ln B meeting at the break,
// a sample that is plainly wrong not pulling the rest, and the typical grand where the
// samples do not reach, with those keys marked.
#include "scale/inharmonicitymodel.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(QList<InharmonicityModel::Sample>)

namespace {

// A grand whose wound strings end at key 24 (G#2): B 1.2e-4 there, rising 2.6 times per
// octave above and twice per octave below, towards A0.
double kinked(int key)
{
    const double perOctave = key < 24 ? std::log(2.0) : std::log(2.6);
    return 1.2e-4 * std::exp(perOctave * std::fabs(key - 24) / 12.0);
}

QList<InharmonicityModel::Sample> onKinked(const QList<int>& keys)
{
    QList<InharmonicityModel::Sample> list;
    for (int k : keys)
        list.append({k, kinked(k)});
    return list;
}

bool closeRatio(double actual, double expected, double tolerance, int key)
{
    if (std::fabs(actual / expected - 1.0) <= tolerance)
        return true;
    qWarning("key %d: B %.4g, expected %.4g +- %.0f %%", key, actual, expected, 100 * tolerance);
    return false;
}

} // namespace

class tst_InharmonicityModel : public QObject
{
    Q_OBJECT

private slots:
    void fitsTheSamples_data();
    void fitsTheSamples();
    void fillsInWhereSamplesAreMissing_data();
    void fillsInWhereSamplesAreMissing();
    void typicalGrand();
};

void tst_InharmonicityModel::fitsTheSamples_data()
{
    QTest::addColumn<QList<InharmonicityModel::Sample>>("samples");
    QTest::addColumn<int>("breakKey");     // 0: not checked
    QTest::addColumn<double>("tolerance"); // relative, at every key 1..88

    // On two exact lines the fit is exact at the right break.
    QTest::newRow("one per octave A0..A7 and C8")
        << onKinked({1, 13, 25, 37, 49, 61, 73, 85, 88}) << 24 << 1e-6;
    QTest::newRow("four notes, two on each side") << onKinked({6, 18, 40, 80}) << 24 << 1e-6;

    // One sample three times too high (a rattling string, a wrong note named): the others
    // still hold the lines to a few per cent.
    QList<InharmonicityModel::Sample> outlier =
        onKinked({1, 8, 13, 20, 30, 37, 44, 49, 56, 61, 68, 73, 80});
    outlier[8].B *= 3.0;
    QTest::newRow("one sample three times too high") << outlier << 0 << 0.05;
    QList<InharmonicityModel::Sample> low = onKinked({1, 8, 13, 20, 30, 37, 44, 49, 56, 61, 68, 73, 80});
    low[2].B /= 4.0;
    QTest::newRow("one bass sample four times too low") << low << 0 << 0.05;

    // Measurements scatter: +-8 % alternating keeps every key within about that.
    QList<InharmonicityModel::Sample> scattered =
        onKinked({4, 11, 16, 28, 33, 40, 47, 52, 59, 66, 71, 78});
    for (int i = 0; i < scattered.size(); ++i)
        scattered[i].B *= i % 2 ? 1.08 : 0.92;
    QTest::newRow("scatter of 8 per cent") << scattered << 0 << 0.12;

    // Samples the model cannot place are left out, not taken as B = 0 or key 0.
    QList<InharmonicityModel::Sample> junk = onKinked({1, 13, 25, 37, 49, 61, 73, 88});
    junk.append({0, 1e-3});
    junk.append({89, 1e-3});
    junk.append({50, 0.0});
    junk.append({51, -1e-3});
    junk.append({52, std::nan("")});
    junk.append({53, HUGE_VAL});
    QTest::newRow("samples off the keyboard or without a usable B") << junk << 24 << 1e-6;
}

void tst_InharmonicityModel::fitsTheSamples()
{
    QFETCH(QList<InharmonicityModel::Sample>, samples);
    QFETCH(int, breakKey);
    QFETCH(double, tolerance);
    const InharmonicityModel model(samples);
    QVERIFY(model.breakFitted());
    if (breakKey)
        QCOMPARE(model.breakKey(), breakKey);
    for (int key = 1; key <= 88; ++key)
        QVERIFY(closeRatio(model.B(key), kinked(key), tolerance, key));
    QCOMPARE(model.B(0), 0.0);
    QCOMPARE(model.B(89), 0.0);
}

void tst_InharmonicityModel::fillsInWhereSamplesAreMissing_data()
{
    QTest::addColumn<QList<InharmonicityModel::Sample>>("samples");
    QTest::addColumn<int>("firstFitted"); // keys firstFitted..lastFitted come from samples,
    QTest::addColumn<int>("lastFitted");  // the others are filled in
    QTest::addColumn<int>("checkKey");    // a filled key and its expected B
    QTest::addColumn<double>("checkB");

    const int kb = InharmonicityModel::typicalBreakKey;
    const double typicalRatio = InharmonicityModel::typicalB(10) / InharmonicityModel::typicalB(kb);

    QTest::newRow("no samples: the typical grand everywhere")
        << QList<InharmonicityModel::Sample> {} << 0 << -1 << 49 << InharmonicityModel::typicalB(49);
    // The treble line from its samples; the bass hangs from where it meets the break with
    // the typical grand's shape.
    const QList<InharmonicityModel::Sample> treble = onKinked({37, 49, 61, 73});
    const double atBreak = std::exp(std::log(kinked(37)) + (kb - 37) * std::log(2.6) / 12.0);
    QTest::newRow("treble only: the bass is filled in")
        << treble << kb << 73 + 12 << 10 << atBreak * typicalRatio;
    const QList<InharmonicityModel::Sample> bass = onKinked({1, 8, 15});
    QTest::newRow("bass only: the treble is filled in") << bass << 1 << kb - 1 << 88
                                                        << kinked(15) * std::pow(2.0, -(kb - 15) / 12.0)
            * InharmonicityModel::typicalB(88) / InharmonicityModel::typicalB(kb);
    // One sample fixes no line: the typical shape through it, and all of it is filled.
    QTest::newRow("a single note") << QList<InharmonicityModel::Sample> {{49, 1.4e-3}} << 0 << -1 << 88
                                   << 2.0 * InharmonicityModel::typicalB(88);
    // Both lines from samples; past an octave above A6 the typical grand's shape goes on
    // from the line.
    QTest::newRow("A0, A1, F3..A6: only the top is filled in")
        << onKinked({1, 13, 33, 37, 49, 61, 73}) << 1 << 85 << 88
        << kinked(85) * InharmonicityModel::typicalB(88) / InharmonicityModel::typicalB(85);
    // Two samples a few keys apart with a steep line between them: the ends follow the
    // typical grand from an octave past them, not the line.
    QTest::newRow("two close samples")
        << QList<InharmonicityModel::Sample> {{47, 5e-4}, {51, 1e-3}} << 35 << 63 << 88
        << 1e-3 * std::pow(2.0, 12.0 / 4.0) * InharmonicityModel::typicalB(88)
            / InharmonicityModel::typicalB(63);
}

void tst_InharmonicityModel::fillsInWhereSamplesAreMissing()
{
    QFETCH(QList<InharmonicityModel::Sample>, samples);
    QFETCH(int, firstFitted);
    QFETCH(int, lastFitted);
    QFETCH(int, checkKey);
    QFETCH(double, checkB);
    const InharmonicityModel model(samples);
    for (int key = 1; key <= 88; ++key) {
        const bool fitted = key >= firstFitted && key <= lastFitted;
        QVERIFY2(model.filled(key) == !fitted, qPrintable(QStringLiteral("key %1").arg(key)));
    }
    QVERIFY(closeRatio(model.B(checkKey), checkB, 1e-6, checkKey));
    // Filled or not, B stays a piano's: positive, finite and continuous at the break.
    for (int key = 1; key < 88; ++key) {
        QVERIFY(std::isfinite(model.B(key)) && model.B(key) > 0.0);
        QVERIFY(closeRatio(model.B(key + 1), model.B(key), 0.2, key));
    }
}

// The values filling in must stay what grands measure: A4 near 7e-4, about 1e-4 at the
// break, about 5e-3 at the top.
void tst_InharmonicityModel::typicalGrand()
{
    QVERIFY(closeRatio(InharmonicityModel::typicalB(49), 7e-4, 1e-9, 49));
    QVERIFY(
        closeRatio(InharmonicityModel::typicalB(InharmonicityModel::typicalBreakKey), 1e-4, 1e-9, 28));
    QVERIFY(closeRatio(InharmonicityModel::typicalB(88), 5e-3, 1e-9, 88));
    for (int key = 1; key < InharmonicityModel::typicalBreakKey; ++key)
        QVERIFY(InharmonicityModel::typicalB(key) > InharmonicityModel::typicalB(key + 1));
    for (int key = InharmonicityModel::typicalBreakKey; key < 88; ++key)
        QVERIFY(InharmonicityModel::typicalB(key) < InharmonicityModel::typicalB(key + 1));
    QCOMPARE(InharmonicityModel::typicalB(0), 0.0);
}

QTEST_GUILESS_MAIN(tst_InharmonicityModel)
#include "tst_inharmonicitymodel.moc"
