#include "tools/tuning.h"

#include "scale/factornode.h"
#include "scale/notenames.h"
#include "scale/scalareader.h"
#include "scale/scalemath.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The scale model's chain for one note with neither cents offset nor transposition:
// cents -> octave -> pitch -> transposition -> concert pitch. Built of the same links and
// multiplied in the same order, it gives the app's frequencies to the last bit.
class Chain
{
public:
    explicit Chain(const Tuning& t)
        : tuning(t)
        , ref(t.concert)
        , trans(transFactor(t), &ref)
        , pitch(1.0, &trans)
        , octave(1.0, &pitch)
        , cents(ScaleMath::centsFactor(0), &octave)
    {
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // Value of pitch i with transposition and concert pitch: what the nearest note
    // search compares with.
    double pitchValue(int i)
    {
        pitch.factor = tuning.factors[i];
        return pitch.value();
    }
    double frequency(int note, int octaveNumber)
    {
        pitch.factor = tuning.factors[note];
        octave.factor = ScaleMath::octaveFactor(tuning.period, octaveNumber, tuning.refOctave);
        return cents.value();
    }
    double centsFactor() const { return cents.factor; }

private:
    static double transFactor(const Tuning& t)
    {
        const ScaleMath::TransStep step = ScaleMath::transStep(t.count(), t.refNote, 0);
        return step.w / t.factors[step.pitch];
    }

    const Tuning& tuning;
    FactorNode ref;
    FactorNode trans;
    FactorNode pitch;
    FactorNode octave;
    FactorNode cents;
};

} // namespace

Tuning::Tuning()
{
    for (int k = 0; k < 12; ++k) {
        factors.append(ScaleMath::equalFactor(k));
        labels.append(QString());
    }
}

QString Tuning::load(const QString& name)
{
    const ScalaScale scala = ScalaReader::read(name);
    if (!scala.ok())
        return scala.error;
    fileName = name;
    description = scala.description.isEmpty() ? name : scala.description;
    factors = scala.factors;
    labels = scala.labels;
    period = scala.period;
    refNote = scala.refIndex;
    refOctave = scala.refOctave;
    concertFromFile = scala.refFrequencyGiven;
    if (concertFromFile)
        concert = scala.refFrequency;
    return QString();
}

double Tuning::frequency(int note, int octave) const
{
    if (note < 0 || note >= factors.size())
        return 0.0;
    return Chain(*this).frequency(note, octave);
}

Tuning::Nearest Tuning::nearest(double f) const
{
    Nearest result;
    if (!(f > 0.0) || !std::isfinite(f))
        return result;
    Chain chain(*this);
    const ScaleMath::Nearest near = ScaleMath::nearest(
        f, chain.centsFactor(), count(), period, refOctave,
        [&chain](int i) { return chain.pitchValue(i); });
    if (near.note < 0)
        return result;
    result.note = near.note;
    result.octave = near.octave;
    result.cents = ScaleMath::deviation(f, chain.centsFactor(), chain.pitchValue(near.note), period);
    return result;
}

QString Tuning::name(int note, int lang) const
{
    if (note < 0 || note >= factors.size())
        return QString();
    if (note < labels.size() && !labels[note].isEmpty())
        return labels[note];
    if (factors.size() == NoteNames::notes) {
        const QString n = NoteNames::name(lang, note);
        if (!n.isEmpty())
            return n;
    }
    return NoteNames::numbered(note);
}

QString Tuning::plain(const QString& name)
{
    QString s = name;
    // Underline tags are for the panel's rich text only.
    s.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    if (s.size() > 2 && s.at(s.size() - 2) == QLatin1Char('^')) {
        const QChar code = s.at(s.size() - 1);
        s.chop(2);
        if (code == QLatin1Char('B'))
            s += QStringLiteral("bb");
        else if (code != QLatin1Char('o'))
            s += code;
    }
    return s;
}
