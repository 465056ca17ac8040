#include "tools/notemeasurement.h"

#include "audio/analysispipeline.h"
#include "audio/inharmonicitymeter.h"
#include "tools/soundfile.h"

#include <cmath>
#include <vector>

namespace {

// The longest stretch of a file read for one note: a held piano note has died away long
// before, and a file of a whole performance is not one sampled note.
constexpr double MostSeconds = 30.0;
// The measurement starts this long after the onset: the hammer's knock and the first
// moments of a string settling into its partials are over.
constexpr double AfterAttackSeconds = 0.1;
// The confirmer names a note or gives up well within this time after the onset.
constexpr double NamingSeconds = 2.0;

// Where the note starts and what the tuner names it, as the app would on the same sound.
class NoteFinder : public AnalysisPipeline::Client
{
public:
    explicit NoteFinder(AnalysisPipeline& pipeline)
        : pipeline(pipeline)
    {
    }
    void onset(double pitchHz, bool measurable) override
    {
        if (onsetAt < 0) {
            onsetAt = pipeline.samplesSeen();
            onsetHz = measurable ? pitchHz : 0.0;
        }
    }
    void noteConfirmed(double pitchHz) override
    {
        if (confirmedHz <= 0.0 && onsetAt >= 0)
            confirmedHz = pitchHz;
    }
    AnalysisPipeline& pipeline;
    int64_t onsetAt = -1;
    double onsetHz = 0.0;
    double confirmedHz = 0.0;
};

} // namespace

NoteMeasurement NoteMeasurement::ofFile(const QString& path, double concertHz)
{
    NoteMeasurement m;
    m.file = path;
    SoundFile sound;
    m.error = sound.open(path);
    if (!m.ok())
        return m;
    const int rate = sound.sampleRate();
    std::vector<double> x(size_t(std::min<int64_t>(sound.frames(), int64_t(MostSeconds * rate))));
    int have = 0;
    while (have < int(x.size())) {
        const int got = sound.read(x.data() + have, int(x.size()) - have);
        if (got <= 0)
            break;
        have += got;
    }
    x.resize(size_t(have));

    AnalysisPipeline pipeline;
    // One meter for every file of a run: its transform tables and window are made once per
    // rate, which was most of the work of a short note.
    static InharmonicityMeter meter;
    if (!pipeline.setup(rate) || (meter.rate() != rate && !meter.setup(rate))) {
        m.error = QStringLiteral("unusable sample rate %1 Hz").arg(rate);
        return m;
    }
    NoteFinder finder(pipeline);
    pipeline.setClient(&finder);
    // The note is named within a second of its onset; the rest of the file is only measured.
    const int64_t enough = int64_t(NamingSeconds * rate);
    for (int i = 0; i < have; ++i) {
        pipeline.push(x[size_t(i)]);
        if (finder.confirmedHz > 0.0
            || (finder.onsetAt >= 0 && pipeline.samplesSeen() - finder.onsetAt > enough))
            break;
    }
    const double hint = finder.confirmedHz > 0.0 ? finder.confirmedHz : finder.onsetHz;
    if (finder.onsetAt < 0 || !(hint > 0.0)) {
        m.error = QStringLiteral("no note found");
        return m;
    }

    // The onset test fires at the end of the block that holds the attack.
    const int start = int(std::max<int64_t>(0, finder.onsetAt - pipeline.blockSize()))
        + int(AfterAttackSeconds * rate);
    const int count = std::max(0, have - start);
    // A file holds the whole note: its partials are measured over as much of the sustain as
    // the longest window takes, which averages out the drift of the first moments.
    int window = meter.longestWindow();
    while (window > count && window > 16)
        window /= 2;
    InharmonicityMeter::Outcome outcome = meter.measure(x.data() + start, count, hint, m.fit, window);
    // A short treble note has died away before the middle of the longest window, where a
    // Gaussian window looks: then the window a live reading takes, from the attack on.
    if (outcome != InharmonicityMeter::Measured)
        outcome = meter.measure(x.data() + start, count, hint, m.fit);
    if (outcome != InharmonicityMeter::Measured) {
        m.error = QString::fromLatin1(InharmonicityMeter::reason(outcome));
        return m;
    }
    const int midi = int(std::lround(69.0 + 12.0 * std::log2(m.fit.f1Hz / concertHz)));
    m.noteIndex = ((midi % 12) + 12) % 12;
    m.octave = midi / 12 - 1;
    m.key = midi - 20;
    if (m.key < 1 || m.key > 88) {
        m.key = 0;
        m.error = QString::fromLatin1(InharmonicityMeter::reason(InharmonicityMeter::OutOfRange));
        m.fit.ok = false;
    }
    return m;
}
