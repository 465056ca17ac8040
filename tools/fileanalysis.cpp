#include "tools/fileanalysis.h"

#include "scale/pianokeyboard.h"
#include "scale/stretchcurve.h"
#include "strobe/band.h"
#include "strobe/bandjudge.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

bool BandSpec::parse(const QString& token, BandSpec& out)
{
    static const QRegularExpression cents(QStringLiteral("^([+-]?\\d{1,5})c$"));
    static const QRegularExpression ratio(QStringLiteral("^(\\d{1,9})(?:/(\\d{1,9}))?$"));
    const QString t = token.trimmed();
    QRegularExpressionMatch m = cents.match(t);
    if (m.hasMatch()) {
        out.num = m.captured(1).toInt();
        out.den = 0;
        out.text = QString::number(out.num) + QLatin1Char('c');
        return true;
    }
    m = ratio.match(t);
    if (!m.hasMatch())
        return false;
    const int num = m.captured(1).toInt();
    const int den = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    if (num < 1 || den < 1)
        return false;
    out.num = num;
    out.den = den;
    out.text = QStringLiteral("%1/%2").arg(num).arg(den);
    return true;
}

FileAnalysis::FileAnalysis(const Tuning& tuning, const Options& options, int sampleRate)
    : tuning(tuning)
    , options(options)
    , rate(sampleRate)
    , judgedCents(size_t(options.bands.size()))
{
    pipeline.setup(rate);
    pipeline.setClient(this);
    follower.reset(pipeline.confirms());
    pipeline.controls.bands = &bands;
    pipeline.controls.sense = options.sense;
    // No tones of its own are played here, so it always listens.
    pipeline.controls.listen = true;

    for (const BandSpec& spec : options.bands) {
        Band* band = new Band;
        band->num = spec.num;
        band->den = spec.den;
        bands.append(band);
    }
    if (options.note >= 0) {
        note = options.note;
        octave = options.octave;
    } else {
        note = tuning.table.refNote;
        octave = tuning.table.refOctave;
    }
    retune(tuning.frequency(note, octave));
}

FileAnalysis::~FileAnalysis()
{
    qDeleteAll(bands);
}

void FileAnalysis::poll(const double* x, int count)
{
    for (int i = 0; i < count; ++i)
        pipeline.push(x[i]);
    pipeline.advance(AnalysisPipeline::PollMs);
}

double FileAnalysis::now() const
{
    return double(pipeline.samplesSeen()) / rate;
}

void FileAnalysis::onset(double pitchHz, bool measurable)
{
    pitchRecord(AnalysisRecord::Onset, pitchHz, measurable);
}

// The note named again after its attack: a record of its own, and the bands follow it
// as the app's dial does (NoteFollower).
void FileAnalysis::noteConfirmed(double pitchHz)
{
    pitchRecord(AnalysisRecord::Note, pitchHz, true);
}

void FileAnalysis::pitchRecord(AnalysisRecord::Type type, double pitchHz, bool measurable)
{
    AnalysisRecord record;
    record.type = type;
    record.t = now();
    record.pitchHz = pitchHz;
    record.pitchUsed = measurable;
    bool follow =
        type == AnalysisRecord::Onset && follower.onset(pipeline.newNote, measurable, record.t);
    if (record.pitchUsed) {
        const Tuning::Nearest near = tuning.nearest(pitchHz);
        record.note = near.note;
        record.octave = near.octave;
        record.cents = near.cents;
        // Following the pitch: the note dial moves to the nearest note, which retunes
        // the bands to it.
        if (type == AnalysisRecord::Note)
            follow = follower.confirmed(key(near.note, near.octave), key(note, octave));
        if (options.note < 0 && near.note >= 0 && follow) {
            note = near.note;
            octave = near.octave;
            retune(tuning.frequency(note, octave));
            record.changed = type == AnalysisRecord::Note;
        }
    }
    if (report)
        report(record);
}

// One number per note of the scale in every octave, as the follower compares them.
int FileAnalysis::key(int note, int octave) const
{
    return octave * (tuning.count() + 1) + note;
}

// Tunes every band as the strobe controller does: to its ratio of the target, or with
// the note map on to the scale note nearest that ratio. No sound is played here: the
// playback rate is the capture's, which keeps every band's tone below its Nyquist limit
// and quiet.
void FileAnalysis::retune(double hz)
{
    double B = 0.0;
    if (options.piano) {
        const int pianoKey = PianoKeyboard::keyNear(hz, options.piano->concertHz());
        if (pianoKey != 0) {
            hz = options.piano->at(pianoKey).targetHz;
            B = options.piano->at(pianoKey).B;
        }
    }
    frequency = hz;
    if (options.map)
        Band::tuneToNotes(bands, hz, tuning.table, rate, rate, pipeline.minRel(), 0.0);
    else
        Band::tuneAll(bands, hz, rate, rate, pipeline.minRel(), 0.0, B);
}

// The band judgement of the strobe controller.
void FileAnalysis::judgementDue()
{
    AnalysisRecord record;
    record.type = AnalysisRecord::Bands;
    record.t = now();
    record.note = note;
    record.octave = octave;
    record.targetHz = frequency;

    for (int i = 0; i < bands.size(); ++i) {
        Band* band = bands[i];
        BandJudge::judge(*band, options.slack, false);
        if (band->state >= 4 && band->state <= 6)
            judgedCents[size_t(i)].push_back(band->centsDev);

        AnalysisRecord::BandResult result;
        result.ratio = options.bands[i].text;
        result.refHz = band->rel * rate;
        result.cents = band->centsDev;
        result.amplitude = band->amplitude;
        result.state = band->state;
        record.bands.append(result);
    }
    if (report)
        report(record);
}

double FileAnalysis::medianCents(int band) const
{
    if (band < 0 || size_t(band) >= judgedCents.size() || judgedCents[size_t(band)].empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v = judgedCents[size_t(band)];
    std::sort(v.begin(), v.end());
    const size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

int FileAnalysis::judged(int band) const
{
    if (band < 0 || size_t(band) >= judgedCents.size())
        return 0;
    return int(judgedCents[size_t(band)].size());
}
