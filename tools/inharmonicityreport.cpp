/*
 * Formats one measured note as a JSON object or as a small text table. Both forms ask m.ok()
 * first: a failed measurement gives just the file and its error, and the fit is read only past
 * that check. json() leaves the line end to its caller, while text() brings its own.
 */
#include "tools/inharmonicityreport.h"

#include "tools/notemeasurement.h"
#include "tools/recordwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

QString InharmonicityReport::quoted(const QString& s)
{
    // Qt does the escaping: the string is wrapped in an array of one element and the two brackets
    // are cut off again. The text a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray {s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString InharmonicityReport::noteName(int noteIndex)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -1 gives 11, which is "B", and 12 gives 0, which is "C".
    return QString::fromLatin1(names[((noteIndex % 12) + 12) % 12]);
}

namespace {

// B with four significant figures, whatever its size (1e-4 .. 5e-3 on a piano).
QString coefficient(double B)
{
    return QString::number(B, 'e', 3);
}

double levelDb(double amplitude)
{
    // The floor keeps the logarithm finite: an amplitude of 0 gives -240 dB instead of minus
    // infinity, which JSON could not hold.
    return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

} // namespace

QString InharmonicityReport::json(const NoteMeasurement& m)
{
    QString s = QStringLiteral("{\"file\":") + quoted(m.file);
    if (!m.ok())
        return s + QStringLiteral(",\"error\":") + quoted(m.error) + QLatin1Char('}');
    s += QStringLiteral(",\"note\":\"%1\",\"octave\":%2,\"key\":%3,\"f1_hz\":%4,\"B\":%5,\"partials\":[")
             .arg(noteName(m.noteIndex))
             .arg(m.octave)
             .arg(m.key)
             .arg(RecordWriter::number(m.fit.f1Hz, 4), coefficient(m.fit.B));
    for (int i = 0; i < m.fit.count; ++i) {
        const PartialReading& p = m.fit.partials[size_t(i)];
        if (i > 0)
            s += QLatin1Char(',');
        s += QStringLiteral("{\"n\":%1,\"hz\":%2,\"cents\":%3,\"level_db\":%4}")
                 .arg(p.n)
                 .arg(RecordWriter::number(p.hz, 4), RecordWriter::number(p.cents, 2),
                      RecordWriter::number(levelDb(p.amplitude), 1));
    }
    s += QStringLiteral("],\"residual_cents\":%1}").arg(RecordWriter::number(m.fit.residualCents, 3));
    return s;
}

QString InharmonicityReport::text(const NoteMeasurement& m)
{
    if (!m.ok())
        return m.file + QStringLiteral(": ") + m.error + QLatin1Char('\n');
    QString s = QStringLiteral("%1: %2%3 (key %4)  f1 %5 Hz  B %6  %7 partials, residual %8 cents\n")
                    .arg(m.file, noteName(m.noteIndex))
                    .arg(m.octave)
                    .arg(m.key)
                    .arg(RecordWriter::number(m.fit.f1Hz, 3), coefficient(m.fit.B))
                    .arg(m.fit.count)
                    .arg(RecordWriter::number(m.fit.residualCents, 2));
    s += QStringLiteral("      n          Hz   cents from n f1   level dB\n");
    for (int i = 0; i < m.fit.count; ++i) {
        const PartialReading& p = m.fit.partials[size_t(i)];
        // The widths 7, 11, 17 and 10, with one blank between them, match the heading above;
        // change them together.
        s += QStringLiteral("%1 %2 %3 %4\n")
                 .arg(p.n, 7)
                 .arg(RecordWriter::number(p.hz, 3), 11)
                 .arg(RecordWriter::number(p.cents, 2), 17)
                 .arg(RecordWriter::number(levelDb(p.amplitude), 1), 10);
    }
    return s;
}
