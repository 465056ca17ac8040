// vorabell-cli: the tuner's analysis run over sound files, and its view of Scala files.
// Exit status: 0 done, 1 the file or the scale could not be used (reason on stderr),
// 2 usage error.

#include "scale/pianoprofile.h"
#include "scale/stretchcurve.h"
#include "tools/curvecommand.h"
#include "tools/fileanalysis.h"
#include "tools/inharmonicityreport.h"
#include "tools/notemeasurement.h"
#include "tools/recordwriter.h"
#include "tools/soundfile.h"
#include "tools/tuning.h"

#include "scale/notenames.h"
#include "strobe/band.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// CurveCommand::run() returns its status as a plain int straight through main(), so its values
// must mean the same as these.
enum Exit { Done = 0, Unusable = 1, Usage = 2 };

// Created on first use and shared by the commands and the Qt message handler, which may run before
// anything else has written. The stream is buffered, so whoever writes to it flushes it.
QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The strobe's own default bands, written the way --bands takes them.
QString defaultBandList()
{
    // A point serves as a ratio here, x over y: (3, 2) becomes "3/2", which BandSpec::parse()
    // reads back.
    QStringList ratios;
    for (const QPoint& p : Band::defaultPoints())
        ratios << QStringLiteral("%1/%2").arg(p.x()).arg(p.y());
    return ratios.join(QLatin1Char(','));
}

// For mistakes on the command line. The returned status lets a check report and leave in one
// statement.
int usage(const QString& message)
{
    err() << "vorabell-cli: " << message << "\n"
          << "Try 'vorabell-cli --help' for more information.\n";
    err().flush();
    return Usage;
}

// For files that cannot be used. It names the file and the reason and leaves out the pointer to
// --help, as the command itself was well formed.
int unusable(const QString& what, const QString& reason)
{
    err() << "vorabell-cli: " << what << ": " << reason << "\n";
    err().flush();
    return Unusable;
}

// The concert pitch range of the tuner's panel and scale files.
bool parseConcert(const QString& text, double& hz)
{
    // hz is written only on success, so the caller's default survives a refused text. The negated
    // range test also turns away "nan", for which both comparisons are false.
    bool ok = false;
    const double v = text.toDouble(&ok); // C locale: a decimal point, always
    if (!ok || !(v > 99.95 && v < 999.95))
        return false;
    hz = v;
    return true;
}

