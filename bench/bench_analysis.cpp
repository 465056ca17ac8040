#include "audio/analysispipeline.h"
#include "audio/fastlog2.h"
#include "audio/fft.h"
#include "audio/frameanalyser.h"
#include "audio/pitchconfirmer.h"
#include "strobe/band.h"
#include "tests/support/allocationcounter.h"
#include "tests/support/testtone.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Block = 1024;
constexpr int Seconds = 10;

// A plucked-string-like test signal: a 196 Hz note with decaying harmonics over a
// little noise, at about half of 16-bit full scale.
std::vector<double> makeAudio()
{
    std::vector<double> audio(Seconds * Rate);
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 30.0);
    const TestTone tone {196.0, TestTone::harmonic(6), 8000.0};
    for (size_t s = 0; s < audio.size(); ++s) {
        const double t = double(s) / Rate;
        audio[s] = tone.at(t) * std::exp(-0.2 * std::fmod(t, 2.5)) + noise(rng);
    }
    return audio;
}

// The analysis as the 10 ms tick drives it: every sample through the pipeline, eight
// bands updated and normalised at every strobe block, onsets with pitch detection, and a
// spectrum extracted at every spectrum frame (the continuous spectrum mode).
struct Pipeline
{
    AnalysisPipeline pipeline;
    QVector<Band*> bands;
    QVector<QPoint> points;
    double baseRel = 0.0;
    double span = 0.0;
    int specRef = 0;

    Pipeline()
    {
        pipeline.setup(Rate);
        for (int r = 1; r <= 8; ++r) {
            bands.append(new Band);
            bands.back()->setFreq(196.0 * r / Rate, r, Rate, Rate);
        }
        baseRel = bands.front()->rel;
        span = 8.0;
        pipeline.spectrumAnalyser.owner = {&baseRel, &span, &specRef, &points};
        AnalysisPipeline::Controls& c = pipeline.controls;
        c.bands = &bands;
        c.specMode = SpecMode::Continuous;
    }
    ~Pipeline() { qDeleteAll(bands); }

    void run(const std::vector<double>& audio)
    {
        for (double x : audio)
            pipeline.push(x);
    }
};

