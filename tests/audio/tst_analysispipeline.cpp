// The listening loop's contract with the app and the command line: what it reports, in
// which order and on which sample, for sounds whose answer can be worked out by hand.
#include "audio/analysispipeline.h"
#include "audio/notefollower.h"
#include "strobe/band.h"
#include "tests/support/allocationcounter.h"
#include "tests/support/testtone.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

constexpr int Rate = 44100;

// Everything the pipeline reports, as (kind, sample) pairs.
struct Recorder : AnalysisPipeline::Client
{
    const AnalysisPipeline* p = nullptr;
    QStringList events;
    QVector<qint64> onsetSamples;
    double lastPitch = -1.0;
    bool lastMeasurable = false;
    int blocks = 0;
    int judgements = 0;
    int captures = 0;
    QVector<int> onsetBlocks; // blocks completed before each onset
    QVector<bool> onsetNew;   // whether each onset started a new note
    int countdownBlock = -1;
    QVector<qint64> noteSamples;
    QVector<double> notePitches;

    void blockDone() override { ++blocks; }
    void judgementDue() override
    {
        ++judgements;
        events << QStringLiteral("judge");
    }
    void onset(double hz, bool measurable) override
    {
        lastPitch = hz;
        lastMeasurable = measurable;
        onsetSamples << p->samplesSeen();
        onsetBlocks << blocks;
        onsetNew << p->newNote;
        events << QStringLiteral("onset");
    }
    void noteConfirmed(double hz) override
    {
        noteSamples << p->samplesSeen();
        notePitches << hz;
        events << QStringLiteral("note");
    }
    void countdownEnded() override
    {
        countdownBlock = blocks;
        events << QStringLiteral("countdown");
    }
    void spectrumCaptured() override { ++captures; }
};

// The note dial as the app and the command line drive it: the notes it goes to, as MIDI
// numbers, in order.
struct Dial : AnalysisPipeline::Client
{
    const AnalysisPipeline* p = nullptr;
    NoteFollower follower;
    int shown = -1;
    QVector<int> moves;

    static int midi(double hz) { return int(std::lround(69 + 12 * std::log2(hz / 440.0))); }
    double now() const { return double(p->samplesSeen()) / Rate; }
    void go(int note)
    {
        shown = note;
        moves << note;
    }
    void onset(double hz, bool measurable) override
    {
        if (follower.onset(p->newNote, measurable, now()))
            go(midi(hz));
    }
    void noteConfirmed(double hz) override
    {
        if (follower.confirmed(midi(hz), shown))
            go(midi(hz));
    }
};

// A pipeline at Rate whose reports go to a recorder.
struct Listened
{
    AnalysisPipeline p;
    Recorder r;
    Listened()
    {
        p.setup(Rate);
        r.p = &p;
        p.setClient(&r);
    }
};

// A tone of three harmonics with `rest` seconds of silence before it.
std::vector<double> note(double hz, double rest, double seconds, double amplitude = 8000.0)
{
    return TestTone {hz, TestTone::harmonic(3), amplitude, rest}.render(Rate, rest + seconds);
}

// A1 (55 Hz) whose fundamental is 26 dB below its second harmonic, after 0.3 s of silence,
// `seconds` long in all, decaying by e^(-decay t).
std::vector<double> weakA1(double seconds, double amplitude, double decay)
{
    return TestTone {55.0, TestTone::weakFundamental(), amplitude, 0.3, decay}.render(Rate, seconds);
}

// Feeds x in 10 ms polls, advancing the band clock after each as the command line does.
void play(AnalysisPipeline& p, const std::vector<double>& x)
{
    for (qint64 k = 0;; ++k) {
        const qint64 a = AnalysisPipeline::pollStart(k, Rate);
        if (a >= qint64(x.size()))
            break;
        const qint64 b = std::min<qint64>(AnalysisPipeline::pollStart(k + 1, Rate), qint64(x.size()));
        for (qint64 i = a; i < b; ++i)
            p.push(x[size_t(i)]);
        p.advance(AnalysisPipeline::PollMs);
    }
}

} // namespace

