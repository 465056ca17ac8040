// The headless pitch table that the scale model and the command-line tools share: a
// note's frequency asked for directly must be the selected note's frequency to the bit,
// whatever the transposition, cents offset and scale, or the two would name and tune
// notes differently.
#include "scale/pitchtable.h"
#include "scale/scalareader.h"

#include <QtTest>

class tst_PitchTable : public QObject
{
    Q_OBJECT

private slots:
    void frequencyOfEqualsTheSelectedChain_data();
    void frequencyOfEqualsTheSelectedChain();
    void nearestNamesTheNoteItWasTunedTo();
    void replacingTheScaleKeepsTheChainWhole();
};

void tst_PitchTable::frequencyOfEqualsTheSelectedChain_data()
{
    QTest::addColumn<int>("trans");
    QTest::addColumn<int>("cents");
    QTest::addColumn<double>("concert");
    QTest::newRow("plain A440") << 0 << 0 << 440.0;
    QTest::newRow("two steps up, 7 cents sharp") << 2 << 7 << 440.0;
    QTest::newRow("ten steps (two down), 415 Hz, 13 cents flat") << 10 << -13 << 415.0;
}

void tst_PitchTable::frequencyOfEqualsTheSelectedChain()
{
    QFETCH(int, trans);
    QFETCH(int, cents);
    QFETCH(double, concert);
    PitchTable t;
    t.refNode.factor = concert;
    QVERIFY(t.setTrans(trans));
    t.setCents(cents);
    for (int o = -1; o <= 9; ++o) {
        for (int n = 0; n < t.count(); ++n) {
            const double direct = t.frequencyOf(n, o);
            t.selectNote(n);
            t.setOctave(o);
            // Same factors multiplied in the same order: no tolerance.
            QCOMPARE(direct, t.frequency());
        }
    }
    QCOMPARE(t.frequencyOf(-1, 4), 0.0);
    QCOMPARE(t.frequencyOf(t.count(), 4), 0.0);
}

void tst_PitchTable::nearestNamesTheNoteItWasTunedTo()
{
    PitchTable t;
    t.setCents(-20);
    for (int o = 0; o <= 8; ++o) {
        for (int n = 0; n < 12; ++n) {
            // 30 cents off the note's target, well inside its half-semitone.
            const double f = t.frequencyOf(n, o) * std::exp2(30.0 / 1200);
            const ScaleMath::Nearest near = t.nearest(f);
            QCOMPARE(near.note, n);
            QCOMPARE(near.octave, o);
            QVERIFY(std::abs(t.deviation(f, n) - 30.0) < 1e-9);
        }
    }
    QCOMPARE(t.nearest(0.0).note, -1);
    QCOMPARE(t.nearest(std::nan("")).note, -1);
    QCOMPARE(t.name(9, 1), QStringLiteral("A"));
    QCOMPARE(t.name(12, 1), QString());
}

void tst_PitchTable::replacingTheScaleKeepsTheChainWhole()
{
    PitchTable t;
    t.selectNote(11);
    QVERIFY(t.setTrans(5));
    ScalaScale five;
    five.factors = {1.0, 1.125, 1.25, 1.5, 5.0 / 3.0};
    five.labels = QStringList {QString(), QStringLiteral("re"), QString(), QString(), QString()};
    five.period = 3.0;
    five.refIndex = 2;
    five.refOctave = 3;
    t.replace(five);
    // Another size: back to note 0 without transposition, the chain on the new nodes.
    QCOMPARE(t.note, 0);
    QCOMPARE(t.trans, 0);
    QCOMPARE(t.octaveNode.parent, t.pitches[0]);
    // Octave 4 is one period above the reference octave 3; note 2 sounds at the concert.
    QCOMPARE(t.frequencyOf(2, 3), 440.0);
    QCOMPARE(t.frequencyOf(2, 4), 3 * 440.0);
    QCOMPARE(t.name(1, 1), QStringLiteral("re"));
    QCOMPARE(t.name(3, 1), QStringLiteral("4^o"));
}

QTEST_APPLESS_MAIN(tst_PitchTable)
#include "tst_pitchtable.moc"
