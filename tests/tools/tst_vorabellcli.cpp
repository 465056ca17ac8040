#include "soundfixture.h"

#include "audio/stiffstring.h"
#include "scale/pianoprofile.h"
#include "tests/support/stiffstringtone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VORABELL_CLI), args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QList<QJsonObject> records(const QString& out)
{
    QList<QJsonObject> list;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
        if (e.error != QJsonParseError::NoError || !d.isObject()) {
            qWarning() << "not a JSON object:" << line;
            return {};
        }
        list.append(d.object());
    }
    return list;
}

// The note records `analyze --json` writes for a note fixture of tests/data/notes; empty,
// with a failure noted, when the tool does not end well.
QList<QJsonObject> fixtureNotes(const QString& fixture)
{
    const Run r = runCli({"analyze", QStringLiteral(NOTE_FIXTURES "/") + fixture, "--json"});
    if (r.exitCode != 0) {
        qWarning() << "vorabell-cli analyze" << fixture << "exited with" << r.exitCode;
        return {};
    }
    QList<QJsonObject> notes;
    for (const QJsonObject& o : records(r.out)) {
        if (o.value("type") == "note")
            notes << o;
    }
    return notes;
}

// Compares in cents and prints both values.
bool closeCents(double actual, double expected, double tolerance)
{
    if (std::fabs(actual - expected) <= tolerance)
        return true;
    qWarning("%.4f cents, expected %.4f +- %.4f", actual, expected, tolerance);
    return false;
}

} // namespace

class tst_VorabellCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void analyzeSummary_data();
    void analyzeSummary();
    void recordsHaveTheDocumentedShape();
    void jsonNamesSurviveAnyLabel();
    void onsetFollowsThePlayedNote_data();
    void onsetFollowsThePlayedNote();
    void aNoteRecordCorrectsTheOnset();
    void renderedNotesBecomeTheNotePlayed_data();
    void renderedNotesBecomeTheNotePlayed();
    void everyNoteRecordNamesTheNotePlayed_data();
    void everyNoteRecordNamesTheNotePlayed();
    void unusableInput_data();
    void unusableInput();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void scaleShowsTheTunersView();
    void curveFromAProfile_data();
    void curveFromAProfile();
    void curveSavesTheProfile();
    void curveRefusesABadProfile_data();
    void curveRefusesABadProfile();
    void curveGoesOnPastAnUnmeasurableFile();
    void curveExportsScala();
    void curveFromSampledNotes();
    void inharmonicityGivesEveryFileALine();
    void analyzeTunesToThePianosCurve();

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

