#ifndef PITCHCONFIRMER_H
#define PITCHCONFIRMER_H

#include <cstdint>
#include <vector>

// Names the note that is sounding once its attack is over. The pitch taken at the onset
// comes from one short frame in the middle of the attack: too short for a bass note and
// easily fooled by a strong second or third harmonic. This class keeps its own history
// of recent samples, long enough for the lowest register, and after the onset measures
// the period again with the normalised square difference
//     nsdf(lag) = 2 r(lag) / m(lag),  r = autocorrelation, m = sum of both squared halves,
// which is 1 for a perfectly periodic signal at any multiple of its period, whatever the
// weight of the single harmonics. Among the maxima that come near the best, the shortest
// lag wins, so the octave below (twice the lag) and the twelfth below (three times) are
// taken only when the signal really repeats there and not at the shorter lag; a period
// that repeats at half or a third of the lag is preferred in turn. An organ stop whose
// second rank (a sub-octave, a quint) makes the sound repeat only an octave below the key
// is told apart by the spectrum of the same window: at most one odd partial of the longer
// period, where a note's own series has several. The other way round, when the window
// repeats clearly better at twice the shortest lag near the best, the longer period is
// the note: an organ's bass rank under ranks an octave and two above. A pitch is
// confirmed when two measurements a short while apart name the same pitch, and not while
// the repetition at twice the lag is still gaining on the lag itself (that bass rank
// coming in late).
//
// Mains hum (50 or 60 Hz and their harmonics) found as steady lines before the attack is
// fitted and taken out of every window measured for the note; a window of hum alone names
// nothing, and its lines are taken out of the windows after it.
//
// Everything is sized in setup(); push() and blockDone() never allocate. After a pitch
// is confirmed (or given up on) nothing is computed until the next onset.
class PitchConfirmer
{
public:
    // Without a confirmation this long after the onset, the note is left as the onset
    // named it; this bounds the work spent on noise and chords.
    static constexpr double GiveUpSeconds = 1.5;

    // False (and unchanged) for a rate below 1000 Hz or above 1000000 Hz, or a block
    // size that is not a power of two in 16 .. 65536.
    bool setup(int rate, int blockSize);

    // One input sample, on the 16-bit scale (+-32768).
    void push(double x);

    // An onset at the sample just pushed; onsetPitchHz is the pitch taken at the onset, 0
    // when there was none or it lay out of range. True when it starts a new note; false
    // when the note being measured still sounds with no new attack (a loud note passes
    // the onset test block after block), which then keeps its measurement.
    bool noteStarted(double onsetPitchHz);

    // Called after every strobe block: the fundamental in Hz exactly when the pitch of the
    // current note becomes confirmed (at most once per onset), else 0.
    double blockDone();

    // The latest measurement of the current note in Hz, 0 when it gave none.
    double lastEstimate() const { return previousHz; }
    // The confirmed pitch of the current note, 0 while there is none.
    double confirmed() const { return confirmedHz; }

    int historyLength() const { return int(history.size()); }

    // Mains hum: the lines at harmonics 1 .. HumHarmonics of 50 and 60 Hz looked for
    // before each attack.
    static constexpr int HumHarmonics = 6;
    // The hum lines found before the latest attack, Hz; they are taken out of every window
    // measured for that note.
    int humLineCount() const { return lines; }
    double humLine(int i) const { return lineHz[i]; }

private:
    bool rising() const;
    void findHum();
    void removeHum(int length);
    bool humAlone(double hz);
    double measure(int length);
    double bestLag(int maxLag);
    double refineLag(double lag, int maxLag) const;
    double repeatsAtTwice(double lag, int maxLag, double* value) const;
    double keyBelowRank(double lag, const int* peaks, int chosen, int maxLag) const;
    bool singleOddPartial(double lag) const;
    double hannPower(int k) const;
    double exactAt(double lag) const;
    double sharpPeak(int k, double* value) const;
    double peakNear(double lag, int reach, int maxLag, double* value) const;

    int rate = 0;                 // Hz
    int n = 0;                    // strobe block size, samples
    std::vector<double> history;  // ring of the latest samples
    int64_t written = 0;          // samples pushed since setup
    std::vector<double> signal;   // the window being measured, zero-padded
    std::vector<double> spectrum; // its power spectrum, then the autocorrelation
    std::vector<double> nsdf;     // per lag 0 .. maxLag + 1, in [-1, 1]
    std::vector<double> energy;   // m(lag) of the window, 16-bit units squared
    int windowLength = 0;         // samples in the latest measured window
    std::vector<double> table;    // transform tables (audio/fft.h)
    std::vector<int> bitrev;

    int64_t onsetAt = -1;  // sample count at the latest onset; -1 none
    int64_t nextCheck = 0; // samples since the onset at the next measurement
    double onsetHz = 0.0;
    double previousHz = 0.0; // the measurement before this one, 0 if none
    double confirmedHz = 0.0;
    // How much better the window repeats at the chosen lag than at twice it, in this
    // measurement and the one before; unknown where twice the lag is out of range.
    double margin = 0.0;
    bool marginKnown = false;
    double previousMargin = 0.0;
    bool previousMarginKnown = false;
    bool underRank = false; // the latest measurement took the key under a second rank
    bool settled = true;    // confirmed or given up: no more work until an onset
    double lineHz[2 * HumHarmonics] = {};
    int lines = 0;
};

#endif // PITCHCONFIRMER_H
