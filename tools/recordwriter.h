#ifndef RECORDWRITER_H
#define RECORDWRITER_H

#include "tools/fileanalysis.h"

#include <QList>
#include <QString>
#include <QTextStream>

class Tuning;

// Prints analysis records either as JSON Lines (one object per line, for programs) or as
// an aligned table (for people).
class RecordWriter
{
public:
    RecordWriter(QTextStream& out, const Tuning& tuning, bool json);

    void header(const QString& fileName, int rate, int channels, double seconds, int block,
                const QList<BandSpec>& bands);
    void write(const AnalysisRecord& record);
    void summary(const FileAnalysis& analysis, int64_t frames, double seconds,
                 const QList<BandSpec>& bands);

    static QString number(double x, int decimals); // JSON number, or null
    static QString stateName(int state);
    // A JSON string literal: quotes, backslashes, control and non-ASCII characters escaped,
    // so a scale file's labels cannot break a line whatever the output's encoding.
    static QString jsonString(const QString& text);

private:
    QString noteName(int note, int octave) const;

    QTextStream& out;
    const Tuning& tuning;
    bool json;
};

#endif // RECORDWRITER_H