void tst_VorabellCli::initTestCase()
{
    QVERIFY(dir.isValid());
    const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    QVERIFY(writeSound(path("a441.wav"), wav16, 44100, 1, 3.0, tone(441.0, 0.01, 44100)));
    QVERIFY(writeSound(path("c5.wav"), wav16, 44100, 1, 3.0, tone(523.2511, 0.01, 44100)));
    // C4 with its second and third harmonics, equally loud: the third harmonic is a pure
    // 3 x 261.6256 = 784.877 Hz, 1.955 cents above equal temperament's G5 (783.991 Hz).
    QVERIFY(writeSound(path("c4harmonic.wav"), wav16, 44100, 1, 3.0, [](long i, int) {
        const double t = i / 44100.0 - 0.5;
        double x = 0.0;
        for (int h = 1; h <= 3 && t >= 0.0; ++h)
            x += 0.01 * std::sin(2.0 * M_PI * 261.6256 * h * t);
        return x;
    }));
    // A1 with its fundamental 26 dB below the second harmonic, decaying: the pitch taken
    // at the onset does not name it, the one taken after the attack does.
    const TestTone a1 {55.0, TestTone::weakFundamental(), 0.25, 0.3, 1.0};
    QVERIFY(writeSound(path("a1.wav"), wav16, 44100, 1, 2.0,
                       [&](long i, int) { return a1.sample(i, 44100); }));
    // A fifth in cents: 440 Hz and 700 cents above it, equally loud.
    const double fifth = 440.0 * std::pow(2.0, 700.0 / 1200.0);
    QVERIFY(writeSound(path("fifth.wav"), wav16, 44100, 1, 3.0, [=](long i, int) {
        const double t = i / 44100.0 - 0.5;
        return t < 0 ? 0.0 : 0.01 * (std::sin(2 * M_PI * 440.0 * t) + std::sin(2 * M_PI * fifth * t));
    }));
    // 48 kHz stereo float FLAC-free container with the tone on the first channel only.
    QVERIFY(writeSound(
        path("stereo48k.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 3.0, [](long i, int c) {
            const double t = i / 48000.0 - 0.5;
            if (t < 0)
                return 0.0;
            return c == 0 ? 0.01 * std::sin(2 * M_PI * 440.0 * t) : 0.3 * std::sin(2 * M_PI * 600.0 * t);
        }));
    QVERIFY(writeSound(path("a440.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 22050, 1, 3.0,
                       tone(440.0, 0.01, 22050)));
    QVERIFY(writeSound(path("a440.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 3.0,
                       tone(440.0, 0.05, 44100)));
    // Garbage samples a float file can hold.
    QVERIFY(writeSound(path("nan.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 1.0,
                       [](long i, int) { return i % 3 ? std::nan("") : 1e30; }));
    QFile text(path("notsound.wav"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a sound file\n");
    text.close();
    QFile scl(path("broken.scl"));
    QVERIFY(scl.open(QIODevice::WriteOnly));
    scl.write("broken\n 5\n 9/8\n 5/4\n 3/2\n 2/1\n");
    scl.close();
}

void tst_VorabellCli::analyzeSummary_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("band");
    QTest::addColumn<double>("cents");

    // 441/440 is +3.93 cents; the analysis measures a steady sine to a few thousandths
    // of a cent, so 0.05 cents leaves room only for the rounding of the printed value.
    const double sharp = 1200.0 * std::log2(441.0 / 440.0);
    QTest::newRow("a 441 Hz sine reads sharp of A4 on the fundamental band")
        << "a441.wav" << QStringList() << 0 << sharp;
    QTest::newRow("a fixed note keeps the bands on C5 for a C5 tone")
        << "c5.wav" << QStringList {"--note", "0", "--octave", "5"} << 0 << 0.0;
    QTest::newRow("the 3/1 band of a harmonic C4 reads its pure third harmonic in tune")
        << "c4harmonic.wav" << QStringList {"--note", "0", "--octave", "4"} << 2 << 0.0;
    QTest::newRow("with the map the 3/1 band is G5 and reads the pure harmonic 1.955 cents sharp")
        << "c4harmonic.wav" << QStringList {"--note", "0", "--octave", "4", "--map"} << 2
        << 1200.0 * std::log2(3.0 * 261.6256 / 783.9909);
    QTest::newRow("with the map the 1/1 band stays on C4 itself")
        << "c4harmonic.wav" << QStringList {"--note", "0", "--octave", "4", "--map"} << 0 << 0.0;
    QTest::newRow("a band in cents reads the fifth 700 cents above the fundamental")
        << "fifth.wav" << QStringList {"--bands", "1/1,700c", "--note", "9"} << 1 << 0.0;
    QTest::newRow("only the first channel of a 48 kHz float file is heard")
        << "stereo48k.wav" << QStringList {"--note", "9"} << 0 << 0.0;
    QTest::newRow("a 24-bit FLAC at 22050 Hz reads A4 in tune")
        << "a440.flac" << QStringList() << 0 << 0.0;
    QTest::newRow("an Ogg Vorbis file reads A4 in tune") << "a440.ogg" << QStringList() << 0 << 0.0;
    QTest::newRow("a concert pitch of 441 Hz makes the 441 Hz sine in tune")
        << "a441.wav" << QStringList {"--concert", "441"} << 0 << 0.0;
}

void tst_VorabellCli::analyzeSummary()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, band);
    QFETCH(double, cents);

    const Run r = runCli(QStringList {"analyze", path(file), "--json"} + options);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QList<QJsonObject> recs = records(r.out);
    QVERIFY(!recs.isEmpty());
    const QJsonObject summary = recs.last();
    QCOMPARE(summary.value("type").toString(), QString("summary"));
    const QJsonObject b = summary.value("bands").toArray().at(band).toObject();
    QVERIFY2(b.value("judged").toInt() >= 5, qPrintable(r.out.right(400)));
    // Vorbis is lossy; its error stays well under a tenth of a cent on a steady sine.
    const double tolerance = file.endsWith(".ogg") ? 0.1 : 0.05;
    QVERIFY(closeCents(b.value("median_cents").toDouble(), cents, tolerance));
}

void tst_VorabellCli::recordsHaveTheDocumentedShape()
{
    const Run r = runCli({"analyze", path("a441.wav"), "--json", "--slack", "3"});
    QCOMPARE(r.exitCode, 0);
    const QList<QJsonObject> recs = records(r.out);
    QVERIFY(recs.size() > 10);
    int bands = 0;
    int onsets = 0;
    int notes = 0;
    int sharp = 0;
    double lastT = -1.0;
    for (int i = 0; i + 1 < recs.size(); ++i) {
        const QJsonObject o = recs[i];
        const double t = o.value("t").toDouble(-1.0);
        QVERIFY(t >= lastT);
        lastT = t;
        if (o.value("type") == "onset" || o.value("type") == "note") {
            ++(o.value("type") == "onset" ? onsets : notes);
            for (const char* key : {"pitch_hz", "note", "octave", "name", "cents"})
                QVERIFY2(o.contains(key), key);
            QCOMPARE(o.value("name").toString(), QString("A4"));
            continue;
        }
        QCOMPARE(o.value("type").toString(), QString("bands"));
        ++bands;
        for (const char* key : {"note", "octave", "name", "target_hz", "bands"})
            QVERIFY2(o.contains(key), key);
        QCOMPARE(o.value("name").toString(), QString("A4"));
        const QJsonArray list = o.value("bands").toArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).toObject().value("ratio").toString(), QString("2/1"));
        const QJsonObject first = list.at(0).toObject();
        for (const char* key : {"ratio", "ref_hz", "cents", "amplitude", "state", "state_name"})
            QVERIFY2(first.contains(key), key);
        // The word beside each number, as the man page lists them.
        const QHash<int, QString> words {{0, "off"},  {1, "quiet"}, {3, "new"},
                                         {4, "flat"}, {5, "ok"},    {6, "sharp"}};
        for (const QJsonValue& band : list) {
            const QJsonObject b = band.toObject();
            QCOMPARE(b.value("state_name").toString(), words.value(b.value("state").toInt()));
        }
        if (first.value("state").toInt() == 6)
            ++sharp;
    }
    // 3 s of audio: about 15 evaluations on the 200 ms clock, one onset when the tone starts.
    QVERIFY2(bands >= 14 && bands <= 17, qPrintable(QString::number(bands)));
    QCOMPARE(onsets, 1);
    // ... and the note named again once, after its attack.
    QCOMPARE(notes, 1);
    // +3.93 cents with a 3-cent tolerance is sharp.
    QVERIFY(sharp >= 5);
    QCOMPARE(recs.last().value("frames").toInt(), 3 * 44100);
}

