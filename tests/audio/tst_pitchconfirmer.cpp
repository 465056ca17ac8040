#include "audio/pitchconfirmer.h"
#include "tests/support/allocationcounter.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Harmonic weights of the test notes: index h - 1 holds the amplitude of harmonic h.
using Partials = std::vector<double>;

// The block size the capture uses: the power of two at or above rate / 60.
int blockSizeFor(int rate)
{
    int n = 2;
    while (n < rate / 60)
        n *= 2;
    return n;
}

struct Note
{
    double hz = 440.0;
    Partials partials = {1.0};
    double stretch = 0.0;    // inharmonicity B: harmonic h at h f sqrt(1 + B h^2)
    double glideCents = 0.0; // starts this far off and settles with a 30 ms time constant
    double seconds = 1.5;    // sounding time; then digital silence
    double level = 10000.0;  // amplitude of a weight of 1, 16-bit scale
    Partials late;           // added to `partials`, rising with the time constant below
    double lateRise = 0.1;   // s
    double decay = 1.5;      // s, the time constant of the envelope
};

// 0.3 s of faint noise, then the note: a 5 ms rise and a slow decay, over the same noise.
std::vector<double> render(const Note& note, int rate, double total = 2.0)
{
    std::vector<double> x(size_t(total * rate), 0.0);
    std::mt19937 rng(11);
    std::normal_distribution<double> hiss(0.0, 2.0);
    const size_t count = std::max(note.partials.size(), note.late.size());
    std::vector<double> phase(count, 0.0);
    const size_t start = size_t(0.3 * rate);
    for (size_t s = 0; s < x.size(); ++s) {
        double v = hiss(rng);
        const double t = double(s) / rate - 0.3;
        if (s >= start && t < note.seconds) {
            const double bend = std::pow(2.0, note.glideCents * std::exp(-t / 0.03) / 1200.0);
            const double envelope = std::min(1.0, t / 0.005) * std::exp(-t / note.decay);
            const double rise = 1.0 - std::exp(-t / note.lateRise);
            for (size_t i = 0; i < count; ++i) {
                const double h = double(i + 1);
                const double f = note.hz * bend * h * std::sqrt(1.0 + note.stretch * h * h);
                if (f >= 0.5 * rate)
                    continue;
                phase[i] += 2.0 * M_PI * f / rate;
                const double weight = (i < note.partials.size() ? note.partials[i] : 0.0)
                    + (i < note.late.size() ? rise * note.late[i] : 0.0);
                v += note.level * envelope * weight * std::sin(phase[i]);
            }
        }
        x[s] = v;
    }
    return x;
}

struct Confirmation
{
    int64_t sample = 0; // samples pushed when blockDone reported it
    double hz = 0.0;
};

// Empty when a note of `hz` was confirmed within its register's aim after the onset at the end
// of block `onset` (0.5 s below 80 Hz, 0.25 s above); else what went wrong.
QString lateness(const Confirmation& got, int onset, int n, int rate, double hz)
{
    const double delay = double(got.sample - int64_t(onset + 1) * n) / rate;
    const double allowed = hz < 80.0 ? 0.5 : 0.25;
    if (delay <= allowed)
        return QString();
    return QStringLiteral("confirmed %1 s after the onset, allowed %2 s").arg(delay).arg(allowed);
}

// Drives the confirmer as the capture does: every sample pushed, blockDone after every
// block of n, and noteStarted on the blocks listed in onsetBlocks (block b ends at
// sample (b + 1) n).
std::vector<Confirmation> drive(PitchConfirmer& confirmer, const std::vector<double>& x, int n,
                                const std::vector<int>& onsetBlocks)
{
    std::vector<Confirmation> out;
    int block = 0;
    size_t next = 0;
    for (size_t s = 0; s < x.size(); ++s) {
        confirmer.push(x[s]);
        if ((s + 1) % size_t(n) != 0)
            continue;
        if (next < onsetBlocks.size() && onsetBlocks[next] == block) {
            confirmer.noteStarted();
            ++next;
        }
        const double hz = confirmer.blockDone();
        if (hz > 0.0)
            out.push_back({int64_t(s + 1), hz});
        ++block;
    }
    return out;
}

// What was confirmed, and when, for a failure message.
QString described(const std::vector<Confirmation>& got, int rate)
{
    QString seen;
    for (const auto& c : got)
        seen += QString(" %1 Hz at %2 s").arg(c.hz).arg(double(c.sample) / rate);
    return seen;
}

// The onset test passes on the second block that holds the note, which starts at 0.3 s.
int onsetBlockFor(int rate, int n)
{
    return int(0.3 * rate) / n + 1;
}

double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

} // namespace

Q_DECLARE_METATYPE(Note)
Q_DECLARE_METATYPE(std::vector<double>)

class tst_PitchConfirmer : public QObject
{
    Q_OBJECT

private slots:
    void setupRejectsUnusableValues_data();
    void setupRejectsUnusableValues();
    void confirmsTheFundamental_data();
    void confirmsTheFundamental();
    void namesTheKeyUnderAnExtraRank_data();
    void namesTheKeyUnderAnExtraRank();
    void aKeyUnderASecondRankGivesWayToTheBassRank_data();
    void aKeyUnderASecondRankGivesWayToTheBassRank();
    void otherThresholdsTakeEffect();
    void badInputNamesTheNoteOrNothing_data();
    void badInputNamesTheNoteOrNothing();
    void confirmsNothingWithoutANote_data();
    void confirmsNothingWithoutANote();
    void namesTheNoteOverMainsHum_data();
    void namesTheNoteOverMainsHum();
    void confirmsOncePerNote();
    void aSoundingNoteTakenAgainKeepsItsMeasurement();
    void aNotePlayedAgainAfterADipIsMeasuredAfresh_data();
    void aNotePlayedAgainAfterADipIsMeasuredAfresh();
    void aNoteSlurredFromTheNamedOneIsNamed_data();
    void aNoteSlurredFromTheNamedOneIsNamed();
    void aNoteDyingOverASteadyToneNamesNothingElse();
    void worksAtOtherRates_data();
    void worksAtOtherRates();
    void allocatesNothingAfterSetup();
};

