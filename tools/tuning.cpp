#include "tools/tuning.h"

#include "scale/notenames.h"
#include "scale/scalareader.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Halves go up, also for negative x, as the scale model rounds.
double rnd(double x)
{
    return std::floor(x + 0.5);
}

} // namespace

Tuning::Tuning()
{
    for (int k = 0; k < 12; ++k) {
        factors.append(std::exp(100.0 * k * std::log(2.0) / 1200.0));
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
    return concert * std::pow(period, octave - refOctave) * factors[note] / factors[refNote];
}

Tuning::Nearest Tuning::nearest(double f) const
{
    Nearest result;
    if (!(f > 0.0) || !std::isfinite(f))
        return result;
    const double lnPeriod = std::log(period);
    const double l = std::log(f);
    const double trans = concert / factors[refNote];
    double best = 1.0;
    double bestX = 0.0;
    for (int i = 0; i < factors.size(); ++i) {
        const double x = (l - std::log(factors[i] * trans)) / lnPeriod;
        const double d = std::fabs(x - rnd(x));
        if (d < best) {
            best = d;
            bestX = x;
            result.note = i;
        }
    }
    if (result.note < 0)
        return result;
    result.octave = int(rnd(bestX)) + refOctave;
    result.cents = 1200.0 / std::log(2.0) * lnPeriod * (bestX - rnd(bestX));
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
