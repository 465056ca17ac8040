#ifndef FILEANALYSIS_H
#define FILEANALYSIS_H

#include "audio/analysispipeline.h"
#include "audio/notefollower.h"
#include "tools/tuning.h"

#include <QList>
#include <QVector>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class Band;
class StretchCurve;

// One band as given on the command line: a ratio num/den, or num cents when den is 0.
struct BandSpec
{
    int num = 1;
    int den = 1;
    QString text; // as shown in the output: "3/2" or "700c"

    // Parses "p/q", "p" (p/1) or "Nc" (cents); false for anything else.
    static bool parse(const QString& token, BandSpec& out);
};

// What the analysis reports: a judgement of every band, a note onset, or the note named
// again once its attack is over.
struct AnalysisRecord
{
    enum Type { Bands, Onset, Note };
    struct BandResult
    {
        QString ratio;
        double refHz = 0.0;
        double cents = 0.0;
        double amplitude = 0.0;
        int state = 0;
    };

    Type type = Bands;
    double t = 0.0; // seconds of audio
    int note = 0;
    int octave = 0;
    double targetHz = 0.0;  // Bands: the frequency the bands are tuned to
    double pitchHz = 0.0;   // Onset, Note: detected pitch
    bool pitchUsed = false; // Onset, Note: the pitch lay in the detectable range
    double cents = 0.0;     // Onset, Note: deviation of the pitch from its nearest note
    bool changed = false;   // Note: the bands (the dial) went to this note
    QList<BandResult> bands;
};

// The tuner's listening loop run over recorded samples: the pipeline the app runs on
// captured sound, with the band judgement on the pipeline's clock of samples instead of a
// timer. The caller hands in one poll's worth of samples at a time (10 ms, as the app's
// poll timer would deliver them).
class FileAnalysis : private AnalysisPipeline::Client
{
public:
    struct Options
    {
        QList<BandSpec> bands;
        int note = -1; // fixed target note, or -1 to follow detected pitches
        int octave = 4;
        double sense = 1.0;
        int slack = 5;
        // A piano's curve (not owned), or null: with one, each note is tuned to its key's
        // stretched target and its harmonic bands to that key's stretched partials, as the
        // app does when it tunes to a piano's curve.
        const StretchCurve* piano = nullptr;
        bool map = false; // bands tuned to their nearest scale notes, as the app's map mode
    };

    FileAnalysis(const Tuning& tuning, const Options& options, int sampleRate);
    ~FileAnalysis() override;
    FileAnalysis(const FileAnalysis&) = delete;
    FileAnalysis& operator=(const FileAnalysis&) = delete;

    std::function<void(const AnalysisRecord&)> report;

    // Samples of one poll, on the 16-bit scale; then the poll clock advances by 10 ms
    // and a band judgement that fell due runs.
    void poll(const double* samples, int count);

    // Samples [begin, end) of poll k, for a stream that starts at poll 0.
    static int64_t pollStart(int64_t k, int sampleRate)
    {
        return AnalysisPipeline::pollStart(k, sampleRate);
    }

    int blockSize() const { return pipeline.blockSize(); }
    int64_t samplesSeen() const { return pipeline.samplesSeen(); }
    const QVector<Band*>& bandList() const { return bands; }

    // Median of the deviations judged flat, in tune or sharp, per band; NaN without any.
    double medianCents(int band) const;
    int judged(int band) const;

private:
    void judgementDue() override;
    void onset(double pitchHz, bool measurable) override;
    void noteConfirmed(double pitchHz) override;
    void pitchRecord(AnalysisRecord::Type type, double pitchHz, bool measurable);
    void retune(double hz);
    int key(int note, int octave) const;
    double now() const; // seconds of audio so far

    const Tuning& tuning;
    Options options;
    int rate;
    AnalysisPipeline pipeline;
    NoteFollower follower;
    QVector<Band*> bands;
    double frequency = 0.0; // target in Hz
    int note = 0;
    int octave = 0;
    std::vector<std::vector<double>> judgedCents;
};

#endif // FILEANALYSIS_H