void tst_PitchConfirmer::setupRejectsUnusableValues_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<QString>("message");

    QTest::newRow("a rate of zero")
        << 0 << 1024 << "PitchConfirmer: got sample rate 0, but it must lie in 1000 .. 1000000";
    QTest::newRow("a negative rate")
        << -44100 << 1024
        << "PitchConfirmer: got sample rate -44100, but it must lie in 1000 .. 1000000";
    QTest::newRow("a block size that is not a power of two")
        << 44100 << 1000
        << "PitchConfirmer: got block size 1000, but it must be a power of two in 16 .. 65536";
    QTest::newRow("a block size too small to hold a period")
        << 44100 << 8
        << "PitchConfirmer: got block size 8, but it must be a power of two in 16 .. 65536";
    QTest::newRow("a block size of zero")
        << 44100 << 0
        << "PitchConfirmer: got block size 0, but it must be a power of two in 16 .. 65536";
}

void tst_PitchConfirmer::setupRejectsUnusableValues()
{
    QFETCH(int, rate);
    QFETCH(int, blockSize);
    QFETCH(QString, message);

    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(44100, 1024));
    const int length = confirmer.historyLength();
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QVERIFY(!confirmer.setup(rate, blockSize));
    // A refused setup leaves the confirmer as it was, still usable.
    QCOMPARE(confirmer.historyLength(), length);
    Note note;
    note.hz = 440.0;
    const std::vector<double> x = render(note, 44100);
    QCOMPARE(drive(confirmer, x, 1024, {onsetBlockFor(44100, 1024)}).size(), size_t(1));
}

// Notes whose onset pick goes wrong: most of their energy in the second or third
// harmonic, a missing fundamental, a piano's stretched partials, a glide at the attack,
// from A0 to C8. The confirmed pitch is the fundamental, once, within 250 ms of the
// onset above 80 Hz and within 500 ms below.
void tst_PitchConfirmer::confirmsTheFundamental_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<Note>("note");
    QTest::addColumn<double>("toleranceCents");

    // Harmonic notes: the period is read to a small fraction of a sample over up to 16
    // periods, better than 3 cents; 5 leaves room for the decay. A stretched series has
    // no single period: its partials h = 2..6 lie 1 to 13 cents (B = 4e-4) above h f;
    // the reading falls among them, so 25.
    const Partials bassRich = {0.05, 1.0, 0.6, 0.5, 0.4, 0.3, 0.2, 0.2};
    const Partials missing = {0.0, 1.0, 0.7, 0.6, 0.5, 0.3, 0.3, 0.2};
    const Partials strongThird = {0.3, 0.2, 1.0, 0.1, 0.2, 0.1};
    const Partials bright = {1.0, 0.8, 0.7, 0.6, 0.5};
    for (int rate : {44100, 48000}) {
        auto row = [&](const char* what, double hz, const Partials& p, double stretch, double glide,
                       double tolerance) {
            Note note;
            note.hz = hz;
            note.partials = p;
            note.stretch = stretch;
            note.glideCents = glide;
            QTest::addRow("%s at %g Hz, %d Hz", what, hz, rate) << rate << note << tolerance;
        };
        row("A0 with a weak fundamental", 27.5, bassRich, 0.0, 0.0, 5.0);
        row("C1 with a missing fundamental", 32.7, missing, 0.0, 0.0, 5.0);
        row("E1 stretched like a piano", 41.2, bassRich, 4e-4, 0.0, 25.0);
        row("C2 with a strong third harmonic", 65.4, strongThird, 0.0, 0.0, 5.0);
        row("G1 gliding up from 180 cents flat", 49.0, bright, 0.0, -180.0, 5.0);
        row("E2 with a weak fundamental", 82.4, bassRich, 0.0, 0.0, 5.0);
        row("A#2 gliding up from 180 cents flat", 116.5, bright, 0.0, -180.0, 5.0);
        row("G3 with a strong third harmonic", 196.0, strongThird, 0.0, 0.0, 5.0);
        row("A4 with a missing fundamental", 440.0, missing, 0.0, 0.0, 5.0);
        row("C6 with a weak fundamental", 1046.5, bassRich, 0.0, 0.0, 5.0);
        row("F7 bright", 2793.8, bright, 0.0, 0.0, 5.0);
        row("C8 bright", 4186.0, bright, 0.0, 0.0, 5.0);
        row("C8 with a missing fundamental", 4186.0, missing, 0.0, 0.0, 5.0);
    }
}

void tst_PitchConfirmer::confirmsTheFundamental()
{
    QFETCH(int, rate);
    QFETCH(Note, note);
    QFETCH(double, toleranceCents);

    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    const int onset = onsetBlockFor(rate, n);
    const auto got = drive(confirmer, render(note, rate), n, {onset});
    QCOMPARE(got.size(), size_t(1));
    const double error = cents(got[0].hz, note.hz);
    if (std::abs(error) > toleranceCents)
        QFAIL(qPrintable(QStringLiteral("confirmed %1 Hz for %2 Hz: %3 cents off, allowed %4")
                             .arg(got[0].hz)
                             .arg(note.hz)
                             .arg(error)
                             .arg(toleranceCents)));
    const QString late = lateness(got[0], onset, n, rate, note.hz);
    QVERIFY2(late.isEmpty(), qPrintable(late));
    QCOMPARE(confirmer.confirmed(), got[0].hz);
}

