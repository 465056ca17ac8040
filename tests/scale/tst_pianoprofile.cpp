// A piano's profile on disk: what is saved comes back, members a later version adds
// survive, and a damaged or foreign file is refused with a message while neither the
// file nor the profile in memory changes.
#include "scale/pianoprofile.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Three samples added out of key order, one of them without a date, plus a name with a comma,
// curly quotes and an umlaut. The tests that use it rely on addSample() sorting by key, so that
// samples.first() is key 13.
PianoProfile grand()
{
    PianoProfile p;
    p.name = QStringLiteral("Salle 2 grand, “Bösendorfer”");
    p.style = QStringLiteral("6:3,4:2,4:2,2:1,2:1");
    p.concertHz = 442.0;
    p.scaleFile = QStringLiteral("/usr/share/vorabell/scala/vallotti.scl");
    // A fixed moment in UTC, so the saved text and the comparison after loading do not depend on
    // the time zone of the machine.
    const QDateTime when(QDate(2026, 12, 13), QTime(20, 1, 2), Qt::UTC);
    // The long fractions are deliberate: a writer that kept six digits would turn
    // 442.1234567890123 into 442.123, and the comparison after loading would fail.
    p.addSample({49, 442.1234567890123, 7.123456789e-4, 0.21, 14, when, {}});
    p.addSample({13, 55.2, 2.4e-4, 0.9, 31, when.addSecs(60), {}});
    // A null QDateTime stands for a sample without a date. It has to come back null and not as
    // some default moment.
    p.addSample({73, 1768.5, 3.3e-3, 0.05, 6, QDateTime(), {}});
    return p;
}

// A file that cannot be opened gives a marker text instead of an empty array, because empty is a
// legitimate content here: the "empty file" row expects exactly that back.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// WriteOnly truncates what was there before. The file is closed when f goes out of scope, so the
// bytes are flushed before the caller hands the path to load().
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Source for the "cut short" row, which removes its last ten bytes.
const QByteArray good = R"({"format": "vorabell piano profile", "version": 1, "name": "x",
  "samples": [{"key": 49, "f1_hz": 440.0, "B": 7e-4}]})";

} // namespace

// Qt Test runs the private slots one after the other. The slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. Each test makes its own temporary
// folder and profiles, so they do not depend on each other.
class tst_PianoProfile : public QObject
{
    Q_OBJECT

private slots:
    void savedProfileComesBack();
    void unknownMembersSurvive();
    void damagedOrForeignFiles_data();
    void damagedOrForeignFiles();
    void aSampleReplacesTheOneOfItsKey();
    void savingWhereItCannotLosesNothing();
    void theCurveIsThePianos();
};

