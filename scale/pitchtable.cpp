#include "scale/pitchtable.h"

#include "scale/notenames.h"
#include "scale/scalareader.h"

#include <cmath>

PitchTable::PitchTable()
    : centsNode(1.0, &octaveNode)
    , octaveNode(1.0)
    , transNode(1.0, &refNode)
    , refNode(440.0)
{
    for (int k = 0; k < 12; ++k)
        pitches.append(new FactorNode(ScaleMath::equalFactor(k), &transNode));
    octaveNode.parent = pitches[note];
    calcTrans();
}

PitchTable::~PitchTable()
{
    qDeleteAll(pitches);
}

double PitchTable::frequencyOf(int n, int o) const
{
    if (n < 0 || n >= pitches.size())
        return 0.0;
    // Multiplied in the chain's own order, so that the selected note gives frequency()
    // to the last bit.
    return centsNode.factor * (ScaleMath::octaveFactor(period, o, refOctave) * pitches[n]->value());
}

void PitchTable::selectNote(int n)
{
    note = n >= 0 && n < pitches.size() ? n : 0;
    octaveNode.parent = pitches[note];
}

void PitchTable::setOctave(int o)
{
    octave = o;
    calcOctave();
}

void PitchTable::setCents(int c)
{
    cents = c;
    centsNode.factor = ScaleMath::centsFactor(c);
}

bool PitchTable::setTrans(int i)
{
    if (i < 0 || i >= pitches.size())
        return false;
    trans = i;
    calcTrans();
    return true;
}

void PitchTable::calcTrans()
{
    const int n = pitches.size();
    if (trans < 0 || trans >= n) {
        qWarning("scale: got transposition %d, but it must lie within 0 to %d; using 0", trans, n - 1);
        trans = 0;
    }
    const ScaleMath::TransStep step = ScaleMath::transStep(n, refNote, trans);
    transNode.factor = step.w / pitches[step.pitch]->factor;
}

void PitchTable::calcOctave()
{
    octaveNode.factor = ScaleMath::octaveFactor(period, octave, refOctave);
}

ScaleMath::Nearest PitchTable::nearest(double f) const
{
    // Pitch detection can hand over silence as 0 Hz; a logarithm of it would make every
    // distance NaN.
    if (!(f > 0.0) || !std::isfinite(f))
        return ScaleMath::Nearest();
    return ScaleMath::nearest(f, centsNode.factor, pitches.size(), period, refOctave,
                              [this](int i) { return pitches[i]->value(); });
}

double PitchTable::deviation(double f, int n) const
{
    if (n < 0 || n >= pitches.size())
        return 0.0;
    return ScaleMath::deviation(f, centsNode.factor, pitches[n]->value(), period);
}

void PitchTable::replace(const ScalaScale& scala)
{
    const int n = scala.factors.size();
    if (n != pitches.size()) {
        trans = 0;
        note = 0;
    }
    QList<FactorNode*> fresh;
    for (int i = 0; i < n; ++i)
        fresh.append(new FactorNode(scala.factors[i], &transNode, scala.labels.value(i)));
    // Re-pointed before the old nodes go, so the chain never reaches a deleted node.
    octaveNode.parent = fresh[note];
    qDeleteAll(pitches);
    pitches = fresh;
    period = scala.period;
    refNote = scala.refIndex;
    // period^(octave - refOctave): a new period changes it even when the reference octave
    // stays, so it is always recomputed.
    refOctave = scala.refOctave;
    calcOctave();
    calcTrans();
}

QString PitchTable::name(int n, int lang) const
{
    if (n < 0 || n >= pitches.size())
        return QString();
    if (!pitches[n]->label.isEmpty())
        return pitches[n]->label;
    // A language row that does not exist (a damaged preference) names the notes by number.
    if (pitches.size() == NoteNames::notes && lang >= 0 && lang < NoteNames::languages)
        return NoteNames::name(lang, n);
    return NoteNames::numbered(n);
}
