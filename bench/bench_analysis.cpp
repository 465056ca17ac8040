#include "audio/fastlog2.h"
#include "audio/fft.h"
#include "audio/frameanalyser.h"
#include "audio/samplerates.h"
#include "strobe/band.h"
#include "tests/support/allocationcounter.h"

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
    for (size_t s = 0; s < audio.size(); ++s) {
        const double t = double(s) / Rate;
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += 8000.0 / h * std::sin(2 * M_PI * 196.0 * h * t);
        audio[s] = x * std::exp(-0.2 * std::fmod(t, 2.5)) + noise(rng);
    }
    return audio;
}

// The two analysers as the 10 ms tick drives them: every sample into both, eight bands
// updated and normalised at every strobe block, a spectrum extracted at every spectrum
// frame (the continuous spectrum mode).
struct Pipeline
{
    FrameAnalyser strobe;
    FrameAnalyser spectrum;
    std::vector<std::unique_ptr<Band>> bands;
    QVector<QPoint> points;
    double baseRel = 0.0;
    double span = 0.0;
    int specRef = 0;

    Pipeline()
    {
        SampleRates::input = Rate;
        strobe.setup(Block);
        spectrum.setup(8 * Block);
        const int ratios[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int r : ratios) {
            bands.push_back(std::make_unique<Band>());
            bands.back()->setFreq(196.0 * r / Rate, r);
        }
        baseRel = bands.front()->rel;
        span = 8.0;
        spectrum.owner = {&baseRel, &span, &specRef, &points};
    }

    void run(const std::vector<double>& audio)
    {
        for (double x : audio) {
            if (spectrum.push(x)) {
                specRef = std::max(specRef, spectrum.level);
                spectrum.takeSpectrum();
            }
            if (strobe.push(x)) {
                double largest = 1280.0;
                for (auto& band : bands) {
                    strobe.updateBand(*band, 1.0);
                    largest = std::max(largest, band->amplitude);
                }
                for (auto& band : bands)
                    band->amplitude /= 2.0 * largest;
            }
        }
    }
};

void BM_StrobeAndSpectrumTenSeconds(benchmark::State& state)
{
    const std::vector<double> audio = makeAudio();
    Pipeline pipeline;
    pipeline.run(audio);   // warm-up: tables, the point list's buffer
    const long before = allocations.load();
    for (auto _ : state) {
        pipeline.run(audio);
        benchmark::DoNotOptimize(pipeline.bands.front()->phase);
    }
    state.counters["allocs"] = double(allocations.load() - before);
    state.counters["x_realtime"] = benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StrobeAndSpectrumTenSeconds)->Unit(benchmark::kMillisecond);

void BM_StrobeOnlyTenSeconds(benchmark::State& state)
{
    const std::vector<double> audio = makeAudio();
    FrameAnalyser strobe;
    strobe.setup(Block);
    Band bands[8];
    for (int r = 0; r < 8; ++r)
        bands[r].setFreq(196.0 * (r + 1) / Rate, r + 1);
    for (auto _ : state) {
        for (double x : audio)
            if (strobe.push(x))
                for (Band& band : bands)
                    strobe.updateBand(band, 1.0);
        benchmark::DoNotOptimize(bands[0].phase);
    }
    state.counters["x_realtime"] = benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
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
    fa.detectPitch();   // warm-up: the cosine table
    const long before = allocations.load();
    double f = 0.0;
    for (auto _ : state) {
        f = fa.detectPitch();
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