// Organ stops whose sound repeats only an octave below the key: a rank an octave below
// (a nearly pure flue tone at half the key's frequency, loud enough that the window does
// not repeat at the key's period) or a quint rank (a partial at 1.5 times the key's, as
// loud as the first). Each tone is written as a series on half the key, whose odd places
// hold only the extra rank. The confirmation names the key. The rows after them hold the
// line: a series with two or more odd partials is a note at the longer period, whether
// its fundamental is missing, weak, or joined by a strong third partial.
void tst_PitchConfirmer::namesTheKeyUnderAnExtraRank_data()
{
    QTest::addColumn<Note>("note");
    QTest::addColumn<double>("expectedHz");

    // Places on half the key: 1 is the sub-octave, 2 the key, 3 the quint, 4 the key's
    // second partial, and so on. A 16' flue rank 6 dB under the key's 8' principal:
    const Partials subOctave = {0.5, 1.0, 0.03, 0.6, 0.0, 0.4, 0.0, 0.3, 0.0, 0.2, 0.0, 0.15};
    // A principal whose second partial leads, and a quint rank as loud as the key's first
    // partial, with its own second and third partials at 3 and 4.5 times the key:
    const Partials quint = {0.0, 0.5, 0.5, 1.0, 0.0, 0.3, 0.0, 0.3, 0.15, 0.1, 0.0, 0.1};
    // The same places filled as a single string fills them.
    const Partials missing = {0.0, 1.0, 0.7, 0.6, 0.5, 0.3, 0.3, 0.2};
    const Partials weak = {0.1, 1.0, 0.5, 0.45, 0.35, 0.3, 0.25, 0.2};
    // A fundamental and a third partial over an even series as loud: two odd partials, a
    // note with strong even partials, not two ranks.
    const Partials strongThird = {0.8, 1.0, 0.5, 0.8, 0.02, 0.5, 0.02, 0.4};

    // The tone is built on half of `key`; `expected` is what must be named.
    auto row = [](const char* what, double key, const Partials& p, double expected) {
        Note note;
        note.hz = key / 2.0;
        note.partials = p;
        QTest::newRow(what) << note << expected;
    };
    row("C3 on 8' and 16' ranks names C3", 130.81, subOctave, 130.81);
    row("A4 on 8' and 16' ranks names A4", 440.0, subOctave, 440.0);
    row("C6 on 8' and 16' ranks names C6", 1046.5, subOctave, 1046.5);
    row("G4 with a quint rank names G4", 392.0, quint, 392.0);
    row("C6 with a quint rank names C6", 1046.5, quint, 1046.5);
    row("A3 with a missing fundamental names A3", 440.0, missing, 220.0);
    row("G2 with a weak fundamental names G2", 196.0, weak, 98.0);
    row("C4 with a strong fundamental and third names C4", 523.25, strongThird, 261.63);

    // A 16' rank under the key whose own series is faint: its seventh partial lies 30 dB
    // under the loudest, between neighbours as faint, and is no sign of a note there.
    const Partials faintSub = {0.5, 0.22, 0.03, 1.0, 0.01, 0.056, 0.03, 0.07};
    row("C3 over a 16' rank with a faint series names C3", 130.81, faintSub, 130.81);

    // A bass key whose own pipe speaks a fifth of a second after the ranks an octave and
    // two octaves above it: the first windows repeat at the octave above.
    Note slowBass;
    slowBass.hz = 43.65;
    slowBass.partials = {0.0, 1.0, 0.0, 0.9, 0.0, 0.5, 0.0, 0.8};
    slowBass.late = {0.35, 0.0, 0.55, 0.0, 0.15, 0.0, 0.02};
    slowBass.lateRise = 0.2;
    QTest::newRow("F1 whose bass rank speaks late names F1") << slowBass << 43.65;
}

void tst_PitchConfirmer::namesTheKeyUnderAnExtraRank()
{
    QFETCH(Note, note);
    QFETCH(double, expectedHz);

    const int rate = 44100;
    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    const int onset = onsetBlockFor(rate, n);
    const auto got = drive(confirmer, render(note, rate), n, {onset});
    QCOMPARE(got.size(), size_t(1));
    // Harmonic tones: the period is read to better than 3 cents (see confirmsTheFundamental).
    const double error = cents(got[0].hz, expectedHz);
    if (std::abs(error) > 5.0)
        QFAIL(qPrintable(QStringLiteral("confirmed %1 Hz, expected %2 Hz: %3 cents off")
                             .arg(got[0].hz)
                             .arg(expectedHz)
                             .arg(error)));
    // A rank below the key heard from the start is nothing to wait for.
    const QString late = lateness(got[0], onset, n, rate, expectedHz);
    QVERIFY2(late.isEmpty(), qPrintable(late));
}

