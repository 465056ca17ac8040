#ifndef FRAMEANALYSER_H
#define FRAMEANALYSER_H

#include <QPoint>
#include <QVector>
#include <cstdint>
#include <vector>

class Band;

// What the spectrum extraction reads from, and writes to, its owner (the strobe
// controller and its display). The owner keeps the pointed-to values alive and up to
// date; a null pointer disables the extraction.
struct SpectrumOwner
{
    const double* baseRel = nullptr;       // first band, cycles per input sample
    const double* span = nullptr;          // ratio of the last band to the first
    int* specRef = nullptr;                // reference level, fastLog2Q16 units; the
                                           // pipeline raises it to each frame's level
    QVector<QPoint>* specPoints = nullptr; // output polygons, four points per peak
};

// Cuts the sample stream into Hann-windowed frames of 2n samples overlapping by half
// and keeps power and phase per bin of the latest two frames. Bins are numbered
// k = 1 .. n-1 (frequency k / (2n) of the sample rate); packed index i = 2k holds the
// power and i + 1 the phase in [-pi, pi].
// Everything is sized in setup(); push() and the analyses never allocate.
class FrameAnalyser
{
public:
    FrameAnalyser();

    bool setup(int n); // false (and unchanged) unless n is a power of two >= 2
    bool push(double x);

    int direction(int i) const;       // +2 or -2: towards the higher neighbour
    int climb(int i) const;           // packed index of the local power maximum
    double binFrequency(int i) const; // phase-vocoder frequency, in bins

    // Moves the band's strobe phase by sense times its peak's deviation in bins, and
    // adds the measured ratio; a band above half the sample rate or at zero is skipped.
    void updateBand(Band& band, double sense);
    // Pitch of the current frame in Hz, for samples taken at `rate` Hz; 0 when there is
    // nothing to detect (silence), which the caller's range check rejects.
    double detectPitch(double rate);
    // Rewrites owner.specPoints with the confirmed peaks between half the first band's
    // frequency and twice the last band's.
    void takeSpectrum();

    // atan2(im, re) in [-pi, pi], to a few units in the last place: the per-bin phase.
    static double phaseOf(double im, double re);

    // Spectra of the last completed frame and of the one before it; valid after push()
    // returned true until the next push().
    const double* current() const { return frames[roleC].data(); }
    const double* previous() const { return frames[roleP].data(); }

    SpectrumOwner owner;
    std::vector<double> frames[4];
    std::vector<double> table;
    std::vector<int> bitrev;
    int count = 0; // samples written in the running block
    int16_t roleP = 0;
    int16_t roleC = 1;
    int16_t roleO = 2;
    int16_t roleS = 3;
    double alpha = 0.0; // window oscillator: 2 sin^2(pi / (2n))
    double beta = 0.0;  // sin(pi / n)
    double wc = -1.0;   // window oscillator state (-cos, sin)
    double ws = 0.0;
    int refLog = 0;        // fastLog2Q16(2n)
    int level = -67076096; // fastLog2Q16 of the largest bin power
    int n = 0;             // block size
};

#endif // FRAMEANALYSER_H
