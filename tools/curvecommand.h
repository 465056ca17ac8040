#ifndef CURVECOMMAND_H
#define CURVECOMMAND_H

#include "tools/notemeasurement.h"

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

#include <functional>

class QCommandLineParser;
class QTextStream;

// vorabell-cli curve: a piano's stretch curve from sampled notes or a saved profile. One
// line per key, as JSON Lines or a table; optionally the profile saved and the curve
// exported for synths.
class CurveCommand
{
public:
    // Measures one sampled note; the program passes NoteMeasurement::ofFile, tests may
    // pass their own.
    using Measure = std::function<NoteMeasurement(const QString& path, double concertHz)>;

    // The options only this command takes (the shared ones, --concert, --scale and
    // --json, belong to the program's parser).
    static QList<QCommandLineOption> options();

    // args: "curve" and the files. Returns the program's exit status: 0 done, 1 a file,
    // the profile or the scale could not be used (the others still go on where they
    // can), 2 usage error.
    static int run(const QCommandLineParser& parser, const QStringList& args, QTextStream& out,
                   QTextStream& err, const Measure& measure);
};

#endif // CURVECOMMAND_H