// A key named under a second rank, on the absence of the odd partials of the longer period,
// is followed up: when the bass rank under it speaks later still (a large pipe is slow to
// speak), the octave below is named. In the low register the key is named only after the
// time a pedal pipe may take to speak, so that a rank that speaks within it is named
// alone. A steady rank over the key (the rows above) and a rank heard from the start are
// named once.
void tst_PitchConfirmer::aKeyUnderASecondRankGivesWayToTheBassRank_data()
{
    QTest::addColumn<Note>("note");
    QTest::addColumn<std::vector<double>>("expected"); // Hz, one per confirmation

    Note slowBass;
    slowBass.hz = 43.65;
    slowBass.partials = {0.05, 1.0, 0.25, 0.9, 0.0, 0.4, 0.0, 0.3};
    slowBass.late = {0.8, 0.0, 0.3, 0.0, 0.2};
    slowBass.decay = 1e6;
    slowBass.lateRise = 1.0;
    QTest::newRow("F1 whose bass rank takes a second to speak: F1 alone")
        << slowBass << std::vector<double> {43.65};
    Note slower = slowBass;
    slower.lateRise = 3.0;
    QTest::newRow("F1 whose bass rank takes three seconds to speak: F2, then F1")
        << slower << std::vector<double> {87.31, 43.65};
    Note tenor = slowBass;
    tenor.hz = 130.81;
    QTest::newRow("C3 whose bass rank takes a second to speak: C4, then C3")
        << tenor << std::vector<double> {261.63, 130.81};
    Note held = slowBass;
    held.late = {};
    QTest::newRow("F2 under a steady rank: F2 alone") << held << std::vector<double> {87.31};
    // A decay changes the balance of the partials, but adds no power.
    Note fading = slowBass;
    fading.decay = 0.4;
    QTest::newRow("the same as it dies away: F2 alone") << fading << std::vector<double> {87.31};
}

void tst_PitchConfirmer::aKeyUnderASecondRankGivesWayToTheBassRank()
{
    QFETCH(Note, note);
    QFETCH(std::vector<double>, expected);

    const int rate = 44100;
    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    const auto got = drive(confirmer, render(note, rate), n, {onsetBlockFor(rate, n)});
    const QString seen = described(got, rate);
    QVERIFY2(got.size() == expected.size(), qPrintable(seen));
    for (size_t i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(cents(got[i].hz, expected[i])) < 5.0, qPrintable(seen));
}

