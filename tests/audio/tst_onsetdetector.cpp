/*
 * Checks the onset detector one block at a time, with hand-made integer levels in place of audio,
 * so each expected result can be worked out on paper. The event rows feed a whole sequence through
 * step() on a fresh detector and compare the events as a string. The floor and holding rows write
 * the detector's public fields first and then make a single call, which isolates one rule from the
 * history that would normally lead up to it. The pitch range check is static and needs no detector
 * state.
 */
#include "audio/onsetdetector.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

constexpr int Silence = -67076096; // fastLog2Q16(0)
constexpr int Quiet = 2600000;     // a steady tone below the onset margin
constexpr int Loud = 5000000;      // a steady tone above it

// Expands runs of (level, block count) into one level per block: {{Silence, 3}, {Loud, 2}} gives
// five levels. QVector takes the count first, hence the swapped pair.
QVector<int> blocks(std::initializer_list<QPair<int, int>> runs)
{
    QVector<int> levels;
    for (const auto& run : runs)
        levels.append(QVector<int>(run.second, run.first));
    return levels;
}

} // namespace

class tst_OnsetDetector : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void floorFallsAtOnceAndRisesSlowly_data();
    void floorFallsAtOnceAndRisesSlowly();
    void onsetRaisesTheFloorToTheNote();
    void holding_data();
    void holding();
    void pitchInRange_data();
    void pitchInRange();
};

// One character per block: '.' nothing, 'O' onset, 'C' the countdown ended.
void tst_OnsetDetector::events_data()
{
    QTest::addColumn<QVector<int>>("levels");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<QString>("expected");

    QTest::newRow("silence from start-up is never an onset")
        << blocks({{Silence, 6}}) << true << "......";
    QTest::newRow("a loud start needs a loud block before it") << blocks({{Loud, 3}}) << true << ".OO";
    // Blocks 0 to 2 are silent and block 3 is the first quiet one, so the onset falls on block 4
    // and the countdown ends on block 16.
    QTest::newRow("a quiet tone after silence is one onset on its second block, "
                  "and the countdown ends twelve blocks later")
        << blocks({{Silence, 3}, {Quiet, 16}}) << true << "....O...........C..";
    QTest::newRow("a loud steady tone is an onset on every block")
        << blocks({{Silence, 3}, {Loud, 5}}) << true << "....OOOO";
    // The first onset, on block 4, would end its countdown on block 16. The second, on block 12,
    // moves the only 'C' to block 24.
    QTest::newRow("a new note during the countdown starts it again")
        << blocks({{Silence, 3}, {Quiet, 6}, {Silence, 2}, {Quiet, 14}}) << true
        << "....O.......O...........C";
    QTest::newRow("while not listening nothing starts, not even the countdown")
        << blocks({{Silence, 3}, {Loud, 16}}) << false << "...................";
}

void tst_OnsetDetector::events()
{
    QFETCH(QVector<int>, levels);
    QFETCH(bool, listen);
    QFETCH(QString, expected);
    OnsetDetector d;
    QString got;
    for (int level : levels) {
        switch (d.step(level, listen)) {
        case OnsetDetector::Onset:
            got += QLatin1Char('O');
            break;
        case OnsetDetector::CountdownEnded:
            got += QLatin1Char('C');
            break;
        case OnsetDetector::NoEvent:
            got += QLatin1Char('.');
            break;
        }
    }
    QCOMPARE(got, expected);
}

void tst_OnsetDetector::floorFallsAtOnceAndRisesSlowly_data()
{
    QTest::addColumn<int>("floor");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("expected");
    QTest::newRow("a lower level becomes the floor at once") << 100000 << 50000 << 50000;
    QTest::newRow("silence after the loudest level is the floor at once")
        << 67000000 << Silence << Silence;
    QTest::newRow("a higher level raises the floor by a 43rd of the gap") << 0 << 43000 << 1000;
    // The expected value is the weighted mean (42 * floor + level) / 43: -42000 / 43 = -976.7, cut
    // to -976. Adding a truncated step of 1000 / 43 = 23 would give -977 instead.
    QTest::newRow("a rise below zero is truncated toward zero") << -1000 << 0 << -976;
    // Here 42 * floor is about -2.8e9, below the range of a 32-bit int, although the result fits;
    // the weighted mean needs a wider intermediate.
    QTest::newRow("a rise from silence to the loudest level fits an int")
        << Silence << 67000000 << -63958047;
    QTest::newRow("a level equal to the floor keeps it") << 123456 << 123456 << 123456;
}

