#ifndef ONSETDETECTOR_H
#define ONSETDETECTOR_H

// Finds the start of a note in the run of strobe block levels, and keeps the levels the
// test compares: the previous block's, a floor that falls at once and rises slowly, and
// the level of the latest onset. The capture pipeline and the command-line analysis feed
// it the same levels, so both see onsets on the same blocks.
//
// Levels are fastLog2Q16 units: 65536 per doubling of power, -67076096 is digital silence.
class OnsetDetector
{
public:
    enum Event {
        NoEvent,
        Onset,         // a note started on this block
        CountdownEnded // the 12th block after the latest onset: a capture may start
    };

    static constexpr int OnsetMargin = 3000000; // about 46 doublings above the floor
    static constexpr int HoldMargin = 200000;   // about 9 dB below the onset level
    static constexpr int Countdown = 11;        // blocks from an onset to CountdownEnded

    // Takes the level of a new block and updates the bookkeeping. An onset needs `listen`
    // (false while the program plays its own tones) and both this block and the one
    // before it well above the floor.
    Event step(int level, bool listen);

    // True while a block at `level` is still within HoldMargin of the latest onset level:
    // the note has not fallen yet.
    bool holding(int level) const;

    // True when a pitch of f Hz lies where the detector can measure it with blocks of n
    // samples at `rate` Hz: rate / (4 n) <= f <= rate / 4.
    static bool pitchInRange(double f, double rate, int n);

    int onsetCountdown = -1; // blocks until CountdownEnded; -1 when none is running
    int prevLevel = 0;
    // High at first, so that the first blocks after start-up never count as an onset.
    int floorLevel = 999999999;
    int onsetLevel = 0;
};

#endif // ONSETDETECTOR_H