// Saves one profile, loads it into an empty one and compares member by member. The same q is then
// loaded again several times, so each load must also overwrite what the one before left in it.
void tst_PianoProfile::savedProfileComesBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grand.json");
    const PianoProfile p = grand();
    // save() and load() report success as an empty string and failure as a message, so comparing
    // with QString() prints the message when the test fails.
    QCOMPARE(p.save(path), QString());
    PianoProfile q;
    QCOMPARE(q.load(path), QString());
    QCOMPARE(q.name, p.name);
    QCOMPARE(q.style, p.style);
    QCOMPARE(q.concertHz, p.concertHz);
    QCOMPARE(q.scaleFile, p.scaleFile);
    QCOMPARE(q.samples.size(), 3);
    // Comparing by index checks the order along with the values. The size check above returns from
    // the test on a mismatch, so at(i) stays in range.
    for (int i = 0; i < 3; ++i) {
        const PianoSample& a = p.samples.at(i);
        const PianoSample& b = q.samples.at(i);
        QCOMPARE(b.key, a.key);
        // Doubles are written to the last bit: a B saved and read is the B measured.
        QCOMPARE(b.f1Hz, a.f1Hz);
        QCOMPARE(b.B, a.B);
        QCOMPARE(b.residualCents, a.residualCents);
        QCOMPARE(b.partials, a.partials);
        QCOMPARE(b.sampled, a.sampled);
    }
    // In key order, with the note named for whoever reads the file.
    QCOMPARE(q.samples.first().key, 13);
    // Key 1 is A0 and an octave has 12 keys, so key 13 is A1. The search runs on the raw text, so
    // the space after the colon counts too.
    QVERIFY(readAll(path).contains("\"note\": \"A1\""));
    // Equal temperament is written as null, and read back as no file.
    PianoProfile equal = grand();
    equal.scaleFile.clear();
    QCOMPARE(equal.save(path), QString());
    QVERIFY(readAll(path).contains("\"scale\": null"));
    // q still holds the scale path from the first load, so a null that was merely skipped would
    // leave the old path standing.
    QCOMPARE(q.load(path), QString());
    QCOMPARE(q.scaleFile, QString());

    // Every concert pitch the program takes (above 99.95, below 999.95 Hz) loads again.
    for (double concert : {99.96, 415.3, 999.9}) {
        // The two ends lie just inside the limits, so the range accepted on loading may not be
        // narrower than what was saved: 99.96 must load, while damagedOrForeignFiles() refuses
        // 99.95.
        PianoProfile c = grand();
        c.concertHz = concert;
        QCOMPARE(c.save(path), QString());
        QCOMPARE(q.load(path), QString());
        QCOMPARE(q.concertHz, concert);
    }
}

// A later version may add members; saving with this one must not drop them.
void tst_PianoProfile::unknownMembersSurvive()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    QVERIFY(writeAll(path, R"({"format": "vorabell piano profile", "version": 1, "name": "x",
        "humidity": {"percent": 45}, "samples": [{"key": 40, "f1_hz": 261.6, "B": 4e-4,
        "unison": [0.1, -0.2]}]})"));
    PianoProfile p;
    QCOMPARE(p.load(path), QString());
    // Changes the profile between loading and saving, so the file is written from the model and
    // not just copied. Key 41 sorts after key 40, which keeps the sample with the unknown member
    // at index 0.
    p.addSample({41, 277.2, 4.2e-4, 0.1, 10, QDateTime(), {}});
    QCOMPARE(p.save(path), QString());
    const QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
    // Unknown members are kept at both levels: "humidity" in the profile itself and "unison"
    // inside one sample.
    QCOMPARE(o.value("humidity").toObject().value("percent").toInt(), 45);
    QCOMPARE(o.value("samples").toArray().at(0).toObject().value("unison").toArray().size(), 2);
}

