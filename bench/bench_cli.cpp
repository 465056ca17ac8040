// vorabell-cli's analysis over 60 s of 44100 Hz audio: the analysis alone on samples in
// memory, and the whole path from a WAV file. The counter "realtime" is seconds of audio
// per second of CPU.
#include "tests/support/testtone.h"
#include "tools/fileanalysis.h"
#include "tools/soundfile.h"
#include "tools/tuning.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int seconds = 60;

// A plucked string: a 440 Hz tone with three harmonics, restruck every 2 s and decaying,
// so the onset test and pitch detection run as they would on a real recording.
std::vector<double> pluckedNotes()
{
    // Holds 44100 * 60 = 2646000 samples, one channel.
    std::vector<double> x(size_t(rate) * seconds);
    for (size_t i = 0; i < x.size(); ++i) {
        // Time since the last strike: the remainder returns to 0 every 88200 samples, which
        // restarts the decay.
        const double t = double(i % (2 * rate)) / rate;
        // The integer division numbers the notes, and % 5 cycles them through 440, 440.44, 440.88,
        // 441.32 and 441.76 Hz. Sample 88200 begins note 1, at 440.44 Hz.
        const double f = 440.0 * (1.0 + 0.001 * double(i / (2 * rate) % 5));
        // Whole values survive the conversion to short in BM_AnalysisFromWavFile unchanged, so
        // both benchmarks analyse the same signal.
        x[i] = std::floor(TestTone {f, TestTone::harmonic(4), 3000.0, 0.0, 1.5}.at(t));
    }
    return x;
}

FileAnalysis::Options defaultOptions()
{
    FileAnalysis::Options o;
    for (const char* b : {"1/1", "2/1", "3/1"}) {
        BandSpec s;
        BandSpec::parse(QString::fromLatin1(b), s);
        o.bands.append(s);
    }
    return o;
}

void BM_AnalysisOnSamples(benchmark::State& state)
{
    const std::vector<double> x = pluckedNotes();
    const Tuning tuning;
    const FileAnalysis::Options options = defaultOptions();
    int records = 0;
    for (auto _ : state) {
        // Built anew in each iteration so that no state carries over from the previous pass; its
        // construction is therefore timed too.
        FileAnalysis analysis(tuning, options, rate);
        analysis.report = [&records](const AnalysisRecord&) { ++records; };
        for (int64_t k = 0;; ++k) {
            const int64_t a = FileAnalysis::pollStart(k, rate);
            if (a >= int64_t(x.size()))
                break;
            // Each poll ends where the next one starts, so no sample is skipped or repeated; the
            // last is cut at the end of the data.
            const int64_t b = std::min<int64_t>(FileAnalysis::pollStart(k + 1, rate), int64_t(x.size()));
            analysis.poll(x.data() + a, int(b - a));
        }
        benchmark::DoNotOptimize(records);
    }
    // kIsRate divides by the elapsed time: 10 iterations in 2 s would give 60 * 10 / 2 = 300.
    state.counters["realtime"] =
        benchmark::Counter(double(seconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalysisOnSamples)->Unit(benchmark::kMillisecond);

void BM_AnalysisFromWavFile(benchmark::State& state)
{
    const QString path = QDir::temp().filePath(QStringLiteral("vorabell-bench-cli.wav"));
    {
        // This scope frees both sample buffers before the timed loop.
        const std::vector<double> x = pluckedNotes();
        std::vector<short> pcm(x.begin(), x.end());
        SF_INFO info = {};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        if (!f) {
            state.SkipWithError("cannot write the WAV file");
            return;
        }
        sf_writef_short(f, pcm.data(), sf_count_t(pcm.size()));
        sf_close(f);
    }
    const Tuning tuning;
    const FileAnalysis::Options options = defaultOptions();
    // Room for 441 + 2 = 443 samples. The read below does not check this, so a longer poll step
    // needs a larger buffer.
    std::vector<double> chunk(rate / 100 + 2);
    for (auto _ : state) {
        // Opened inside the loop, so opening and decoding the file count towards the time.
        SoundFile sound;
        if (!sound.open(path).isEmpty()) {
            state.SkipWithError("cannot read the WAV file");
            // Leaves only the loop, so the temporary file is still removed below.
            break;
        }
        FileAnalysis analysis(tuning, options, rate);
        for (int64_t k = 0;; ++k) {
            const int want =
                int(FileAnalysis::pollStart(k + 1, rate) - FileAnalysis::pollStart(k, rate));
            const int got = sound.read(chunk.data(), want);
            if (got <= 0)
                break;
            analysis.poll(chunk.data(), got);
        }
        benchmark::DoNotOptimize(analysis.samplesSeen());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(seconds) * state.iterations(), benchmark::Counter::kIsRate);
    QFile::remove(path);
}
BENCHMARK(BM_AnalysisFromWavFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