// The fitting tools score other thresholds through setParameters: they must be the ones
// used, also on a confirmer that was set up before. Without the rule for a key under a
// second rank, the C3 on 8' and 16' ranks above is named where its sound repeats, C2.
void tst_PitchConfirmer::otherThresholdsTakeEffect()
{
    const int rate = 44100;
    const int n = blockSizeFor(rate);
    Note note;
    note.hz = 130.81 / 2.0;
    note.partials = {0.5, 1.0, 0.03, 0.6, 0.0, 0.4, 0.0, 0.3, 0.0, 0.2, 0.0, 0.15};
    const std::vector<double> x = render(note, rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    PitchConfirmer::Parameters noRankRule = PitchConfirmer::Tuned;
    noRankRule.maxOddPresent = -1;
    confirmer.setParameters(noRankRule);
    QCOMPARE(confirmer.parameters().maxOddPresent, -1);
    auto got = drive(confirmer, x, n, {onsetBlockFor(rate, n)});
    QCOMPARE(got.size(), size_t(1));
    QVERIFY2(std::abs(cents(got[0].hz, 65.41)) < 5.0, qPrintable(QString::number(got[0].hz)));

    confirmer.setParameters(PitchConfirmer::Tuned);
    got = drive(confirmer, x, n, {onsetBlockFor(rate, n)});
    QCOMPARE(got.size(), size_t(1));
    QVERIFY2(std::abs(cents(got[0].hz, 130.81)) < 5.0, qPrintable(QString::number(got[0].hz)));
}

// Input a capture can deliver, each on an A3 with a few partials: the right note or none,
// never another one, and never a note that was not there any more.
void tst_PitchConfirmer::badInputNamesTheNoteOrNothing_data()
{
    QTest::addColumn<std::vector<double>>("samples");
    QTest::addColumn<bool>("mustName"); // false: naming nothing is also right

    const int rate = 44100;
    Note a3;
    a3.hz = 220.0;
    a3.partials = {1.0, 0.5, 0.3, 0.2};
    auto clamped = [](std::vector<double> x) {
        for (double& v : x)
            v = std::clamp(v, -32768.0, 32767.0);
        return x;
    };

    Note loud = a3;
    loud.level = 80000.0; // clipped hard, nearly a square wave
    QTest::newRow("clipped") << clamped(render(loud, rate)) << true;
    std::vector<double> offset = render(a3, rate);
    for (double& v : offset)
        v += 12000.0;
    QTest::newRow("a DC offset of 12000") << offset << true;
    Note quiet = a3;
    quiet.level = 10.0; // -70 dBFS
    QTest::newRow("-70 dBFS") << render(quiet, rate) << false;
    Note stops = a3;
    stops.seconds = 0.1; // cut to silence before the long window has filled
    QTest::newRow("stops mid-measurement") << render(stops, rate) << false;
}

void tst_PitchConfirmer::badInputNamesTheNoteOrNothing()
{
    QFETCH(std::vector<double>, samples);
    QFETCH(bool, mustName);

    const int rate = 44100;
    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    const auto got = drive(confirmer, samples, n, {onsetBlockFor(rate, n)});
    QVERIFY(got.size() <= 1);
    if (mustName)
        QCOMPARE(got.size(), size_t(1));
    if (!got.empty())
        QVERIFY2(std::abs(cents(got[0].hz, 220.0)) < 5.0, qPrintable(QString::number(got[0].hz)));
}

void tst_PitchConfirmer::confirmsNothingWithoutANote_data()
{
    QTest::addColumn<std::vector<double>>("samples");

    const int rate = 44100;
    QTest::newRow("digital silence") << std::vector<double>(size_t(2 * rate), 0.0);

    std::vector<double> noise(size_t(2 * rate), 0.0);
    std::mt19937 rng(5);
    std::normal_distribution<double> white(0.0, 6000.0);
    for (size_t s = size_t(0.3 * rate); s < noise.size(); ++s)
        noise[s] = white(rng);
    QTest::newRow("a burst of white noise") << noise;

    // Brown noise: its autocorrelation stays high for many lags, but never comes back.
    std::vector<double> brown(size_t(2 * rate), 0.0);
    double walk = 0.0;
    for (size_t s = size_t(0.3 * rate); s < brown.size(); ++s) {
        walk = 0.995 * walk + white(rng) * 0.1;
        brown[s] = walk;
    }
    QTest::newRow("a burst of brown noise") << brown;

    // Dies 60 ms after it started: gone before the first window has filled.
    Note blip;
    blip.hz = 220.0;
    blip.partials = {1.0, 0.5, 0.3};
    blip.seconds = 0.06;
    QTest::newRow("a note that dies before it can be measured") << render(blip, rate);
}

void tst_PitchConfirmer::confirmsNothingWithoutANote()
{
    QFETCH(std::vector<double>, samples);

    const int rate = 44100;
    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    const auto got = drive(confirmer, samples, n, {onsetBlockFor(rate, n)});
    if (!got.empty())
        QFAIL(qPrintable(QStringLiteral("confirmed %1 Hz").arg(got[0].hz)));
    QCOMPARE(confirmer.confirmed(), 0.0);
}

namespace {

// Mains hum from the first sample on: 50 Hz with odd harmonics 1, 3, 5 at 1, 0.5, 0.3,
// or 60 Hz pickup buzz with harmonics 1-4 at 1, 0.7, 0.5, 0.3; `level` is its RMS
// against the RMS of a sine of amplitude `against`.
void addHum(std::vector<double>& x, int rate, double mains, double level, double against)
{
    const std::vector<std::pair<int, double>> harmonics = mains == 50.0
        ? std::vector<std::pair<int, double>> {{1, 1.0}, {3, 0.5}, {5, 0.3}}
        : std::vector<std::pair<int, double>> {{1, 1.0}, {2, 0.7}, {3, 0.5}, {4, 0.3}};
    double sum = 0.0;
    for (const auto& h : harmonics)
        sum += h.second * h.second;
    const double scale = against * level / std::sqrt(sum);
    for (size_t s = 0; s < x.size(); ++s) {
        const double t = double(s) / rate;
        for (const auto& h : harmonics)
            x[s] += scale * h.second * std::sin(2.0 * M_PI * mains * h.first * t + 0.3 * h.first);
    }
}

} // namespace

// Hum that was there before the attack and stays under the note, up to the note's own
// level, is neither named nor pulls the note to a period they share; a note that sits
// near a hum harmonic is still named. Hum alone names nothing, and a note that swells in
// over hum without an onset of its own (the hum's was the last) is still named.
void tst_PitchConfirmer::namesTheNoteOverMainsHum_data()
{
    QTest::addColumn<Note>("note");
    QTest::addColumn<double>("mains");
    QTest::addColumn<double>("humDb");      // hum RMS against the note's first partial
    QTest::addColumn<bool>("onsetAtNote");  // else the only onset is the hum's own
    QTest::addColumn<double>("expectedHz"); // 0: nothing may be confirmed

    const Partials tenPartials = {1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12, 0.11, 0.1};
    const Partials cello = {0.6, 1.0, 0.7, 0.5, 0.4, 0.3, 0.25, 0.2};
    auto note = [](double hz, const Partials& p) {
        Note x;
        x.hz = hz;
        x.partials = p;
        return x;
    };
    QTest::newRow("A2 of ten partials over 50 Hz hum at -6 dB")
        << note(110.0, tenPartials) << 50.0 << -6.0 << true << 110.0;
    QTest::newRow("A2 of ten partials over 50 Hz hum at 0 dB")
        << note(110.0, tenPartials) << 50.0 << 0.0 << true << 110.0;
    QTest::newRow("E4 over 60 Hz buzz at -6 dB")
        << note(329.6, tenPartials) << 60.0 << -6.0 << true << 329.6;
    QTest::newRow("C2 cello over 60 Hz buzz at 0 dB")
        << note(65.4, cello) << 60.0 << 0.0 << true << 65.4;
    QTest::newRow("G1 beside 50 Hz hum at -6 dB") << note(49.0, cello) << 50.0 << -6.0 << true << 49.0;
    QTest::newRow("D3 beside the 150 Hz of 50 Hz hum at -6 dB")
        << note(146.8, tenPartials) << 50.0 << -6.0 << true << 146.8;
    QTest::newRow("50 Hz hum alone") << note(440.0, {0.0}) << 50.0 << 0.0 << false << 0.0;
    QTest::newRow("60 Hz buzz alone") << note(440.0, {0.0}) << 60.0 << 0.0 << false << 0.0;
    QTest::newRow("E4 coming in over 60 Hz buzz without an onset of its own")
        << note(329.6, tenPartials) << 60.0 << -6.0 << false << 329.6;
}

void tst_PitchConfirmer::namesTheNoteOverMainsHum()
{
    QFETCH(Note, note);
    QFETCH(double, mains);
    QFETCH(double, humDb);
    QFETCH(bool, onsetAtNote);
    QFETCH(double, expectedHz);

    const int rate = 44100;
    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    std::vector<double> x = render(note, rate);
    // The hum starts 0.1 s into the leading silence; the note at 0.3 s.
    std::vector<double> hum(x.size() - size_t(0.1 * rate), 0.0);
    addHum(hum, rate, mains, std::pow(10.0, humDb / 20.0), note.level * std::sqrt(0.5));
    for (size_t s = 0; s < hum.size(); ++s)
        x[s + size_t(0.1 * rate)] += hum[s];
    const int humOnset = int(0.1 * rate) / n + 1;
    const auto got = drive(confirmer, x, n, {onsetAtNote ? onsetBlockFor(rate, n) : humOnset});
    if (expectedHz == 0.0) {
        if (!got.empty())
            QFAIL(qPrintable(QStringLiteral("confirmed %1 Hz").arg(got[0].hz)));
        return;
    }
    QCOMPARE(got.size(), size_t(1));
    const double error = cents(got[0].hz, expectedHz);
    QVERIFY2(std::abs(error) < 5.0, qPrintable(QStringLiteral("confirmed %1 Hz").arg(got[0].hz)));
}

// One confirmation per onset: none before the first onset, one per note, and a second
// note (after a new attack) is measured afresh.
void tst_PitchConfirmer::confirmsOncePerNote()
{
    const int rate = 44100;
    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));

    Note first;
    first.hz = 110.0;
    first.partials = {1.0, 0.5, 0.3};
    first.seconds = 1.0;
    Note second = first;
    second.hz = 164.8;
    std::vector<double> x = render(first, rate, 1.5);
    const std::vector<double> more = render(second, rate, 1.5);
    x.insert(x.end(), more.begin(), more.end());

    // With no onset reported, nothing is measured at all.
    QVERIFY(drive(confirmer, x, n, {}).empty());

    QVERIFY(confirmer.setup(rate, n));
    const int onset1 = onsetBlockFor(rate, n);
    const int onset2 = int((1.5 + 0.3) * rate) / n + 1;
    const auto got = drive(confirmer, x, n, {onset1, onset2});
    QCOMPARE(got.size(), size_t(2));
    QVERIFY(std::abs(cents(got[0].hz, first.hz)) < 5.0);
    QVERIFY(std::abs(cents(got[1].hz, second.hz)) < 5.0);
    QVERIFY(got[1].sample > int64_t(onset2) * n);
}