// Names come from the scale file's labels, which may hold any byte but a space: each
// line must stay one JSON object that gives the label back unchanged.
void tst_VorabellCli::jsonNamesSurviveAnyLabel()
{
    QFile scl(path("labels.scl"));
    QVERIFY(scl.open(QIODevice::WriteOnly));
    // Latin-1 bytes, as the reader takes them: a quote, a backslash and an e acute.
    scl.write("odd labels\n2\n3/2 :So\"l\\\n2/1 :D\xe9\n");
    scl.close();
    const Run r = runCli({"analyze", path("c5.wav"), "--json", "--scale", path("labels.scl"), "--note",
                          "1", "--octave", "4"});
    QCOMPARE(r.exitCode, 0);
    const QList<QJsonObject> recs = records(r.out);
    QVERIFY(!recs.isEmpty());
    QStringList names;
    for (const QJsonObject& o : recs) {
        if (o.value("type") == "bands")
            names << o.value("name").toString();
        else if (o.value("type") == "onset")
            names << o.value("name").toString();
    }
    QVERIFY(names.contains(QStringLiteral("So\"l\\4")));
    // The onset of the 523 Hz tone: nearer 440 Hz (note 0, octave 4) than 660 Hz.
    QVERIFY(names.contains(QString::fromUtf8("D\u00e94")));
}

void tst_VorabellCli::onsetFollowsThePlayedNote_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");

    QTest::newRow("C5 after silence is found in equal temperament")
        << "c5.wav" << QStringList() << 0 << 5;
    QTest::newRow("A4 at 441 Hz is found as A4") << "a441.wav" << QStringList() << 9 << 4;
    QTest::newRow("C5 in the just diatonic library scale is its C (note 0)")
        << "c5.wav" << QStringList {"--scale", QStringLiteral(SCALA_LIBRARY "/just-diatonic.scl")} << 0
        << 5;
}

void tst_VorabellCli::onsetFollowsThePlayedNote()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, note);
    QFETCH(int, octave);

    const Run r = runCli(QStringList {"analyze", path(file), "--json"} + options);
    QCOMPARE(r.exitCode, 0);
    const QList<QJsonObject> recs = records(r.out);
    QJsonObject onset;
    QJsonObject after;
    for (const QJsonObject& o : recs) {
        if (o.value("type") == "onset" && onset.isEmpty())
            onset = o;
        else if (!onset.isEmpty() && o.value("type") == "bands")
            after = o;
    }
    QVERIFY(!onset.isEmpty());
    QCOMPARE(onset.value("note").toInt(), note);
    QCOMPARE(onset.value("octave").toInt(), octave);
    // The bands follow the detected note.
    QCOMPARE(after.value("note").toInt(), note);
    QCOMPARE(after.value("octave").toInt(), octave);
}

