#include "scale/scalareader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace {

// A ratio part is a decimal integer of any length: published scales use ratios of powers
// of three and five with twenty and more digits, beyond any integer type. As a double it is
// exact up to 2^53 and correctly rounded above that, which is far below audible error.
bool ratioPart(const QString& s, double* value)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    *value = s.toDouble(&ok); // QString::toDouble ignores the locale
    return ok && *value >= 1.0;
}

QString firstToken(const QString& line, QString* rest)
{
    const int space = line.indexOf(QLatin1Char(' '));
    if (space < 0) {
        rest->clear();
        return line;
    }
    *rest = line.mid(space + 1);
    return line.left(space);
}

// The value of a pitch token, or 0 when it is invalid (with the message in *error).
double pitchValue(const QString& token, QString* error)
{
    if (token.contains(QLatin1Char('.'))) {
        bool ok = false;
        const double c = token.toDouble(&ok);
        // A factor that overflows to infinity or underflows to 0 would poison every
        // logarithm of the nearest-note search, so such cents are as invalid as 0.0.
        const double v = ok ? std::exp(c * std::log(2.0) / 1200.0) : 0.0;
        if (!ok || c == 0.0 || !std::isfinite(v) || v <= 0.0) {
            *error = QStringLiteral("invalid pitch: %1").arg(token);
            return 0.0;
        }
        return v;
    }
    const int slash = token.indexOf(QLatin1Char('/'));
    double p = 0.0;
    double q = 1.0;
    const bool ok = slash < 0 ? ratioPart(token, &p)
                              : ratioPart(token.left(slash), &p) && ratioPart(token.mid(slash + 1), &q);
    const double v = ok ? p / q : 0.0;
    if (!ok || !std::isfinite(v) || v <= 0.0) {
        *error = QStringLiteral("invalid pitch ratio: %1").arg(token);
        return 0.0;
    }
    return v;
}

QString readText(QIODevice& device)
{
    if (!device.seek(0))
        return QString();
    QByteArray bytes = device.read(ScalaReader::maxTextBytes);
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(bytes);
}

} // namespace

ScalaScale ScalaReader::read(const QString& fileName)
{
    ScalaScale scale;
    if (fileName.isEmpty()) {
        scale.error = QStringLiteral("no scale file name supplied");
        return scale;
    }
    // A device such as /dev/zero never ends and a FIFO blocks on open; only regular files
    // (and directories, which QFile refuses with its own message) are opened.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        scale.error = QStringLiteral("not a regular file: %1").arg(fileName);
        return scale;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        scale.error = file.errorString();
        return scale;
    }
    scale = read(file);
    file.close();
    return scale;
}

ScalaScale ScalaReader::read(QIODevice& device)
{
    ScalaScale scale;
    QList<double> factors {1.0};
    QStringList labels {QString()};
    QString periodToken;
    bool haveDescription = false;
    int declared = 0; // k: 0 until the count line is read
    int found = 0;    // m: pitch lines so far
    int refLine = -1; // 1-based pitch line of the marker
    double refFrequency = 0.0;

    char buffer[lineBytes + 1];
    for (;;) {
        const qint64 n = device.readLine(buffer, sizeof buffer);
        if (n <= 0)
            break;
        const char* nul = static_cast<const char*>(std::memchr(buffer, '\0', size_t(n)));
        const int length = nul ? int(nul - buffer) : int(n);
        const QString line = QString::fromLatin1(buffer, length).simplified();
        if (line.isEmpty() || line.startsWith(QLatin1Char('!')))
            continue;
        if (!haveDescription) {
            scale.description = line;
            haveDescription = true;
            continue;
        }
        QString rest;
        const QString token = firstToken(line, &rest);
        if (declared == 0) {
            bool ok = false;
            declared = token.toInt(&ok);
            if (!ok || declared < 1 || declared > maxPitches) {
                scale.error =
                    QStringLiteral("number of pitches: %1 outside valid range (1-256)").arg(token);
                return scale;
            }
            continue;
        }
        if (found == declared) {
            scale.error = QStringLiteral("found more than the declared %1 pitch lines").arg(declared);
            return scale;
        }
        ++found;
        const double value = pitchValue(token, &scale.error);
        if (!scale.ok())
            return scale;
        factors.append(value);
        labels.append(QString());
        periodToken = token;

        if (rest.startsWith(QLatin1Char(':'))) {
            QString after;
            labels.last() = firstToken(rest, &after).mid(1);
            rest = after;
        }
        static const QString marker = QStringLiteral("!!reference ");
        if (!rest.startsWith(marker, Qt::CaseInsensitive))
            continue;
        if (refLine >= 0) {
            scale.error = QStringLiteral("more than one pitch marked as !!reference");
            return scale;
        }
        QString tail;
        const QString octaveToken = firstToken(rest.mid(marker.size()), &tail);
        bool ok = false;
        const int octave = octaveToken.toInt(&ok);
        if (!ok || octave < -5 || octave > 50) {
            // A token that is no integer at all is shown as written.
            scale.error = QStringLiteral("reference octave: %1 outside valid range (-5 to 50)")
                              .arg(ok ? QString::number(octave) : octaveToken);
            return scale;
        }
        QString ignored;
        const QString frequencyToken = firstToken(tail, &ignored);
        double frequency = 0.0;
        ok = true;
        if (!frequencyToken.isEmpty())
            frequency = frequencyToken.toDouble(&ok);
        // Written so that NaN fails the range test too.
        if (!ok || (frequency != 0.0 && !(frequency >= 99.95 && frequency <= 999.95))) {
            scale.error = QStringLiteral("reference frequency: %1 outside valid range (100 to 999 Hz)")
                              .arg(ok ? QString::number(frequency, 'g', QLocale::FloatingPointShortest)
                                      : frequencyToken);
            return scale;
        }
        scale.refOctave = octave;
        refFrequency = frequency;
        refLine = found;
    }

    if (declared == 0) {
        scale.error = QStringLiteral("no pitch lines found");
        return scale;
    }
    if (found < declared) {
        scale.error = QStringLiteral("%1 pitch lines declared, found only %2").arg(declared).arg(found);
        return scale;
    }
    // The octave arithmetic divides by the logarithm of the period.
    if (!(factors.last() > 1.0)) {
        scale.error = QStringLiteral("period: %1 must be greater than 1/1").arg(periodToken);
        return scale;
    }

    scale.period = factors.takeLast();
    labels[0] = labels.takeLast();
    scale.factors = factors;
    scale.labels = labels;
    if (refLine >= 0)
        scale.refIndex = refLine == declared ? 0 : refLine;
    else
        scale.refIndex = scale.factors.size() == 12 ? 9 : 0;
    scale.refFrequencyGiven = refFrequency > 99.95 && refFrequency < 999.95;
    scale.refFrequency = scale.refFrequencyGiven ? refFrequency : 440.0;
    scale.text = readText(device);
    return scale;
}