// A loud note passes the onset test on every block. Taken again with no new attack it is
// the same note: confirmed once, not held back by each new onset.
void tst_PitchConfirmer::aSoundingNoteTakenAgainKeepsItsMeasurement()
{
    const int rate = 44100;
    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    Note note;
    note.hz = 98.0;
    note.partials = {0.2, 1.0, 0.5, 0.4};
    note.level = 20000.0;
    const std::vector<double> x = render(note, rate);
    const int first = onsetBlockFor(rate, n);
    std::vector<int> everyBlock;
    for (int b = first; b < first + 60; ++b)
        everyBlock.push_back(b);
    const auto got = drive(confirmer, x, n, everyBlock);
    QCOMPARE(got.size(), size_t(1));
    QVERIFY(std::abs(cents(got[0].hz, note.hz)) < 5.0);
    QVERIFY(double(got[0].sample - int64_t(first + 1) * n) / rate <= 0.25);
}

namespace {

// A bowed note from `start` to `end` s: its amplitude rises linearly over `rise` s, holds
// (swung by `tremolo`, a share of the amplitude, five times a second) and fades in 20 ms.
void addBowed(std::vector<double>& x, int rate, double hz, double start, double end, double rise,
              double tremolo = 0.0)
{
    const double partials[] = {1.0, 0.5, 0.3, 0.2};
    for (size_t s = size_t(start * rate); s < x.size() && s < size_t(end * rate); ++s) {
        const double t = double(s) / rate - start;
        const double envelope = std::min({1.0, t / rise, (end - start - t) / 0.02})
            * (1.0 + tremolo * std::sin(2.0 * M_PI * 5.0 * t));
        double v = 0.0;
        for (int h = 1; h <= 4; ++h)
            v += partials[h - 1] * std::sin(2.0 * M_PI * h * hz * t);
        x[s] += 10000.0 * envelope * v;
    }
}

} // namespace

// A note played again after the sound fell away is measured afresh even where its attack
// rises too slowly for the rise over two blocks: a cellist bowing a new note over mains
// hum, the onset test passing late in the slow attack. A held note's tremolo is no such dip.
void tst_PitchConfirmer::aNotePlayedAgainAfterADipIsMeasuredAfresh_data()
{
    QTest::addColumn<std::vector<double>>("samples");
    QTest::addColumn<std::vector<double>>("onsets");   // s
    QTest::addColumn<std::vector<double>>("expected"); // Hz, one per confirmation

    const int rate = 44100;
    std::vector<double> again(size_t(3.0 * rate), 0.0);
    addHum(again, rate, 50.0, 0.5, 10000.0);
    addBowed(again, rate, 110.0, 0.3, 1.3, 0.3);
    addBowed(again, rate, 146.83, 1.6, 3.0, 0.3);
    QTest::newRow("A2, the hum alone, then D3")
        << again << std::vector<double> {0.35, 2.0} << std::vector<double> {110.0, 146.83};

    // The hum's own onset is measured and given up on (nothing named) 1.5 s later; a note
    // coming in just after that, its onset passing late, is measured all the same.
    std::vector<double> unnamed(size_t(3.0 * rate), 0.0);
    std::vector<double> hum(size_t(2.9 * rate), 0.0);
    addHum(hum, rate, 50.0, 0.5, 10000.0);
    std::copy(hum.begin(), hum.end(), unnamed.begin() + long(0.1 * rate));
    addBowed(unnamed, rate, 523.25, 1.65, 3.0, 0.005);
    QTest::newRow("C5 over hum given up on")
        << unnamed << std::vector<double> {0.12, 1.72} << std::vector<double> {523.25};

    std::vector<double> tremolo(size_t(3.0 * rate), 0.0);
    addHum(tremolo, rate, 50.0, 0.5, 10000.0);
    addBowed(tremolo, rate, 110.0, 0.3, 3.0, 0.3, 0.2);
    QTest::newRow("A2 held with tremolo")
        << tremolo << std::vector<double> {0.35, 1.5, 2.0, 2.5} << std::vector<double> {110.0};
}

