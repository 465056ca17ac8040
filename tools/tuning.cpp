/*
 * Holds the scale in use and answers from its table which note lies nearest a frequency and how
 * far off it is.
 */
#include "tools/tuning.h"

#include "scale/scalareader.h"

#include <QRegularExpression>

#include <cmath>

QString Tuning::load(const QString& name)
{
    const ScalaScale scala = ScalaReader::read(name);
    // Returning before any member is assigned leaves the previous scale in force when a file
    // cannot be read.
    if (!scala.ok())
        return scala.error;
    fileName = name;
    description = scala.description.isEmpty() ? name : scala.description;
    table.replace(scala);
    // Without a reference frequency in the file, the concert pitch is left alone here.
    concertFromFile = scala.refFrequencyGiven;
    if (concertFromFile)
        setConcert(scala.refFrequency);
    return QString();
}

Tuning::Nearest Tuning::nearest(double f) const
{
    Nearest result;
    const ScaleMath::Nearest near = table.nearest(f);
    if (near.note < 0)
        return result;
    result.note = near.note;
    result.octave = near.octave;
    result.cents = table.deviation(f, near.note);
    return result;
}

QString Tuning::plain(const QString& name)
{
    QString s = name;
    // Underline tags are for the panel's rich text only.
    s.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // A caret and one last character form a suffix: "E^b" becomes "Eb", "E^B" becomes "Ebb", and
    // "^o" is dropped.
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
