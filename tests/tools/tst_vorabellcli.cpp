#include "soundfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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
    void onsetFollowsThePlayedNote_data();
    void onsetFollowsThePlayedNote();
    void aNoteRecordCorrectsTheOnset();
    void renderedNotesBecomeTheNotePlayed_data();
    void renderedNotesBecomeTheNotePlayed();
    void unusableInput_data();
    void unusableInput();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void scaleShowsTheTunersView();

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
    // A1 with its fundamental 26 dB below the second harmonic, decaying: the pitch taken
    // at the onset does not name it, the one taken after the attack does.
    QVERIFY(writeSound(path("a1.wav"), wav16, 44100, 1, 2.0, [](long i, int) {
        const double t = i / 44100.0 - 0.3;
        if (t < 0.0)
            return 0.0;
        const double amps[] = {0.05, 1.0, 0.6, 0.5, 0.4, 0.3};
        double x = 0.0;
        for (int h = 1; h <= 6; ++h)
            x += amps[h - 1] * std::sin(2.0 * M_PI * 55.0 * h * t);
        return 0.25 * x * std::exp(-t);
    }));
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
            for (const char* key : {"pitch_hz", "note", "octave", "cents"})
                QVERIFY2(o.contains(key), key);
            continue;
        }
        QCOMPARE(o.value("type").toString(), QString("bands"));
        ++bands;
        for (const char* key : {"note", "octave", "target_hz", "bands"})
            QVERIFY2(o.contains(key), key);
        const QJsonArray list = o.value("bands").toArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).toObject().value("ratio").toString(), QString("2/1"));
        const QJsonObject first = list.at(0).toObject();
        for (const char* key : {"ratio", "ref_hz", "cents", "amplitude", "state"})
            QVERIFY2(first.contains(key), key);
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
}

void tst_VorabellCli::renderedNotesBecomeTheNotePlayed()
{
    QFETCH(QString, file);
    QFETCH(int, note);
    QFETCH(int, octave);
    const Run r = runCli({"analyze", QStringLiteral(NOTE_FIXTURES "/") + file, "--json"});
    QCOMPARE(r.exitCode, 0);
    QJsonObject named;
    for (const QJsonObject& o : records(r.out)) {
        if (o.value("type") == "note") {
            named = o;
            break;
        }
    }
    QVERIFY2(!named.isEmpty(), "no note named after the attack");
    QCOMPARE(named.value("octave").toInt(), octave);
    QCOMPARE(named.value("note").toInt(), note);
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

QTEST_GUILESS_MAIN(tst_VorabellCli)
#include "tst_vorabellcli.moc"