namespace {

// The confirmations of the current data row: its samples driven with onsets at its times
// (s), one confirmation per expected pitch (Hz), in order.
void checkConfirmations()
{
    QFETCH(std::vector<double>, samples);
    QFETCH(std::vector<double>, onsets);
    QFETCH(std::vector<double>, expected);

    const int rate = 44100;
    const int n = blockSizeFor(rate);
    std::vector<int> blocks;
    for (double t : onsets)
        blocks.push_back(int(t * rate) / n);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    const auto got = drive(confirmer, samples, n, blocks);
    const QString seen = described(got, rate);
    QVERIFY2(got.size() == expected.size(), qPrintable(seen));
    for (size_t i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(cents(got[i].hz, expected[i])) < 5.0, qPrintable(seen));
}

} // namespace

void tst_PitchConfirmer::aNotePlayedAgainAfterADipIsMeasuredAfresh()
{
    checkConfirmations();
}

// A note slurred from the named one, at the same loudness, is no new attack for the onset
// test: the onset that comes with it has the named note measured again, and another note
// found is named. The same note measured again is not named twice, an octave of it is left
// to the next attack (a held note's period moves by octaves: an organ's ranks, a decay)
// unless the watch saw the slur to it, and a note dying away is not measured again at all.
void tst_PitchConfirmer::aNoteSlurredFromTheNamedOneIsNamed_data()
{
    QTest::addColumn<std::vector<double>>("samples");
    QTest::addColumn<std::vector<double>>("onsets");   // s
    QTest::addColumn<std::vector<double>>("expected"); // Hz, one per confirmation

    const int rate = 44100;
    auto slur = [](double from, double to) {
        std::vector<double> x(size_t(2.5 * rate), 0.0);
        addBowed(x, rate, from, 0.3, 1.2, 0.01);
        addBowed(x, rate, to, 1.19, 2.4, 0.01);
        return x;
    };
    QTest::newRow("A3 slurred to C4") << slur(220.0, 261.63) << std::vector<double> {0.33, 1.23, 1.5}
                                      << std::vector<double> {220.0, 261.63};
    QTest::newRow("C4 slurred down to B3, onsets on block after block")
        << slur(261.63, 246.94) << std::vector<double> {0.33, 1.21, 1.23, 1.26, 1.28, 1.3}
        << std::vector<double> {261.63, 246.94};
    QTest::newRow("A3 held, onsets in its sustain")
        << slur(220.0, 220.0) << std::vector<double> {0.33, 0.8, 1.23, 1.6, 2.0}
        << std::vector<double> {220.0};
    // The onset test can pass on every block of a steady tone (a sine switched at the same
    // level, as a signal generator does): a check started again at each would never measure.
    std::vector<double> everyBlock;
    for (double t = 0.33; t < 2.45; t += double(blockSizeFor(rate)) / rate)
        everyBlock.push_back(t);
    QTest::newRow("F4 changed to C5, onsets on every block")
        << slur(349.23, 523.25) << everyBlock << std::vector<double> {349.23, 523.25};
    QTest::newRow("A3 slurred to C4, no onset at the slur")
        << slur(220.0, 261.63) << std::vector<double> {0.33} << std::vector<double> {220.0, 261.63};
    std::vector<double> vibrato(size_t(2.5 * rate), 0.0);
    addBowed(vibrato, rate, 220.0, 0.3, 2.4, 0.01, 0.2);
    std::mt19937 rng(5);
    // The note's RMS is 10000 sqrt((1 + 0.25 + 0.09 + 0.04) / 2); the noise is 15 dB under it.
    std::normal_distribution<double> noise(0.0, 10000.0 * std::sqrt(1.38 / 2.0 * 0.0316));
    for (double& x : vibrato)
        x += noise(rng);
    QTest::newRow("A3 held with tremolo, noise 15 dB under it, no further onset")
        << vibrato << std::vector<double> {0.33} << std::vector<double> {220.0};
    // Under hum the hum's lines are left out of what the repetition is measured against.
    std::vector<double> slurOverHum = slur(220.0, 261.63);
    addHum(slurOverHum, rate, 60.0, 0.5, 10000.0 * std::sqrt(1.38 / 2.0));
    QTest::newRow("A3 slurred to C4 over 60 Hz buzz 6 dB under it, no onset at the slur")
        << slurOverHum << std::vector<double> {0.33} << std::vector<double> {220.0, 261.63};
    // Down an octave, the named period no longer repeats: the octave below it is no reading
    // of the same note.
    QTest::newRow("A3 slurred down to A2, no onset at the slur")
        << slur(220.0, 110.0) << std::vector<double> {0.33} << std::vector<double> {220.0, 110.0};
    // Up an octave, the named period still repeats, but now half of it does as well, where
    // the named note's odd partials kept it from doing so just before.
    QTest::newRow("A3 slurred up to A4")
        << slur(220.0, 440.0) << std::vector<double> {0.33, 1.23} << std::vector<double> {220.0, 440.0};
    QTest::newRow("A3 slurred up to A4, no onset at the slur")
        << slur(220.0, 440.0) << std::vector<double> {0.33} << std::vector<double> {220.0, 440.0};
    // Its odd partials fading out over half a second, the even ones growing to keep the
    // loudness, leave the note's octave sounding, which no slur did: left to the next attack.
    std::vector<double> fading(size_t(2.5 * rate), 0.0);
    const double weights[] = {1.0, 0.5, 0.3, 0.2};
    for (size_t s = size_t(0.3 * rate); s < size_t(2.4 * rate); ++s) {
        const double t = double(s) / rate;
        const double odd = std::clamp((1.1 - t) / 0.5, 0.0, 1.0);
        const double even = std::sqrt((1.38 - 1.09 * odd * odd) / 0.29);
        for (int h = 1; h <= 4; ++h)
            fading[s] += 10000.0 * std::min(1.0, (t - 0.3) / 0.01) * weights[h - 1]
                * (h % 2 ? odd : even) * std::sin(2.0 * M_PI * h * 220.0 * t);
    }
    QTest::newRow("A3 whose odd partials fade out, onsets in its sustain")
        << fading << std::vector<double> {0.33, 1.5, 1.9} << std::vector<double> {220.0};

    // Under hum, the decay measured again at length would name what is left of it beside
    // the hum.
    std::vector<double> dying(size_t(2.5 * rate), 0.0);
    addBowed(dying, rate, 220.0, 0.3, 2.4, 0.01);
    for (size_t s = size_t(0.8 * rate); s < dying.size(); ++s)
        dying[s] *= std::exp(-6.0 * (double(s) / rate - 0.8));
    addHum(dying, rate, 50.0, 0.1, 10000.0);
    QTest::newRow("A3 dying away over hum, onsets in its decay")
        << dying << std::vector<double> {0.33, 1.2, 1.5, 1.9} << std::vector<double> {220.0};
}

