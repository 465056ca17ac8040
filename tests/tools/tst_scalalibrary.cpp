#include "scale/scalareader.h"
#include "tools/tuning.h"

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <cmath>

// The temperament library shipped with the program: every file must load, and the
// generated pitches must agree with the values published for each tuning.
class tst_ScalaLibrary : public QObject
{
    Q_OBJECT

private slots:
    void everyFileLoadsAndShows_data();
    void everyFileLoadsAndShows();
    void publishedValues_data();
    void publishedValues();
    void libraryCoversTheMainFamilies();
};

namespace {

QStringList libraryFiles()
{
    return QDir(QStringLiteral(SCALA_LIBRARY)).entryList({"*.scl"}, QDir::Files, QDir::Name);
}

} // namespace

void tst_ScalaLibrary::everyFileLoadsAndShows_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& f : libraryFiles())
        QTest::newRow(qPrintable(f)) << f;
}

void tst_ScalaLibrary::everyFileLoadsAndShows()
{
    QFETCH(QString, file);
    const QString fullPath = QDir(QStringLiteral(SCALA_LIBRARY)).filePath(file);
    const ScalaScale scala = ScalaReader::read(fullPath);
    QVERIFY2(scala.ok(), qPrintable(scala.error));
    QVERIFY(scala.description.size() > 20); // names the tuning and its source
    QVERIFY(scala.description.contains('('));
    QVERIFY(scala.period > 1.0);

    QProcess p;
    p.start(QStringLiteral(VORABELL_CLI), {"scale", fullPath});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("notes: %1\n").arg(scala.factors.size())), qPrintable(out));
    // One row per note after the column heads.
    QCOMPARE(out.section("Hz (octave", 1).count('\n'), scala.factors.size() + 1);
}

void tst_ScalaLibrary::publishedValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("note");
    QTest::addColumn<double>("cents");

    // Values as tabulated in the tuning literature, to the thousandth of a cent they are
    // usually printed with.
    QTest::newRow("Pythagorean F# is 729/512") << "pythagorean.scl" << 6 << 611.730;
    QTest::newRow("Pythagorean Ab is the chain's G#, 6561/4096") << "pythagorean.scl" << 8 << 815.640;
    QTest::newRow("1/4-comma meantone has a pure major third")
        << "meantone-quarter-comma.scl" << 4 << 386.314;
    QTest::newRow("1/4-comma meantone G") << "meantone-quarter-comma.scl" << 7 << 696.578;
    QTest::newRow("1/4-comma meantone Eb") << "meantone-quarter-comma.scl" << 3 << 310.265;
    QTest::newRow("1/6-comma meantone G") << "meantone-sixth-comma.scl" << 7 << 698.371;
    QTest::newRow("1/3-comma meantone G") << "meantone-third-comma.scl" << 7 << 694.786;
    QTest::newRow("2/7-comma meantone G") << "meantone-two-sevenths-comma.scl" << 7 << 695.810;
    QTest::newRow("Werckmeister III E") << "werckmeister3.scl" << 4 << 390.225;
    QTest::newRow("Werckmeister III F#") << "werckmeister3.scl" << 6 << 588.270;
    QTest::newRow("Kirnberger III A") << "kirnberger3.scl" << 9 << 889.735;
    QTest::newRow("Kirnberger III F# is 45/32") << "kirnberger3.scl" << 6 << 590.224;
    QTest::newRow("Vallotti Bb") << "vallotti.scl" << 10 << 1000.000;
    QTest::newRow("Vallotti C#") << "vallotti.scl" << 1 << 94.135;
    QTest::newRow("Young's second A") << "young.scl" << 9 << 894.135;
    QTest::newRow("Young's second F# is pure-fifth side") << "young.scl" << 6 << 588.270;
    QTest::newRow("Kellner E") << "kellner.scl" << 4 << 389.052;
    QTest::newRow("Kellner B") << "kellner.scl" << 11 << 1091.007;
    QTest::newRow("5-limit just E is 5/4") << "just-5-limit.scl" << 4 << 386.314;
    QTest::newRow("7-limit just Bb is 7/4") << "just-7-limit.scl" << 10 << 968.826;
    QTest::newRow("19-tone equal step") << "edo-19.scl" << 1 << 63.158;
    QTest::newRow("31-tone equal fifth") << "edo-31.scl" << 18 << 696.774;
    QTest::newRow("53-tone equal fifth") << "edo-53.scl" << 31 << 701.887;
    QTest::newRow("22-tone equal fifth") << "edo-22.scl" << 13 << 709.091;
    QTest::newRow("Bohlen-Pierce equal step") << "bohlen-pierce-equal.scl" << 1 << 146.304;
    QTest::newRow("Bohlen-Pierce just 9/7") << "bohlen-pierce-just.scl" << 3 << 435.084;
    QTest::newRow("Carlos alpha step") << "carlos-alpha.scl" << 1 << 77.965;
}

void tst_ScalaLibrary::publishedValues()
{
    QFETCH(QString, file);
    QFETCH(int, note);
    QFETCH(double, cents);
    const ScalaScale scala = ScalaReader::read(QDir(QStringLiteral(SCALA_LIBRARY)).filePath(file));
    QVERIFY2(scala.ok(), qPrintable(scala.error));
    QVERIFY(note < scala.factors.size());
    const double actual = 1200.0 * std::log2(scala.factors[note]);
    // The published figures are rounded to 0.001 cent; the files carry six decimals.
    QVERIFY2(std::fabs(actual - cents) <= 0.0006,
             qPrintable(QStringLiteral("%1 cents, published %2").arg(actual, 0, 'f', 6).arg(cents)));
}

void tst_ScalaLibrary::libraryCoversTheMainFamilies()
{
    int nonOctave = 0;
    int referenced = 0;
    const QStringList files = libraryFiles();
    QVERIFY(files.size() >= 20);
    for (const QString& f : files) {
        Tuning tuning;
        QVERIFY(tuning.load(QDir(QStringLiteral(SCALA_LIBRARY)).filePath(f)).isEmpty());
        if (std::fabs(tuning.table.period - 2.0) > 1e-9)
            ++nonOctave;
        if (tuning.concertFromFile)
            ++referenced;
        // Every file tunes its reference note to its concert pitch.
        QVERIFY(
            std::fabs(tuning.frequency(tuning.table.refNote, tuning.table.refOctave) - tuning.concert())
            < 1e-9);
    }
    QVERIFY(nonOctave >= 2);
    // A415 baroque pitch is carried by the reference marker.
    Tuning baroque;
    QVERIFY(baroque.load(QStringLiteral(SCALA_LIBRARY "/werckmeister3-a415.scl")).isEmpty());
    QCOMPARE(baroque.concert(), 415.0);
    QCOMPARE(baroque.table.refNote, 9);
    QVERIFY(referenced >= 2);
}

QTEST_GUILESS_MAIN(tst_ScalaLibrary)
#include "tst_scalalibrary.moc"