// Both bounds are inclusive, and value is left alone on failure. The ok flag is needed because
// toInt() returns 0 for text that is no number, and 0 is a valid choice for several options.
bool parseInt(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

// The order of the steps matters: the scale must be loaded before --concert overrides its pitch
// and before --note is checked against its size, and all of it must be settled before FileAnalysis
// is built, since its constructor already tunes the bands.
int analyze(const QCommandLineParser& parser, const QStringList& args)
{
    if (args.size() != 2)
        return usage(QStringLiteral("analyze takes exactly one sound file"));
    if (parser.isSet(QStringLiteral("lang")))
        return usage(QStringLiteral("--lang belongs to the scale command"));

    Tuning tuning;
    FileAnalysis::Options options;
    // Zero means that --concert was not given, and the pitch of the scale or the profile then
    // stands.
    double concert = 0.0;
    if (parser.isSet(QStringLiteral("concert"))
        && !parseConcert(parser.value(QStringLiteral("concert")), concert))
        return usage(QStringLiteral("--concert wants a pitch in Hz from 100 to 999"));

    // The default takes the same way as a list typed by the user, so there is only one place where
    // bands are made.
    const QString bandList = parser.isSet(QStringLiteral("bands"))
        ? parser.value(QStringLiteral("bands"))
        : defaultBandList();
    // Empty entries are kept by split() and refused by the parser, so a trailing comma as in
    // "3/2," is a usage error.
    for (const QString& token : bandList.split(QLatin1Char(','))) {
        BandSpec spec;
        if (!BandSpec::parse(token, spec))
            return usage(QStringLiteral("--bands: '%1' is neither a ratio like 3/2 nor cents like 700c")
                             .arg(token));
        options.bands.append(spec);
    }

    if (parser.isSet(QStringLiteral("sense"))) {
        static const double senses[] = {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0};
        bool ok = false;
        const double v = parser.value(QStringLiteral("sense")).toDouble(&ok);
        bool known = false;
        // Compared with a small tolerance, as values such as 0.1 have no exact binary form.
        // Anything between the steps, say 0.3, is refused and not rounded.
        for (double s : senses)
            known = known || (ok && std::fabs(v - s) < 1e-9);
        if (!known)
            return usage(QStringLiteral("--sense wants one of 0.1, 0.2, 0.5, 1, 2, 5, 10"));
        options.sense = v;
    }
    // Without the option, or when the text is refused, options.slack keeps the default set in
    // FileAnalysis::Options.
    if (parser.isSet(QStringLiteral("slack"))
        && !parseInt(parser.value(QStringLiteral("slack")), 0, 26, options.slack))
        return usage(QStringLiteral("--slack wants whole cents from 0 to 26 (26: any)"));

    options.map = parser.isSet(QStringLiteral("map"));

    const bool hasNote = parser.isSet(QStringLiteral("note"));
    if (parser.isSet(QStringLiteral("octave")) && !hasNote)
        return usage(QStringLiteral("--octave needs --note"));

    if (parser.isSet(QStringLiteral("scale"))) {
        const QString scaleFile = parser.value(QStringLiteral("scale"));
        const QString error = tuning.load(scaleFile);
        if (!error.isEmpty())
            return unusable(scaleFile, error);
    }
    // After the load, so that the command line wins over the pitch a scale file brings.
    if (concert > 0.0)
        tuning.setConcert(concert);

    // The upper limit depends on the loaded scale: with 12 notes the index runs from 0 to 11.
    // Without --note the index stays -1, which makes FileAnalysis follow the detected pitch.
    if (hasNote) {
        if (!parseInt(parser.value(QStringLiteral("note")), 0, tuning.count() - 1, options.note))
            return usage(
                QStringLiteral("--note wants a note index from 0 to %1").arg(tuning.count() - 1));
        // Replaces the fixed default in Options by the octave the scale itself refers to; --octave
        // may then override it.
        options.octave = tuning.table.refOctave;
        if (parser.isSet(QStringLiteral("octave"))
            && !parseInt(parser.value(QStringLiteral("octave")), -5, 50, options.octave))
            return usage(QStringLiteral("--octave wants an octave number from -5 to 50"));
    }

    // A piano's profile: its curve, in the profile's temperament, gives every note's target.
    std::unique_ptr<StretchCurve> piano;
    if (parser.isSet(QStringLiteral("piano"))) {
        // Refused before the profile is opened, so a contradictory command line ends as a usage
        // error whatever state the file is in.
        if (hasNote || parser.isSet(QStringLiteral("scale")) || parser.isSet(QStringLiteral("map")))
            return usage(
                QStringLiteral("--piano takes its notes, bands and temperament from the profile: "
                               "not with --note, --scale or --map"));
        const QString profileFile = parser.value(QStringLiteral("piano"));
        PianoProfile profile;
        QString why = profile.load(profileFile);
        StretchCurve::Temperament temperament;
        // The temperament is tried only if the profile was read, so the first error is the one
        // shown. The prefix tells a bad temperament from a bad profile.
        if (why.isEmpty() && !profile.temperament(temperament, why))
            why = QStringLiteral("its temperament: ") + why;
        if (!why.isEmpty())
            return unusable(profileFile, why);
        // The override comes before both the tuning and the curve take the pitch. Otherwise notes
        // would be named at one concert pitch and tuned to targets from another.
        if (concert > 0.0)
            profile.concertHz = concert;
        tuning.setConcert(profile.concertHz);
        piano = std::make_unique<StretchCurve>(profile.curve(temperament));
        // Only a pointer is handed over. The curve has to outlive the analysis, which holds
        // because piano is declared earlier in this function.
        options.piano = piano.get();
    }

    const QString fileName = args.at(1);
    SoundFile sound;
    const QString error = sound.open(fileName);
    if (!error.isEmpty())
        return unusable(fileName, error);

    QTextStream out(stdout);
    RecordWriter writer(out, tuning, parser.isSet(QStringLiteral("json")));
    const int rate = sound.sampleRate();
    FileAnalysis analysis(tuning, options, rate);
    // Set before the first poll, as records are dropped while report is empty. The writer is
    // captured by reference and must therefore live as long as the analysis.
    analysis.report = [&writer](const AnalysisRecord& r) { writer.write(r); };
    writer.header(fileName, rate, sound.channels(), double(sound.frames()) / rate, analysis.blockSize(),
                  options.bands);

    // One poll at a time, as the app's 10 ms timer takes what the capture buffered.
    std::vector<double> chunk(size_t(rate / 100 + 2));
    int64_t frames = 0;
    for (int64_t k = 0;; ++k) {
        // The length comes from the difference of two poll boundaries, so that rates 100 does not
        // divide stay on time: at 11025 Hz, 10 ms are 110.25 samples. The two spare places in
        // chunk leave room for the longer polls.
        const int want = int(FileAnalysis::pollStart(k + 1, rate) - FileAnalysis::pollStart(k, rate));
        const int got = sound.read(chunk.data(), want);
        if (got <= 0)
            break;
        frames += got;
        analysis.poll(chunk.data(), got);
        // A short read marks the end of the sound. The samples it did bring have already been
        // analysed and counted above.
        if (got < want)
            break;
    }
    // Uses the frames really read, where the header had to rely on the length given by the file.
    writer.summary(analysis, frames, double(frames) / rate, options.bands);
    out.flush();
    return Done;
}

int showScale(const QCommandLineParser& parser, const QStringList& args)
{
    if (args.size() != 2)
        return usage(QStringLiteral("scale takes exactly one Scala file"));
    // "scale" is in the list as well, because this command takes its Scala file as an argument and
    // not as an option.
    for (const char* name :
         {"scale", "note", "octave", "bands", "sense", "slack", "json", "piano", "map"})
        if (parser.isSet(QLatin1String(name)))
            return usage(QStringLiteral("--%1 belongs to the analyze command").arg(QLatin1String(name)));
    double concert = 0.0;
    if (parser.isSet(QStringLiteral("concert"))
        && !parseConcert(parser.value(QStringLiteral("concert")), concert))
        return usage(QStringLiteral("--concert wants a pitch in Hz from 100 to 999"));
    // Used when --lang is not given; the bounds checked below are the naming systems NoteNames
    // has.
    int lang = 1;
    if (parser.isSet(QStringLiteral("lang"))
        && !parseInt(parser.value(QStringLiteral("lang")), 0, NoteNames::languages - 1, lang))
        return usage(
            QStringLiteral("--lang wants a naming system from 0 to %1").arg(NoteNames::languages - 1));

    Tuning tuning;
    const QString fileName = args.at(1);
    const QString error = tuning.load(fileName);
    if (!error.isEmpty())
        return unusable(fileName, error);
    // Applied after the load, so that it replaces the reference pitch of the file.
    if (concert > 0.0)
        tuning.setConcert(concert);

    QTextStream out(stdout);
    // File names, the description and note names may hold characters beyond ASCII, and the
    // stream's default encoding would depend on the locale.
    out.setCodec("UTF-8");
    // Cents per unit of natural logarithm, about 1731.23. A factor of 1.5 gives 1731.23 *
    // 0.405465, or 701.955 cents, and a period of 2 gives 1200.
    const double c = 1200.0 / std::log(2.0);
    out << "file: " << fileName << "\n";
    out << "description: " << tuning.description << "\n";
    out << "notes: " << tuning.count() << "\n";
    out << "period: " << RecordWriter::number(tuning.table.period, 6) << " ("
        << RecordWriter::number(c * std::log(tuning.table.period), 3) << " cents)\n";
    // Tells where the pitch came from. The option is tested first because it has replaced the
    // file's pitch by now; with neither, nothing is added.
    out << "reference: note " << tuning.table.refNote << " ("
        << Tuning::plain(tuning.name(tuning.table.refNote, lang)) << ") in octave "
        << tuning.table.refOctave << " at " << RecordWriter::number(tuning.concert(), 3) << " Hz"
        << (concert > 0.0                ? " (--concert)"
                : tuning.concertFromFile ? " (from the file)"
                                         : "")
        << "\n";
    // A field width holds until it is changed, so it goes back to 0 before the gap and the newline
    // to keep these from being padded.
    out << qSetFieldWidth(5) << Qt::right << "note" << qSetFieldWidth(0) << "  " << qSetFieldWidth(10)
        << Qt::left << "name" << qSetFieldWidth(12) << Qt::right << "cents" << qSetFieldWidth(16)
        << QStringLiteral("Hz (octave %1)").arg(tuning.table.refOctave) << qSetFieldWidth(0) << "\n";
    for (int i = 0; i < tuning.count(); ++i)
        out << qSetFieldWidth(5) << Qt::right << i << qSetFieldWidth(0) << "  " << qSetFieldWidth(10)
            << Qt::left << Tuning::plain(tuning.name(i, lang)) << qSetFieldWidth(12) << Qt::right
            << RecordWriter::number(c * std::log(tuning.table.pitches[i]->factor), 3)
            << qSetFieldWidth(16) << RecordWriter::number(tuning.frequency(i, tuning.table.refOctave), 3)
            << qSetFieldWidth(0) << "\n";
    out.flush();
    return Done;
}

// Each file one sampled note: its f1, B and partials. A file that gives none says why and
// the others go on; the exit status then says that one failed.
int inharmonicity(const QCommandLineParser& parser, const QStringList& args)
{
    if (args.size() < 2)
        return usage(QStringLiteral("inharmonicity takes one or more sound files"));
    // The parser is common to all commands and lets these through, so they are turned away here
    // before any sound file is opened.
    for (const char* name :
         {"scale", "note", "octave", "bands", "sense", "slack", "lang", "piano", "map"})
        if (parser.isSet(QLatin1String(name)))
            return usage(
                QStringLiteral("--%1 belongs to the analyze or scale command").arg(QLatin1String(name)));
    // A real pitch instead of the 0 used elsewhere, as there is no scale or profile here to supply
    // one.
    double concert = 440.0;
    if (parser.isSet(QStringLiteral("concert"))
        && !parseConcert(parser.value(QStringLiteral("concert")), concert))
        return usage(QStringLiteral("--concert wants a pitch in Hz from 100 to 999"));
    const bool json = parser.isSet(QStringLiteral("json"));

    QTextStream out(stdout);
    out.setCodec("UTF-8");
    bool failed = false;
    for (int i = 1; i < args.size(); ++i) {
        const NoteMeasurement m = NoteMeasurement::ofFile(args.at(i), concert);
        // The measurement has been made in its own statement, so the short circuit of || saves
        // only the ok() call and no file is skipped.
        failed = failed || !m.ok();
        // With --json a failure is a line like the others, carrying "error", so there is one line
        // per file. As text it goes to stderr and leaves stdout to the tables.
        if (json)
            out << InharmonicityReport::json(m) << "\n";
        else if (m.ok())
            out << InharmonicityReport::text(m);
        else
            unusable(m.file, m.error);
        // Flushed after each file, so that results show as they come and stay in order with the
        // messages on stderr.
        out.flush();
    }
    return failed ? Unusable : Done;
}

// Bands also carry the reference tone's oscillator, which warns when it must lower a tone
// the output cannot play. Nothing is played here, so those warnings would only be noise.
void dropToneWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The warnings are known by how their text begins, so a change of that wording in the
    // oscillator has to be followed here.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("lowering ")))
        return;
    err() << qFormatLogMessage(type, context, message) << "\n";
    err().flush();
}

} // namespace

