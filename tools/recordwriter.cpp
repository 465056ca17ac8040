/*
 * Turns analysis results into text on a stream the caller owns, in one of two forms fixed at
 * construction. In the JSON form each record stands alone on its line; in the table form the
 * column widths set by the header and by the record lines have to agree. A field width stays in
 * force on a QTextStream and pads every later item, so each table line sets it back to zero before
 * its free text and its end. Measured values in both forms pass through one formatter, which also
 * covers values that are not finite.
 */
#include "tools/recordwriter.h"

#include "tools/tuning.h"

#include <cmath>

// The stream and the tuning are kept as references, so both must outlive the writer.
RecordWriter::RecordWriter(QTextStream& out, const Tuning& tuning, bool json)
    : out(out)
    , tuning(tuning)
    , json(json)
{
}

QString RecordWriter::number(double x, int decimals)
{
    // JSON has no spelling for NaN or infinity; null keeps the line parsable.
    if (!std::isfinite(x))
        return QStringLiteral("null");
    // 'f' formatting is locale-free in QString::number, so a decimal-comma locale cannot
    // break the JSON.
    QString s = QString::number(x, 'f', decimals);
    // The sign and the decimal point are the two characters that are not zeros: -0.001 at two
    // decimals gives "-0.00", five characters with three zeros, and loses its sign, while "-0.01"
    // has two zeros and keeps it.
    if (s.startsWith(QLatin1String("-")) && s.count(QLatin1Char('0')) == s.size() - 2)
        s.remove(0, 1); // no "-0.00"
    return s;
}

QString RecordWriter::stateName(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("off");
    case 1:
        return QStringLiteral("quiet");
    case 3:
        return QStringLiteral("new");
    case 4:
        return QStringLiteral("flat");
    case 5:
        return QStringLiteral("ok");
    case 6:
        return QStringLiteral("sharp");
    // A state without a word here, such as 2, is printed as its number.
    default:
        return QString::number(state);
    }
}

QString RecordWriter::jsonString(const QString& text)
{
    QString s = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            s += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            s += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            s += c;
    }
    return s + QLatin1Char('"');
}

QString RecordWriter::noteName(int note, int octave) const
{
    // A negative index means no note, so it must be caught before the tuning is asked for a label.
    if (note < 0)
        return QStringLiteral("-");
    return Tuning::plain(tuning.name(note, 1)) + QString::number(octave);
}

void RecordWriter::header(const QString& fileName, int rate, int channels, double seconds, int block,
                          const QList<BandSpec>& bands)
{
    // JSON output gets no heading, since its records name their own fields.
    if (json)
        return;
    out << "# " << fileName << ": " << rate << " Hz, " << channels << " channel(s), "
        << number(seconds, 3) << " s; block " << block << " samples; scale "
        << (tuning.fileName.isEmpty() ? QStringLiteral("equal temperament") : tuning.description)
        << "\n";
    out << qSetFieldWidth(9) << Qt::right << "t s" << qSetFieldWidth(0) << "  " << qSetFieldWidth(6)
        << Qt::left << "event" << qSetFieldWidth(8) << "note" << qSetFieldWidth(11) << Qt::right
        << "target Hz" << qSetFieldWidth(0);
    // 31 is the width of one band's cells in write(): 10 + 8 + 6, a space, then 6. If a width
    // changes there, this one must follow or the titles drift off their columns.
    for (const BandSpec& b : bands)
        out << " | " << qSetFieldWidth(31) << Qt::left
            << (b.text + QStringLiteral(": ref Hz, cents, amp, state")) << qSetFieldWidth(0);
    out << Qt::right << "\n";
}

