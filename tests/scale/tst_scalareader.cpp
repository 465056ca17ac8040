/*
 * Feeds small scale files to ScalaReader::read() and checks the ScalaScale it returns: an exact
 * message for a file it refuses, or an empty error with factors, labels, period and reference for
 * one it accepts. Content normally goes from a data row through dir.write(), whose returned path
 * is handed to the reader. Further tests cover labels, a locale with a decimal comma, paths that
 * are no ordinary files, and very large or binary input. The last one runs over a folder of real
 * scale files if there is one, and is skipped otherwise.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>

#include <clocale>
#include <cmath>

#include "scale/scalareader.h"
#include "tests/support/fixturedir.h"

namespace {

// Factors are compared in cents: 1e-6 cents is far below anything audible and far above
// the rounding of exp/log in double precision (about 1e-13 relative, i.e. 2e-10 cents).
bool closeCents(double actual, double expected, double tolerance = 1e-6)
{
    // An octave, a ratio of 2, gives 1200 cents. A negative or NaN factor makes the logarithm NaN,
    // which fails the comparison below and so counts as different.
    const double cents = 1200.0 * std::log2(actual / expected);
    if (std::fabs(cents) <= tolerance)
        return true;
    // QVERIFY reports only that the expression was false, so the two values are printed here.
    qWarning("factor %.12g differs from %.12g by %.9g cents", actual, expected, cents);
    return false;
}

// Eleven pitches in cents and then the period. The unison is not written in such a file, so twelve
// lines make twelve notes: 1/1 and the eleven steps, with 2/1 as the period.
QByteArray twelveTone()
{
    QByteArray text = "! et.scl\n!\n12-tone equal temperament\n 12\n!\n";
    for (int k = 1; k <= 11; ++k)
        text += QByteArray::number(100 * k) + ".0\n";
    return text + "2/1\n";
}

} // namespace

// Rows from the _data slots drive the three table tests; the other slots build their own input.
// The folder is the one member they share.
class tst_ScalaReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedFiles_data();
    void refusedFiles();
    void readFiles_data();
    void readFiles();
    void pitchTokens_data();
    void pitchTokens();
    void labels();
    void decimalCommaLocale();
    void fileErrors();
    void binaryFileIsRefusedQuickly();
    void manyPitchLinesStopAtTheDeclaredCount();
    void hugeCommentedFileKeepsTextBounded();
    void archive();

private:
    // Lives as long as the test object. write() returns the path of the file it made, which goes
    // straight to the reader.
    FixtureDir dir;
};

void tst_ScalaReader::initTestCase()
{
    // When initTestCase() fails, Qt Test skips the remaining tests, so they do not all fail for
    // want of a folder.
    QVERIFY(dir.isValid());
}

// The message is compared as a whole, including the offending text quoted from the file, so a
// change of wording in the reader has to be made here too.
void tst_ScalaReader::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QTest::newRow("count that is not a number")
        << QByteArray("desc\nabc\n2/1\n") << "number of pitches: abc outside valid range (1-256)";
    QTest::newRow("count of zero") << QByteArray("desc\n0\n2/1\n")
                                   << "number of pitches: 0 outside valid range (1-256)";
    QTest::newRow("count of 257") << QByteArray("desc\n257\n2/1\n")
                                  << "number of pitches: 257 outside valid range (1-256)";
    // Blank lines are skipped before the description as well: "5" becomes the description and
    // "100.0" is then read as the count.
    QTest::newRow("blank description line lets the count be the description")
        << QByteArray("\n\n5\n100.0\n200.0\n300.0\n400.0\n2/1\n")
        << "number of pitches: 100.0 outside valid range (1-256)";
    // An extra line is an error and not ignored, since otherwise 5/3 would silently be taken as
    // the period.
    QTest::newRow("six pitch lines where five are declared")
        << QByteArray("desc\n5\n9/8\n5/4\n4/3\n3/2\n5/3\n2/1\n")
        << "found more than the declared 5 pitch lines";
    // A zero in cents is refused, although the same pitch written as the ratio 1/1 is accepted in
    // readFiles().
    QTest::newRow("cents of zero") << QByteArray("desc\n2\n0.0\n2/1\n") << "invalid pitch: 0.0";
    QTest::newRow("cents that are not a number")
        << QByteArray("desc\n2\n1.2.3\n2/1\n") << "invalid pitch: 1.2.3";
    // 100000000 cents are about 83333 octaves, and 2 to that power is far beyond the largest
    // double, near 2^1024.
    QTest::newRow("cents beyond any frequency")
        << QByteArray("desc\n2\n100000000.0\n2/1\n") << "invalid pitch: 100000000.0";
    QTest::newRow("ratio with zero denominator")
        << QByteArray("desc\n2\n3/0\n2/1\n") << "invalid pitch ratio: 3/0";
    QTest::newRow("negative ratio") << QByteArray("desc\n2\n-3/2\n2/1\n") << "invalid pitch ratio: -3/2";
    QTest::newRow("ratio with letters")
        << QByteArray("desc\n2\n3/2a\n2/1\n") << "invalid pitch ratio: 3/2a";
    QTest::newRow("ratio without denominator")
        << QByteArray("desc\n2\n3/\n2/1\n") << "invalid pitch ratio: 3/";
    QTest::newRow("two reference markers")
        << QByteArray("desc\n3\n9/8 !!reference 4\n5/4 !!reference 4\n2/1\n")
        << "more than one pitch marked as !!reference";
    QTest::newRow("reference octave above 50") << QByteArray("desc\n2\n3/2 !!reference 51\n2/1\n")
                                               << "reference octave: 51 outside valid range (-5 to 50)";
    QTest::newRow("reference octave below -5") << QByteArray("desc\n2\n3/2 !!reference -6 440\n2/1\n")
                                               << "reference octave: -6 outside valid range (-5 to 50)";
    QTest::newRow("reference octave that is not a number")
        << QByteArray("desc\n2\n3/2 !!reference four\n2/1\n")
        << "reference octave: four outside valid range (-5 to 50)";
    QTest::newRow("reference frequency above 999.95")
        << QByteArray("desc\n2\n3/2 !!reference 4 1000.5\n2/1\n")
        << "reference frequency: 1000.5 outside valid range (100 to 999 Hz)";
    // Just below the limit; 99.95 itself is still accepted, see readFiles().
    QTest::newRow("reference frequency below 99.95")
        << QByteArray("desc\n2\n3/2 !!reference 4 99.9\n2/1\n")
        << "reference frequency: 99.9 outside valid range (100 to 999 Hz)";
    QTest::newRow("reference frequency that is not a number")
        << QByteArray("desc\n2\n3/2 !!reference 4 A440\n2/1\n")
        << "reference frequency: A440 outside valid range (100 to 999 Hz)";
    // The period counts as one of the declared lines, so three pitches and 2/1 make four.
    QTest::newRow("five declared, four found")
        << QByteArray("desc\n5\n9/8\n5/4\n4/3\n2/1\n") << "5 pitch lines declared, found only 4";
    QTest::newRow("comment lines do not count as pitch lines")
        << QByteArray("desc\n3\n9/8\n! 5/4\n2/1\n") << "3 pitch lines declared, found only 2";
    QTest::newRow("empty file") << QByteArray() << "no pitch lines found";
    QTest::newRow("file that ends after its description")
        << QByteArray("! only a comment\njust a description\n\n") << "no pitch lines found";
    QTest::newRow("period of 1/1") << QByteArray("desc\n2\n3/2\n1/1\n")
                                   << "period: 1/1 must be greater than 1/1";
    // A single pitch line is the period, so it is checked against the unison and not taken as an
    // ordinary pitch.
    QTest::newRow("period below the unison")
        << QByteArray("desc\n1\n1/2\n") << "period: 1/2 must be greater than 1/1";
    QTest::newRow("negative cents as period")
        << QByteArray("desc\n2\n700.0\n-1200.0\n") << "period: -1200.0 must be greater than 1/1";
}

void tst_ScalaReader::refusedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const ScalaScale scale = ScalaReader::read(dir.write(content));
    QCOMPARE(scale.error, message);
    QVERIFY(!scale.ok());
}

// Each row gives a file and what the reader must make of it. refIndex counts from the unwritten
// unison: 0 is 1/1, and 1 is the first pitch line.
void tst_ScalaReader::readFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("notes");
    QTest::addColumn<double>("period");
    QTest::addColumn<int>("refIndex");
    QTest::addColumn<int>("refOctave");
    QTest::addColumn<double>("refFrequency");
    QTest::addColumn<bool>("refFrequencyGiven");

    // Six pitches without a period; the row below adds 2/1 as the seventh line.
    const QByteArray just = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n";
    // Without a marker a scale of twelve notes refers to note 9, the A of an octave that starts on
    // C. Any other size in this table refers to note 0.
    QTest::newRow("twelve-tone file refers to A4 at 440 Hz")
        << twelveTone() << 12 << 2.0 << 9 << 4 << 440.0 << false;
    QTest::newRow("seven notes without marker refer to note 0") << just + "2/1\n"
                                                                << 7 << 2.0 << 0 << 4 << 440.0 << false;
    // The unwritten unison keeps index 0 even if the first line is 1/1 too, so the factors are 1,
    // 1 and 1.5, and the marked line is note 1.
    QTest::newRow("marked unison written as a pitch line is note 1")
        << QByteArray("desc\n3\n1/1 !!reference 4 261.6256\n3/2\n2/1\n") << 3 << 2.0 << 1 << 4
        << 261.6256 << true;
    QTest::newRow("marker in capitals is recognised")
        << QByteArray("desc\n3\n5/4\n3/2 !!REFERENCE 3 415\n2/1\n") << 3 << 2.0 << 2 << 3 << 415.0
        << true;
    QTest::newRow("marker without frequency keeps 440 Hz")
        << QByteArray("desc\n3\n5/4\n3/2 !!reference 3\n2/1\n") << 3 << 2.0 << 2 << 3 << 440.0 << false;
    // The limit value passes the range check but counts as no frequency given: 440 Hz stays and
    // the flag is false.
    QTest::newRow("marker frequency of exactly 99.95 passes but becomes 440")
        << QByteArray("desc\n2\n3/2 !!reference 2 99.95\n2/1\n") << 2 << 2.0 << 1 << 2 << 440.0 << false;
    // The period is note 0 one period higher, so a marker on its line belongs to note 0 and not to
    // a note with index 2.
    QTest::newRow("marker on the period line means note 0")
        << QByteArray("desc\n2\n3/2\n2/1 !!reference 5 300\n") << 2 << 2.0 << 0 << 5 << 300.0 << true;
    QTest::newRow("marker after a label") << QByteArray("desc\n2\n3/2 :Sol !!reference 4 392\n2/1\n")
                                          << 2 << 2.0 << 1 << 4 << 392.0 << true;
    // Without a space after it the marker is not recognised: no error, and the reference stays at
    // note 0 instead of moving to note 1.
    QTest::newRow("marker needs a space before its octave")
        << QByteArray("desc\n2\n3/2 !!reference\n2/1\n") << 2 << 2.0 << 0 << 4 << 440.0 << false;
    QTest::newRow("comments and blank lines between pitch lines are skipped")
        << QByteArray("desc\n\n3\n! one\n9/8\n\n   ! two\n3/2\n!\n2/1\n! after\n") << 3 << 2.0 << 0 << 4
        << 440.0 << false;
    QTest::newRow("tritave period") << QByteArray("Bohlen-Pierce\n2\n5/3\n3/1\n") << 2 << 3.0 << 0 << 4
                                    << 440.0 << false;
    QTest::newRow("single pitch line is the period of a one-note scale")
        << QByteArray("desc\n1\n1200.0\n") << 1 << 2.0 << 0 << 4 << 440.0 << false;
    QTest::newRow("carriage returns and tabs are white space")
        << QByteArray("desc\r\n\t2 \r\n\t3/2\t:Sol\r\n2/1\r\n") << 2 << 2.0 << 0 << 4 << 440.0 << false;
    // Explicit lengths keep the NUL bytes in the content. The first piece is ten characters and
    // its terminating NUL, so the pitch line reads 3/2, two NULs and then " junk", of which only
    // 3/2 may count.
    QTest::newRow("a NUL byte ends its line")
        << QByteArray("desc\n2\n3/2", 11) + QByteArray("\0 junk\n2/1\n", 11) << 2 << 2.0 << 0 << 4
        << 440.0 << false;
    QTest::newRow("count of 256 is allowed") << [] {
        QByteArray text = "desc\n256\n";
        // Steps of 1200 / 256 = 4.6875 cents, which four decimals hold exactly; the last one, k =
        // 256, is 1200.0000 and serves as the period.
        for (int k = 1; k <= 256; ++k)
            text += QByteArray::number(1200.0 * k / 256, 'f', 4) + "\n";
        return text;
    }() << 256 << 2.0 << 0 << 4 << 440.0 << false;
}

void tst_ScalaReader::readFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, notes);
    QFETCH(double, period);
    QFETCH(int, refIndex);
    QFETCH(int, refOctave);
    QFETCH(double, refFrequency);
    QFETCH(bool, refFrequencyGiven);

    const ScalaScale scale = ScalaReader::read(dir.write(content));
    QCOMPARE(scale.error, QString());
    QCOMPARE(scale.factors.size(), notes);
    // There is one label per factor, empty where the file has none, so both lists can be read with
    // the same index.
    QCOMPARE(scale.labels.size(), notes);
    QCOMPARE(scale.factors.first(), 1.0);
    QVERIFY(closeCents(scale.period, period));
    QCOMPARE(scale.refIndex, refIndex);
    QCOMPARE(scale.refOctave, refOctave);
    QCOMPARE(scale.refFrequency, refFrequency);
    QCOMPARE(scale.refFrequencyGiven, refFrequencyGiven);
    // The factors must lie from the unison up to but not including the period. The unison itself
    // is allowed because of the row with 1/1 as a pitch line.
    for (int i = 1; i < notes; ++i)
        QVERIFY2(scale.factors[i] >= 1.0 && scale.factors[i] < scale.period,
                 qPrintable(QString::number(i)));
}

void tst_ScalaReader::pitchTokens_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<double>("factor");

    // The decimal point decides how a token is read: with one it is cents, without one a ratio, so
    // 701.955 is about 1.5 while 701 is a factor of 701.
    QTest::newRow("701.955 is cents") << QByteArray("701.955") << std::pow(2.0, 701.955 / 1200);
    QTest::newRow("701 is the ratio 701/1") << QByteArray("701") << 701.0;
    QTest::newRow("ratio 3/2") << QByteArray("3/2") << 1.5;
    QTest::newRow("negative cents") << QByteArray("-100.0") << std::pow(2.0, -100.0 / 1200);
    QTest::newRow("cents without leading digit") << QByteArray(".5") << std::pow(2.0, 0.5 / 1200);
    // The numerator, about 1.56e20, exceeds the 1.8e19 that 64 bits hold, so parsing both parts as
    // integers would fail. The quotient is about 1.0595, a semitone.
    QTest::newRow("ratio wider than 64 bits")
        << QByteArray("156348578434374084375/147573952589676412928")
        << 156348578434374084375.0 / 147573952589676412928.0;
}

// Each token is the first of two pitch lines, below a period far above it.
void tst_ScalaReader::pitchTokens()
{
    QFETCH(QByteArray, token);
    QFETCH(double, factor);
    // The words after the token must be ignored. The period of 1000/1 leaves room for the largest
    // token, 701.
    const ScalaScale scale =
        ScalaReader::read(dir.write("desc\n2\n" + token + " trailing words\n1000/1\n"));
    QCOMPARE(scale.error, QString());
    QVERIFY(closeCents(scale.factors.at(1), factor));
}

void tst_ScalaReader::labels()
{
    const ScalaScale scale =
        ScalaReader::read(dir.write("desc\n4\n9/8\n3/2 :Sol\n5/3 :La more text\n2/1 :Do\n"));
    QCOMPARE(scale.error, QString());
    QCOMPARE(scale.description, QStringLiteral("desc"));
    // The label on the period line goes to note 0, which has no line of its own. A label ends at
    // white space, so "more text" is dropped, and 9/8 without one gives an empty string.
    QCOMPARE(scale.labels, (QStringList {"Do", "", "Sol", "La"}));
}

// QString::toDouble ignores the locale; this guards against a switch to strtod or QLocale.
void tst_ScalaReader::decimalCommaLocale()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied at once, since a later setlocale() call may overwrite the text the pointer leads to.
    const QByteArray savedC = std::setlocale(LC_NUMERIC, nullptr);
    // Returns null and changes nothing where this locale is not installed; the Qt default locale
    // set above is German in any case.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    const ScalaScale scale =
        ScalaReader::read(dir.write("Fifth\n2\n701.955 !!reference 4 261.5\n2/1\n"));

    // Both locales are restored before the checks, because a failing QCOMPARE returns from the
    // test and would leave them set for the tests that follow.
    std::setlocale(LC_NUMERIC, savedC.constData());
    QLocale::setDefault(saved);
    QCOMPARE(scale.error, QString());
    // A parser that expects a comma would stop at the point and read 701 and 261, which this check
    // and the next would catch.
    QVERIFY(closeCents(scale.factors.at(1), std::pow(2.0, 701.955 / 1200)));
    QCOMPARE(scale.refFrequency, 261.5);
}

void tst_ScalaReader::fileErrors()
{
    QCOMPARE(ScalaReader::read(QString()).error, QStringLiteral("no scale file name supplied"));
    QCOMPARE(ScalaReader::read(dir.filePath("missing.scl")).error,
             QStringLiteral("No such file or directory"));
    // Opening a folder has to fail, but the wording of the message is left open here.
    QVERIFY(!ScalaReader::read(dir.path()).ok());
    // Reading this device never reaches an end, so the reader has to refuse it by its type and not
    // by its content. The check is left out on systems without it.
    if (QFile::exists("/dev/zero"))
        QCOMPARE(ScalaReader::read(QStringLiteral("/dev/zero")).error,
                 QStringLiteral("not a regular file: /dev/zero"));
}

void tst_ScalaReader::binaryFileIsRefusedQuickly()
{
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    QByteArray noise(4 << 20, Qt::Uninitialized);
    // fillRange() counts 32-bit words and not bytes: 4 MiB are 1048576 of them. It overwrites the
    // whole array, which was created uninitialised.
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const ScalaScale scale = ScalaReader::read(dir.write(noise, "noise.scl"));
    QVERIFY(!scale.ok());
    // A refused file leaves none of its content behind in the result.
    QVERIFY(scale.text.isEmpty());
}

void tst_ScalaReader::manyPitchLinesStopAtTheDeclaredCount()
{
    QByteArray text = "desc\n256\n";
    // Far more lines than declared; the message must name the declared 256 and not the number of
    // lines in the file.
    for (int k = 0; k < 100000; ++k)
        text += "3/2\n";
    const ScalaScale scale = ScalaReader::read(dir.write(text, "many.scl"));
    QCOMPARE(scale.error, QStringLiteral("found more than the declared 256 pitch lines"));
}

void tst_ScalaReader::hugeCommentedFileKeepsTextBounded()
{
    QByteArray text = twelveTone();
    const QByteArray comment = "! " + QByteArray(1500, 'c') + "\n"; // two reads per line
    // Fills up with comments to three times the limit, so the long comment appended below lies
    // well past the part of the text that is kept.
    while (text.size() < 3 * ScalaReader::maxTextBytes)
        text += "!" + QByteArray(60, '-') + "\n";
    text += comment;
    const ScalaScale scale = ScalaReader::read(dir.write(text, "huge.scl"));
    // The tail of the long comment is a line of its own, beyond the declared pitches.
    QCOMPARE(scale.error, QStringLiteral("found more than the declared 12 pitch lines"));

    // The same without the long comment, which loads: comments past the limit are harmless, and
    // the text is cut at maxTextBytes while its beginning is kept.
    QByteArray fine = twelveTone();
    while (fine.size() < 3 * ScalaReader::maxTextBytes)
        fine += "!" + QByteArray(60, '-') + "\n";
    const ScalaScale read = ScalaReader::read(dir.write(fine, "huge.scl"));
    QCOMPARE(read.error, QString());
    QCOMPARE(read.text.size(), int(ScalaReader::maxTextBytes));
    QVERIFY(read.text.startsWith("! et.scl\n"));
}

// The published archive of scales, when it sits beside the work tree; never committed.
void tst_ScalaReader::archive()
{
    // The environment variable takes precedence over the folder fixed at build time.
    QString path = qEnvironmentVariable("VORABELL_SCALA_ARCHIVE", QStringLiteral(SCALA_ARCHIVE));
    const QDir archive(path);
    const QStringList files = archive.entryList({"*.scl"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("no scale archive beside the work tree");

    int loaded = 0;
    // Counts refusals by the first three words of the message before any colon, so "number of
    // pitches: 300 outside ..." and the same with 257 fall under "number of pitches".
    QMap<QString, int> reasons;
    for (const QString& name : files) {
        const ScalaScale scale = ScalaReader::read(archive.filePath(name));
        if (scale.ok()) {
            ++loaded;
            // A file that loads must at least satisfy these limits. A refusal does not fail the
            // test; it is logged and counted.
            QVERIFY2(scale.factors.size() >= 1 && scale.factors.size() <= 256, qPrintable(name));
            QVERIFY2(std::isfinite(scale.period) && scale.period > 1.0, qPrintable(name));
            QVERIFY2(scale.refIndex >= 0 && scale.refIndex < scale.factors.size(), qPrintable(name));
        } else {
            qInfo("%s: %s", qPrintable(name), qPrintable(scale.error));
            ++reasons[scale.error.section(':', 0, 0).section(' ', 0, 2)];
        }
    }
    qInfo("%d of %d archive files load", loaded, int(files.size()));
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        qInfo("  %4d refused: %s ...", it.value(), qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(tst_ScalaReader)
#include "tst_scalareader.moc"
