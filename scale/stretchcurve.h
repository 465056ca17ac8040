#ifndef STRETCHCURVE_H
#define STRETCHCURVE_H

#include "scale/stretchstyle.h"

#include <QString>

#include <array>

class InharmonicityModel;
struct ScalaScale;

// The target of every key of a piano, stretched as its strings' inharmonicity asks.
//
// A4 sounds at the concert pitch. A3 is tuned to A4 by the middle region's interval, and
// the keys between them share that stretched octave as the temperament shares its octave
// (equal temperament: in equal steps). Every other key is then tuned outwards, one at a
// time, against its partner towards the middle (an octave, double octave or twelfth
// away, as its region's interval says) so that the interval's two partials coincide,
// each partial placed with its own key's B. A beatless interval therefore holds exactly
// on the model's strings, and its width follows B.
//
// Where two regions with different intervals meet, the outer one hands over smoothly. A
// change of interval changes the stretch by the gap between the two intervals' widths (3
// to 4 cents on a grand), and since every key is tuned against a partner further in, a
// step there would come back an octave and two octaves further out: a saw-tooth, which a
// tuner reads as a broken curve. So key i (1 = the first past the boundary) of the first
// n = keys() keys of the outer interval takes a blend, in cents, of the targets the two
// intervals give: i / n of its own, the rest of the inner one's. The stretch grows by an
// equal share of the gap per key, the n-th key is beatless again, and since the next
// octave is tuned beatless against this one it inherits the same gentle slope instead
// of the step. A double octave's or twelfth's hand-over runs on across a following
// region with the same interval; a region that begins inside the hand-over before it
// blends with that blend. Regions with the same interval hand nothing over.
class StretchCurve
{
public:
    struct Key
    {
        int key = 0;
        double B = 0.0;
        bool filled = false;             // B filled in by the model
        double targetHz = 0.0;           // first partial, Hz
        double offsetCents = 0.0;        // from equal temperament at the same concert pitch
        int partial = 1;                 // the partial to watch while tuning this key
        int partner = 0;                 // the key it was tuned against; 0 for A4 and the temperament
        StretchStyle::Interval interval; // the beatless interval with the partner
        // The weight of `interval` in the target: 1 where it is beatless, less within the
        // hand-over from the region further in (the rest goes to that region's interval,
        // tuned against its own partner).
        double handOver = 1.0;
    };

    // Cents of the notes C..B above A within the octave, A = 0: a temperament as the
    // curve spreads it over the stretched octave A3..A4.
    using Temperament = std::array<double, 12>;
    static Temperament equalTemperament();
    // The temperament of a scale file that was read without error: it must have 12 notes
    // (note 9 is A); its period, if not 2/1, is taken as the octave. False with a message
    // otherwise.
    static bool temperamentOf(const ScalaScale& scale, Temperament& temperament, QString& error);

    StretchCurve(const InharmonicityModel& model, const StretchStyle& style, double concertHz,
                 const Temperament& temperament = equalTemperament());

    const Key& at(int key) const { return keys[size_t(key - 1)]; }
    double concertHz() const { return concert; }
    const StretchStyle& style() const { return usedStyle; }

    // The 88 keys as a Scala scale (cents above A0) and a keyboard map that puts A0 on
    // MIDI note 21, one key per MIDI note, A4 (MIDI 69) at its target.
    QString scalaText(const QString& description) const;
    QString keyboardMapText() const;
    // Writes baseName.scl and baseName.kbm; an empty string, else what went wrong.
    QString exportScala(const QString& baseName, const QString& description) const;

private:
    void tuneTemperament(const Temperament& temperament);
    void tuneAgainst(int key, int partner, StretchStyle::Interval interval);
    void tuneInRegion(int key);
    double blendedTarget(int key, StretchStyle::Region region) const;
    double targetAgainst(int key, int partner, StretchStyle::Interval interval) const;

    std::array<Key, 88> keys {};
    StretchStyle usedStyle;
    double concert = 440.0;
};

#endif // STRETCHCURVE_H