// Each row gives the bytes of a file and a part of the message that load() must return for it. The
// rows that should fail on a single member are otherwise well formed, so the message shows which
// check stopped them.
void tst_PianoProfile::damagedOrForeignFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QByteArray cut = good;
    // The last ten bytes run from the closing quote of "B" to the final brace, so the text breaks
    // off in the middle of a member name.
    cut.chop(10);
    QTest::newRow("empty file") << QByteArray() << "not a piano profile: damaged JSON";
    QTest::newRow("cut short") << cut << "not a piano profile: damaged JSON";
    // The length is passed explicitly because the data ends in two NUL bytes, where a plain C
    // string would stop early.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << "damaged JSON";
    QTest::newRow("a JSON list") << QByteArray("[1, 2]") << "not a piano profile (no \"format\"";
    QTest::newRow("another program's JSON")
        << QByteArray(R"({"name": "x", "samples": []})") << "not a piano profile (no \"format\"";
    // Nothing but format and version is present, so the refusal has to come from the version
    // number itself.
    QTest::newRow("a newer version")
        << QByteArray(R"({"format": "vorabell piano profile", "version": 2})")
        << "version 2 is newer than this vorabell reads (1)";
    QTest::newRow("no version") << QByteArray(R"({"format": "vorabell piano profile"})")
                                << "\"version\" must be a whole number";
    // The text goes between the brackets of the list as it stands, so a row can also pass two
    // samples separated by a comma.
    auto withSample = [](const char* sample) {
        return QByteArray(R"({"format": "vorabell piano profile", "version": 1, "samples": [)") + sample
            + "]}";
    };
    // Samples are counted from 1 in the messages, so the first in the list is "sample 1".
    QTest::newRow("key 0") << withSample(R"({"key": 0, "f1_hz": 27.5, "B": 1e-4})")
                           << "sample 1: \"key\" must be a whole number from 1 (A0) to 88 (C8)";
    QTest::newRow("key 89") << withSample(R"({"key": 89, "f1_hz": 27.5, "B": 1e-4})")
                            << "\"key\" must be";
    // JSON numbers are doubles; a plain conversion to int would quietly take this one as key 4.
    QTest::newRow("key 4.5") << withSample(R"({"key": 4.5, "f1_hz": 27.5, "B": 1e-4})")
                             << "\"key\" must be";
    QTest::newRow("key as text") << withSample(R"({"key": "49", "f1_hz": 440, "B": 1e-4})")
                                 << "\"key\" must be";
    QTest::newRow("no frequency") << withSample(R"({"key": 49, "B": 1e-4})") << "\"f1_hz\" must be";
    QTest::newRow("negative B") << withSample(R"({"key": 49, "f1_hz": 440, "B": -1e-4})")
                                << "\"B\" must be";
    QTest::newRow("B as text") << withSample(R"({"key": 49, "f1_hz": 440, "B": "7e-4"})")
                               << "\"B\" must be";
    QTest::newRow("a bad date") << withSample(
        R"({"key": 49, "f1_hz": 440, "B": 7e-4, "sampled": "noon"})")
                                << "\"sampled\" must be";
    // The first sample is fine and the second is not: the message must name the position, and the
    // good first sample must not end up in the profile.
    QTest::newRow("second sample broken")
        << withSample(R"({"key": 49, "f1_hz": 440, "B": 7e-4}, {"key": 50, "f1_hz": 466, "B": null})")
        << "sample 2: \"B\" must be";
    // In a file a repeated key is an error, unlike addSample(), which replaces the earlier sample.
    QTest::newRow("a key sampled twice")
        << withSample(R"({"key": 49, "f1_hz": 440, "B": 7e-4}, {"key": 49, "f1_hz": 441, "B": 7e-4})")
        << "sample 2: key 49 (A4) is sampled twice";
    QTest::newRow("samples not a list")
        << QByteArray(R"({"format": "vorabell piano profile", "version": 1, "samples": {}})")
        << "\"samples\" must be a list";
    QTest::newRow("a style of another kind")
        << QByteArray(R"({"format": "vorabell piano profile", "version": 1, "style": "entropy"})")
        << "'entropy' is not one of";
    QTest::newRow("concert pitch out of range")
        << QByteArray(R"({"format": "vorabell piano profile", "version": 1, "concert_hz": 4400})")
        << "\"concert_hz\" must be";
    // The lower limit itself is outside the range; 99.96 is accepted in savedProfileComesBack().
    QTest::newRow("concert pitch just below the range")
        << QByteArray(R"({"format": "vorabell piano profile", "version": 1, "concert_hz": 99.95})")
        << "\"concert_hz\" must be";
    QTest::newRow("scale as a number")
        << QByteArray(R"({"format": "vorabell piano profile", "version": 1, "scale": 12})")
        << "\"scale\" must be";
}

void tst_PianoProfile::damagedOrForeignFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    QVERIFY(writeAll(path, bytes));
    // Starts from a filled profile, so a load that stored members before finding the fault would
    // show up in the JSON compared below.
    PianoProfile p = grand();
    const QByteArray before = p.toJson();
    const QString error = p.load(path);
    QVERIFY2(error.startsWith(path + ": "), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(p.toJson(), before);
    QCOMPARE(readAll(path), bytes);
}

