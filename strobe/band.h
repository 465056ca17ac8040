#ifndef BAND_H
#define BAND_H

#include <QObject>
#include <QPoint>
#include <QVector>

class PitchTable;

// One strip of the strobe display, tuned to a fixed ratio of the fundamental.
// The strobe controller owns the bands; the analysis, the display and the tone
// generator read and write these fields directly, on the GUI thread.
class Band : public QObject
{
    Q_OBJECT
public:
    Band();

    // num / den, or num cents (2^(num / 1200)) when den is 0.
    static double ratioOf(int num, int den);

    // Cents offsets beyond 100 octaves either way are no band: within them 2^(c / 1200)
    // and its quotient with any other band stay finite and above zero.
    static constexpr int maxCents = 120000;
    // Whether (num, den) can be a band: a ratio of two positive parts, or a cents offset
    // (den 0) within maxCents. Anything else makes the strobe's relative quantities zero,
    // negative or infinite.
    static bool isBand(int num, int den);
    // The bands a strobe starts with, and falls back to when none is left: the
    // fundamental and its first two harmonics, 1/1, 2/1, 3/1, as (num, den) points.
    static QVector<QPoint> defaultPoints();

    // Tunes the band: f is its frequency in cycles per input sample, q its frequency
    // relative to the first band. A band outside 0 < f <= 0.5 is switched off (state 0).
    // The rates (Hz) of the capture and the playback place its tone on the output.
    void setFreq(double f, double q, double inputRate, double outputRate);

    // The factor a band's frequency stands to the fundamental's: its ratio, except that on
    // a stiff string with inharmonicity B > 0 a harmonic band n/1 sits on partial n where
    // the string puts it, n sqrt((1 + B n^2) / (1 + B)), so that every band of an in-tune
    // piano note stands still. Other ratios and cents bands are intervals, not partials,
    // and stay as they are.
    static double partialRatio(int num, int den, double B);

    // Tunes every band to its ratio of hz (the note map off), at the given capture and
    // playback rates (Hz); a band below minRel (cycles per input sample) is switched off.
    // With inharmonicity B > 0 the harmonic bands go to the stretched partials
    // (partialRatio). Returns the first band's frequency in cycles per input sample, or
    // baseRel unchanged when there are no bands.
    static double tuneAll(const QVector<Band*>& bands, double hz, double inputRate, double outputRate,
                          double minRel, double baseRel, double B = 0.0);

    // Tunes every band to the scale note nearest its ratio of hz (the note map on): the
    // band's target is that note's frequency in the table (cents offset, transposition and
    // concert pitch included), and mappedNote / mappedOctave name it. Silence (hz not
    // positive) maps every band to the table's selected note. Rates and minRel as in
    // tuneAll; returns the first band's frequency in cycles per input sample.
    static double tuneToNotes(const QVector<Band*>& bands, double hz, const PitchTable& table,
                              double inputRate, double outputRate, double minRel, double baseRel);

    // Opens (fades in) or closes (fades out) the band's tone envelope, played at
    // outputRate Hz.
    void setGate(bool on, double outputRate);

    // Envelope speeds in radians per second: half a turn opens the gate in pi/250 s
    // (about 12.6 ms) and closes it in pi/125 s (about 25 ms), short enough to sound
    // like a note and long enough not to click.
    static constexpr double gateOpenRate = 250.0;
    static constexpr double gateCloseRate = 125.0;
    // Sets the envelope's step for opening (on) or closing at the output rate in Hz.
    void setGateRate(bool on, double outputRate);
    // The envelope rests closed just past the bottom of its turn: a fade-out stops within
    // one step after the bottom, and no step is longer than an opening one. Further on in
    // the same quadrant the envelope is on its way up, and a fade that has begun goes on:
    // taking that for the resting place would cut the sound off at once, or restart the
    // tone's phase in the middle of a fade.
    bool gateRestsClosed(double outputRate) const;
    bool gateRestsOpen() const;

    // Tone oscillator (cycles per output sample, as a rotation recurrence).
    double toneAlpha = 0.0; // 2 sin^2(theta / 2)
    double toneBeta = 0.0;  // sin(theta)
    double toneCos = 1.0;
    double toneSin = 0.0;
    // Envelope (gate) oscillator; (cos, sin) = (0, -1) is closed, (0, +1) open.
    double envAlpha = 0.0;
    double envBeta = 0.0;
    double envCos = 0.0;
    double envSin = -1.0;
    bool gateOn = false;    // the envelope's target: open and hold
    bool toneOn = false;    // the user switched the band's tone on
    int startCountdown = 0; // output samples until the gate opens (0: idle)
    int stopCountdown = 0;  // output samples the gate then stays open (0: idle)
    int mappedNote = 0;     // scale note the band was snapped to by map
    int mappedOctave = 0;
    int num = 0; // ratio numerator, or cents when den is 0
    int den = 0;
    int ratioCount = 0;      // measured ratios summed since the last judgement
    double ratioSum = 0.0;   // sum of measured frequency / band frequency
    double phase = 0.0;      // strobe phase in [-2, 0]; 2.0 is one beat cycle
    double phaseStep = 0.0;  // last phase increment, same unit
    double halfPeriod = 0.5; // 0.5 / (frequency relative to the first band)
    double rel = 0.0;        // band frequency in cycles per input sample
    double offsetRel = 0.0;  // measured offset in cycles per input sample
    double centsDev = 0.0;   // measured deviation in cents
    double amplitude = 0.0;  // normalised amplitude, [0, 0.5] after normalisation
    int state = 0;           // 0 off, 1 quiet, 3 new, 4 flat, 5 in tune, 6 sharp
};

#endif // BAND_H
