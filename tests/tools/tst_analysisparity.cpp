// The command line must judge a recording exactly as the tuner judges the same sound
// captured live: same onsets, same pitch following, same band states, cents and
// amplitudes. Both drive the same analysis pipeline; what this holds is the part around
// it that each side wires itself: the byte conversion and the controller's response to
// onsets and notes in the app, the note following and judgement in the command line. The
// tuner's band timer is replaced here by the command line's clock of samples (the only
// thing the two are allowed to do differently).
#include "audio/audioformats.h"
#include "audio/audioin.h"
#include "strobe/band.h"
#include "tools/fileanalysis.h"
#include "tests/support/testtone.h"
#include "tools/tuning.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int rate = 44100;

struct Note
{
    double hz; // 0 for a rest
    double seconds;
    double amplitude; // on the 16-bit scale
    double decay;     // per second
};

// Notes with three harmonics over a little noise (fixed seed), rounded to 16-bit values as
// a capture would deliver them.
std::vector<double> render(const QVector<Note>& notes)
{
    std::vector<double> x;
    quint32 seed = 12345;
    for (const Note& n : notes) {
        const long count = std::lround(n.seconds * rate);
        const TestTone tone {n.hz, TestTone::harmonic(3), n.amplitude, 0.0, n.decay};
        for (long i = 0; i < count; ++i) {
            const double t = double(i) / rate;
            seed = seed * 1664525u + 1013904223u;
            const double noise = 60.0 * (double(seed >> 8) / double(1u << 24) - 0.5);
            const double v = (n.hz > 0.0 ? tone.at(t) : 0.0) + noise;
            x.push_back(std::max(-32768.0, std::min(32767.0, std::floor(v + 0.5))));
        }
    }
    return x;
}

QByteArray pcm16(const double* x, int count)
{
    QByteArray b(count * 2, '\0');
    for (int i = 0; i < count; ++i) {
        const qint16 v = qint16(x[i]);
        std::memcpy(b.data() + 2 * i, &v, 2); // little-endian host, as the format says
    }
    return b;
}

QString describe(const Band* b)
{
    return QStringLiteral("state %1, %2 cents, amplitude %3, rel %4")
        .arg(b->state)
        .arg(b->centsDev, 0, 'g', 17)
        .arg(b->amplitude, 0, 'g', 17)
        .arg(b->rel, 0, 'g', 17);
}

} // namespace

Q_DECLARE_METATYPE(Note)

class tst_AnalysisParity : public QObject
{
    Q_OBJECT

private slots:
    void sameJudgements_data();
    void sameJudgements();
};

void tst_AnalysisParity::sameJudgements_data()
{
    QTest::addColumn<QVector<Note>>("notes");
    QTest::addColumn<QString>("bands");
    QTest::addColumn<int>("note"); // fixed target note, -1 to follow the pitch
    QTest::addColumn<bool>("map"); // bands on their nearest scale notes (the app's map switch)

    QTest::newRow("a melody that the target follows, with a rest")
        << QVector<Note> {{0.0, 0.3, 0.0, 0.0},
                          {440.0 * std::exp2(7.0 / 1200), 1.2, 8000.0, 1.2},
                          {261.63 * std::exp2(-12.0 / 1200), 1.0, 9000.0, 1.5},
                          {0.0, 0.4, 0.0, 0.0},
                          {523.25 * std::exp2(3.0 / 1200), 1.0, 6000.0, 1.0},
                          {98.0, 1.2, 12000.0, 1.0}}
        << "1/1,2/1,3/1" << -1 << false;
    QTest::newRow("a fixed note against a flat tone, on ratio and cents bands")
        << QVector<Note> {{0.0, 0.2, 0.0, 0.0}, {440.0 * std::exp2(-9.0 / 1200), 2.0, 7000.0, 0.8}}
        << "1/1,3/2,2/1,700c" << 9 << false;
    QTest::newRow("a loud steady tone, an onset on every block")
        << QVector<Note> {{0.0, 0.2, 0.0, 0.0}, {330.0, 1.5, 16000.0, 0.0}} << "1/1,2/1" << -1 << false;
    // With the map on, the third and fifth harmonic bands sit on tempered notes that the
    // pure harmonics miss by about 2 and 14 cents: both sides must miss them alike.
    QTest::newRow("the note map on, the target following a melody")
        << QVector<Note> {{0.0, 0.3, 0.0, 0.0},
                          {261.63, 1.2, 9000.0, 1.0},
                          {0.0, 0.3, 0.0, 0.0},
                          {392.0 * std::exp2(5.0 / 1200), 1.2, 8000.0, 1.2}}
        << "1/1,2/1,3/1,5/1" << -1 << true;
    QTest::newRow("the note map on, a fixed note, a band in cents")
        << QVector<Note> {{0.0, 0.2, 0.0, 0.0}, {440.0 * std::exp2(4.0 / 1200), 2.0, 7000.0, 0.8}}
        << "1/1,3/1,650c" << 9 << true;
}

