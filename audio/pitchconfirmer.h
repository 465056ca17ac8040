#ifndef PITCHCONFIRMER_H
#define PITCHCONFIRMER_H

#include "audio/humlines.h"
#include "audio/octavedecision.h"
#include "audio/periodwindow.h"
#include "audio/pitchconfirmerparameters.h"

#include <cstdint>
#include <limits>
#include <vector>

// Names the note that is sounding once its attack is over. The pitch taken at the onset
// comes from one short frame in the middle of the attack: too short for a bass note and
// easily fooled by a strong second or third harmonic. This class keeps its own history
// of recent samples, long enough for the lowest register, and after the onset measures
// the period again: each window is taken out of the history, mains hum found before the
// attack is taken out of it (HumLines), its repetition is measured (PeriodWindow), and
// the period is chosen among the octaves it repeats at (OctaveDecision). A pitch is
// confirmed when two measurements a block apart name the same pitch, and not while the
// repetition at twice the lag is still gaining on the lag itself (a slow bass rank of an
// organ coming in late).
//
// The schedule after an onset is a small state machine (Stage): the short window (half
// the history) is measured after each block until the long one has filled, then the long
// one; a period too long for the short window, or a key under a second rank (which a slow
// bass rank can fake in the first tenth of a second), waits for the long window. A
// confirmation, or none within giveUpSeconds, ends the note's measurement: nothing is
// computed until the next onset, but a watch on whether the named note still repeats at its
// period. An onset that is a new attack starts a new note; one that is not, while the named
// note still sounds as loud, has it measured again the same way (a note slurred from it
// brings no new attack), and only another note is named then; so does a named note that
// stops repeating at its period while the sound stays as loud (a slur that passed no onset
// test; there the octave below is named too, since a note's octave below is no reading of
// a period that has stopped repeating). The octave above is named where the sound begins to
// repeat at half the named period just after the note was heard with its odd partials (an
// octave slurred up, with or without an onset). A note coming in over hum alone starts its
// schedule where it is first heard. A key taken under a second rank is named at once and
// measured on: should the slow bass rank under it speak later still, adding its power and
// its odd partials, the octave below is named. A new note's key whose rank below would sound
// in the low register, and has not been heard yet, is named only after the time a pedal pipe
// may take to speak, unless that rank speaks first: then it alone is named.
//
// Everything is sized in setup(); push() and blockDone() never allocate.
class PitchConfirmer
{
public:
    using Parameters = PitchConfirmerParameters;
    static constexpr Parameters Tuned {};

    PitchConfirmer() = default;
    // The parts below hold on to params: a copy would point into the original.
    PitchConfirmer(const PitchConfirmer&) = delete;
    PitchConfirmer& operator=(const PitchConfirmer&) = delete;

    // Without a confirmation this long after the onset, the note is left as the onset
    // named it; this bounds the work spent on noise and chords.
    static constexpr double GiveUpSeconds = Tuned.giveUpSeconds;

    // False (and unchanged) for a rate below 1000 Hz or above 1000000 Hz, or a block
    // size that is not a power of two in 16 .. 65536.
    bool setup(int rate, int blockSize);

    // Other thresholds than the tuned ones, for the corpus tools that fit and validate them;
    // a confirmer already set up starts afresh.
    void setParameters(const Parameters& parameters);
    const Parameters& parameters() const { return params; }

    // One input sample, on the 16-bit scale (+-32768).
    void push(double x)
    {
        if (history.empty())
            return;
        history[size_t(written & ringMask)] = x;
        ++written;
    }

    // An onset at the end of the block just pushed, before its blockDone(). True when it
    // starts a new note; false when the note being measured still sounds with no new attack
    // (a loud note passes the onset test block after block), which then keeps its
    // measurement. A named note still as loud is then measured again, and blockDone()
    // names what it finds only when that is another note (a slur).
    bool noteStarted();

    // Called after every strobe block: the fundamental in Hz exactly when the pitch of the
    // current note becomes confirmed (at most once per onset), else 0.
    double blockDone();

    // The confirmed pitch of the current note, 0 while there is none.
    double confirmed() const { return confirmedHz; }

    int historyLength() const { return int(history.size()); }

    // Mains hum: the lines at harmonics 1 .. HumHarmonics of 50 and 60 Hz looked for
    // before each attack.
    static constexpr int HumHarmonics = Tuned.humHarmonics;
    // The hum lines found before the latest attack, Hz; they are taken out of every window
    // measured for that note.
    int humLineCount() const { return hum.count(); }
    double humLine(int i) const { return hum.at(i); }

private:
    // Where the measurement of the current note stands.
    enum class Stage {
        Idle,     // no note, or it was confirmed or given up on: nothing to do
        Short,    // measuring the short window after each block
        WaitLong, // the short window cannot tell: nothing measured until the long one fills
        Long,     // measuring the long window after each block
    };
    // One measurement of the latest samples: the pitch and the evidence behind it.
    struct Measurement
    {
        double hz = 0.0;       // 0 when the window does not repeat, is silent or died away
        bool tooLong = false;  // the period is too long for this window to tell its octave
        bool humAlone = false; // mains hum with no note over it
        // Several odd partials of the period: a note's own series (looked at only while a
        // provisional key is followed up or a key is awaited).
        bool oddPartials = false;
        // A new note's key whose rank below would sound in the low register, and has not been
        // heard yet: its window shows that rank's third partial, or a quint's, but not its first.
        bool rankUnheard = false;
        OctaveDecision::Reading reading;
    };

