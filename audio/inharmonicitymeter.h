#ifndef INHARMONICITYMETER_H
#define INHARMONICITYMETER_H

#include "audio/stiffstring.h"

#include <cstdint>
#include <vector>

// Measures how far a sustained note's partials are stretched: f1 and the stiff-string
// coefficient B fitted to every partial it can find (see stiffstring.h).
//
// One spectrum of a long window (about 1.5 s in the bass, where the partials lie close,
// 0.75 s above) under a Gaussian window: the logarithm of
// a Gaussian's spectrum is a parabola, so a parabola through the three bins at a peak
// places a steady partial exactly, and a decaying one too (a decaying exponential times
// a Gaussian is a Gaussian moved in time, whose magnitude spectrum is the same). The
// partials are taken one after another from the fundamental up, each looked for where
// the series fitted so far puts it, and the series is fitted again as each is found:
//     (f_n / n)^2 = f0^2 + f0^2 B n^2,  f1 = f0 sqrt(1 + B),
// a straight line in n^2, fitted by weighted least squares with each partial's error in
// hertz weighted by its amplitude.
//
// setup() sizes everything; push() and measure() never allocate, so the live meter can
// run in the audio tick's thread between blocks.
class InharmonicityMeter
{
public:
    enum Outcome { Measured, NoSound, NoSeries, TooFewPartials, OutOfRange };
    // What went wrong, for a user: "no note", "too few partials", ...
    static const char* reason(Outcome outcome);

    // B says nothing with fewer partials: three fix f1 and B with one left to check them.
    static constexpr int MinPartials = 4;
    // Partials looked for at most (a careful reference fit goes to 40).
    static constexpr int MostPartials = 40;
    // Lowest and highest first partial measured: a piano's A0 and C8 with room for a
    // string tuned half a semitone off either way.
    static constexpr double LowestHz = 26.0;
    static constexpr double HighestHz = 4300.0;

    // False (and unchanged) for a rate outside 8000 .. 384000 Hz.
    bool setup(int rate);
    int rate() const { return sampleRate; }

    // One input sample, any scale.
    void push(double x);
    int64_t samplesSeen() const { return written; }

    // The window, in samples (a power of two), for a note near hintHz: about 1.5 s below
    // 110 Hz, 0.75 s above. A shorter window in the treble would follow the attack, whose
    // partials lie a few cents off those of the sustain on sampled and real pianos alike
    // (a hammer's blow raises the tension for a moment).
    int windowFor(double hintHz) const;

    // Fits the latest windowFor(hintHz) samples pushed (fewer at the start: then the
    // window is the largest power of two that has been pushed). hintHz is the first
    // partial to within about half a semitone: the note the tuner is on, or the pitch
    // it detected.
    Outcome measure(double hintHz, StiffStringFit& fit);
    // The same over samples handed in: the first `window` of them (a power of two; 0 for
    // windowFor(hintHz); at most the longest window), or fewer when fewer are given.
    Outcome measure(const double* samples, int count, double hintHz, StiffStringFit& fit,
                    int window = 0);
    // The longest window, in samples: 1.5 s.
    int longestWindow() const { return capacity; }

private:
    Outcome fitWindow(int length, double hintHz, StiffStringFit& fit);
    bool findPeak(double hz, double reachHz, double& peakHz, double& magnitude) const;
    double magnitudeAt(int k) const;
    double floorNear(double hz, double spanHz) const;
    static bool fitSeries(const StiffStringFit& fit, const bool* use, double& f1, double& B);
    void finish(StiffStringFit& fit) const;

    int sampleRate = 0;
    int capacity = 0;            // ring length: the longest window
    std::vector<double> history; // ring of the latest samples
    int64_t written = 0;
    std::vector<double> frame; // the window being measured, then its transform
    std::vector<double> window;
    int windowLength = 0; // length the window table is made for
    int length = 0;       // length of the transform in frame
    std::vector<double> table;
    std::vector<int> bitrev;
    mutable std::vector<double> scratch; // magnitudes for the noise floor's median
};

#endif // INHARMONICITYMETER_H