void tst_PitchConfirmer::aNoteSlurredFromTheNamedOneIsNamed()
{
    checkConfirmations();
}

// D3 dying over a steady tone at 8/5 of it that was there before: as D3 fades, the window
// stops repeating at its period and is measured again, and the two together repeat at five
// of its periods (29.4 Hz), which is no note slurred from it. (The tone, 9 dB under D3, also
// pulls the first reading by a few cents; what counts here is that nothing else is named.)
void tst_PitchConfirmer::aNoteDyingOverASteadyToneNamesNothingElse()
{
    const int rate = 44100;
    const int n = blockSizeFor(rate);
    std::vector<double> x(size_t(2.5 * rate), 0.0);
    addBowed(x, rate, 146.83, 0.3, 2.4, 0.005);
    for (size_t s = size_t(0.3 * rate); s < x.size(); ++s)
        x[s] *= std::pow(10.0, -6.0 / 20.0 * (double(s) / rate - 0.3));
    for (size_t s = 0; s < x.size(); ++s)
        x[s] += 4000.0 * std::sin(2.0 * M_PI * 146.83 * 1.6 * double(s) / rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    const auto got = drive(confirmer, x, n, {int(0.33 * rate) / n});
    const QString seen = described(got, rate);
    QVERIFY2(got.size() == 1 && std::abs(cents(got[0].hz, 146.83)) < 50.0, qPrintable(seen));
}

// Any rate must work sensibly: the block size follows the rate, and so does the window.
void tst_PitchConfirmer::worksAtOtherRates_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("hz");

    QTest::newRow("8 kHz, A3") << 8000 << 220.0;
    QTest::newRow("8 kHz, E1") << 8000 << 41.2;
    QTest::newRow("22.05 kHz, A0") << 22050 << 27.5;
    QTest::newRow("96 kHz, A0") << 96000 << 27.5;
    QTest::newRow("96 kHz, C8") << 96000 << 4186.0;
    QTest::newRow("192 kHz, A4") << 192000 << 440.0;
}

void tst_PitchConfirmer::worksAtOtherRates()
{
    QFETCH(int, rate);
    QFETCH(double, hz);

    const int n = blockSizeFor(rate);
    PitchConfirmer confirmer;
    QVERIFY(confirmer.setup(rate, n));
    Note note;
    note.hz = hz;
    note.partials = {0.3, 1.0, 0.6, 0.4, 0.3};
    const auto got = drive(confirmer, render(note, rate), n, {onsetBlockFor(rate, n)});
    QCOMPARE(got.size(), size_t(1));
    QVERIFY2(std::abs(cents(got[0].hz, hz)) < 5.0, qPrintable(QString::number(got[0].hz)));
}

void tst_PitchConfirmer::allocatesNothingAfterSetup()
{
    const int rate = 44100;
    const int n = blockSizeFor(rate);
    Note low;
    low.hz = 30.0;
    low.partials = {0.1, 1.0, 0.5, 0.5};
    Note high = low;
    high.hz = 3000.0;
    std::vector<double> x = render(low, rate);
    const std::vector<double> more = render(high, rate);
    x.insert(x.end(), more.begin(), more.end());

    PitchConfirmer confirmer;
    const long beforeSetup = allocations.load();
    QVERIFY(confirmer.setup(rate, n));
    QVERIFY(allocations.load() > beforeSetup); // the counter does see the buffers
    const int onset2 = int((2.0 + 0.3) * rate) / n + 1;
    std::vector<Confirmation> got;
    got.reserve(4);
    const long before = allocations.load();
    int block = 0;
    for (size_t s = 0; s < x.size(); ++s) {
        confirmer.push(x[s]);
        if ((s + 1) % size_t(n) != 0)
            continue;
        if (block == onsetBlockFor(rate, n) || block == onset2)
            confirmer.noteStarted();
        const double hz = confirmer.blockDone();
        if (hz > 0.0)
            got.push_back({int64_t(s + 1), hz});
        ++block;
    }
    QCOMPARE(allocations.load() - before, 0L);
    QCOMPARE(got.size(), size_t(2)); // both notes were measured, not skipped
}

QTEST_APPLESS_MAIN(tst_PitchConfirmer)
#include "tst_pitchconfirmer.moc"