// The onset names a bass note by its loud second harmonic; the note record that follows
// the attack names A1, and the bands follow it.
// Notes of real instruments rendered from a soundfont, each of which the pitch taken at the
// attack names wrongly (tests/data/notes/README.md): the note named after the attack, the
// first note record, must be the one played.
void tst_VorabellCli::renderedNotesBecomeTheNotePlayed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");
    QTest::newRow("electric bass G1, read 1.2 semitones flat at the attack") << "bass-G1.flac" << 7 << 1;
    QTest::newRow("cello C2, read an octave up at the attack") << "cello-C2.flac" << 0 << 2;
    QTest::newRow("piano A0, read as B1 at the attack") << "piano-A0.flac" << 9 << 0;
    QTest::newRow("organ C6 with a quint rank, read as B4 at the attack") << "organ-C6.flac" << 0 << 6;
    QTest::newRow("organ F1 whose bass rank speaks after the ranks above it")
        << "organ-F1.flac" << 5 << 1;
    QTest::newRow("organ C3 over a rank an octave below") << "organ-C3.flac" << 0 << 3;
    QTest::newRow("cello G#2 over 50 Hz hum, its onset passing late")
        << "cello-Gs2-hum50.flac" << 8 << 2;
    QTest::newRow("flute F#5 coming in over 50 Hz hum with no new attack")
        << "flute-Fs5-hum50.flac" << 6 << 5;
    QTest::newRow("electric bass B2 over 60 Hz buzz, the buzz's fundamental beside B1")
        << "bass-B2-hum60.flac" << 11 << 2;
}

void tst_VorabellCli::renderedNotesBecomeTheNotePlayed()
{
    QFETCH(QString, file);
    QFETCH(int, note);
    QFETCH(int, octave);
    const QList<QJsonObject> notes = fixtureNotes(file);
    QVERIFY2(!notes.isEmpty(), "no note named after the attack");
    const QJsonObject named = notes.first();
    QCOMPARE(named.value("octave").toInt(), octave);
    QCOMPARE(named.value("note").toInt(), note);
}

// Every note record of these renders names the note played (tests/data/notes/README.md):
// - plucked notes let ring into mains hum as loud as their sustain, no onset after the
//   attack, are not named as what their decay and the hum repeat at;
// - an organ's bass key whose own pipe speaks late, the first windows after the attack
//   holding the ranks above it and a partial at three times the key (which an octave above
//   with a quint rank would show too; under hum read as that octave's own note), is waited
//   for and never named an octave up.
void tst_VorabellCli::everyNoteRecordNamesTheNotePlayed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("guitar D3 dying into 60 Hz buzz") << "guitar-D3-hum60.flac"
                                                     << "D3";
    QTest::newRow("guitar F#2 dying into 50 Hz hum") << "guitar-Fs2-hum50.flac"
                                                     << "F#2";
    QTest::newRow("organ C1 whose bass pipe speaks late") << "organ-C1.flac"
                                                          << "C1";
    QTest::newRow("organ F1 whose bass pipe speaks late, over 50 Hz hum") << "organ-F1-hum50.flac"
                                                                          << "F1";
}

void tst_VorabellCli::everyNoteRecordNamesTheNotePlayed()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QStringList named;
    for (const QJsonObject& o : fixtureNotes(file))
        named << o.value("name").toString();
    QVERIFY2(!named.isEmpty(), "no note named after the attack");
    QVERIFY2(named.count(name) == named.size(), qPrintable(named.join(", ")));
}

void tst_VorabellCli::aNoteRecordCorrectsTheOnset()
{
    const Run r = runCli({"analyze", path("a1.wav"), "--json"});
    QCOMPARE(r.exitCode, 0);
    QJsonObject note;
    QJsonObject after;
    for (const QJsonObject& o : records(r.out)) {
        if (o.value("type") == "note") {
            QVERIFY2(note.isEmpty(), "one note record for one note");
            note = o;
        } else if (!note.isEmpty() && o.value("type") == "bands") {
            after = o;
        }
    }
    QVERIFY2(!note.isEmpty(), qPrintable(r.out.left(600)));
    QCOMPARE(note.value("note").toInt(), 9);
    QCOMPARE(note.value("octave").toInt(), 1);
    QVERIFY(closeCents(note.value("cents").toDouble(), 0.0, 5.0));
    QVERIFY(std::abs(note.value("pitch_hz").toDouble() - 55.0) < 0.2);
    // The bands were on the reference A4 and went to it.
    QCOMPARE(note.value("changed").toBool(), true);
    QCOMPARE(after.value("note").toInt(), 9);
    QCOMPARE(after.value("octave").toInt(), 1);

    // The text output shows it on a line of its own, and that the note changes.
    const Run text = runCli({"analyze", path("a1.wav")});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(
        text.out.contains(QRegularExpression("\\bnote\\s+A1\\s+pitch 55\\.[^\\n]*the note changes")),
        qPrintable(text.out.left(800)));
}

void tst_VorabellCli::unusableInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("a missing sound file")
        << QStringList {"analyze", path("missing.wav")} << "missing.wav: ";
    QTest::newRow("a text file posing as sound")
        << QStringList {"analyze", path("notsound.wav")} << "notsound.wav: ";
    QTest::newRow("a scale file the reader refuses, with its message")
        << QStringList {"analyze", path("a441.wav"), "--scale", path("broken.scl")}
        << "5 pitch lines declared, found only 4";
    QTest::newRow("the scale command on a missing file")
        << QStringList {"scale", path("missing.scl")} << "missing.scl: ";
    QTest::newRow("the scale command on a broken file")
        << QStringList {"scale", path("broken.scl")} << "5 pitch lines declared, found only 4";
    QTest::newRow("a curve in a scale that is not 12 to the octave")
        << QStringList {"curve", path("a441.wav"), "--scale",
                        QStringLiteral(SCALA_LIBRARY "/edo-19.scl")}
        << "needs a scale of 12 notes per octave; this one has 19";
    QTest::newRow("a curve from a missing profile")
        << QStringList {"curve", path("missing.json")} << "missing.json: ";
}

