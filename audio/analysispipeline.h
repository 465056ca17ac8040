#ifndef ANALYSISPIPELINE_H
#define ANALYSISPIPELINE_H

#include "audio/frameanalyser.h"
#include "audio/modes.h"
#include "audio/onsetdetector.h"
#include "audio/pitchconfirmer.h"

#include <QVector>
#include <cstdint>

class Band;
class InharmonicityMeter;

// The tuner's listening loop, apart from any device, timer or display: samples go in one
// at a time; strobe blocks, band motion, normalisation, onsets, pitch detection, spectrum
// frames and the band judgement's clock come out, as calls to the client. The capture
// (AudioIn), the command-line analysis and the benchmarks all drive this one class, so a
// recording is analysed exactly as the tuner analyses the same sound captured live.
//
// Nothing here allocates after setup(): push() runs in the 10 ms audio tick.
class AnalysisPipeline
{
public:
    AnalysisPipeline() = default;
    AnalysisPipeline(const AnalysisPipeline&) = delete;
    AnalysisPipeline& operator=(const AnalysisPipeline&) = delete;

    // What the pipeline reports, on the caller's thread, from inside push() or advance().
    class Client
    {
    public:
        virtual ~Client() = default;
        // A strobe block completed and the bands moved: the display is due a repaint.
        virtual void blockDone() { }
        // The band judgement is due: at every onset (before onset() is reported) and, on
        // the command line's clock, every JudgementPeriodMs (the app's timer does that).
        virtual void judgementDue() { }
        // A note started. pitchHz is the pitch detected on the onset's block (0 when
        // detection is off or found nothing); measurable says whether it lies where the
        // analyser can measure it, which is when a tuner may follow it.
        virtual void onset(double pitchHz, bool measurable)
        {
            (void)pitchHz;
            (void)measurable;
        }
        // The note that started at the latest onset was measured again once its attack
        // was over: pitchHz is its fundamental, within the measurable range. Reported
        // once per note, only when detection was on when it started; an onset that the
        // same note sounding on triggers starts no new note and is not confirmed again.
        // Whether the dial follows is NoteFollower's rule.
        virtual void noteConfirmed(double pitchHz) { (void)pitchHz; }
        // The armed capture began: specMode went from Armed to Capturing.
        virtual void countdownEnded() { }
        // A spectrum frame was captured while Capturing.
        virtual void spectrumCaptured() { }
        // The block's level is still within the hold margin of the latest onset.
        virtual void holding() { }
    };

    // The band judgement runs this often, and again at once at every onset.
    static constexpr int JudgementPeriodMs = 200;
    // The capture is read this often; the command line hands over samples in polls of it.
    static constexpr int PollMs = 10;

    // The strobe block size for a sample rate: a power of two near 60 blocks a second
    // (1024 at 44100 Hz). The spectrum analyser works on 8 blocks.
    static int blockSizeFor(int rate);
    // First sample of poll k, for a stream that starts at poll 0.
    static int64_t pollStart(int64_t k, int rate) { return k * PollMs * rate / 1000; }

    // Sizes both analysers for the rate (a rate of 0 or less gets the smallest block, and
    // every detected pitch is then out of range).
    bool setup(int rate);

    // The controls the analysis follows. The owner sets them before it pushes samples and
    // whenever they change; the pipeline itself only moves specMode from Armed to
    // Capturing at the end of the onset countdown.
    struct Controls
    {
        QVector<Band*>* bands = nullptr;   // strobe bands, first = reference; may be empty
        double sense = 1.0;                // strobe motion factor
        bool listen = true;                // false while the program plays its own tones
        bool detectPitch = true;           // measure the pitch at onsets
        SpecMode specMode = SpecMode::Off; // Pending works as Off, Held extracts nothing
        bool eightBit = false;             // amplitudes on the 8-bit scale
    };
    Controls controls;

    // One sample on the 16-bit scale (+-32768), or the 8-bit one when controls.eightBit.
    void push(double x);
    // The command line's band clock: ms more of audio have passed (one poll); the judgement
    // that fell due is reported. The app judges on its own timer and never calls this.
    void advance(int ms);

    // Where the reports go; null sends them nowhere.
    void setClient(Client* c) { client = c ? c : &none; }

    int rate() const { return sampleRate; }
    int blockSize() const { return strobeAnalyser.n; }
    // The lowest band frequency the strobe analyser can follow, cycles per input sample.
    double minRel() const { return 0.25 / strobeAnalyser.n; }
    int64_t samplesSeen() const { return samples; }

    FrameAnalyser strobeAnalyser;   // block N
    FrameAnalyser spectrumAnalyser; // block 8 N
    OnsetDetector onsets;
    PitchConfirmer confirmer; // names the note again after its attack
    // Also hears every sample when set (a piano being measured); not owned.
    InharmonicityMeter* meter = nullptr;
    // Whether the latest onset started a new note, rather than being a loud note that
    // the onset test took again; valid from the client's onset() on.
    bool newNote = false;
    // Whether notes are confirmed at all at this rate (NoteFollower::reset).
    bool confirms() const { return confirming; }

private:
    void strobeBlock();
    void spectrumSample(double x);

    Client none;
    Client* client = &none;
    int sampleRate = 0;
    int64_t samples = 0; // pushed since setup
    int64_t clockMs = 0; // the band clock, advanced by advance()
    int64_t nextJudgementMs = JudgementPeriodMs;
    bool confirming = false;  // the confirmer is set up for this rate
    bool confirmNote = false; // detection was on when the current note started
};

#endif // ANALYSISPIPELINE_H