// Adding keeps one sample per key and the list in key order; `replaced` tells whether an earlier
// sample gave way.
void tst_PianoProfile::aSampleReplacesTheOneOfItsKey()
{
    PianoProfile p = grand();
    // Starts as true so that the call has to write false for a key that is new.
    bool replaced = true;
    QVERIFY(p.addSample({40, 261.7, 4e-4, 0.1, 12, QDateTime(), {}}, &replaced));
    QVERIFY(!replaced);
    QVERIFY(p.addSample({49, 441.0, 6.9e-4, 0.1, 12, QDateTime(), {}}, &replaced));
    QVERIFY(replaced);
    QList<int> keys;
    for (const PianoSample& s : p.samples)
        keys << s.key;
    QCOMPARE(keys, (QList<int> {13, 40, 49, 73}));
    QCOMPARE(p.sampleOf(49)->f1Hz, 441.0);
    // Off the keyboard: refused, nothing changes.
    QVERIFY(!p.addSample({0, 20.0, 1e-4, 0, 0, QDateTime(), {}}, &replaced));
    QVERIFY(!p.addSample({89, 4400.0, 1e-4, 0, 0, QDateTime(), {}}, &replaced));
    // `replaced` was true after key 49 was replaced, so a refused sample has to reset it as well.
    QVERIFY(!replaced);
    QCOMPARE(p.samples.size(), 4);
}

void tst_PianoProfile::savingWhereItCannotLosesNothing()
{
    QTemporaryDir dir;
    // Several folders of this path do not exist. Saving must report that, and neither create them
    // nor leave a file.
    const QString missing = dir.filePath("no/such/folder/p.json");
    const QString error = grand().save(missing);
    QVERIFY2(error.startsWith(missing + ": "), qPrintable(error));
    QVERIFY(!QFile::exists(missing));
    // A profile over a folder: refused, the folder stays.
    QVERIFY(QDir(dir.path()).mkdir("taken"));
    QVERIFY(!grand().save(dir.filePath("taken")).isEmpty());
    QVERIFY(QFileInfo(dir.filePath("taken")).isDir());
}

// Whoever asks a profile for its curve gets the one its samples, style, pitch and scale
// say, and a scale file that is gone is named.
void tst_PianoProfile::theCurveIsThePianos()
{
    QTemporaryDir dir;
    PianoProfile p = grand();
    p.style = QStringLiteral("8:4,4:2,4:2,2:1,2:1");
    p.scaleFile = dir.filePath("vallotti.scl");
    // Starts as equal temperament, so the inequality after the successful call proves that the
    // file's pitches were put into it.
    StretchCurve::Temperament t = StretchCurve::equalTemperament();
    QString error;
    QVERIFY(!p.temperament(t, error));
    QVERIFY2(error.startsWith(p.scaleFile + ": "), qPrintable(error));

    // The same path now holds a scale, so the call that has just failed must succeed without any
    // change to the profile.
    QVERIFY(writeAll(p.scaleFile,
                     "Vallotti\n12\n 94.135\n 196.09\n 298.045\n 392.18\n 501.955\n"
                     " 592.18\n 698.045\n 796.09\n 894.135\n 1000.0\n 1090.225\n 2/1\n"));
    QVERIFY2(p.temperament(t, error), qPrintable(error));
    QVERIFY(t != StretchCurve::equalTemperament());
    const StretchCurve curve = p.curve(t);
    // The curve takes the concert pitch for A4, key 49, and not the 442.123 Hz that was measured
    // there.
    QCOMPARE(curve.at(49).targetHz, 442.0);
    // 8 comes from the style set above, whose first pair is 8:4; the style grand() brings along
    // starts with 6:3.
    QCOMPARE(curve.at(1).partial, 8);
    QCOMPARE(curve.at(49).B, p.model().B(49));
    QVERIFY(!curve.at(49).filled); // sampled

    // An empty style is no error but means the standard one.
    p.style.clear();
    QVERIFY(p.stretchStyle() == StretchStyle::standard());
}

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(tst_PianoProfile)
#include "tst_pianoprofile.moc"
