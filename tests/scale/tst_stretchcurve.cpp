// The stretch curve: the intervals it promises are beatless on the model's strings, A4
// stays at the concert pitch, the temperament is spread over the stretched octave, the
// shape is a grand's, and the Scala export reads back.
#include "audio/stiffstring.h"
#include "scale/inharmonicitymodel.h"
#include "scale/pianokeyboard.h"
#include "scale/scalareader.h"
#include "scale/stretchcurve.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(QList<InharmonicityModel::Sample>)

namespace {

bool closeCents(double actual, double expected, double tolerance, const char* what, int key)
{
    if (std::fabs(actual - expected) <= tolerance)
        return true;
    qWarning("%s, key %d: %.4f cents, expected %.4f +- %.4f", what, key, actual, expected, tolerance);
    return false;
}

double cents(double ratio)
{
    return 1200.0 * std::log2(ratio);
}

StretchStyle styleOf(const QString& text)
{
    StretchStyle s;
    QString error;
    if (!StretchStyle::parse(text, s, error))
        qWarning() << error;
    return s;
}

// Samples on a steep, kinked B so that the keys' B differ a lot across each interval.
QList<InharmonicityModel::Sample> measuredGrand()
{
    return {{4, 6e-4}, {13, 2.6e-4}, {25, 1.3e-4}, {37, 3e-4}, {49, 8e-4}, {61, 1.6e-3}, {73, 3.5e-3}};
}

// The equal division of the octave written as a scale file, and a well temperament
// whose notes lie off it by up to 12 cents.
const char* const werckmeister =
    "Werckmeister III\n12\n 90.225\n 192.18\n 294.135\n 390.225\n"
    " 498.045\n 588.27\n 696.09\n 792.18\n 888.27\n 996.09\n 1092.18\n 2/1\n";

} // namespace

class tst_StretchCurve : public QObject
{
    Q_OBJECT

private slots:
    void intervalsAreBeatless_data();
    void intervalsAreBeatless();
    void harmonicStringsGiveEqualTemperament_data();
    void harmonicStringsGiveEqualTemperament();
    void temperamentSpreadsOverTheStretchedOctave_data();
    void temperamentSpreadsOverTheStretchedOctave();
    void scaleFilesThatCannotBeATemperament_data();
    void scaleFilesThatCannotBeATemperament();
    void standardStyleHasAGrandsShape();
    void neighboursMoveSmoothly_data();
    void neighboursMoveSmoothly();
    void handOverSpansTheFirstOctave_data();
    void handOverSpansTheFirstOctave();
    void noSawTooth_data();
    void noSawTooth();
    void tuningPartialFollowsTheInterval();
    void aRegionWithoutSamplesIsFilledIn();
    void styles_data();
    void styles();
    void scalaExportReadsBack();
};

void tst_StretchCurve::intervalsAreBeatless_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QList<InharmonicityModel::Sample>>("samples");
    QTest::addColumn<double>("concert");

    const QList<InharmonicityModel::Sample> none;
    QTest::newRow("standard style, typical grand") << "6:3,4:2,4:2,2:1,2:1" << none << 440.0;
    QTest::newRow("standard style, measured grand at 415")
        << "6:3,4:2,4:2,2:1,2:1" << measuredGrand() << 415.0;
    QTest::newRow("plain octaves everywhere") << "2:1" << measuredGrand() << 440.0;
    QTest::newRow("wide octaves in the bass") << "8:4,6:3,6:3,4:2,4:2" << measuredGrand() << 442.0;
    QTest::newRow("double octaves at both ends") << "4:1,4:1,4:2,4:1,4:1" << measuredGrand() << 440.0;
    QTest::newRow("twelfths at both ends") << "3:1,3:1,2:1,3:1,3:1" << none << 440.0;
    const QList<InharmonicityModel::Sample> middleOnly = {{37, 3e-4}, {49, 8e-4}, {61, 1.6e-3}};
    QTest::newRow("wide bass octaves, nothing sampled there")
        << "8:4,6:3,4:2,2:1,2:1" << middleOnly << 440.0;
}

