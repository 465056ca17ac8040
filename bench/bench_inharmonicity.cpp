// Cost of measuring a piano note's inharmonicity.
//
// BM_LiveMeasure: one reading of the live meter (the window a note needs: 65536 samples
// in the bass, 32768 above, at 44100 Hz), which the piano window takes five times a
// second while a note sounds: its share of a core is 5 x the time per reading.
// BM_FileMeasure: `vorabell-cli inharmonicity` on one rendered 2.1 s note, reading to the
// measurement, without the process start: the real-time factor is 2.1 s over the time.
// Both also say how many partials the fit used.

#include <benchmark/benchmark.h>

#include "audio/inharmonicitymeter.h"
#include "tests/support/stiffstringtone.h"
#include "tools/notemeasurement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sndfile.h>

namespace {

void BM_LiveMeasure(benchmark::State& state)
{
    const int rate = 44100;
    StiffStringTone tone;
    tone.f1 = double(state.range(0));
    tone.B = tone.f1 < 110.0 ? 1.5e-4 : 7e-4;
    const std::vector<double> x = tone.render(rate);
    InharmonicityMeter meter;
    meter.setup(rate);
    for (double v : x)
        meter.push(v);
    StiffStringFit fit;
    for (auto _ : state) {
        meter.measure(tone.f1, fit);
        benchmark::DoNotOptimize(fit.B);
    }
    state.counters["partials"] = fit.count;
    state.counters["window"] = meter.windowFor(tone.f1);
}
BENCHMARK(BM_LiveMeasure)
    ->Arg(28)
    ->Arg(55)
    ->Arg(220)
    ->Arg(880)
    ->Arg(2093)
    ->Unit(benchmark::kMillisecond);

void BM_FileMeasure(benchmark::State& state)
{
    const int rate = 44100;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.wav"));
    StiffStringTone tone;
    tone.f1 = double(state.range(0));
    tone.seconds = 1.8;
    std::vector<double> x(size_t(0.3 * rate), 0.0);
    const std::vector<double> note = tone.render(rate);
    x.insert(x.end(), note.begin(), note.end());
    std::vector<short> pcm(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        pcm[i] = short(std::max(-32768.0, std::min(32767.0, x[i])));
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    sf_write_short(f, pcm.data(), sf_count_t(pcm.size()));
    sf_close(f);
    NoteMeasurement m;
    for (auto _ : state) {
        m = NoteMeasurement::ofFile(path);
        benchmark::DoNotOptimize(m.fit.B);
    }
    state.counters["partials"] = m.fit.count;
    state.counters["realtime_x"] =
        benchmark::Counter(double(x.size()) / rate * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileMeasure)->Arg(28)->Arg(220)->Arg(2093)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
