// Cost of the 10 ms capture tick: AudioIn::getData on 441 frames of a steady tone, that
// is conversion, two analyser pushes per sample, and about every 2.3 ticks a strobe block
// with its band updates. The display is not shown, so the repaint request costs nothing.
//
// Arguments of BM_Tick: spectrum mode (0 off, 2 continuous), number of bands,
// loudness (0: a quiet tone, one onset; 1: a loud tone, an onset and a pitch detection on
// every block).
// BM_Convert: the byte conversion alone, per 10 ms of 48000 Hz two-channel 24-bit input.

#include <benchmark/benchmark.h>

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audioformats.h"
#include "audio/audioin.h"
#include "audio/sampleconverter.h"
#include "tests/support/testtone.h"

namespace {

// Hands out the same 10 ms of a tone on every tick, endlessly and in phase.
class LoopSource : public QIODevice
{
public:
    LoopSource(const QByteArray& period, qint64 perTick)
        : data(period)
        , tickBytes(perTick)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void tick() { quota = tickBytes; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        qint64 n = 0;
        while (n < max && quota > 0) {
            const qint64 k = std::min({max - n, quota, qint64(data.size()) - pos});
            std::memcpy(out + n, data.constData() + pos, size_t(k));
            n += k;
            quota -= k;
            pos = (pos + k) % data.size();
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data;
    qint64 tickBytes;
    qint64 pos = 0;
    qint64 quota = 0;
};

// 441 Hz repeats exactly every 100 samples at 44100 Hz: a loop of 44100 samples is seamless.
QByteArray toneBytes(double amplitude)
{
    QByteArray b(44100 * 2, '\0');
    auto* s = reinterpret_cast<qint16*>(b.data());
    const TestTone tone {441.0, {1.0}, amplitude * 32767};
    for (int i = 0; i < 44100; ++i)
        s[i] = qint16(std::lround(tone.sample(i, 44100)));
    return b;
}

void BM_Tick(benchmark::State& state)
{
    AudioIn audio(nullptr, false);
    audio.strobe.canvas.map = false;
    QAudioFormat f = preferredInputFormat();
    audio.setFormat(f);
    QVector<QPoint> points;
    for (int i = 1; i <= state.range(1); ++i)
        points.append(QPoint(i, 1));
    audio.strobe.loadBands(points);
    audio.strobe.specMode = SpecMode(state.range(0));
    LoopSource source(toneBytes(state.range(2) ? 0.5 : 0.03), 882);
    audio.source = &source;
    for (int i = 0; i < 200; ++i) // warm-up: frames filled, onset over
        source.tick(), audio.getData();
    for (auto _ : state) {
        source.tick();
        audio.getData();
    }
    audio.source = nullptr;
    state.SetItemsProcessed(state.iterations() * 441);
}

void BM_Convert(benchmark::State& state)
{
    SampleLayout l;
    l.sampleSize = 24;
    l.channelCount = 2;
    const SampleConverter c(l);
    QByteArray bytes(480 * 6, '\x11');
    std::vector<double> out(480);
    for (auto _ : state) {
        c.convert(bytes.constData(), bytes.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 480);
}

} // namespace

BENCHMARK(BM_Tick)
    ->Args({0, 3, 0})
    ->Args({2, 3, 0})
    ->Args({0, 3, 1})
    ->Args({0, 12, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert);
