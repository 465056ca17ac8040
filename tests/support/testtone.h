#ifndef TESTTONE_H
#define TESTTONE_H

#include <cmath>
#include <cstddef>
#include <vector>

// The test sounds of the tests and the benchmarks, whose answers can be worked out by
// hand: harmonic partials after a rest, with an attack and a decay. Noise, restrikes and
// rounding to a sample format are the caller's, on top.
struct TestTone
{
    double hz = 440.0;                  // the fundamental
    std::vector<double> partials {1.0}; // partial h (at h hz) has amplitude partials[h - 1]
    double amplitude = 1.0;             // scale of every partial, in the caller's unit
    double rest = 0.0;                  // s of silence before the tone starts
    double decay = 0.0;                 // per s: the tone falls by e^(-decay t)
    double rise = 0.0;                  // s the attack takes to rise by 30 dB; 0: at once

    // The tone t s after it started.
    double at(double t) const
    {
        double x = 0.0;
        for (std::size_t h = 1; h <= partials.size(); ++h)
            x += partials[h - 1] * std::sin(2 * M_PI * hz * double(h) * t);
        x *= amplitude * std::exp(-decay * t);
        if (t < rise)
            x *= std::pow(10.0, -1.5 * (1.0 - t / rise));
        return x;
    }
    // Sample i of the sound at `rate`, the rest included.
    double sample(long i, int rate) const
    {
        const long start = std::lround(rest * rate);
        return i < start ? 0.0 : at(double(i - start) / rate);
    }
    // The first `count` samples.
    std::vector<double> samples(int rate, std::size_t count) const
    {
        std::vector<double> x(count);
        for (std::size_t i = 0; i < count; ++i)
            x[i] = sample(long(i), rate);
        return x;
    }
    // Partials falling as 1/h: a plain harmonic tone of `count` partials.
    static std::vector<double> harmonic(int count)
    {
        std::vector<double> p;
        for (int h = 1; h <= count; ++h)
            p.push_back(1.0 / h);
        return p;
    }
    // A low string's or an organ pipe's partials with the fundamental 26 dB below the
    // second: a pitch detector on the attack names the octave above (or worse).
    static std::vector<double> weakFundamental() { return {0.05, 1.0, 0.6, 0.5, 0.4, 0.3}; }

    // `seconds` of sound in all, the rest included.
    std::vector<double> render(int rate, double seconds) const
    {
        return samples(rate, std::size_t(std::lround(seconds * rate)));
    }
};

#endif // TESTTONE_H