    bool newAttack() const;
    int riseBlocks() const;
    double recentPower() const;
    double lastBlockPower() const;
    double closedPower(int from, int count) const;
    void closeBlock();
    void takeWindow(int64_t start, int length);
    Measurement measure(int length);
    bool settling(const OctaveDecision::Reading& reading) const;
    void forget();
    void startSchedule();
    void startCheck();
    bool stillLoud() const;
    bool asLoud(double recent) const;
    bool heldNoteAgain(double hz, double held) const;
    bool belowTheOctaves(double hz, double held) const;
    double confirm(const Measurement& found);
    double name(const Measurement& found);
    bool rankBelow(const Measurement& found, double key, double power) const;
    bool awaitsRank(const Measurement& found) const;
    bool rankUnheard(const Measurement& found, double lag) const;
    bool awaitedKeyDue() const;
    double whileAwaiting(const Measurement& found);
    double nameAwaitedKey();
    void endMeasurement();
    void watchHeld();
    void watch(double hz);
    struct Repetition
    {
        double product = 0.0; // sum of x(t) x(t - lag)
        double power = 0.0;   // sum of x(t)^2 + x(t - lag)^2
        int length = 0;       // samples summed
        bool known = false;
    };
    Repetition repetition(double hz) const;
    bool repeats(const Repetition& at) const;
    // `whole`: the repetition at the period of hz.
    double halfPeriodShare(const Repetition& whole, double hz) const;
    bool slurredUp(const Measurement& found) const;
    bool oddSeenJustBefore(int64_t sample) const;

    int rate = 0;                // Hz
    int n = 0;                   // strobe block size, samples
    std::vector<double> history; // ring of the latest samples, a power of two long
    int64_t ringMask = 0;        // its length less one
    int64_t written = 0;         // samples pushed since setup
    Parameters params = Tuned;
    PeriodWindow window;
    OctaveDecision decision {params};
    HumLines hum {params};

    // The sound's energy per block, for telling a new attack from a note held or taken again.
    static constexpr int BlockRoom = 8;
    double blockEnergies[BlockRoom] = {}; // of the latest blocks, a ring
    int blockAt = 0;                      // where the next block's energy goes
    // The least power over riseBlocks blocks since the note was named or given up on (its
    // measurement again included); the largest double while a new note is being measured.
    double quietest = 0.0;

    Stage stage = Stage::Idle;
    int64_t onsetAt = -1;    // sample count at the latest onset; -1 none
    int64_t lastOnsetAt = 0; // sample count at the latest onset passed to noteStarted()
    int64_t nextCheck = 0;   // samples since the onset at the next measurement
    double previousHz = 0.0; // the measurement before this one, 0 if none
    double confirmedHz = 0.0;
    // While the named note is measured again (an onset with no new attack, or the follow-up
    // of a key under a second rank): its pitch, which is not named a second time; 0 otherwise.
    double heldHz = 0.0;
    // The named note is a key taken under a second rank (OctaveDecision::Reading::underRank),
    // on evidence that a slow bass rank can still overturn.
    bool provisional = false;
    // A key under a rank below that has yet to be heard, waited for (awaitsRank): its latest
    // reading (hz 0: none), and the sound's power when it was first read.
    Measurement awaited;
    double awaitedPower = 0.0;
    // The re-measurement running is the follow-up of such a key, not one an onset started:
    // it names nothing but the octave below.
    bool followUp = false;
    // The period the watch looks for: the named note's, or the octave or twelfth of it that
    // its latest measurement found.
    double watchedHz = 0.0;
    // The re-measurement running was started by the watch: the sound no longer repeats at
    // the period watched, so the octave below it is not that note read again.
    bool periodLost = false;
    // Blocks in a row in which the named note no longer repeated at that period.
    int lostBlocks = 0;
    // The latest block in which the note watched did not repeat at half its period (its odd
    // partials sounded, halfPeriodShare under heldRepeat), as a sample count; and blocks in a
    // row in which it repeated there about as well as at its period (octaveUpShare).
    static constexpr int64_t NotSeen = std::numeric_limits<int64_t>::min() / 2;
    int64_t oddSeenAt = NotSeen;
    // ...within a slur's time before the running check of the named note began.
    bool oddBeforeCheck = false;
    int halvedBlocks = 0;
    // The power of the last riseBlocks blocks when the note was named.
    double namedPower = 0.0;
    // How much better the window repeats at the chosen lag than at twice it, in the
    // measurement before; unknown where twice the lag was out of range.
    double previousMargin = 0.0;
    bool previousMarginKnown = false;
    // The latest measurement found mains hum alone: a sound that follows it is a note
    // coming in over the hum, whether the onset test passed on it or not.
    bool overHumAlone = false;
};

#endif // PITCHCONFIRMER_H