void tst_VorabellCli::unusableInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void tst_VorabellCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");

    const QString wav = path("a441.wav");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("an unknown command") << QStringList {"tune", wav};
    QTest::newRow("analyze without a file") << QStringList {"analyze"};
    QTest::newRow("an unknown option") << QStringList {"analyze", wav, "--loud"};
    QTest::newRow("a band that is no ratio") << QStringList {"analyze", wav, "--bands", "1/1,x"};
    QTest::newRow("a band ratio of zero") << QStringList {"analyze", wav, "--bands", "0/1"};
    QTest::newRow("an octave without a note") << QStringList {"analyze", wav, "--octave", "3"};
    QTest::newRow("a note past the scale") << QStringList {"analyze", wav, "--note", "12"};
    QTest::newRow("a slack past any") << QStringList {"analyze", wav, "--slack", "27"};
    QTest::newRow("a sensitivity the tuner lacks") << QStringList {"analyze", wav, "--sense", "3"};
    QTest::newRow("a concert pitch out of range") << QStringList {"analyze", wav, "--concert", "50"};
    QTest::newRow("a language past the tables")
        << QStringList {"scale", QStringLiteral(SCALA_LIBRARY "/edo-12.scl"), "--lang", "10"};
    QTest::newRow("an analyze option given to scale")
        << QStringList {"scale", QStringLiteral(SCALA_LIBRARY "/edo-12.scl"), "--json"};
    QTest::newRow("curve without a file") << QStringList {"curve"};
    QTest::newRow("curve with two profiles") << QStringList {"curve", path("a.json"), path("b.json")};
    QTest::newRow("a style that is no stretch") << QStringList {"curve", wav, "--style", "3:2"};
    QTest::newRow("a double octave in the middle") << QStringList {"curve", wav, "--style", "4:1"};
    QTest::newRow("an analyze option given to curve") << QStringList {"curve", wav, "--bands", "1/1"};
}

void tst_VorabellCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.startsWith("vorabell-cli: "));
    QVERIFY(r.out.isEmpty());
}

void tst_VorabellCli::helpAndVersion()
{
    Run r = runCli({"--help"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("analyze FILE"));
    QVERIFY(r.out.contains("--bands"));
    r = runCli({"--version"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("vorabell-cli "));
}

void tst_VorabellCli::scaleShowsTheTunersView()
{
    Run r = runCli({"scale", QStringLiteral(SCALA_LIBRARY "/edo-12.scl"), "--concert", "415"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("notes: 12"), qPrintable(r.out));
    // A4 at the given concert pitch, C4 nine semitones below it.
    QVERIFY2(r.out.contains(QRegularExpression("\\n\\s+9\\s+A\\s+900\\.000\\s+415\\.000\\n")),
             qPrintable(r.out));
    QVERIFY2(r.out.contains(QRegularExpression("\\n\\s+0\\s+C\\s+0\\.000\\s+246\\.760\\n")),
             qPrintable(r.out));

    r = runCli({"scale", QStringLiteral(SCALA_LIBRARY "/edo-12.scl"), "--lang", "2"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QRegularExpression("\\n\\s+11\\s+H\\s")), qPrintable(r.out));
}

namespace {

// A grand sampled one note per octave, A1..A6, with a B that a grand's strings give.
const QByteArray sampledGrand = R"({"format": "vorabell piano profile", "version": 1,
  "name": "Hall grand", "concert_hz": 440, "scale": null, "style": "6:3,4:2,4:2,2:1,2:1",
  "samples": [
    {"key": 13, "note": "A1", "f1_hz": 55.0, "B": 2.1e-4, "residual_cents": 0.3, "partials": 30},
    {"key": 25, "note": "A2", "f1_hz": 110.0, "B": 1.2e-4, "residual_cents": 0.2, "partials": 24},
    {"key": 37, "note": "A3", "f1_hz": 220.0, "B": 2.5e-4, "residual_cents": 0.2, "partials": 16},
    {"key": 49, "note": "A4", "f1_hz": 440.0, "B": 7.0e-4, "residual_cents": 0.1, "partials": 12},
    {"key": 61, "note": "A5", "f1_hz": 880.0, "B": 1.5e-3, "residual_cents": 0.1, "partials": 8},
    {"key": 73, "note": "A6", "f1_hz": 1760.0, "B": 3.2e-3, "residual_cents": 0.1, "partials": 5}
  ]})";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The 88 key records, in order, each with the documented members; empty when not.
QList<QJsonObject> keyRecords(const QString& out)
{
    const QList<QJsonObject> list = records(out);
    if (list.size() != 88)
        return {};
    for (int i = 0; i < 88; ++i) {
        const QJsonObject& o = list.at(i);
        for (const char* member : {"key", "note", "octave", "B", "target_hz", "offset_cents", "partial"})
            if (!o.contains(QLatin1String(member))) {
                qWarning() << "no" << member << "in" << o;
                return {};
            }
        if (o.value("key").toInt() != i + 1)
            return {};
    }
    return list;
}

} // namespace

void tst_VorabellCli::curveFromAProfile_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<double>("concert");
    QTest::addColumn<int>("partialOfA0");
    QTest::newRow("the profile's own style and pitch") << QStringList() << 440.0 << 6;
    QTest::newRow("another concert pitch") << QStringList {"--concert", "415"} << 415.0 << 6;
    QTest::newRow("wide octaves in the low bass")
        << QStringList {"--style", "8:4,4:2,4:2,2:1,2:1"} << 440.0 << 8;
}