class tst_AnalysisPipeline : public QObject
{
    Q_OBJECT

private slots:
    void blockSizeFollowsTheRate_data();
    void blockSizeFollowsTheRate();
    void anOnsetIsJudgedAtOnceThenReportedWithItsPitch();
    void theBandClockJudgesEveryPeriodAndRealignsAtOnsets();
    void switchesDecideWhatAnOnsetDoes();
    void aNoteIsConfirmedOnceAfterItsAttack();
    void theConfirmedNoteHoldsWhileALoudNoteTriggersAgain();
    void aLouderRestrikeIsMeasuredAfresh_data();
    void aLouderRestrikeIsMeasuredAfresh();
    void theDialMovesOnlyToConfirmedNotes_data();
    void theDialMovesOnlyToConfirmedNotes();
    void anArmedCaptureStartsWhenTheCountdownEnds();
    void theTickAllocatesNothing();
};

void tst_AnalysisPipeline::blockSizeFollowsTheRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("block");
    // The power of two at or above rate / 60 (integer division): about 60 blocks a second.
    QTest::newRow("8000 Hz: 133 -> 256") << 8000 << 256;
    QTest::newRow("22050 Hz: 367 -> 512") << 22050 << 512;
    QTest::newRow("44100 Hz: 735 -> 1024") << 44100 << 1024;
    QTest::newRow("48000 Hz: 800 -> 1024") << 48000 << 1024;
    QTest::newRow("61440 Hz: exactly 1024") << 61440 << 1024;
    QTest::newRow("96000 Hz: 1600 -> 2048") << 96000 << 2048;
    QTest::newRow("no rate: the smallest block") << 0 << 2;
}

void tst_AnalysisPipeline::blockSizeFollowsTheRate()
{
    QFETCH(int, rate);
    QFETCH(int, block);
    AnalysisPipeline p;
    QVERIFY(p.setup(rate));
    QCOMPARE(p.blockSize(), block);
    QCOMPARE(p.spectrumAnalyser.n, 8 * block);
    QCOMPARE(p.minRel(), 0.25 / block);
}

void tst_AnalysisPipeline::anOnsetIsJudgedAtOnceThenReportedWithItsPitch()
{
    Listened l;
    AnalysisPipeline& p = l.p;
    Recorder& r = l.r;
    play(p, note(330.0, 0.3, 0.5));

    QVERIFY(!r.onsetSamples.isEmpty());
    // The onset is the second block of the tone, which starts at sample 13230: the first
    // block holding tone ends at 13312 (13 blocks of 1024), the onset needs it and the next.
    QCOMPARE(r.onsetSamples.first(), qint64(14 * 1024));
    const int i = r.events.indexOf(QStringLiteral("onset"));
    QVERIFY(i > 0);
    QCOMPARE(r.events.at(i - 1), QStringLiteral("judge"));
    QVERIFY(r.lastMeasurable);
    QVERIFY2(std::abs(1200 * std::log2(r.lastPitch / 330.0)) < 50,
             qPrintable(QString::number(r.lastPitch)));
    // 0.8 s at 1024 samples a block.
    QCOMPARE(r.blocks, int(std::lround(0.8 * Rate)) / 1024);
}

void tst_AnalysisPipeline::theBandClockJudgesEveryPeriodAndRealignsAtOnsets()
{
    Listened l;
    AnalysisPipeline& p = l.p;
    Recorder& r = l.r;
    // Silence only: a judgement every 200 ms of audio, checked at the end of each poll.
    play(p, std::vector<double>(size_t(Rate), 0.0));
    QCOMPARE(r.judgements, 1000 / AnalysisPipeline::JudgementPeriodMs);

    // An onset judges at once and restarts the period from its poll.
    r.judgements = 0;
    r.events.clear();
    play(p, note(440.0, 0.0, 1.0));
    QCOMPARE(r.onsetSamples.size(), 1);
    const qint64 onsetMs = (r.onsetSamples.first() - Rate) * 1000 / Rate; // 23 ms in
    // Judgements: the one at the onset, then every 200 ms after the poll that held it.
    const int expected = 1 + int((1000 - (onsetMs / 10 * 10)) / AnalysisPipeline::JudgementPeriodMs);
    QCOMPARE(r.judgements, expected);
}

