// Repaint cost of the strobe display: one paint event into a 1920 x 1080 image with the
// raster engine, every band moving as it would between two strobe blocks.
//
// Arguments of BM_Paint: look (0 rows, 1 fan), band count, labels shown, and the number of
// spectrum peaks (0: no spectrum overlay).

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <cmath>

#include "audio/fastlog2.h"
#include "audio/samplerates.h"
#include "scale/scale.h"
#include "strobe/band.h"
#include "strobe/canvas.h"
#include "tests/support/allocationcounter.h"

namespace {

struct Display
{
    QVector<Band*> bands;
    Scale scale;
    Canvas canvas {&bands, &scale};
    QImage image {1920, 1080, QImage::Format_ARGB32_Premultiplied};

    Display(bool fan, int count, bool labels, int peaks)
    {
        const double baseRel = 110.0 / SampleRates::input;
        for (int i = 0; i < count; ++i) {
            auto* b = new Band;
            b->num = i + 1;
            b->den = 1;
            b->halfPeriod = 0.5 / (i + 1);
            b->rel = baseRel * (i + 1);
            b->state = i % 3 == 2 ? 4 : 5;
            b->amplitude = 0.1 + 0.05 * (i % 5);
            b->phaseStep = 0.02 * (i + 1);
            b->centsDev = 1.5 * i - 4;
            b->offsetRel = 0.01 * b->centsDev * b->rel;
            b->mappedNote = (9 + 7 * i) % 12; // sharps and flats among them
            b->mappedOctave = 2 + i / 3;
            bands.append(b);
        }
        bands[0]->toneOn = true;
        canvas.toneCount = 1;
        canvas.retro = fan;
        canvas.showMults = labels;
        canvas.map = true;
        canvas.hertz = false;
        canvas.fps = 43;
        canvas.multTimer.stop();
        canvas.fpsTimer.stop();
        canvas.setAttribute(Qt::WA_OpaquePaintEvent, !fan);
        canvas.specLeft = fastLog2Q16(baseRel / 2.2);
        canvas.specWidth = fastLog2Q16(4.84 * count);
        canvas.spectrumShown = peaks > 0;
        // Peaks spread across the window, each a valley-peak-peak-valley group, valleys
        // near the bottom as over a quiet noise floor.
        for (int k = 0; k < peaks; ++k) {
            const int x = canvas.specLeft + (k * canvas.specWidth) / peaks;
            const int step = canvas.specWidth / (4 * peaks);
            const int depth = 200000 + (k * 37 % 11) * 100000;
            canvas.specPoints << QPoint(x, 1700000) << QPoint(x + step, depth) << QPoint(x + step, depth)
                              << QPoint(x + 2 * step, 1600000);
        }
        canvas.resize(image.size());
    }
    ~Display() { qDeleteAll(bands); }

    void advance()
    {
        for (Band* b : bands) {
            b->phase += b->phaseStep;
            if (b->phase > 0)
                b->phase -= 2;
        }
    }
};

// Repaints with the bands moving, after two that warm the caches (geometry, glyphs, fonts).
void measureRepaints(benchmark::State& state, Display& d)
{
    d.canvas.render(&d.image);
    d.canvas.render(&d.image);
    const long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        d.advance();
        d.canvas.render(&d.image);
        benchmark::DoNotOptimize(d.image.constBits());
        ++frames;
    }
    state.counters["allocs/frame"] = double(allocations.load() - before) / std::max(frames, 1L);
}

void BM_Paint(benchmark::State& state)
{
    Display d(state.range(0) != 0, int(state.range(1)), state.range(2) != 0, int(state.range(3)));
    measureRepaints(state, d);
}

void paintArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"fan", "bands", "labels", "peaks"});
    for (int fan : {0, 1})
        for (int count : {3, 8})
            for (int labels : {0, 1})
                b->Args({fan, count, labels, 0});
    for (int count : {3, 8})
        for (int peaks : {8, 60})
            b->Args({0, count, 0, peaks});
}

BENCHMARK(BM_Paint)->Apply(paintArgs)->Unit(benchmark::kMillisecond);

// Each look on a scaled screen (percent of device pixels per widget pixel), filling the
// same 1920 x 1080 device pixels, from cached textures and layers where they apply (fast 1)
// or with everything painted directly (fast 0). Looks: 0 rows, 1 fan (3 bands each), 2 rows
// of 8 bands under the spectrum overlay with 60 peaks.
void BM_PaintScaled(benchmark::State& state)
{
    const int look = int(state.range(0));
    Display d(look == 1, look == 2 ? 8 : 3, true, look == 2 ? 60 : 0);
    const double scale = state.range(1) / 100.0;
    d.image.setDevicePixelRatio(scale);
    d.canvas.resize(qRound(1920 / scale), qRound(1080 / scale));
    d.canvas.fastPaint = state.range(2) != 0;
    measureRepaints(state, d);
}

BENCHMARK(BM_PaintScaled)
    ->ArgNames({"look", "percent", "fast"})
    ->ArgsProduct({{0, 1, 2}, {104, 125, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The repaint that follows a new spectrum frame (about five a second in the continuous
// spectrum mode): the overlay is drawn afresh instead of composited from its layer.
// Arguments: band count, peaks.
void BM_SpectrumFrame(benchmark::State& state)
{
    Display d(false, int(state.range(0)), false, int(state.range(1)));
    d.canvas.render(&d.image);
    d.canvas.render(&d.image);
    long frames = 0;
    for (auto _ : state) {
        d.advance();
        // Lift every peak a little, as a new frame of a steady spectrum would.
        QPoint* points = d.canvas.specPoints.data();
        for (int k = 1; k < d.canvas.specPoints.size(); k += 4) {
            const int lift = frames % 2 ? 1000 : -1000;
            points[k].ry() += lift;
            points[k + 1].ry() += lift;
        }
        d.canvas.render(&d.image);
        benchmark::DoNotOptimize(d.image.constBits());
        ++frames;
    }
}

BENCHMARK(BM_SpectrumFrame)
    ->ArgNames({"bands", "peaks"})
    ->Args({3, 8})
    ->Args({3, 60})
    ->Args({8, 8})
    ->Args({8, 60})
    ->Unit(benchmark::kMillisecond);

// What QWidget::render itself costs and allocates around a paint event that only fills.
void BM_RenderOverhead(benchmark::State& state)
{
    QVector<Band*> none;
    Scale scale;
    Canvas canvas(&none, &scale);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    canvas.resize(image.size());
    canvas.setAttribute(Qt::WA_OpaquePaintEvent);
    canvas.render(&image);
    const long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        canvas.render(&image);
        ++frames;
    }
    state.counters["allocs/frame"] = double(allocations.load() - before) / std::max(frames, 1L);
}

BENCHMARK(BM_RenderOverhead)->Unit(benchmark::kMillisecond);

} // namespace