// Each key's interval with its partner: the two partials it names, placed with each
// key's own B, meet. 0.1 cent is what the curve promises; the arithmetic holds them to
// rounding, far below.
void tst_StretchCurve::intervalsAreBeatless()
{
    QFETCH(QString, style);
    QFETCH(QList<InharmonicityModel::Sample>, samples);
    QFETCH(double, concert);
    const StretchStyle s = styleOf(style);
    const InharmonicityModel model(samples);
    const StretchCurve curve(model, s, concert);

    for (int key = 1; key <= PianoKeyboard::keys; ++key) {
        const StretchCurve::Key& k = curve.at(key);
        QCOMPARE(k.B, model.B(key));
        if (key >= 38 && key <= 49) {
            QCOMPARE(k.partner, 0); // the temperament and A4
            continue;
        }
        // Every other key follows its region, towards the middle.
        const StretchStyle::Interval expected = s.intervals[size_t(StretchStyle::regionOf(key))];
        QVERIFY2(k.interval == expected, qPrintable(QStringLiteral("key %1").arg(key)));
        const int distance = expected.keys();
        QCOMPARE(k.partner, key < 49 ? key + distance : key - distance);
        const StretchCurve::Key& low = curve.at(std::min(key, k.partner));
        const StretchCurve::Key& high = curve.at(std::max(key, k.partner));
        const double lowPartial = StiffString::partialHz(low.targetHz, low.B, expected.lower);
        const double highPartial = StiffString::partialHz(high.targetHz, high.B, expected.upper);
        const double beat = cents(highPartial / lowPartial);
        if (k.handOver == 1.0) {
            QVERIFY(closeCents(beat, 0.0, 0.1, "beat", key));
            continue;
        }
        // Within the hand-over from the region further in: the key lies between the
        // targets of the two intervals, its own interval's beat (1 - weight) of the way
        // from its target to the inner interval's, and the inner interval beats by the
        // rest, the other way.
        QVERIFY(k.handOver > 0.0 && k.handOver < 1.0);
        const StretchStyle::Region region = StretchStyle::regionOf(key);
        StretchStyle::Region inner = region;
        while (s.intervals[size_t(inner)] == expected)
            inner = StretchStyle::Region(key < 49 ? inner + 1 : inner - 1);
        const StretchStyle::Interval in = s.intervals[size_t(inner)];
        const int innerPartner = key < 49 ? key + in.keys() : key - in.keys();
        const StretchCurve::Key& p = curve.at(innerPartner);
        const double beatIn = key < 49 ? cents(StiffString::partialHz(p.targetHz, p.B, in.upper)
                                               / StiffString::partialHz(k.targetHz, k.B, in.lower))
                                       : cents(StiffString::partialHz(k.targetHz, k.B, in.upper)
                                               / StiffString::partialHz(p.targetHz, p.B, in.lower));
        // Cents of the key against its own interval's target and the inner one's.
        const double fromOwn = key < 49 ? -beat : beat;
        const double fromInner = key < 49 ? -beatIn : beatIn;
        QVERIFY2(fromOwn * fromInner <= 0.0, qPrintable(QStringLiteral("key %1").arg(key)));
        const double gap = std::fabs(fromOwn) + std::fabs(fromInner);
        QVERIFY(closeCents(std::fabs(fromOwn), (1.0 - k.handOver) * gap, 1e-6, "own interval", key));
    }
    QVERIFY(closeCents(cents(curve.at(49).targetHz / concert), 0.0, 1e-9, "A4", 49));
}

void tst_StretchCurve::harmonicStringsGiveEqualTemperament_data()
{
    QTest::addColumn<QString>("style");
    QTest::newRow("standard") << "6:3,4:2,4:2,2:1,2:1";
    QTest::newRow("double octaves and wide octaves") << "4:1,4:1,8:4,4:1,6:3";
}

