#ifndef STIFFSTRING_H
#define STIFFSTRING_H

#include <array>

// The partial series of a stiff string. A piano string is not an ideal string: its
// stiffness raises partial n to
//     f_n = n f1 sqrt((1 + B n^2) / (1 + B)),
// with B, the inharmonicity coefficient, from about 1e-4 in the bass to 5e-3 at the top
// of a grand. f1 is the first partial as it sounds, which is what a strobe band on the
// fundamental reads. Pure arithmetic, shared by the measurement, the bands and the
// stretch curve.
namespace StiffString {

// Partial n of a string whose first partial is f1 Hz, in Hz.
double partialHz(double f1, double B, int n);
// f_n / (n f1): how far partial n sits above the harmonic n f1, as a factor (1 for B 0).
double stretch(double B, int n);
// The same in cents.
double stretchCents(double B, int n);

} // namespace StiffString

// One partial found in a note: its number, where it lies and how loud it is.
struct PartialReading
{
    int n = 0;              // partial number, 1 = the fundamental
    double hz = 0.0;        // measured frequency
    double amplitude = 0.0; // peak magnitude, linear, relative to the loudest partial
    double cents = 0.0;     // hz against n f1, cents (the stretch the fit explains)
};

// f1 and B of a sustained note, fitted to the partials found.
struct StiffStringFit
{
    static constexpr int MaxPartials = 64;

    bool ok = false;
    double f1Hz = 0.0;          // first partial as the whole series places it
    double B = 0.0;             // inharmonicity coefficient
    double residualCents = 0.0; // amplitude-weighted RMS of the partials about the fit
    int count = 0;              // partials in the fit
    std::array<PartialReading, MaxPartials> partials {};
};

#endif // STIFFSTRING_H
