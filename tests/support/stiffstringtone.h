#ifndef STIFFSTRINGTONE_H
#define STIFFSTRINGTONE_H

#include "audio/stiffstring.h"

#include <cmath>
#include <random>
#include <vector>

// A struck stiff string as a piano sounds it, for tests and benchmarks of the
// inharmonicity measurement: partial n at StiffString::partialHz(f1, B, n), amplitudes
// falling as a piano's (a weak fundamental in the bass, about 1/n above, a hammer at
// 1/8 of the string leaving every 8th partial faint), each dying away faster the higher
// it lies; optional white noise at a given SNR over the sustain. Deterministic.
struct StiffStringTone
{
    double f1 = 110.0;
    double B = 5e-4;
    double seconds = 2.0;
    double snrDb = 1000.0; // signal to noise over the whole note; 1000: no noise
    double level = 8000.0; // peak amplitude of the loudest partial, 16-bit scale
    unsigned seed = 5;

    std::vector<double> render(int rate) const
    {
        const int count = int(seconds * rate);
        std::vector<double> x(size_t(count), 0.0);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> startPhase(0.0, 2.0 * M_PI);
        for (int n = 1; n <= 60; ++n) {
            const double hz = StiffString::partialHz(f1, B, n);
            if (hz > 0.45 * rate)
                break;
            double a = 1.0 / n;
            if (n == 1 && f1 < 60.0)
                a *= 0.15; // a bass string's fundamental is weak: a soundboard radiates little there
            if (n % 8 == 0)
                a *= 0.05;
            const double tau = 4.0 / (1.0 + hz / 500.0); // s
            const double phase0 = startPhase(rng);
            const double w = 2.0 * M_PI * hz / rate;
            for (int i = 0; i < count; ++i) {
                const double t = double(i) / rate;
                x[size_t(i)] += level * a * std::exp(-t / tau) * std::sin(w * i + phase0);
            }
        }
        if (snrDb < 999.0) {
            double power = 0.0;
            for (double v : x)
                power += v * v;
            power /= count;
            std::normal_distribution<double> noise(0.0, std::sqrt(power / std::pow(10.0, snrDb / 10.0)));
            for (double& v : x)
                v += noise(rng);
        }
        return x;
    }
};

#endif // STIFFSTRINGTONE_H
