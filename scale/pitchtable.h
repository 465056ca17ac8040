#ifndef PITCHTABLE_H
#define PITCHTABLE_H

#include <QList>
#include <QString>

#include "scale/factornode.h"
#include "scale/scalemath.h"

struct ScalaScale;

// The pitches of a scale and the chain that turns a note into a frequency, apart from any
// panel, model or message box: the target frequency is the value of
// centsNode -> octaveNode -> pitches[note] -> transNode -> refNode. The scale model wraps
// it with the panel's signals; the command-line tools use it as it is, so both name and
// tune notes to the same last bit.
class PitchTable
{
public:
    PitchTable(); // twelve-tone equal temperament, A4 at 440 Hz
    ~PitchTable();
    PitchTable(const PitchTable&) = delete;
    PitchTable& operator=(const PitchTable&) = delete;

    int count() const { return pitches.size(); }
    // The selected note's frequency in Hz.
    double frequency() const { return centsNode.value(); }
    // Frequency in Hz of note n (0..count-1) in octave o with the current transposition,
    // concert pitch and cents offset, leaving the selection alone; 0 for a note outside
    // the scale.
    double frequencyOf(int n, int o) const;

    // Selects note n; a note outside the scale selects note 0.
    void selectNote(int n);
    void setOctave(int o);
    void setCents(int c);
    // Transposes by i steps; false (and unchanged) outside 0..count-1.
    bool setTrans(int i);
    // Recomputes the transposition and octave factors from trans and octave.
    void calcTrans();
    void calcOctave();

    // The note nearest to f Hz in any octave, transposition and cents offset included;
    // note -1 for a frequency that is not positive and finite. Ties go to the lower index.
    ScaleMath::Nearest nearest(double f) const;
    // Cents of f Hz from the nearest instance of note n, within half a period either way.
    double deviation(double f, int n) const;

    // Takes the pitches, period and reference of a scale file that was read without error,
    // and recomputes the octave and transposition factors for them. A scale of another
    // size starts again at note 0 without transposition.
    void replace(const ScalaScale& scala);

    // The display name of note n: the file's label, the name table's entry in language
    // `lang` for twelve-note scales, else a numbered degree; with its notation code.
    QString name(int n, int lang) const;

    double period = 2.0;        // ratio after which the scale repeats
    QList<FactorNode*> pitches; // owned; 1..256 entries, entry 0 is the unison
    FactorNode centsNode;       // 2^(cents/1200)
    FactorNode octaveNode;      // period^(octave - refOctave)
    FactorNode transNode;       // transposition factor
    FactorNode refNode;         // concert pitch in Hz
    int refNote = 9;            // pitch that sounds at the concert pitch in refOctave
    int refOctave = 4;
    int note = 9;   // selected note, 0..count-1
    int octave = 4; // selected octave, scientific pitch notation
    int trans = 0;  // transposition in scale steps, 0..count-1
    int cents = 0;  // fine offset in cents
};

#endif // PITCHTABLE_H