void tst_VorabellCli::curveFromAProfile()
{
    QFETCH(QStringList, options);
    QFETCH(double, concert);
    QFETCH(int, partialOfA0);
    const QString profile = path("grand.json");
    QVERIFY(writeFile(profile, sampledGrand));
    const Run r = runCli(QStringList {"curve", profile, "--json"} + options);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QList<QJsonObject> keys = keyRecords(r.out);
    QVERIFY2(!keys.isEmpty(), qPrintable(r.out.left(600)));

    const QJsonObject a0 = keys.at(0);
    QCOMPARE(a0.value("note").toString(), QStringLiteral("A"));
    QCOMPARE(a0.value("octave").toInt(), 0);
    QCOMPARE(a0.value("partial").toInt(), partialOfA0);
    const QJsonObject a4 = keys.at(48);
    QCOMPARE(a4.value("note").toString(), QStringLiteral("A"));
    QCOMPARE(a4.value("octave").toInt(), 4);
    QVERIFY(closeCents(1200.0 * std::log2(a4.value("target_hz").toDouble() / concert), 0.0, 1e-4));
    QCOMPARE(keys.at(40).value("note").toString(), QStringLiteral("C#")); // key 41, C#4
    // Stretched: flat at the bottom, sharp at the top, each offset the one its target says.
    QVERIFY(a0.value("offset_cents").toDouble() < -5.0);
    QVERIFY(keys.at(87).value("offset_cents").toDouble() > 5.0);
    for (const QJsonObject& k : keys) {
        const double equal = concert * std::exp2((k.value("key").toInt() - 49) / 12.0);
        QVERIFY(closeCents(1200.0 * std::log2(k.value("target_hz").toDouble() / equal),
                           k.value("offset_cents").toDouble(), 0.002));
    }
    // The samples reach A1..A6 and an octave around: only the ends are filled in.
    QCOMPARE(a0.value("filled").toBool(), false);
    QCOMPARE(keys.at(84).value("filled").toBool(), false); // A7, an octave above A6
    QCOMPARE(keys.at(87).value("filled").toBool(), true);  // C8
    // A6's B from the line through the treble samples, not the typical grand's 2.3e-3.
    QVERIFY(std::fabs(keys.at(72).value("B").toDouble() / 3.2e-3 - 1.0) < 0.15);
}

// --save writes what the curve was computed from; reading that profile back gives the
// same curve without the options.
void tst_VorabellCli::curveSavesTheProfile()
{
    const QString profile = path("grand-in.json");
    const QString saved = path("grand-out.json");
    QVERIFY(writeFile(profile, sampledGrand));
    QFile::remove(saved);
    const QStringList options {"--style", "4:2,4:2,4:2,4:2,2:1", "--concert", "442", "--name",
                               "Studio B"};
    const Run first = runCli(QStringList {"curve", profile, "--json", "--save", saved} + options);
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(fileBytes(profile), sampledGrand); // the input is not touched

    PianoProfile p;
    QCOMPARE(p.load(saved), QString());
    QCOMPARE(p.name, QStringLiteral("Studio B"));
    QCOMPARE(p.style, QStringLiteral("4:2,4:2,4:2,4:2,2:1"));
    QCOMPARE(p.concertHz, 442.0);
    QCOMPARE(p.samples.size(), 6);
    QCOMPARE(p.sampleOf(61)->B, 1.5e-3);

    const Run again = runCli({"curve", saved, "--json"});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, first.out);

    // Saving where it cannot: the message names the file, the curve is still shown.
    const Run nowhere = runCli({"curve", profile, "--json", "--save", path("no/folder/p.json")});
    QCOMPARE(nowhere.exitCode, 1);
    QVERIFY2(nowhere.err.contains("no/folder/p.json: "), qPrintable(nowhere.err));
    QVERIFY(!keyRecords(nowhere.out).isEmpty());
}