void RecordWriter::write(const AnalysisRecord& r)
{
    if (json) {
        if (r.type == AnalysisRecord::Onset || r.type == AnalysisRecord::Note) {
            out << "{\"t\":" << number(r.t, 3) << ",\"type\":\""
                << (r.type == AnalysisRecord::Onset ? "onset" : "note")
                << "\",\"pitch_hz\":" << number(r.pitchHz, 3);
            // Without a usable pitch the same four keys are written as null, so a reader finds
            // them in every onset and note object.
            if (r.pitchUsed && r.note >= 0)
                out << ",\"note\":" << r.note << ",\"octave\":" << r.octave
                    << ",\"name\":" << jsonString(noteName(r.note, r.octave))
                    << ",\"cents\":" << number(r.cents, 2);
            else
                out << ",\"note\":null,\"octave\":null,\"name\":null,\"cents\":null";
            if (r.type == AnalysisRecord::Note)
                out << ",\"changed\":" << (r.changed ? "true" : "false");
            out << "}\n";
            return;
        }
        out << "{\"t\":" << number(r.t, 3) << ",\"type\":\"bands\",\"note\":" << r.note
            << ",\"octave\":" << r.octave << ",\"name\":" << jsonString(noteName(r.note, r.octave))
            << ",\"target_hz\":" << number(r.targetHz, 3) << ",\"bands\":[";
        // The comma goes before each element but the first, which leaves none trailing; an empty
        // list gives a valid [].
        for (int i = 0; i < r.bands.size(); ++i) {
            const AnalysisRecord::BandResult& b = r.bands[i];
            out << (i ? "," : "") << "{\"ratio\":\"" << b.ratio << "\",\"ref_hz\":" << number(b.refHz, 3)
                << ",\"cents\":" << number(b.cents, 2) << ",\"amplitude\":" << number(b.amplitude, 3)
                << ",\"state\":" << b.state << ",\"state_name\":" << jsonString(stateName(b.state))
                << "}";
        }
        out << "]}\n";
        return;
    }

    out << qSetFieldWidth(9) << Qt::right << number(r.t, 3) << qSetFieldWidth(0) << "  ";
    if (r.type == AnalysisRecord::Onset || r.type == AnalysisRecord::Note) {
        out << qSetFieldWidth(6) << Qt::left << (r.type == AnalysisRecord::Onset ? "onset" : "note")
            << qSetFieldWidth(8) << (r.pitchUsed ? noteName(r.note, r.octave) : QStringLiteral("-"))
            << qSetFieldWidth(0) << Qt::right << "pitch " << number(r.pitchHz, 3) << " Hz";
        // The field width is zero here, so sign and number can be streamed apart. Only the plus is
        // added, as a negative number brings its own minus.
        if (r.pitchUsed && r.note >= 0)
            out << ", " << (r.cents >= 0 ? "+" : "") << number(r.cents, 2) << " cents";
        else
            out << ", outside the detectable range";
        if (r.changed)
            out << ", the note changes";
        out << "\n";
        return;
    }
    out << qSetFieldWidth(6) << Qt::left << "bands" << qSetFieldWidth(8) << noteName(r.note, r.octave)
        << qSetFieldWidth(11) << Qt::right << number(r.targetHz, 3) << qSetFieldWidth(0);
    for (const AnalysisRecord::BandResult& b : r.bands) {
        // Sign and number are joined into one string first because the width applies to each
        // streamed item: apart, the plus alone would be padded to eight characters.
        out << " | " << qSetFieldWidth(10) << number(b.refHz, 3) << qSetFieldWidth(8)
            << ((b.cents >= 0 ? QStringLiteral("+") : QString()) + number(b.cents, 2))
            << qSetFieldWidth(6) << number(b.amplitude, 3) << qSetFieldWidth(0) << " "
            << qSetFieldWidth(6) << Qt::left << stateName(b.state) << Qt::right << qSetFieldWidth(0);
    }
    out << "\n";
}

void RecordWriter::summary(const FileAnalysis& analysis, int64_t frames, double seconds,
                           const QList<BandSpec>& bands)
{
    if (json) {
        out << "{\"type\":\"summary\",\"frames\":" << frames << ",\"seconds\":" << number(seconds, 3)
            << ",\"bands\":[";
        // The index is the only link between a band and its statistics, so this list must have the
        // order the analysis used.
        for (int i = 0; i < bands.size(); ++i)
            out << (i ? "," : "") << "{\"ratio\":\"" << bands[i].text
                << "\",\"median_cents\":" << number(analysis.medianCents(i), 2)
                << ",\"judged\":" << analysis.judged(i) << "}";
        out << "]}\n";
        return;
    }
    out << "# summary: " << frames << " frames, " << number(seconds, 3) << " s\n";
    out << qSetFieldWidth(10) << Qt::left << "# band" << qSetFieldWidth(14) << Qt::right
        << "median cents" << qSetFieldWidth(8) << "judged" << qSetFieldWidth(0) << "\n";
    for (int i = 0; i < bands.size(); ++i) {
        const double m = analysis.medianCents(i);
        // A median that is not finite shows as a dash here, where the JSON form writes null.
        out << qSetFieldWidth(10) << Qt::left << ("# " + bands[i].text) << qSetFieldWidth(14)
            << Qt::right
            << (std::isfinite(m) ? ((m >= 0 ? QStringLiteral("+") : QString()) + number(m, 2))
                                 : QStringLiteral("-"))
            << qSetFieldWidth(8) << analysis.judged(i) << qSetFieldWidth(0) << "\n";
    }
}