int main(int argc, char* argv[])
{
    // Installed first, so that every later message passes through it, including those raised while
    // bands are made.
    qInstallMessageHandler(dropToneWarnings);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorabell-cli"));
    // VORABELL_VERSION has to be a string literal from the build, as QStringLiteral takes nothing
    // else.
    QCoreApplication::setApplicationVersion(QStringLiteral(VORABELL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The vorabell strobe tuner's analysis, run over sound files.\n"
        "\n"
        "Commands:\n"
        "  analyze FILE   strobe bands, onsets and pitch of a sound file (WAV, FLAC, Ogg, ...;\n"
        "                 any rate, the first channel), judged as the tuner judges them\n"
        "  scale FILE     a Scala scale file as the tuner would use it\n"
        "  inharmonicity FILE...\n"
        "                 f1, inharmonicity B and partials of a sustained note per file\n"
        "  curve FILE...  a piano's stretch curve, all 88 keys, from sampled notes (one per\n"
        "                 sound file) or a saved piano profile (.json)\n"
        "\n"
        "Exit status: 0 done, 1 the file or scale could not be used, 2 usage error."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("analyze, scale or curve"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("sound file or .scl file"));
    parser.addOptions({
        {QStringLiteral("concert"),
         QStringLiteral("Concert pitch in Hz (default 440, or the scale file's reference)."),
         QStringLiteral("hz")},
        {QStringLiteral("scale"),
         QStringLiteral("analyze, curve: tune to a Scala file instead of equal temperament."),
         QStringLiteral("file.scl")},
        {QStringLiteral("piano"),
         QStringLiteral(
             "analyze: tune each note to a piano's stretched curve (a profile saved by the "
             "piano window or by curve --save), its harmonic bands on the stretched partials."),
         QStringLiteral("profile.json")},
        {QStringLiteral("note"),
         QStringLiteral("analyze: fixed target note index (0 = first note of the scale); without it the "
                        "target follows the detected pitch."),
         QStringLiteral("index")},
        {QStringLiteral("octave"),
         QStringLiteral("analyze: octave of the fixed note (default: the scale's reference octave, 4)."),
         QStringLiteral("n")},
        {QStringLiteral("bands"),
         QStringLiteral("analyze: comma-separated bands, ratios (3/2) or cents (700c); default %1.")
             .arg(defaultBandList()),
         QStringLiteral("list")},
        {QStringLiteral("sense"),
         QStringLiteral("analyze: strobe sensitivity, one of 0.1 0.2 0.5 1 2 5 10 (default 1)."),
         QStringLiteral("n")},
        {QStringLiteral("slack"),
         QStringLiteral("analyze: in-tune tolerance in cents, 0 to 26 (26: any; default 5)."),
         QStringLiteral("n")},
        {QStringLiteral("json"),
         QStringLiteral("analyze, inharmonicity, curve: print JSON Lines instead of a table.")},
        {QStringLiteral("map"),
         QStringLiteral("analyze: tune each band to the scale note nearest its ratio, as the "
                        "tuner's map switch does.")},
        {QStringLiteral("lang"),
         QStringLiteral("scale: note naming system, 0 to 9 (default 1, English)."), QStringLiteral("n")},
    });
    // These join the same parser, so their names must differ from the ones above. Parsing accepts
    // any registered option with any command; refusing misplaced ones is up to the command
    // functions.
    parser.addOptions(CurveCommand::options());

    // parse() is used and not process(), which would end the program by itself with status 1 on a
    // bad option; this way it is a usage error with status 2. In return, --help and --version have
    // to be handled here.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    // Looked at before the arguments are counted, so that --help works without a command.
    // showHelp() and showVersion() end the program and do not return.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(Done);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    // The command word stays at index 0, which is why the commands count one argument more than
    // their files.
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(QStringLiteral("no command given (analyze or scale)"));
    if (args.at(0) == QLatin1String("analyze"))
        return analyze(parser, args);
    if (args.at(0) == QLatin1String("scale"))
        return showScale(parser, args);
    if (args.at(0) == QLatin1String("inharmonicity"))
        return inharmonicity(parser, args);
    if (args.at(0) == QLatin1String("curve")) {
        QTextStream out(stdout);
        // The measuring function is passed in, so the curve command itself does not depend on how
        // a sound file is read. run() flushes out before it returns.
        return CurveCommand::run(parser, args, out, err(), NoteMeasurement::ofFile);
    }
    return usage(QStringLiteral("unknown command '%1'").arg(args.at(0)));
}