void tst_OnsetDetector::floorFallsAtOnceAndRisesSlowly()
{
    QFETCH(int, floor);
    QFETCH(int, level);
    QFETCH(int, expected);
    OnsetDetector d;
    d.floorLevel = floor;
    // With listen false no event can come, yet the floor and the previous level must still be
    // updated.
    QCOMPARE(d.step(level, false), OnsetDetector::NoEvent);
    QCOMPARE(d.floorLevel, expected);
    QCOMPARE(d.prevLevel, level);
}

// The onset level is the louder of the two blocks that made the onset; a later, softer
// block then lowers the floor again but not the onset level.
void tst_OnsetDetector::onsetRaisesTheFloorToTheNote()
{
    OnsetDetector d;
    d.step(Silence, true);
    d.step(Loud + 1000, true);
    QCOMPARE(d.step(Loud, true), OnsetDetector::Onset);
    QCOMPARE(d.onsetLevel, Loud + 1000);
    // Two ordinary rises of a 43rd would leave the floor below -63 million, so this value shows
    // that the onset itself lifts it. It ends at the newer block's level, not at the louder onset
    // level.
    QCOMPARE(d.floorLevel, Loud);
    QCOMPARE(d.onsetCountdown, OnsetDetector::Countdown);
}

void tst_OnsetDetector::holding_data()
{
    QTest::addColumn<int>("onsetLevel");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("expected");
    QTest::newRow("the note at its onset level still holds") << 1000000 << 1000000 << true;
    // The margin is 200000 and the comparison is strict: 800001 holds, 800000 does not.
    QTest::newRow("just under the margin below it still holds") << 1000000 << 800001 << true;
    QTest::newRow("exactly the margin below it has fallen") << 1000000 << 800000 << false;
    QTest::newRow("silence after a silent onset still holds") << Silence << Silence << true;
    QTest::newRow("silence after a loud note has fallen") << Loud << Silence << false;
}

void tst_OnsetDetector::holding()
{
    QFETCH(int, onsetLevel);
    QFETCH(int, level);
    QFETCH(bool, expected);
    OnsetDetector d;
    d.onsetLevel = onsetLevel;
    QCOMPARE(d.holding(level), expected);
}

void tst_OnsetDetector::pitchInRange_data()
{
    QTest::addColumn<double>("f");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("expected");
    // 44100 / 4096 and 44100 / 4 are exact in binary: the bounds themselves are tested.
    QTest::newRow("A4 at 44100 Hz is measurable") << 440.0 << 44100.0 << 1024 << true;
    QTest::newRow("a quarter of the sample rate is the top") << 11025.0 << 44100.0 << 1024 << true;
    QTest::newRow("above a quarter of the sample rate is not") << 11025.01 << 44100.0 << 1024 << false;
    // The range is rate / (4 n) to rate / 4, both ends included: 44100 / 4096 is about 10.767 Hz,
    // so 10.76 just misses. With n = 2048 the bottom drops to about 5.38 Hz.
    QTest::newRow("rate over four blocks is the bottom") << 44100.0 / 4096 << 44100.0 << 1024 << true;
    QTest::newRow("below it is not") << 10.76 << 44100.0 << 1024 << false;
    QTest::newRow("a longer block reaches lower") << 10.76 << 44100.0 << 2048 << true;
    QTest::newRow("silence reports 0 Hz, which is not") << 0.0 << 44100.0 << 1024 << false;
    // Every ordered comparison with NaN is false, so the check must require f to be inside the
    // bounds; rejecting only what lies outside them would let NaN pass.
    QTest::newRow("not a number is not")
        << std::numeric_limits<double>::quiet_NaN() << 44100.0 << 1024 << false;
}

void tst_OnsetDetector::pitchInRange()
{
    QFETCH(double, f);
    QFETCH(double, rate);
    QFETCH(int, n);
    QFETCH(bool, expected);
    QCOMPARE(OnsetDetector::pitchInRange(f, rate, n), expected);
}

QTEST_APPLESS_MAIN(tst_OnsetDetector)
#include "tst_onsetdetector.moc"