void tst_AnalysisPipeline::switchesDecideWhatAnOnsetDoes()
{
    const std::vector<double> x = note(440.0, 0.2, 0.3);
    {
        Listened l;
        AnalysisPipeline& p = l.p;
        Recorder& r = l.r;
        p.controls.detectPitch = false;
        play(p, x);
        QVERIFY(!r.onsetSamples.isEmpty());
        QCOMPARE(r.lastPitch, 0.0);
        QVERIFY(!r.lastMeasurable);
        // Nor is the note named after its attack.
        QVERIFY(r.noteSamples.isEmpty());
    }
    {
        // While the program plays its own tones it does not listen.
        Listened l;
        AnalysisPipeline& p = l.p;
        Recorder& r = l.r;
        p.controls.listen = false;
        play(p, x);
        QCOMPARE(r.onsetSamples.size(), 0);
    }
}

// A1 whose fundamental is 26 dB below its second harmonic: the note is named by its
// fundamental once the attack is over, once for the note, within half a second.
void tst_AnalysisPipeline::aNoteIsConfirmedOnceAfterItsAttack()
{
    const std::vector<double> x = weakA1(1.5, 8000.0, 1.0);
    Listened l;
    AnalysisPipeline& p = l.p;
    Recorder& r = l.r;
    play(p, x);

    QVERIFY(!r.onsetSamples.isEmpty());
    QCOMPARE(r.notePitches.size(), 1);
    QVERIFY2(std::abs(1200 * std::log2(r.notePitches.first() / 55.0)) < 5,
             qPrintable(QString::number(r.notePitches.first())));
    QVERIFY(r.noteSamples.first() > r.onsetSamples.first());
    QVERIFY(r.noteSamples.first() - r.onsetSamples.first() <= Rate / 2);
    // Reported on a block, before the block's repaint request.
    QCOMPARE(r.noteSamples.first() % 1024, 0);
}

// A loud steady note passes the onset test again and again while it sounds; each such
// onset's pick is taken on a block as short as the first. None of them starts a new note,
// so the note is confirmed once and nothing is named again while it holds.
void tst_AnalysisPipeline::theConfirmedNoteHoldsWhileALoudNoteTriggersAgain()
{
    const std::vector<double> x = weakA1(2.0, 9000.0, 0.0);
    Listened l;
    AnalysisPipeline& p = l.p;
    Recorder& r = l.r;
    play(p, x);

    QCOMPARE(r.notePitches.size(), 1);
    QVERIFY(std::abs(1200 * std::log2(r.notePitches.first() / 55.0)) < 5);
    int later = 0;
    for (int i = 0; i < r.onsetSamples.size(); ++i) {
        if (r.onsetSamples.at(i) <= r.noteSamples.first())
            continue;
        ++later;
        QVERIFY2(!r.onsetNew.at(i), qPrintable(QString::number(r.onsetSamples.at(i))));
    }
    QVERIFY2(later > 0, "the steady note should trigger again; the case shows nothing otherwise");
}

using Samples = std::vector<double>;
Q_DECLARE_METATYPE(Samples)

namespace {

// A sine of `hz` from `from` to `to` seconds, cut off hard (a click) at the end.
void addSine(Samples& x, double hz, double from, double to, double amplitude)
{
    for (size_t i = size_t(from * Rate); i < size_t(to * Rate) && i < x.size(); ++i)
        x[i] += amplitude * std::sin(2 * M_PI * hz * (double(i) / Rate - from));
}

// Three harmonics of `hz` from `from` on, dying away by e^(-decay t).
void addRinging(Samples& x, double hz, double from, double decay, double amplitude)
{
    for (size_t i = size_t(from * Rate); i < x.size(); ++i) {
        const double t = double(i) / Rate - from;
        for (int h = 1; h <= 3; ++h)
            x[i] += amplitude / h * std::sin(2 * M_PI * hz * h * t) * std::exp(-decay * t);
    }
}

} // namespace