void tst_AnalysisParity::sameJudgements()
{
    QFETCH(QVector<Note>, notes);
    QFETCH(QString, bands);
    QFETCH(int, note);
    QFETCH(bool, map);
    const std::vector<double> x = render(notes);

    AudioIn audio(nullptr, false);
    QAudioFormat format = preferredInputFormat();
    format.setSampleRate(rate);
    audio.setFormat(format);
    Strobe& strobe = audio.strobe;
    Scale& scale = strobe.scale;
    strobe.canvas.map = map;
    QVector<QPoint> points;
    FileAnalysis::Options options;
    for (const QString& token : bands.split(QLatin1Char(','))) {
        BandSpec spec;
        QVERIFY(BandSpec::parse(token, spec));
        options.bands.append(spec);
        points.append(QPoint(spec.num, spec.den));
    }
    strobe.loadBands(points);
    // What the panel does: it sets the dials and the frequency once it has loaded, and
    // then the note dial follows each detected note.
    connect(&scale, SIGNAL(newFreq(double)), &strobe, SLOT(setFrequency(double)));
    if (note < 0) {
        connect(&scale, &Scale::setAuto, &scale, [&scale](QVariant n, QVariant o) {
            scale.setNote(n.toInt());
            scale.setOctave(o.toInt());
            scale.setFreq();
        });
    }
    scale.setNote(note < 0 ? scale.refNote : note);
    scale.setOctave(4);
    scale.setFreq();
    options.note = note;
    options.octave = 4;
    options.map = map;

    const Tuning tuning;
    FileAnalysis cli(tuning, options, rate);
    int cliOnsets = 0;
    cli.report = [&cliOnsets](const AnalysisRecord& r) { cliOnsets += r.type == AnalysisRecord::Onset; };
    QCOMPARE(cli.bandList().size(), strobe.bands.size());

    // The band timer, on the command line's clock: judges a period after the latest
    // judgement or onset, checked at the end of every poll.
    constexpr int period = AnalysisPipeline::JudgementPeriodMs;
    qint64 clockMs = 0;
    qint64 nextJudgementMs = period;
    int appOnsets = 0;
    int judged = 0;
    const double firstTarget = strobe.frequency;
    bool targetMoved = false;
    for (qint64 k = 0;; ++k) {
        const qint64 a = FileAnalysis::pollStart(k, rate);
        if (a >= qint64(x.size()))
            break;
        const qint64 b = std::min<qint64>(FileAnalysis::pollStart(k + 1, rate), qint64(x.size()));
        const int count = int(b - a);

        QBuffer buffer;
        buffer.setData(pcm16(x.data() + a, count));
        buffer.open(QIODevice::ReadOnly);
        audio.source = &buffer;
        const int frames = strobe.canvas.frameCount;
        audio.getData();
        audio.source = nullptr;
        // A poll completes at most one block; only an onset sets the countdown to 11.
        if (strobe.canvas.frameCount != frames
            && audio.pipeline.onsets.onsetCountdown == OnsetDetector::Countdown) {
            ++appOnsets;
            nextJudgementMs = clockMs + period;
        }
        clockMs += AnalysisPipeline::PollMs;
        while (clockMs >= nextJudgementMs) {
            strobe.updateBands();
            nextJudgementMs += period;
        }
        cli.poll(x.data() + a, count);

        targetMoved = targetMoved || strobe.frequency != firstTarget;
        // Same code on the same numbers: the same bits, no tolerance.
        for (int i = 0; i < strobe.bands.size(); ++i) {
            const Band* p = strobe.bands[i];
            const Band* q = cli.bandList()[i];
            if (p->state != q->state || p->centsDev != q->centsDev || p->amplitude != q->amplitude
                || p->rel != q->rel) {
                QFAIL(qPrintable(QStringLiteral("poll %1, band %2: app %3; command line %4")
                                     .arg(k)
                                     .arg(i)
                                     .arg(describe(p), describe(q))));
            }
            judged += p->state >= 4 && p->state <= 6;
        }
    }
    QCOMPARE(appOnsets, cliOnsets);
    // The rows are worth comparing only if they reached the judgements and onsets.
    QVERIFY(appOnsets > 0);
    QVERIFY(judged > 0);
    QCOMPARE(targetMoved, note < 0);
}

QTEST_MAIN(tst_AnalysisParity)
#include "tst_analysisparity.moc"