void tst_VorabellCli::curveRefusesABadProfile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QByteArray cut = sampledGrand;
    cut.chop(40);
    QTest::newRow("cut short") << cut << "damaged JSON";
    QTest::newRow("another program's settings")
        << QByteArray(R"({"volume": 3})") << "not a piano profile";
    QByteArray badKey = sampledGrand;
    badKey.replace("\"key\": 73", "\"key\": 97");
    QTest::newRow("a key past C8") << badKey << "sample 6: \"key\" must be";
}

// A profile that cannot be read: a message, no curve, and neither it nor the file that
// --save names is written.
void tst_VorabellCli::curveRefusesABadProfile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString profile = path("bad.json");
    const QString saved = path("bad-saved.json");
    QVERIFY(writeFile(profile, bytes));
    QVERIFY(writeFile(saved, sampledGrand));
    for (const QString& target : {profile, saved}) {
        const Run r = runCli({"curve", profile, "--json", "--save", target});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("vorabell-cli: " + profile + ": "), qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(fileBytes(profile), bytes);
        QCOMPARE(fileBytes(saved), sampledGrand);
    }
}

// A sound file with no note in it: named on stderr, and the rest still gives its curve.
void tst_VorabellCli::curveGoesOnPastAnUnmeasurableFile()
{
    const QString profile = path("grand-noise.json");
    QVERIFY(writeFile(profile, sampledGrand));
    QVERIFY(writeSound(path("silence.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1.0,
                       [](long, int) { return 0.0; }));
    const Run r = runCli({"curve", path("silence.wav"), profile, path("missing.wav"), "--json"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("vorabell-cli: " + path("silence.wav") + ": "), qPrintable(r.err));
    QVERIFY2(r.err.contains("vorabell-cli: " + path("missing.wav") + ": "), qPrintable(r.err));
    QVERIFY(!keyRecords(r.out).isEmpty());

    // The table says which keys the model filled in.
    const Run text = runCli({"curve", profile});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.out.contains("B filled in by the model, far from the samples (*): Bb7..C8"),
             qPrintable(text.out.left(800)));
    QVERIFY2(
        text.out.contains(QRegularExpression("\\n\\s+49\\s+A4\\s+\\S+\\s+440\\.0000\\s+0\\.00\\s+1\\n")),
        qPrintable(text.out));
}

void tst_VorabellCli::curveExportsScala()
{
    const QString profile = path("grand-scala.json");
    QVERIFY(writeFile(profile, sampledGrand));
    const QString base = path("hall");
    const Run r = runCli({"curve", profile, "--json", "--export-scala", base});
    QCOMPARE(r.exitCode, 0);
    const QList<QJsonObject> keys = keyRecords(r.out);
    QVERIFY(!keys.isEmpty());
    const Run shown = runCli({"scale", base + ".scl"});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(shown.out.contains("notes: 88"), qPrintable(shown.out.left(400)));
    QVERIFY2(shown.out.contains("description: Hall grand"), qPrintable(shown.out.left(400)));
    QVERIFY(QFile::exists(base + ".kbm"));
}

// Stiff strings with known B, one note per file, as a tuner samples them: each lands on
// its key with its B, the saved profile holds them, and a second run on the same notes
// replaces the samples rather than adding to them.
void tst_VorabellCli::curveFromSampledNotes()
{
    struct Note
    {
        const char* file;
        int key;
        double B;
    } notes[] = {{"str-a2.wav", 25, 1.5e-4},
                 {"str-a3.wav", 37, 3e-4},
                 {"str-a4.wav", 49, 7e-4},
                 {"str-a5.wav", 61, 1.5e-3}};
    QStringList args {"curve"};
    for (const Note& n : notes) {
        StiffStringTone note;
        note.f1 = 440.0 * std::exp2((n.key - 49) / 12.0);
        note.B = n.B;
        note.seconds = 3.0;
        const std::vector<double> x = note.render(44100);
        QVERIFY(writeSound(path(n.file), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, note.seconds,
                           [&x](long i, int) { return x[size_t(i)] / 32768.0; }));
        args << path(n.file);
    }
    const QString saved = path("sampled.json");
    QFile::remove(saved);
    const Run r = runCli(args + QStringList {"--json", "--save", saved});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(!keyRecords(r.out).isEmpty());
    PianoProfile p;
    QCOMPARE(p.load(saved), QString());
    QCOMPARE(p.samples.size(), 4);
    for (const Note& n : notes) {
        const PianoSample* s = p.sampleOf(n.key);
        QVERIFY2(s, n.file);
        // The measurement's own target is 5 %; 10 % leaves room for the short file.
        QVERIFY2(std::fabs(s->B / n.B - 1.0) < 0.1,
                 qPrintable(QStringLiteral("%1: B %2").arg(n.file).arg(s->B)));
    }

    const Run again = runCli({"curve", saved, path("str-a4.wav"), "--json", "--save", saved});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.err.contains("str-a4.wav: replaces the earlier sample of A4"), qPrintable(again.err));
    QCOMPARE(p.load(saved), QString());
    QCOMPARE(p.samples.size(), 4);
}