void tst_AnalysisPipeline::theDialMovesOnlyToConfirmedNotes_data()
{
    QTest::addColumn<Samples>("x");
    QTest::addColumn<QVector<int>>("moves"); // MIDI notes the dial goes to, in order

    Samples cut(size_t(2.5 * Rate), 0.0);
    addSine(cut, 523.25, 0.3, 1.3, 12000.0);
    QTest::newRow("a C5 sine cut off to silence stays on C5") << cut << QVector<int> {72};

    Samples ring(size_t(3.0 * Rate), 0.0);
    addRinging(ring, 220.0, 0.3, 4.0, 12000.0);
    QTest::newRow("an A3 let ring out stays on A3") << ring << QVector<int> {57};

    Samples weak = weakA1(2.5, 9000.0, 0.0);
    for (size_t i = size_t(1.8 * Rate); i < weak.size(); ++i)
        weak[i] = 0.0;
    QTest::newRow("a held A1 named by its second harmonic at the attack, then cut")
        << weak << QVector<int> {33};

    Samples two(size_t(3.0 * Rate), 0.0);
    addSine(two, 220.0, 0.3, 1.3, 12000.0);
    addSine(two, 329.63, 1.5, 2.7, 12000.0);
    QTest::newRow("a new note after a pause is followed") << two << QVector<int> {57, 64};

    Samples legato(size_t(3.0 * Rate), 0.0);
    addRinging(legato, 220.0, 0.3, 1.0, 6000.0);
    addRinging(legato, 293.66, 1.4, 1.0, 12000.0);
    QTest::newRow("a louder note over the ringing one is followed") << legato << QVector<int> {57, 62};

    Samples noise(size_t(2.0 * Rate), 0.0);
    quint32 seed = 12345;
    for (size_t i = size_t(0.3 * Rate); i < noise.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise[i] = (double(seed) / 4294967296.0 - 0.5) * 20000.0;
    }
    QTest::newRow("noise alone names nothing") << noise << QVector<int> {};

    Samples click(size_t(1.5 * Rate), 0.0);
    for (size_t i = size_t(0.5 * Rate); i < size_t(0.5 * Rate) + 20; ++i)
        click[i] = 30000.0;
    QTest::newRow("a click names nothing") << click << QVector<int> {};

    Samples step(size_t(1.5 * Rate), 0.0);
    for (size_t i = size_t(0.5 * Rate); i < step.size(); ++i)
        step[i] = 20000.0;
    QTest::newRow("a DC step names nothing") << step << QVector<int> {};
}

// The dial goes to a note only once the note is confirmed, and stays there while the note
// holds, triggers the onset test again, dies away or is cut off.
void tst_AnalysisPipeline::theDialMovesOnlyToConfirmedNotes()
{
    QFETCH(Samples, x);
    QFETCH(QVector<int>, moves);
    AnalysisPipeline p;
    p.setup(Rate);
    Dial dial;
    dial.p = &p;
    dial.follower.reset(p.confirms());
    p.setClient(&dial);
    play(p, x);
    QCOMPARE(dial.moves, moves);
}

// A confirmed note that still sounds, then a louder strike: the new note's onset starts a
// new measurement, so the held note is not named again and the new one is confirmed on its
// own. (Were the restrike taken for the old note triggering again, the held pitch would
// follow its onset and nothing new would be confirmed.)
void tst_AnalysisPipeline::aLouderRestrikeIsMeasuredAfresh_data()
{
    QTest::addColumn<double>("hz");
    QTest::newRow("another note: D2 over the held A1") << 73.416;
    QTest::newRow("the octave above: A2 over the held A1") << 110.0;
}

