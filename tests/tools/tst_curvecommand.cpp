// The curve command's handling of sampled notes, with the measurement replaced by a table:
// which samples reach the profile, what is said about the others, and the exit status.
#include "tools/curvecommand.h"

#include "scale/pianoprofile.h"

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cmath>

namespace {

NoteMeasurement note(int key, double B, bool fitted = true)
{
    NoteMeasurement m;
    m.key = key;
    m.fit.ok = fitted;
    m.fit.f1Hz = 440.0 * std::exp2((key - 49) / 12.0);
    m.fit.B = B;
    m.fit.count = 12;
    return m;
}

NoteMeasurement failure(const QString& error)
{
    NoteMeasurement m;
    m.error = error;
    return m;
}

// What the fake measurement finds in each file.
const QMap<QString, NoteMeasurement> measured = {
    {"a1.wav", note(13, 2.0e-4)},
    {"a4.wav", note(49, 8.0e-4)},
    {"a4-again.wav", note(49, 9.0e-4)},
    {"a6.wav", note(73, 3.0e-3)},
    {"noise.wav", failure("no note found")},
    {"below-a0.wav", note(0, 3e-4)},
    {"no-fit.wav", note(40, 0.0, false)},
    {"nan-b.wav", note(40, std::nan(""))},
};

} // namespace

class tst_CurveCommand : public QObject
{
    Q_OBJECT

private slots:
    void samplesReachTheProfile_data();
    void samplesReachTheProfile();
};

void tst_CurveCommand::samplesReachTheProfile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");  // on stderr; empty: nothing there
    QTest::addColumn<QString>("expected"); // the saved samples, key:B

    QTest::newRow("three notes") << QStringList {"a6.wav", "a1.wav", "a4.wav"} << 0 << ""
                                 << "13:0.0002 49:0.0008 73:0.003";
    QTest::newRow("the same key twice: the later sample counts, and that is said")
        << QStringList {"a4.wav", "a4-again.wav"} << 0
        << "a4-again.wav: replaces the earlier sample of A4"
        << "49:0.0009";
    QTest::newRow("a sample replaces the profile's") << QStringList {"profile.json", "a4-again.wav"} << 0
                                                     << "a4-again.wav: replaces the earlier sample of A4"
                                                     << "25:0.00012 49:0.0009";
    QTest::newRow("no note: named, the others go on")
        << QStringList {"a1.wav", "noise.wav", "a4.wav"} << 1 << "noise.wav: no note found"
        << "13:0.0002 49:0.0008";
    QTest::newRow("a note below the keyboard")
        << QStringList {"below-a0.wav", "a4.wav"} << 1
        << "below-a0.wav: the note is outside the piano's keys A0..C8"
        << "49:0.0008";
    QTest::newRow("a fit that failed")
        << QStringList {"no-fit.wav", "a4.wav"} << 1 << "no-fit.wav: no inharmonicity could be measured"
        << "49:0.0008";
    QTest::newRow("a B that is not a number") << QStringList {"nan-b.wav", "profile.json"} << 1
                                              << "nan-b.wav: no inharmonicity could be measured"
                                              << "25:0.00012 49:0.0007";
}

void tst_CurveCommand::samplesReachTheProfile()
{
    QFETCH(QStringList, files);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QFile profile(dir.filePath("profile.json"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"format": "vorabell piano profile", "version": 1, "samples": [
        {"key": 25, "f1_hz": 110, "B": 1.2e-4}, {"key": 49, "f1_hz": 440, "B": 7e-4}]})");
    profile.close();
    const QString saved = dir.filePath("saved.json");

    QCommandLineParser parser;
    for (const char* name : {"concert", "scale", "note", "octave", "bands", "sense", "slack", "lang"})
        parser.addOption({QLatin1String(name), QString(), QStringLiteral("x")});
    parser.addOption({QStringLiteral("json"), QString()});
    parser.addOptions(CurveCommand::options());
    QStringList args {"vorabell-cli", "curve"};
    for (const QString& f : files)
        args << dir.filePath(f);
    args << "--json"
         << "--save" << saved;
    QVERIFY(parser.parse(args));

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code = CurveCommand::run(
        parser, parser.positionalArguments(), outStream, errStream, [](const QString& path, double) {
            NoteMeasurement m = measured.value(QFileInfo(path).fileName());
            m.file = path;
            return m;
        });
    QCOMPARE(code, exitCode);
    if (message.isEmpty())
        QVERIFY2(err.isEmpty(), qPrintable(err));
    else
        QVERIFY2(err.contains(message), qPrintable(err));
    QCOMPARE(out.count('\n'), 88);

    PianoProfile p;
    QCOMPARE(p.load(saved), QString());
    QStringList samples;
    for (const PianoSample& s : p.samples) {
        samples << QStringLiteral("%1:%2").arg(s.key).arg(s.B);
        const bool fromProfile = (s.key == 25 && s.B == 1.2e-4) || (s.key == 49 && s.B == 7e-4);
        QCOMPARE(s.sampled.isValid(), !fromProfile); // measured now, or as the profile had it
    }
    QCOMPARE(samples.join(' '), expected);
}

QTEST_GUILESS_MAIN(tst_CurveCommand)
#include "tst_curvecommand.moc"
