/*
 * Turns sampled piano notes, a saved profile or both into a stretch curve for the whole keyboard.
 * run() checks the options, loads the profile, lays the command-line values over it and then has
 * sample() add one note per sound file. The PianoProfile is the state these steps share, so pitch,
 * style and scale must be settled before sampling, and sampling must be over before the model and
 * the curve are taken from it. Saving, export and printing come last. Results go to out and
 * messages to err, which keeps the printed curve readable by other programs.
 */
#include "tools/curvecommand.h"

#include "tools/recordwriter.h"

#include "scale/pianokeyboard.h"
#include "scale/pianoprofile.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>

namespace {

// main() returns these values as the program's own exit status, so they have to agree with the
// enum there.
enum Exit { Done = 0, Unusable = 1, Usage = 2 };

// options() registers these names and run() looks them up; sharing the constants keeps the two in
// step.
const QString styleOption = QStringLiteral("style");
const QString saveOption = QStringLiteral("save");
const QString exportOption = QStringLiteral("export-scala");
const QString nameOption = QStringLiteral("name");

// Returns the status as well, so that a check can end the command with a single return statement.
int usage(QTextStream& err, const QString& message)
{
    err << "vorabell-cli: " << message << "\n"
        << "Try 'vorabell-cli --help' for more information.\n";
    err.flush();
    return Usage;
}

// Has no say in the exit status: sample() uses it for errors and also for the mere notice that a
// sample was replaced.
void complain(QTextStream& err, const QString& what, const QString& reason)
{
    err << "vorabell-cli: " << what << ": " << reason << "\n";
    err.flush();
}

bool isProfile(const QString& path)
{
    // Only the text after the last dot counts, in any case: "grand.v2.JSON" is taken as a profile.
    // The content is not looked at.
    return QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

// B spans decades: significant digits, not decimals.
QString coefficient(double b)
{
    // JSON has no way to write NaN or infinity, hence null. Six significant digits turn
    // 0.000412345678 into 0.000412346, where six decimals would leave 0.000412.
    return std::isfinite(b) ? QString::number(b, 'g', 6) : QStringLiteral("null");
}

// Consecutive filled keys as ranges of note names: "A0..B1, C#8..C8".
QString keyRanges(const StretchCurve& curve)
{
    QStringList ranges;
    for (int key = 1; key <= PianoKeyboard::keys; ++key) {
        if (!curve.at(key).filled)
            continue;
        // Grows the range as long as the next key is filled too. With keys 1 to 3 and 5 filled,
        // the first entry runs from key 1 to key 3 and the second is key 5 by itself.
        int last = key;
        // The bound is tested first, so at() is not asked for a key beyond the last one.
        while (last < PianoKeyboard::keys && curve.at(last + 1).filled)
            ++last;
        ranges << (last == key
                       ? PianoKeyboard::name(key)
                       : PianoKeyboard::name(key) + QStringLiteral("..") + PianoKeyboard::name(last));
        // Jumps to the end of the range; the loop's own increment then goes on behind it. Without
        // this, every key inside a range would start another, shorter one.
        key = last;
    }
    return ranges.join(QStringLiteral(", "));
}

void writeJson(QTextStream& out, const StretchCurve& curve)
{
    for (int key = 1; key <= PianoKeyboard::keys; ++key) {
        const StretchCurve::Key& k = curve.at(key);
        // "filled" is written only when true, so a reader has to take its absence as false.
        out << "{\"key\":" << key << ",\"note\":\"" << PianoKeyboard::noteName(key)
            << "\",\"octave\":" << PianoKeyboard::octave(key) << ",\"B\":" << coefficient(k.B)
            << ",\"target_hz\":" << RecordWriter::number(k.targetHz, 6)
            << ",\"offset_cents\":" << RecordWriter::number(k.offsetCents, 3)
            << ",\"partial\":" << k.partial << (k.filled ? ",\"filled\":true" : "") << "}\n";
    }
}

// The model is needed only for the break line; the figures per key come from the curve.
void writeTable(QTextStream& out, const PianoProfile& profile, const StretchCurve& curve,
                const InharmonicityModel& model)
{
    if (!profile.name.isEmpty())
        out << "piano: " << profile.name << "\n";
    out << "concert: A4 " << RecordWriter::number(curve.concertHz(), 3) << " Hz\n";
    out << "temperament: " << (profile.scaleFile.isEmpty() ? QStringLiteral("equal") : profile.scaleFile)
        << "\n";
    out << "style: " << curve.style().text() << " (low bass, bass, middle, treble, top)\n";
    out << "samples: " << profile.samples.size();
    // The first sample is known by its key, not by a counter, and opens the parenthesis. This
    // relies on a key occurring once in the list, since a repeat of the first key would open
    // another.
    for (const PianoSample& s : profile.samples)
        out << (s.key == profile.samples.first().key ? " (" : ", ") << PianoKeyboard::name(s.key);
    out << (profile.samples.isEmpty() ? "" : ")") << "\n";
    out << "break: " << PianoKeyboard::name(model.breakKey())
        << (model.breakFitted() ? " (from the samples)" : " (typical)") << "\n";
    const QString filled = keyRanges(curve);
    if (!filled.isEmpty())
        out << "B filled in by the model, far from the samples (*): " << filled << "\n";
    // A field width stays in force for every item that follows, so it is set back to 0 before the
    // gap and the newline; otherwise these would be padded as well.
    out << qSetFieldWidth(4) << Qt::right << "key" << qSetFieldWidth(0) << "  " << qSetFieldWidth(5)
        << Qt::left << "note" << qSetFieldWidth(12) << Qt::right << "B" << qSetFieldWidth(14)
        << "target Hz" << qSetFieldWidth(10) << "cents" << qSetFieldWidth(9) << "partial"
        << qSetFieldWidth(0) << "\n";
    for (int key = 1; key <= PianoKeyboard::keys; ++key) {
        const StretchCurve::Key& k = curve.at(key);
        // The star or the blank is joined to B before padding, so both count towards the 12
        // columns and the digits line up with or without a star.
        out << qSetFieldWidth(4) << Qt::right << key << qSetFieldWidth(0) << "  " << qSetFieldWidth(5)
            << Qt::left << PianoKeyboard::name(key) << qSetFieldWidth(12) << Qt::right
            << QString::number(k.B, 'e', 3) + (k.filled ? QStringLiteral("*") : QStringLiteral(" "))
            << qSetFieldWidth(14) << RecordWriter::number(k.targetHz, 4) << qSetFieldWidth(10)
            << RecordWriter::number(k.offsetCents, 2) << qSetFieldWidth(9) << k.partial
            << qSetFieldWidth(0) << "\n";
    }
}

// Adds the note a sound file holds to the profile; false (with the message given) when
// the file holds none the piano has.
bool sample(const QString& path, double concert, const CurveCommand::Measure& measure,
            PianoProfile& profile, QTextStream& err)
{
    // The checks run from the general to the particular, so the message names the first thing that
    // went wrong. The profile stays untouched until all of them have passed.
    const NoteMeasurement m = measure(path, concert);
    if (!m.ok()) {
        complain(err, path, m.error);
        return false;
    }
    if (!PianoKeyboard::isKey(m.key)) {
        complain(err, path, QStringLiteral("the note is outside the piano's keys A0..C8"));
        return false;
    }
    // Written as !(f1Hz > 0.0) so that NaN is refused along with zero and negative values. A B of
    // exactly 0 is accepted.
    if (!m.fit.ok || !std::isfinite(m.fit.B) || m.fit.B < 0.0 || !(m.fit.f1Hz > 0.0)) {
        complain(err, path, QStringLiteral("no inharmonicity could be measured"));
        return false;
    }
    PianoSample s;
    s.key = m.key;
    s.f1Hz = m.fit.f1Hz;
    s.B = m.fit.B;
    s.residualCents = m.fit.residualCents;
    s.partials = m.fit.count;
    s.sampled = QDateTime::currentDateTimeUtc();
    bool replaced = false;
    profile.addSample(s, &replaced);
    // A second recording of the same key is reported but still counts as success, so the exit
    // status is not affected.
    if (replaced)
        complain(err, path,
                 QStringLiteral("replaces the earlier sample of %1").arg(PianoKeyboard::name(m.key)));
    return true;
}

} // namespace

QList<QCommandLineOption> CurveCommand::options()
{
    return {
        {styleOption,
         QStringLiteral("curve: beatless interval per region (low bass, bass, middle, treble, top), "
                        "e.g. 6:3,4:2,4:2,2:1,2:1 (the default), or one for all."),
         QStringLiteral("list")},
        {saveOption, QStringLiteral("curve: save the piano's profile (samples, style, pitch, scale)."),
         QStringLiteral("profile.json")},
        {exportOption, QStringLiteral("curve: write the curve as BASE.scl and BASE.kbm for synths."),
         QStringLiteral("base")},
        {nameOption, QStringLiteral("curve: the piano's name in the saved profile."),
         QStringLiteral("text")},
    };
}

// Every usage error is found before the first file is read, so a mistyped option leaves nothing
// measured, saved or exported.
int CurveCommand::run(const QCommandLineParser& parser, const QStringList& args, QTextStream& out,
                      QTextStream& err, const Measure& measure)
{
    if (args.size() < 2)
        return usage(err, QStringLiteral("curve takes sampled note files or a saved profile"));
    // All commands share one parser, which accepts these options here too, so they have to be
    // refused by hand.
    for (const char* name : {"note", "octave", "bands", "sense", "slack", "piano", "map"})
        if (parser.isSet(QLatin1String(name)))
            return usage(err,
                         QStringLiteral("--%1 belongs to the analyze command").arg(QLatin1String(name)));
    if (parser.isSet(QStringLiteral("lang")))
        return usage(err, QStringLiteral("--lang belongs to the scale command"));

    // Zero stands for "not given"; no accepted pitch can be that low.
    double concert = 0.0;
    if (parser.isSet(QStringLiteral("concert"))) {
        bool ok = false;
        concert = parser.value(QStringLiteral("concert")).toDouble(&ok);
        // The bounds are exclusive: 99.96 passes, 99.95 does not. The negated form also refuses
        // NaN, for which both comparisons are false.
        if (!ok || !(concert > 99.95 && concert < 999.95))
            return usage(err, QStringLiteral("--concert wants a pitch in Hz from 100 to 999"));
    }
    StretchStyle style = StretchStyle::standard();
    QString error;
    if (parser.isSet(styleOption) && !StretchStyle::parse(parser.value(styleOption), style, error))
        return usage(err, error);

    QStringList sounds;
    QString profilePath;
    // The profile may stand anywhere among the files, as it is loaded before any sound is
    // measured. Sounds keep their order, which matters when two of them hold the same key.
    for (const QString& file : args.mid(1)) {
        if (!isProfile(file)) {
            sounds << file;
        } else if (profilePath.isEmpty()) {
            profilePath = file;
        } else {
            return usage(err, QStringLiteral("curve takes one saved profile at most"));
        }
    }

    // A profile that cannot be read stops everything: carrying on would save, or show,
    // a piano without the notes it had.
    PianoProfile profile;
    if (!profilePath.isEmpty()) {
        error = profile.load(profilePath);
        if (!error.isEmpty()) {
            err << "vorabell-cli: " << error << "\n";
            err.flush();
            return Unusable;
        }
    }
    // Has to come before the sampling below, which hands profile.concertHz to the measurement.
    if (concert > 0.0)
        profile.concertHz = concert;
    if (parser.isSet(styleOption))
        profile.style = style.text();
    profile.style = profile.stretchStyle().text(); // saved in full, the standard one too
    if (parser.isSet(nameOption))
        profile.name = parser.value(nameOption);
    // Stored as an absolute path, because a relative one would depend on the directory in which
    // the saved profile is used later.
    if (parser.isSet(QStringLiteral("scale")))
        profile.scaleFile = QFileInfo(parser.value(QStringLiteral("scale"))).absoluteFilePath();

    // Comes after --scale has been taken over and before the sampling, so a scale that cannot be
    // used ends the run before anything is measured or saved.
    StretchCurve::Temperament temperament {};
    if (!profile.temperament(temperament, error)) {
        err << "vorabell-cli: " << error << "\n";
        err.flush();
        return Unusable;
    }

    bool failed = false;
    // sample() has to stay on the left of the ||: on the right it would be skipped once failed is
    // true, and one bad file would drop all those after it.
    for (const QString& file : sounds)
        failed = !sample(file, profile.concertHz, measure, profile, err) || failed;

    // Runs even when some files failed; the profile then holds the samples that worked. A failed
    // save does not keep the curve from being exported and printed.
    if (parser.isSet(saveOption)) {
        error = profile.save(parser.value(saveOption));
        if (!error.isEmpty()) {
            err << "vorabell-cli: " << error << "\n";
            err.flush();
            failed = true;
        }
    }

    // Both are taken only now, so that they include the samples just added.
    const InharmonicityModel model = profile.model();
    const StretchCurve curve = profile.curve(temperament);

    if (parser.isSet(exportOption)) {
        error = curve.exportScala(parser.value(exportOption),
                                  profile.name.isEmpty() ? QStringLiteral("vorabell piano stretch curve")
                                                         : profile.name);
        if (!error.isEmpty()) {
            err << "vorabell-cli: " << error << "\n";
            err.flush();
            failed = true;
        }
    }

    if (parser.isSet(QStringLiteral("json")))
        writeJson(out, curve);
    else
        writeTable(out, profile, curve, model);
    out.flush();
    // One failed file, save or export is enough for status 1, even though a curve has been
    // printed.
    return failed ? Unusable : Done;
}