void tst_AnalysisPipeline::aLouderRestrikeIsMeasuredAfresh()
{
    QFETCH(double, hz);
    std::vector<double> x = weakA1(1.3, 9000.0, 0.0);
    const qint64 strike = qint64(x.size());
    // Three times the amplitude: about 10 dB louder than the held note.
    const std::vector<double> again = note(hz, 0.0, 1.0, 27000.0);
    x.insert(x.end(), again.begin(), again.end());
    Listened l;
    Recorder& r = l.r;
    play(l.p, x);

    // The held note was confirmed before the restrike.
    QVERIFY(!r.noteSamples.isEmpty() && r.noteSamples.first() < strike);
    QVERIFY(std::abs(1200 * std::log2(r.notePitches.first() / 55.0)) < 5);
    // The restrike starts a new note within the two blocks the rise of the sound power is
    // measured over (a block that straddles the strike may still count as the held note).
    qint64 onsetAt = -1;
    for (int i = 0; i < r.onsetSamples.size() && onsetAt < 0; ++i)
        if (r.onsetSamples.at(i) > strike && r.onsetNew.at(i))
            onsetAt = r.onsetSamples.at(i);
    QVERIFY2(onsetAt > 0, "the restrike must start a new note");
    QVERIFY2(onsetAt - strike <= 3 * l.p.blockSize(), qPrintable(QString::number(onsetAt - strike)));
    QVector<double> after;
    for (int i = 0; i < r.noteSamples.size(); ++i)
        if (r.noteSamples.at(i) >= onsetAt)
            after << r.notePitches.at(i);
    QVERIFY2(!after.isEmpty(), "the restrike must be confirmed");
    for (double f : qAsConst(after))
        QVERIFY2(std::abs(1200 * std::log2(f / hz)) < 5, qPrintable(QString::number(f)));
}

void tst_AnalysisPipeline::anArmedCaptureStartsWhenTheCountdownEnds()
{
    Listened l;
    AnalysisPipeline& p = l.p;
    Recorder& r = l.r;
    QVector<QPoint> points;
    double baseRel = 440.0 / Rate;
    double span = 3.0;
    int specRef = 0;
    p.spectrumAnalyser.owner = {&baseRel, &span, &specRef, &points};
    p.controls.specMode = SpecMode::Armed;
    play(p, note(440.0, 0.2, 1.0));
    QVERIFY(r.events.contains(QStringLiteral("countdown")));
    QCOMPARE(p.controls.specMode, SpecMode::Capturing);
    // The countdown of 11 ends on the 12th block after the latest onset.
    QVERIFY(!r.onsetBlocks.isEmpty());
    int latest = -1;
    for (int b : qAsConst(r.onsetBlocks))
        if (b < r.countdownBlock)
            latest = b;
    QCOMPARE(r.countdownBlock - latest, OnsetDetector::Countdown + 1);
    QVERIFY(r.captures > 0);
    QVERIFY(specRef > 0);
}

void tst_AnalysisPipeline::theTickAllocatesNothing()
{
    AnalysisPipeline p;
    p.setup(Rate);
    QVector<Band*> bands;
    for (int h = 1; h <= 8; ++h) {
        bands.append(new Band);
        bands.back()->setFreq(220.0 * h / Rate, h, Rate, 22050);
    }
    QVector<QPoint> points;
    double baseRel = bands.first()->rel;
    double span = 8.0;
    int specRef = 0;
    p.spectrumAnalyser.owner = {&baseRel, &span, &specRef, &points};
    p.controls.bands = &bands;
    p.controls.specMode = SpecMode::Continuous;
    std::vector<double> x = note(220.0, 0.1, 0.5);
    const std::vector<double> again = note(330.0, 0.1, 1.0);
    x.insert(x.end(), again.begin(), again.end());
    play(p, x); // warm-up: the spectrum's point list reaches its size
    const long before = allocations.load();
    play(p, x);
    QCOMPARE(allocations.load() - before, 0L);
    qDeleteAll(bands);
}

QTEST_APPLESS_MAIN(tst_AnalysisPipeline)
#include "tst_analysispipeline.moc"