// Ten seconds of audio through the pipeline per iteration, after a warm-up run (tables,
// the point list's buffer), counting allocations after it.
void runTenSeconds(benchmark::State& state, const std::vector<double>& audio)
{
    Pipeline pipeline;
    pipeline.run(audio);
    const long before = allocations.load();
    for (auto _ : state) {
        pipeline.run(audio);
        benchmark::DoNotOptimize(pipeline.bands.front()->phase);
    }
    state.counters["allocs"] = double(allocations.load() - before);
    state.counters["x_realtime"] =
        benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StrobeAndSpectrumTenSeconds(benchmark::State& state)
{
    runTenSeconds(state, makeAudio());
}
BENCHMARK(BM_StrobeAndSpectrumTenSeconds)->Unit(benchmark::kMillisecond);

// Notes struck every 2 s, each a different pitch from E1 to C7 with a weak fundamental,
// decaying, over a little noise: the onset path and the note confirmation at work.
std::vector<double> makeNotes()
{
    const double pitches[Seconds / 2] = {41.2, 98.0, 261.6, 880.0, 2093.0};
    std::vector<double> audio(Seconds * Rate);
    std::mt19937 rng(43);
    std::normal_distribution<double> noise(0.0, 30.0);
    // The fundamental 1500 of 8000: 15 dB under the second partial.
    std::vector<double> partials = TestTone::harmonic(6);
    partials[0] = 1500.0 / 8000.0;
    for (size_t s = 0; s < audio.size(); ++s) {
        const double t = std::fmod(double(s) / Rate, 2.0);
        const TestTone note {pitches[s / (2 * Rate)], partials, 8000.0, 0.0, 1.5};
        audio[s] = note.at(t) + noise(rng);
    }
    return audio;
}

void BM_StrobeAndSpectrumNotesTenSeconds(benchmark::State& state)
{
    runTenSeconds(state, makeNotes());
}
BENCHMARK(BM_StrobeAndSpectrumNotesTenSeconds)->Unit(benchmark::kMillisecond);

// The same notes through the pipeline as the app runs it by default, the spectrum off:
// strobe blocks, eight bands, onsets with pitch detection and the note confirmation. The
// difference to BM_StrobeAndSpectrumNotesTenSeconds is the spectrum's share; "confirmed"
// counts the notes named after their attack (five notes).
void BM_NotesTenSeconds(benchmark::State& state)
{
    struct Counter : AnalysisPipeline::Client
    {
        int confirmed = 0;
        void noteConfirmed(double) override { ++confirmed; }
    } counter;
    const std::vector<double> audio = makeNotes();
    Pipeline pipeline;
    pipeline.pipeline.controls.specMode = SpecMode::Off;
    pipeline.pipeline.setClient(&counter);
    pipeline.run(audio);
    const long before = allocations.load();
    int confirmed = 0;
    for (auto _ : state) {
        counter.confirmed = 0;
        pipeline.run(audio);
        confirmed = counter.confirmed;
        benchmark::DoNotOptimize(pipeline.bands.front()->phase);
    }
    state.counters["allocs"] = double(allocations.load() - before);
    state.counters["confirmed"] = confirmed;
    state.counters["x_realtime"] =
        benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NotesTenSeconds)->Unit(benchmark::kMillisecond);

// The note confirmation alone on the same notes, driven as the pipeline drives it: every
// sample pushed, the onsets where the pipeline found them, blockDone after every block. Its
// time against BM_NotesTenSeconds is the confirmation's share of the pipeline.
void BM_ConfirmerNotesTenSeconds(benchmark::State& state)
{
    struct Onsets : AnalysisPipeline::Client
    {
        const AnalysisPipeline* pipeline = nullptr;
        std::vector<int64_t> at; // samples seen at each onset
        void onset(double, bool) override { at.push_back(pipeline->samplesSeen()); }
    } onsets;
    const std::vector<double> audio = makeNotes();
    Pipeline pipeline;
    pipeline.pipeline.controls.specMode = SpecMode::Off;
    onsets.pipeline = &pipeline.pipeline;
    pipeline.pipeline.setClient(&onsets);
    pipeline.run(audio);

    PitchConfirmer confirmer;
    const int n = pipeline.pipeline.blockSize();
    confirmer.setup(Rate, n);
    auto run = [&] {
        int confirmed = 0;
        size_t next = 0;
        for (size_t end = size_t(n); end <= audio.size(); end += size_t(n)) {
            for (size_t s = end - size_t(n); s < end; ++s)
                confirmer.push(audio[s]);
            if (next < onsets.at.size() && onsets.at[next] == int64_t(end)) {
                confirmer.noteStarted();
                ++next;
            }
            confirmed += confirmer.blockDone() > 0.0;
        }
        return confirmed;
    };
    run();
    const long before = allocations.load();
    int confirmed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(confirmed = run());
    state.counters["allocs"] = double(allocations.load() - before);
    state.counters["confirmed"] = confirmed;
    state.counters["onsets"] = double(onsets.at.size());
}
BENCHMARK(BM_ConfirmerNotesTenSeconds)->Unit(benchmark::kMillisecond);

void BM_StrobeOnlyTenSeconds(benchmark::State& state)
{
    const std::vector<double> audio = makeAudio();
    FrameAnalyser strobe;
    strobe.setup(Block);
    Band bands[8];
    for (int r = 0; r < 8; ++r)
        bands[r].setFreq(196.0 * (r + 1) / Rate, r + 1, Rate, Rate);
    for (auto _ : state) {
        for (double x : audio)
            if (strobe.push(x))
                for (Band& band : bands)
                    strobe.updateBand(band, 1.0);
        benchmark::DoNotOptimize(bands[0].phase);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StrobeOnlyTenSeconds)->Unit(benchmark::kMillisecond);

void BM_DetectPitch(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<double> audio = makeAudio();
    FrameAnalyser fa;
    fa.setup(n);
    size_t s = 0;
    for (int frames = 0; frames < 4;)
        frames += fa.push(audio[s++]);
    fa.detectPitch(Rate); // warm-up: the cosine table
    const long before = allocations.load();
    double f = 0.0;
    for (auto _ : state) {
        f = fa.detectPitch(Rate);
        benchmark::DoNotOptimize(f);
    }
    state.counters["allocs"] = double(allocations.load() - before);
    state.counters["hz"] = f;
}
BENCHMARK(BM_DetectPitch)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_Rdft(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<double> table(5 * n / 4), a(n), input(n);
    std::vector<int> bitrev(2 + int(std::ceil(std::sqrt(n / 4.0))));
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& x : input)
        x = uniform(rng);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), a.begin());
        rdft(n, 1, a.data(), bitrev.data(), table.data());
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_Rdft)->Arg(2048)->Arg(16384)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