// Strings with (almost) no stiffness: every beatless interval is a pure octave, double
// octave or twelfth, so the curve must be equal temperament to the last key; a partner
// picked at the wrong distance or a partial on the wrong key shows as whole semitones or
// as the fifth's 2 cents.
void tst_StretchCurve::harmonicStringsGiveEqualTemperament()
{
    QFETCH(QString, style);
    QList<InharmonicityModel::Sample> samples;
    for (int key = 1; key <= 88; key += 8)
        samples.append({key, 1e-12});
    const StretchCurve curve(InharmonicityModel(samples), styleOf(style), 440.0);
    // B 1e-12 stretches partial 8 by 1e-12 * 63 / 2 of a ratio: 5e-8 cents.
    for (int key = 1; key <= 88; ++key)
        QVERIFY(closeCents(curve.at(key).offsetCents, 0.0, 1e-6, "offset", key));
}

void tst_StretchCurve::temperamentSpreadsOverTheStretchedOctave_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QList<double>>("centsAboveA");
    QTest::newRow("equal temperament as a file")
        << "edo\n12\n 100.0\n 200.0\n 300.0\n 400.0\n 500.0\n 600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n "
           "1100.0\n 2/1\n"
        << QList<double> {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    // From A (888.27): A# 996.09, B 1092.18, C 1200, ... G# 792.18 + 1200.
    QTest::newRow("Werckmeister III, A not on C's equal step")
        << werckmeister << QList<double> {107.82,  203.91,  311.73, 401.955, 503.91, 605.865,
                                          701.955, 809.775, 900.0,  1007.82, 1103.91};
    // A 12-note scale repeating at 1210 cents: its steps shrink to the octave.
    QTest::newRow("stretched period, equal steps")
        << "stretched\n12\n 100.8333\n 201.6667\n 302.5\n 403.3333\n 504.1667\n 605.0\n 705.8333\n"
           " 806.6667\n 907.5\n 1008.3333\n 1109.1667\n 1210.0\n"
        << QList<double> {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
}

// The keys A#3..G#4 sit where the temperament puts them within A3..A4, its cents scaled
// to the octave the style stretched: A3 = 0, A4 = the stretched width.
void tst_StretchCurve::temperamentSpreadsOverTheStretchedOctave()
{
    QFETCH(QString, scale);
    QFETCH(QList<double>, centsAboveA);
    QTemporaryDir dir;
    QFile f(dir.filePath("t.scl"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(scale.toLatin1());
    f.close();
    StretchCurve::Temperament t {};
    QString error;
    QVERIFY2(StretchCurve::temperamentOf(ScalaReader::read(f.fileName()), t, error), qPrintable(error));

    const StretchCurve curve(InharmonicityModel(measuredGrand()), StretchStyle::standard(), 440.0, t);
    const double a3 = curve.at(37).targetHz;
    const double width = cents(curve.at(49).targetHz / a3);
    QVERIFY(width > 1200.5); // 4:2 with A3's and A4's B: a stretched octave
    for (int i = 0; i < 11; ++i) {
        const int key = 38 + i;
        QVERIFY(closeCents(cents(curve.at(key).targetHz / a3), centsAboveA.at(i) * width / 1200.0, 1e-3,
                           "within the octave", key));
    }
    // And the temperament's character carries outward by octaves: C5 against C4 is the
    // middle region's 4:2, not equal temperament's 1200 cents plus a stretch of its own.
    QCOMPARE(curve.at(52).partner, 40);
}

void tst_StretchCurve::scaleFilesThatCannotBeATemperament_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("message");
    QTest::newRow("seven notes") << "diatonic\n7\n 9/8\n 5/4\n 4/3\n 3/2\n 5/3\n 15/8\n 2/1\n"
                                 << "needs a scale of 12 notes per octave; this one has 7";
    QTest::newRow("notes out of order") << "jumbled\n12\n 200.0\n 100.0\n 300.0\n 400.0\n 500.0\n "
                                           "600.0\n 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 2/1\n"
                                        << "rising order";
    QTest::newRow("a broken file keeps the reader's message") << "broken\n5\n 9/8\n 2/1\n"
                                                              << "5 pitch lines declared, found only 2";
}

void tst_StretchCurve::scaleFilesThatCannotBeATemperament()
{
    QFETCH(QString, scale);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QFile f(dir.filePath("t.scl"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(scale.toLatin1());
    f.close();
    StretchCurve::Temperament t = StretchCurve::equalTemperament();
    const StretchCurve::Temperament before = t;
    QString error;
    QVERIFY(!StretchCurve::temperamentOf(ScalaReader::read(f.fileName()), t, error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(t == before);
}

// Published stretch curves of grands lie 10 to 30 cents flat at A0 and 10 to 30 sharp
// at C8; the standard style on the typical grand must land there.
void tst_StretchCurve::standardStyleHasAGrandsShape()
{
    const StretchCurve curve(InharmonicityModel(), StretchStyle::standard(), 440.0);
    const double a0 = curve.at(1).offsetCents;
    const double c8 = curve.at(88).offsetCents;
    QVERIFY2(a0 <= -10.0 && a0 >= -30.0, qPrintable(QString::number(a0)));
    QVERIFY2(c8 >= 10.0 && c8 <= 30.0, qPrintable(QString::number(c8)));
    // Flat below the temperament octave, sharp above it.
    for (int key = 1; key < 37; ++key)
        QVERIFY2(curve.at(key).offsetCents < 0.0, qPrintable(QString::number(key)));
    for (int key = 50; key <= 88; ++key)
        QVERIFY2(curve.at(key).offsetCents > 0.0, qPrintable(QString::number(key)));
}

void tst_StretchCurve::neighboursMoveSmoothly_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QList<InharmonicityModel::Sample>>("samples");
    QTest::newRow("standard style, typical grand")
        << "6:3,4:2,4:2,2:1,2:1" << QList<InharmonicityModel::Sample> {};
    QTest::newRow("standard style, measured grand") << "6:3,4:2,4:2,2:1,2:1" << measuredGrand();
    QTest::newRow("double octaves, measured grand") << "4:1,4:1,4:2,4:1,4:1" << measuredGrand();
}

// Between two neighbours the offset may change by what their strings' B changes: the
// stretch of the partials their intervals use, on both keys and on their partners. A key
// tuned against the wrong partner, or a temperament spread over the wrong octave, jumps
// by far more.
void tst_StretchCurve::neighboursMoveSmoothly()
{
    QFETCH(QString, style);
    QFETCH(QList<InharmonicityModel::Sample>, samples);
    const StretchCurve curve(InharmonicityModel(samples), styleOf(style), 440.0);
    auto stretchOf = [&](int key) {
        // Every stretch that goes into the key's offset on its way from A4: its own
        // partial and its partner's, down the chain.
        double sum = 0.0;
        for (int k = key; curve.at(k).partner != 0; k = curve.at(k).partner) {
            const StretchCurve::Key& a = curve.at(k);
            const StretchCurve::Key& p = curve.at(a.partner);
            const bool up = a.partner > k;
            sum += StiffString::stretchCents(a.B, up ? a.interval.lower : a.interval.upper)
                + StiffString::stretchCents(p.B, up ? a.interval.upper : a.interval.lower);
        }
        return sum;
    };
    for (int key = 1; key < 88; ++key) {
        // The temperament's own steps (equal here) are steps of exactly 100 cents
        // stretched by the octave's width: a fraction of the octave's stretch.
        const double allowed = 0.01 + std::max(stretchOf(key), stretchOf(key + 1))
            + (key >= 37 && key < 49 ? stretchOf(37) / 12.0 : 0.0);
        const double jump = std::fabs(curve.at(key + 1).offsetCents - curve.at(key).offsetCents);
        QVERIFY(closeCents(jump, 0.0, allowed, "jump to the next key", key));
    }
}

void tst_StretchCurve::handOverSpansTheFirstOctave_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("weight"); // of the key's own interval
    const QString standard = "6:3,4:2,4:2,2:1,2:1";
    QTest::newRow("A#5, first treble key") << standard << 62 << 1.0 / 12;
    QTest::newRow("A6, last of the treble's first octave") << standard << 73 << 1.0;
    QTest::newRow("G#6") << standard << 71 << 10.0 / 12;
    QTest::newRow("B1, first key of the low bass") << standard << 15 << 1.0 / 12;
    QTest::newRow("C#1, a full octave out") << standard << 5 << 11.0 / 12;
    QTest::newRow("C1, beatless again") << standard << 4 << 1.0;
    QTest::newRow("G#3, same interval as the middle") << standard << 36 << 1.0;
    QTest::newRow("C7, same interval as the treble") << standard << 76 << 1.0;
    QTest::newRow("plain octaves, A#5") << "2:1" << 62 << 1.0;
    // A double octave hands over across its 24 keys, on through the next region with
    // the same interval.
    const QString doubles = "4:1,4:1,4:2,4:1,4:1";
    QTest::newRow("double octaves, A#5") << doubles << 62 << 1.0 / 24;
    QTest::newRow("double octaves, C7, past the treble") << doubles << 76 << 15.0 / 24;
    QTest::newRow("double octaves, A7") << doubles << 85 << 1.0;
    QTest::newRow("double octaves, G#3") << doubles << 36 << 1.0 / 24;
    QTest::newRow("double octaves, A1, in the low bass") << doubles << 13 << 1.0;
    QTest::newRow("double octaves, A#1") << doubles << 14 << 23.0 / 24;
    QTest::newRow("octaves after double octaves, C7") << "6:3,4:2,4:2,4:1,2:1" << 76 << 1.0 / 12;
}

void tst_StretchCurve::handOverSpansTheFirstOctave()
{
    QFETCH(QString, style);
    QFETCH(int, key);
    QFETCH(double, weight);
    const StretchCurve curve(InharmonicityModel(measuredGrand()), styleOf(style), 440.0);
    QVERIFY2(std::fabs(curve.at(key).handOver - weight) < 1e-12,
             qPrintable(QString::number(curve.at(key).handOver)));
}

void tst_StretchCurve::noSawTooth_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QList<InharmonicityModel::Sample>>("samples");
    // The measured grand's B falls steeply to its lowest near A2 and kinks there; its 4:2
    // octaves narrow with it, so its bass curve may dip a little on its own.
    QTest::addColumn<bool>("bassRises");
    const QList<InharmonicityModel::Sample> typical;
    QTest::newRow("standard style, typical grand") << "6:3,4:2,4:2,2:1,2:1" << typical << true;
    QTest::newRow("standard style, measured grand") << "6:3,4:2,4:2,2:1,2:1" << measuredGrand() << false;
    QTest::newRow("wide octaves in the bass") << "8:4,6:3,6:3,4:2,4:2" << measuredGrand() << false;
    QTest::newRow("double octaves at both ends") << "4:1,4:1,4:2,4:1,4:1" << measuredGrand() << false;
    QTest::newRow("twelfths at both ends") << "3:1,3:1,2:1,3:1,3:1" << typical << true;
    // The top hands over from the treble while the treble is still in its own.
    QTest::newRow("octaves after double octaves") << "6:3,4:2,4:2,4:1,2:1" << measuredGrand() << false;
}

// Where the interval changes from one region to the next, the stretch changes by the gap
// between the two intervals' widths (3 to 4 cents on a grand); taken at once, every
// octave further out repeats the step, a saw-tooth. Spread over the n keys of the
// hand-over, the step from one key to the next changes by gap / n there. Elsewhere a
// key's step is its partner's step plus the change of its interval's width from one key
// to the next, so the step changes (the second difference) by no more than two such
// width changes: the B model's own curvature. The partners further in add their own,
// smaller, since B grows towards the ends. The bound per key is therefore the widest
// gap share plus twice the largest width change of an interval in force around the key;
// the saw-tooth broke it by the whole gap.
void tst_StretchCurve::noSawTooth()
{
    QFETCH(QString, style);
    QFETCH(QList<InharmonicityModel::Sample>, samples);
    QFETCH(bool, bassRises);
    const StretchStyle st = styleOf(style);
    const InharmonicityModel model(samples);
    const StretchCurve curve(model, st, 440.0);
    // Width of `interval` between `key` and its partner towards the middle, beyond the
    // harmonic interval, in cents: the lower key's partial against the upper key's.
    auto width = [&](int key, StretchStyle::Interval interval) {
        const int partner = key < 49 ? key + interval.keys() : key - interval.keys();
        const int low = std::min(key, partner), high = std::max(key, partner);
        return StiffString::stretchCents(model.B(low), interval.lower)
            - StiffString::stretchCents(model.B(high), interval.upper);
    };
    // The interval a key is tuned by, and the one further in that its hand-over blends.
    auto own = [&](int key) { return st.intervals[size_t(StretchStyle::regionOf(key))]; };
    auto innerOf = [&](int key) {
        auto region = StretchStyle::regionOf(key);
        while (region != StretchStyle::Middle && st.intervals[size_t(region)] == own(key))
            region = StretchStyle::Region(key < 49 ? region + 1 : region - 1);
        return st.intervals[size_t(region)];
    };
    double share = 0.0; // widest gap over its hand-over
    for (int key = 1; key <= 88; ++key) {
        if (curve.at(key).handOver < 1.0)
            share = std::max(
                share, std::fabs(width(key, own(key)) - width(key, innerOf(key))) / own(key).keys());
    }
    for (int key = 2; key < 88; ++key) {
        // Where the temperament's equal shares of the stretched octave meet the intervals
        // outside it the slope changes by design; the neighbour steps there are bounded
        // in neighboursMoveSmoothly.
        if (key == 37 || key == 49)
            continue;
        double local = 0.0;
        for (int j = key - 1; j <= key; ++j)
            if (j < 36 || j > 49)
                for (const StretchStyle::Interval& i : {own(j), own(j + 1), innerOf(j), innerOf(j + 1)})
                    local = std::max(local, std::fabs(width(j + 1, i) - width(j, i)));
        const double second = curve.at(key + 1).offsetCents - 2.0 * curve.at(key).offsetCents
            + curve.at(key - 1).offsetCents;
        QVERIFY(closeCents(second, 0.0, share + 2.0 * local, "second difference", key));
    }
    // No drop where a saw-tooth dropped: the treble rises from A4 to C8, the bass to G#3.
    for (int key = 49; key < 88; ++key)
        QVERIFY2(curve.at(key + 1).offsetCents > curve.at(key).offsetCents,
                 qPrintable(QString::number(key)));
    for (int key = 1; key < 36 && bassRises; ++key)
        QVERIFY2(curve.at(key + 1).offsetCents > curve.at(key).offsetCents,
                 qPrintable(QString::number(key)));
}

void tst_StretchCurve::tuningPartialFollowsTheInterval()
{
    const StretchCurve curve(InharmonicityModel(), StretchStyle::standard(), 440.0);
    struct Row
    {
        int key;
        int partial;
    } rows[] = {{1, 6}, {15, 6}, {16, 4}, {36, 4}, {37, 4}, {40, 1}, {49, 1}, {61, 2}, {62, 1}, {88, 1}};
    for (const Row& r : rows)
        QVERIFY2(
            curve.at(r.key).partial == r.partial,
            qPrintable(QStringLiteral("key %1: partial %2").arg(r.key).arg(curve.at(r.key).partial)));
}

// The tuner sampled only the middle and asks for 8:4 and 6:3 in the bass: the bass's B
// comes from the typical grand, hung from the sampled line at the break, and every one
// of those keys says so.
void tst_StretchCurve::aRegionWithoutSamplesIsFilledIn()
{
    const InharmonicityModel model({{37, 3e-4}, {49, 8e-4}, {61, 1.6e-3}});
    const StretchCurve curve(model, styleOf("8:4,6:3,4:2,2:1,2:1"), 440.0);
    for (int key = 1; key <= 88; ++key) {
        const bool sampledNear = key >= model.breakKey() && key <= 61 + 12;
        QVERIFY2(curve.at(key).filled == !sampledNear, qPrintable(QStringLiteral("key %1").arg(key)));
    }
    // Low bass, tuned 8:4, from the typical grand's shape: as flat as a grand's.
    QVERIFY(curve.at(1).partial == 8);
    QVERIFY2(curve.at(1).offsetCents < -10.0, qPrintable(QString::number(curve.at(1).offsetCents)));
}

void tst_StretchCurve::styles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // empty: refused
    QTest::addColumn<QString>("message");
    QTest::newRow("five regions") << "6:3,4:2,4:2,2:1,2:1"
                                  << "6:3,4:2,4:2,2:1,2:1"
                                  << "";
    QTest::newRow("one for all, spaces") << " 4:2 "
                                         << "4:2,4:2,4:2,4:2,4:2"
                                         << "";
    QTest::newRow("three regions") << "6:3,4:2,2:1"
                                   << ""
                                   << "give one interval or 5";
    QTest::newRow("an interval that is no stretch") << "5:2"
                                                    << ""
                                                    << "'5:2' is not one of";
    QTest::newRow("a fifth") << "3:2,4:2,4:2,2:1,2:1"
                             << ""
                             << "'3:2' is not one of";
    QTest::newRow("words") << "octave"
                           << ""
                           << "'octave' is not one of";
    QTest::newRow("a double octave cannot tune A3 to A4") << "4:1"
                                                          << ""
                                                          << "needs an octave";
    QTest::newRow("empty") << ""
                           << ""
                           << "'' is not one of";
}

void tst_StretchCurve::styles()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QFETCH(QString, message);
    StretchStyle s;
    s.intervals.fill({8, 4});
    const StretchStyle before = s;
    QString error;
    const bool ok = StretchStyle::parse(text, s, error);
    QCOMPARE(ok, !written.isEmpty());
    if (ok) {
        QCOMPARE(s.text(), written);
    } else {
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(s == before);
    }
}

// A synth reads the export: the program's own reader must take the .scl, with every key
// in its place, and the map must put A4 on MIDI 69 at the concert pitch.
void tst_StretchCurve::scalaExportReadsBack()
{
    QTemporaryDir dir;
    const StretchCurve curve(InharmonicityModel(measuredGrand()), StretchStyle::standard(), 441.0);
    const QString base = dir.filePath("grand");
    QCOMPARE(curve.exportScala(base, QStringLiteral("Studio grand")), QString());
    const ScalaScale scala = ScalaReader::read(base + ".scl");
    QVERIFY2(scala.ok(), qPrintable(scala.error));
    QCOMPARE(scala.description, QStringLiteral("Studio grand"));
    QCOMPARE(scala.factors.size(), 88);
    // Five decimals of a cent in the file.
    for (int key = 1; key <= 88; ++key)
        QVERIFY(
            closeCents(cents(curve.at(1).targetHz * scala.factors.at(key - 1) / curve.at(key).targetHz),
                       0.0, 1e-5, "exported", key));
    QVERIFY(scala.period > scala.factors.last());

    QFile kbm(base + ".kbm");
    QVERIFY(kbm.open(QIODevice::ReadOnly));
    QStringList values;
    for (const QByteArray& line : kbm.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith('!'))
            values << QString::fromLatin1(line);
    // Size, first, last, middle, reference note, frequency, octave degree, 88 entries.
    QCOMPARE(values.size(), 7 + 88);
    QCOMPARE(values.mid(0, 5), (QStringList {"88", "21", "108", "21", "69"}));
    QVERIFY(closeCents(cents(values.at(5).toDouble() / 441.0), 0.0, 1e-5, "A4 in the map", 49));
    QCOMPARE(values.at(6), QStringLiteral("88"));
    QCOMPARE(values.at(7 + 48), QStringLiteral("48"));

    // A folder that does not exist: a message, nothing written.
    const QString error = curve.exportScala(dir.filePath("missing/grand"), QStringLiteral("x"));
    QVERIFY(error.contains("missing/grand.scl"));
}

QTEST_GUILESS_MAIN(tst_StretchCurve)
#include "tst_stretchcurve.moc"