QTEST_GUILESS_MAIN(tst_VorabellCli)
// One JSON line per file, in order: a measured note with its partials, or the reason it
// was not measured; the others go on and the exit status says one failed.
void tst_VorabellCli::inharmonicityGivesEveryFileALine()
{
    StiffStringTone string;
    string.f1 = 220.0;
    string.B = 3e-4;
    string.seconds = 2.5;
    const std::vector<double> x = string.render(44100);
    QVERIFY(writeSound(path("string-a3.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, string.seconds,
                       [&x](long i, int) { return x[size_t(i)] / 32768.0; }));
    const Run r = runCli(
        {"inharmonicity", "--json", path("string-a3.wav"), path("notsound.wav"), path("a441.wav")});
    QCOMPARE(r.exitCode, 1);
    const QList<QJsonObject> lines = records(r.out);
    QCOMPARE(lines.size(), 3);
    const QJsonObject a3 = lines.at(0);
    QCOMPARE(a3.value("file").toString(), path("string-a3.wav"));
    QCOMPARE(a3.value("note").toString(), QStringLiteral("A"));
    QCOMPARE(a3.value("octave").toInt(), 3);
    QCOMPARE(a3.value("key").toInt(), 37);
    QVERIFY(std::fabs(a3.value("B").toDouble() / 3e-4 - 1.0) < 0.05);
    QVERIFY(closeCents(1200.0 * std::log2(a3.value("f1_hz").toDouble() / 220.0), 0.0, 0.1));
    const QJsonArray partials = a3.value("partials").toArray();
    QVERIFY(partials.size() >= 16);
    for (const QJsonValue& v : partials) {
        const QJsonObject p = v.toObject();
        const int n = p.value("n").toInt();
        // Each partial's cents above n f1 are the string's stretch, within the fit.
        QVERIFY(closeCents(p.value("cents").toDouble(), StiffString::stretchCents(3e-4, n), 0.05));
    }
    QVERIFY(a3.contains("residual_cents"));
    // Not a sound file, and a pure sine (one partial, no B): a reason each, no B.
    for (int i : {1, 2}) {
        QCOMPARE(lines.at(i).keys(), (QStringList {"error", "file"}));
        QVERIFY(!lines.at(i).value("error").toString().isEmpty());
    }
    QVERIFY(lines.at(2).value("error").toString().contains("partials"));
}

// A note that is in tune on the piano's own curve reads in tune on every harmonic band, the
// upper ones on the stretched partials; without the curve the upper bands read the stretch.
void tst_VorabellCli::analyzeTunesToThePianosCurve()
{
    const QString profile = path("sampled.json");
    PianoProfile p;
    QCOMPARE(p.load(profile), QString());
    StretchCurve::Temperament temperament;
    QString error;
    QVERIFY(p.temperament(temperament, error));
    const StretchCurve curve = p.curve(temperament);
    const StretchCurve::Key& a4 = curve.at(49);
    StiffStringTone note;
    note.f1 = a4.targetHz;
    note.B = a4.B;
    note.seconds = 3.0;
    const std::vector<double> x = note.render(44100);
    QVERIFY(writeSound(path("on-curve-a4.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, note.seconds,
                       [&x](long i, int) { return x[size_t(i)] / 32768.0; }));

    const Run r = runCli({"analyze", path("on-curve-a4.wav"), "--piano", profile, "--bands", "1,2,4,6"});
    QCOMPARE(r.exitCode, 0);
    const Run plain = runCli({"analyze", path("on-curve-a4.wav"), "--bands", "1,2,4,6"});
    QCOMPARE(plain.exitCode, 0);
    // "# 4/1   +0.01   12": the summary's median cents per band.
    auto medians = [](const QString& out) {
        QMap<QString, double> m;
        static const QRegularExpression line(QStringLiteral("^# (\\d+/1)\\s+([-+]?[0-9.]+)\\s+\\d+$"));
        for (const QString& l : out.split('\n')) {
            const QRegularExpressionMatch match = line.match(l);
            if (match.hasMatch())
                m[match.captured(1)] = match.captured(2).toDouble();
        }
        return m;
    };
    const QMap<QString, double> onCurve = medians(r.out);
    const QMap<QString, double> equal = medians(plain.out);
    QCOMPARE(onCurve.size(), 4);
    QCOMPARE(equal.size(), 4);
    const int partials[] = {1, 2, 4, 6};
    for (int n : partials) {
        const QString band = QStringLiteral("%1/1").arg(n);
        QVERIFY2(closeCents(onCurve.value(band), 0.0, 0.1), qPrintable(band));
        // Equal temperament's A4 and plain harmonics: the curve's offset plus the stretch.
        QVERIFY2(closeCents(equal.value(band), a4.offsetCents + StiffString::stretchCents(a4.B, n), 0.2),
                 qPrintable(band));
    }
}

#include "tst_vorabellcli.moc"
