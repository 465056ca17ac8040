/*
 * Drives a Strobe through its public functions and members, then checks the resulting state,
 * bands, canvas values, messages and signals. QtTest builds a fresh Strobe in init before each
 * test row and cleanup deletes it, so a test starts from the defaults: 440 Hz, the bands 1/1, 2/1
 * and 3/1, and mapping to scale notes switched on. Tests that need exact frequency ratios clear
 * canvas.map before they load bands or set a frequency, since mapping would move the bands to
 * nearby notes. The timers are not waited for; the functions they would call are called directly,
 * so the state machines step in a fixed order.
 */
#include "audio/fastlog2.h"
#include "audio/stiffstring.h"
#include "strobe/band.h"
#include "strobe/strobe.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QStringList>
#include "audio/stiffstring.h"

#include <QtTest>

#include <cmath>

namespace {

// Collects the warnings logged while it lives.
struct WarningLog
{
    // Qt's message handler is a plain function without an object, so the target list has to be
    // reachable through a static. That allows one collecting log at a time.
    static QStringList* sink;
    QStringList lines;
    QtMessageHandler previous;
    WarningLog()
        : previous(qInstallMessageHandler(handler))
    {
        // The handler is already installed by the initializer when this line runs, which is why
        // handler tests sink for null.
        sink = &lines;
    }
    ~WarningLog()
    {
        // The old handler goes back first; after that nothing can reach the list that is about to
        // be destroyed.
        qInstallMessageHandler(previous);
        sink = nullptr;
    }
    // Messages are not passed on to the previous handler, so while a log lives its warnings don't
    // reach the test output, and messages of other types are dropped.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (sink && type == QtWarningMsg)
            sink->append(msg);
    }
};
QStringList* WarningLog::sink = nullptr;

// Writes bands in the form loadBands takes: x is the numerator and y the denominator. A y of 0
// means that x is in cents, so QPoint(700, 0) stands for the ratio 2^(700/1200), about 1.498.
QVector<QPoint> points(std::initializer_list<QPoint> l)
{
    return QVector<QPoint>(l);
}

} // namespace

// QtTest runs the private slots as tests, apart from init and cleanup, which surround each row,
// and the slots ending in _data, which supply the rows for the test of the same name.
class tst_Strobe : public QObject
{
    Q_OBJECT

private slots:
    void theScaleDialogOpensALocalFolderElseTheLibrary();
    void theScaleLibraryIsFoundFromTheProgramFolder_data();
    void theScaleLibraryIsFoundFromTheProgramFolder();
    void init();
    void cleanup();

    void detectStepsThroughItsStates();
    void strangeModesAreReportedAndKept();
    void spectrumStepsThroughItsStates();
    void setSense_data();
    void setSense();
    void setFrequencyIgnoresNaN();
    void aPianoCurveTunesEachKeyToItsTarget();
    void aMeasuredBHoldsForItsNoteOnly();

    void shortName_data();
    void shortName();
    void descriptionBreaking_data();
    void descriptionBreaking();
    void emptyFileNameAsksForAScale();
    void scaleBoxOffersToKeepOrChange();

    void loadBandsKeepsTheStoredOrder();
    void loadBandsLeavesOutBandsWithoutARatio();
    void lastBandCannotBeDeleted();
    void deletingTheFirstBandMakesTheNextTheReference();
    void addPlacesBandsByRatio_data();
    void addPlacesBandsByRatio();
    void addingToAnEmptyListMakesTheReference();
    void fwdRatioReportsOnlyExistingBands();
    void setRatioRetunesTheSelectedBand();
    void unusableBandsAreOff();
    void mappingSnapsBandsToScaleNotes();
    void judgement_data();
    void judgement();
    void centsFromMeasuredRatio();
    void centsAveragingKeepsTheSums();
    void highTonesAreLoweredByOctaves();

private:
    // Owned by the test object between init and cleanup; a test must not delete it.
    Strobe* strobe = nullptr;
};

void tst_Strobe::init()
{
    strobe = new Strobe(nullptr);
    // The lowest usable frequency as a fraction of the sampling rate: a quarter of a bin of a
    // 1024-sample block. At 44100 Hz that is about 10.8 Hz, the limit unusableBandsAreOff depends
    // on.
    strobe->minRel = 0.25 / 1024;
}

void tst_Strobe::cleanup()
{
    delete strobe;
    strobe = nullptr;
}

// Follows the whole cycle of the detect button: Continuous, Off, Pending, then Once when the timer
// step arrives, and back to Continuous. No event loop runs between these calls, so the real timer
// can't step in.
void tst_Strobe::detectStepsThroughItsStates()
{
    QCOMPARE(strobe->autoMode, AutoMode::Continuous);
    strobe->detect();
    QCOMPARE(strobe->autoMode, AutoMode::Off);
    strobe->detect();
    QCOMPARE(strobe->autoMode, AutoMode::Pending);
    strobe->singleSpec(); // the other machine's step leaves this one alone
    QCOMPARE(strobe->autoMode, AutoMode::Pending);
    strobe->singlePitch(); // what the 320 ms timer does
    QCOMPARE(strobe->autoMode, AutoMode::Once);
    // The timer step acts on Pending only; a second one must leave Once as it is.
    strobe->singlePitch();
    QCOMPARE(strobe->autoMode, AutoMode::Once);
    strobe->detect();
    QCOMPARE(strobe->autoMode, AutoMode::Continuous);

    // Pressed again during the wait: continuous detection.
    strobe->detect();
    // The first press switches Continuous off and the second starts the wait, so the third lands
    // inside it.
    strobe->detect();
    QCOMPARE(strobe->autoMode, AutoMode::Pending);
    strobe->detect();
    QCOMPARE(strobe->autoMode, AutoMode::Continuous);
}

void tst_Strobe::strangeModesAreReportedAndKept()
{
    strobe->autoMode = AutoMode(7); // no value of the machine
    // The expected message has to be announced before the call that logs it. The test also fails
    // if the message never comes, so this checks the report as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, "strange 'auto' value: 7");
    strobe->detect();
    QCOMPARE(strobe->autoMode, AutoMode(7));
    strobe->specMode = SpecMode(-1);
    QTest::ignoreMessage(QtWarningMsg, "strange 'spec' value: -1");
    strobe->spectrum();
    QCOMPARE(strobe->specMode, SpecMode(-1));
}

// The spectrum button has its own machine beside the one in detectStepsThroughItsStates: Held,
// Off, Pending, Armed by the timer step, then Continuous. The two must not move each other, hence
// the singlePitch call during Pending.
void tst_Strobe::spectrumStepsThroughItsStates()
{
    QCOMPARE(strobe->specMode, SpecMode::Held);
    // Leftover points of the held spectrum; switching off has to empty them.
    strobe->canvas.specPoints = {QPoint(-1, 2), QPoint(-3, 4)};
    strobe->spectrum();
    QCOMPARE(strobe->specMode, SpecMode::Off);
    QVERIFY(strobe->canvas.specPoints.isEmpty());
    // Any value but 0 will do here. It shows that starting a new wait resets the reference instead
    // of keeping the one from an earlier capture.
    strobe->specRef = 12345;
    strobe->spectrum();
    QCOMPARE(strobe->specMode, SpecMode::Pending);
    QCOMPARE(strobe->specRef, 0);
    strobe->singlePitch();
    QCOMPARE(strobe->specMode, SpecMode::Pending);
    strobe->singleSpec();
    QCOMPARE(strobe->specMode, SpecMode::Armed);
    strobe->spectrum();
    QCOMPARE(strobe->specMode, SpecMode::Continuous);

    // Pressed during the wait: continuous.
    strobe->spectrum();
    strobe->spectrum();
    QCOMPARE(strobe->specMode, SpecMode::Pending);
    strobe->spectrum();
    QCOMPARE(strobe->specMode, SpecMode::Continuous);

    // A capture in progress is held.
    strobe->specMode = SpecMode::Capturing;
    strobe->spectrum();
    QCOMPARE(strobe->specMode, SpecMode::Held);
}

void tst_Strobe::setSense_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("sense");
    QTest::newRow("lowest index gives a tenth") << -3 << 0.1;
    QTest::newRow("-2 gives 0.2") << -2 << 0.2;
    QTest::newRow("-1 gives 0.5") << -1 << 0.5;
    QTest::newRow("0 gives 1") << 0 << 1.0;
    QTest::newRow("1 gives 2") << 1 << 2.0;
    QTest::newRow("2 gives 5") << 2 << 5.0;
    QTest::newRow("highest index gives 10") << 3 << 10.0;
    // Indices outside -3 to 3 leave the sense of the fresh Strobe, 1.0, untouched. These two rows
    // therefore rely on init having built a new object.
    QTest::newRow("4 is ignored") << 4 << 1.0;
    QTest::newRow("-4 is ignored") << -4 << 1.0;
}

void tst_Strobe::setSense()
{
    QFETCH(int, index);
    QFETCH(double, sense);
    strobe->setSense(index);
    QCOMPARE(strobe->sense, sense); // exact table values
}

void tst_Strobe::setFrequencyIgnoresNaN()
{
    strobe->canvas.map = false;
    strobe->setFrequency(220.0);
    // Kept to show that the NaN is turned away before the bands are retuned; one that got through
    // would make rel NaN as well.
    const double rel = strobe->bands[0]->rel;
    strobe->setFrequency(std::nan(""));
    QCOMPARE(strobe->frequency, 220.0);
    QCOMPARE(strobe->bands[0]->rel, rel);
    QCOMPARE(strobe->canvas.map, false);
}

// With a piano's curve in force, the note the scale selects is tuned to its key's target and
// its harmonic bands to the key's stretched partials; off again, the scale's pitch returns.
void tst_Strobe::aPianoCurveTunesEachKeyToItsTarget()
{
    strobe->canvas.map = false;
    strobe->canvas.captureRate = 44100;
    Strobe::PianoTargets piano;
    piano.on = true;
    piano.hz[25] = 109.5; // A2, 6.3 cents flat of equal temperament
    piano.B[25] = 1.2e-4;
    // The targets are in place before the frequency is set, so the lookup happens in setFrequency:
    // 110 Hz selects the key, and that key's 109.5 Hz becomes the frequency in use.
    strobe->setPiano(piano);
    strobe->setFrequency(110.0); // the scale selects A2
    QCOMPARE(strobe->key, 25);
    QCOMPARE(strobe->frequency, 109.5);
    QCOMPARE(strobe->inharmonicity, 1.2e-4);
    const double rate = strobe->canvas.captureRate;
    // A band's rel is its frequency divided by the capture rate, so multiplying by the rate gives
    // Hz. Band 1 is the default 2/1, hence partial number 2.
    QVERIFY(std::fabs(strobe->bands[1]->rel * rate - StiffString::partialHz(109.5, 1.2e-4, 2)) < 1e-9);
    // A key the curve has no target for keeps the scale's pitch, with plain harmonics.
    strobe->setFrequency(220.0);
    QCOMPARE(strobe->frequency, 220.0);
    QCOMPARE(strobe->inharmonicity, 0.0);
    strobe->setFrequency(110.0);
    // Default targets switch the curve off. The pitch returns without another setFrequency, so
    // Strobe has to remember the scale's 110 Hz apart from the 109.5 Hz it was tuning to.
    strobe->setPiano(Strobe::PianoTargets());
    QCOMPARE(strobe->frequency, 110.0);
    QCOMPARE(strobe->inharmonicity, 0.0);
    QVERIFY(std::fabs(strobe->bands[1]->rel * rate - 220.0) < 1e-9);
}

// A B measured on the note being tuned stretches that note's bands; another note is tuned
// with plain harmonics, and nonsense is no measurement.
void tst_Strobe::aMeasuredBHoldsForItsNoteOnly()
{
    strobe->canvas.map = false;
    strobe->setFrequency(440.0);
    strobe->setMeasuredB(7e-4);
    QCOMPARE(strobe->inharmonicity, 7e-4);
    strobe->setFrequency(440.0); // the same note again: a retune keeps it
    QCOMPARE(strobe->inharmonicity, 7e-4);
    // A semitone above A4, so a different note is selected and the value measured on A4 no longer
    // applies.
    strobe->setFrequency(466.16);
    QCOMPARE(strobe->inharmonicity, 0.0);
    // The inharmonicity is 0 at this point, so a NaN or negative value that was accepted would
    // show up in the checks below.
    strobe->setMeasuredB(std::nan(""));
    QCOMPARE(strobe->inharmonicity, 0.0);
    strobe->setMeasuredB(-1.0);
    QCOMPARE(strobe->inharmonicity, 0.0);
}

void tst_Strobe::shortName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("path below the scl folder") << "/scl/a/b.scl"
                                               << "a/b";
    QTest::newRow("deep archive path keeps what follows scl")
        << "/usr/share/vorabell/scala/scl/young/young2.scl"
        << "young/young2";
    // Folders are kept from the end while the name stays under 29 characters.
    // "directory/names/here/scale" has 26; with "long/" in front it would have 31, so the cut
    // falls there.
    QTest::newRow("long path without scl keeps trailing folders under 29 characters")
        << "/home/user/very/long/directory/names/here/scale.scl"
        << "directory/names/here/scale";
    // The part after scl has 38 characters, so its first folder goes too, which leaves 27.
    QTest::newRow("long name below scl is cut at its folders")
        << "/scl/abcdefghij/klmnopqrstuvwxyz/0123456789.scl"
        << "klmnopqrstuvwxyz/0123456789";
    // 36 characters are over the limit, but there is no folder to drop, and the file name itself
    // is never cut.
    QTest::newRow("a long name without slashes stays whole")
        << "abcdefghijklmnopqrstuvwxyz0123456789.scl"
        << "abcdefghijklmnopqrstuvwxyz0123456789";
}

void tst_Strobe::shortName()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QSignalSpy spy(strobe, SIGNAL(setScale(QVariant, QVariant)));
    // A named variable is needed because setDesc takes the description by reference and may
    // rewrite it. This text is too short to be broken, so it can be compared unchanged.
    QString description = QStringLiteral("Pythagorean");
    strobe->setDesc(file, description, QString());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), name);
    QCOMPARE(strobe->scaleBox().text(), name);
    QCOMPARE(strobe->scaleBox().informativeText(), QStringLiteral("Pythagorean"));
}

void tst_Strobe::descriptionBreaking_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("broken");
    const QString w35 = QStringLiteral("abcd efgh ijkl mnop qrst uvwx yz012"); // 35 characters
    QTest::newRow("35 characters stay on one line") << w35 << w35;
    // L = 36: two lines; target = 0 + 18 + 1 = 19, spaces at 19 (after) and 14 (before).
    QTest::newRow("36 characters break once at the space nearest 19")
        << QStringLiteral("abcd efgh ijklmnopq rstu vwxy z01234")
        << QStringLiteral("abcd efgh ijklmnopq\nrstu vwxy z01234");
    // Spaces at 16 and 22, target 19: a tie goes to the one after.
    QTest::newRow("a tie between two spaces takes the later one")
        << QStringLiteral("abcdefghijklmnop qrstu vwxyzabcdefghi")
        << QStringLiteral("abcdefghijklmnop qrstu\nvwxyzabcdefghi");
    // A break replaces an existing space and adds no character, so a text of any length without
    // spaces has to come back as it was.
    QTest::newRow("no space at all leaves the text alone")
        << QString(40, QLatin1Char('x')) << QString(40, QLatin1Char('x'));
    // Only a space in the last 6 characters: target 20 is beyond the space at 35.
    QTest::newRow("the space after the target counts even close to the end")
        << QStringLiteral("0123456789012345678901234567890123 56789")
        << QStringLiteral("0123456789012345678901234567890123\n56789");
}

void tst_Strobe::descriptionBreaking()
{
    QFETCH(QString, description);
    QFETCH(QString, broken);
    QSignalSpy spy(strobe, SIGNAL(setScale(QVariant, QVariant)));
    // setDesc puts the line break into its argument. Working on a copy keeps the unbroken text for
    // the comparison with the box.
    QString text = description;
    strobe->setDesc(QStringLiteral("/scl/x.scl"), text, QString());
    QCOMPARE(text, broken);
    QCOMPARE(spy.at(0).at(1).toString(), broken);
    // The box shows the text as it was before the breaking.
    QCOMPARE(strobe->scaleBox().informativeText(), description);
}

// Without a file name the signal carries a prompt in place of the name and an empty description,
// whatever description was passed. The third argument still goes to the detailed text of the box.
void tst_Strobe::emptyFileNameAsksForAScale()
{
    QSignalSpy spy(strobe, SIGNAL(setScale(QVariant, QVariant)));
    QString description = QStringLiteral("ignored");
    strobe->setDesc(QString(), description, QStringLiteral("! the file text"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("choose a scale/temperament"));
    QCOMPARE(spy.at(0).at(1).toString(), QString());
    QCOMPARE(strobe->scaleBox().detailedText(), QStringLiteral("! the file text"));
}

void tst_Strobe::scaleBoxOffersToKeepOrChange()
{
    MyMessageBox& box = strobe->scaleBox();
    QCOMPARE(box.windowTitle(), QStringLiteral("current scale/temperament"));
    QCOMPARE(box.text(), QStringLiteral("Equal Temperament"));
    QCOMPARE(box.informativeText(), QStringLiteral("the modern standard"));
    QCOMPARE(box.icon(), QMessageBox::Information);
    QCOMPARE(box.button(QMessageBox::Open)->text(), QStringLiteral("Change"));
    QCOMPARE(box.button(QMessageBox::Close)->text(), QStringLiteral("Keep"));

    // "Keep" ends the choice without asking for a file (a file dialog would block here
    // until the test times out).
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Close)->click(); });
    strobe->chooseScale();
    QVERIFY(!box.isVisible());
}

void tst_Strobe::loadBandsKeepsTheStoredOrder()
{
    QCOMPARE(strobe->bands.size(), 3); // the defaults until preferences are read
    strobe->canvas.map = false;
    // Deliberately out of order: the first band is the reference even though it isn't the lowest,
    // and span is the last ratio divided by the first, here just under 1 (about 0.9989), not the
    // largest by the smallest.
    strobe->loadBands(points({QPoint(3, 2), QPoint(1, 1), QPoint(700, 0)}));
    QCOMPARE(strobe->bands.size(), 3);
    QCOMPARE(strobe->bands[0]->num, 3);
    QCOMPARE(strobe->bands[1]->den, 1);
    QCOMPARE(strobe->bands[2]->den, 0);
    // span = 2^(700/1200) / 1.5; a few ulps of the exp and the division
    QVERIFY(std::fabs(strobe->span - std::pow(2.0, 700.0 / 1200.0) / 1.5) < 1e-12);
    // 4.84 is 2.2 squared. With specLeft at the reference divided by 2.2, as
    // deletingTheFirstBandMakesTheNextTheReference checks, this width ends at 2.2 times the last
    // band.
    QCOMPARE(strobe->canvas.specWidth, fastLog2Q16(4.84 * strobe->span));
    QVERIFY(std::fabs(strobe->baseRel - 1.5 * 440.0 / 44100) < 1e-15);
    // The reference has a half period of 0.5 and the others scale inversely with their ratio to
    // it: 0.5 * 1.5 / 1 = 0.75 for the band 1/1.
    QVERIFY(std::fabs(strobe->bands[1]->halfPeriod - 0.75) < 1e-12);

    // An empty list brings back the three defaults, so at least one band remains to act as
    // reference.
    strobe->loadBands({});
    QCOMPARE(strobe->bands.size(), 3);
    QCOMPARE(strobe->bands[2]->num, 3);
    QCOMPARE(strobe->span, 3.0);
}

void tst_Strobe::loadBandsLeavesOutBandsWithoutARatio()
{
    strobe->canvas.map = false;
    QTest::ignoreMessage(QtWarningMsg, "ignoring a band with the ratio 0 / 1");
    QTest::ignoreMessage(QtWarningMsg, "ignoring a band with the ratio 3 / -2");
    strobe->loadBands(points({QPoint(0, 1), QPoint(2, 1), QPoint(3, -2), QPoint(5, 1)}));
    QCOMPARE(strobe->bands.size(), 2);
    QCOMPARE(strobe->bands[0]->num, 2);
    // The dropped 0/1 stood first, so the reference must be the first band that was kept: 5/1 over
    // 2/1 gives 2.5.
    QCOMPARE(strobe->span, 2.5);

    // The preferences drop these too: two negative parts, and cents past 100 octaves.
    QTest::ignoreMessage(QtWarningMsg, "ignoring a band with the ratio -3 / -2");
    // 150000 cents are 125 octaves. With the denominator 0 the number counts as cents, so the
    // limit applies to it and not to a fraction.
    QTest::ignoreMessage(QtWarningMsg, "ignoring a band with the ratio 150000 / 0");
    strobe->loadBands(points({QPoint(-3, -2), QPoint(2, 1), QPoint(150000, 0)}));
    QCOMPARE(strobe->bands.size(), 1);
    QCOMPARE(strobe->span, 1.0);

    // A list whose bands are all dropped has to end like an empty one, with the defaults.
    QTest::ignoreMessage(QtWarningMsg, "ignoring a band with the ratio 0 / 5");
    strobe->loadBands(points({QPoint(0, 5)}));
    QCOMPARE(strobe->bands.size(), 3); // the defaults
    QCOMPARE(strobe->span, 3.0);
}

void tst_Strobe::lastBandCannotBeDeleted()
{
    strobe->loadBands(points({QPoint(1, 1)}));
    Band* only = strobe->bands[0];
    strobe->canvas.selectedBand = 0;
    QSignalSpy spy(strobe, SIGNAL(addel(QVariant)));
    // addelTrack deletes the selected band, or adds one when none is selected. With a single band
    // left it only clears the selection, and the signal then offers the sign for adding; either
    // form of the plus is accepted.
    strobe->addelTrack();
    QCOMPARE(strobe->bands.size(), 1);
    QCOMPARE(strobe->bands[0], only);
    QCOMPARE(strobe->canvas.selectedBand, -1);
    QCOMPARE(spy.count(), 1);
    const QString glyph = spy.at(0).at(0).toString();
    QVERIFY(glyph == QString(QChar(0x2295)) || glyph == QStringLiteral("+"));
}

void tst_Strobe::deletingTheFirstBandMakesTheNextTheReference()
{
    strobe->canvas.map = false;
    // Set by hand to agree with the toneOn flag below: toneCount is the number of bands that
    // sound. Deleting the only sounding band must lower it to 0 and end the beep mode.
    strobe->canvas.toneCount = 1;
    strobe->canvas.beepMode = true;
    strobe->bands[0]->toneOn = true;
    strobe->canvas.selectedBand = 0;
    strobe->addelTrack();
    QCOMPARE(strobe->bands.size(), 2);
    QCOMPARE(strobe->canvas.toneCount, 0);
    QCOMPARE(strobe->canvas.beepMode, false);
    // The bands 2/1 and 3/1 remain, so span is 3/2, and the reference moves from 440 to 880 Hz.
    // The half period of 3/1 is now measured against 2/1: 0.5 / 1.5, about 0.333.
    QCOMPARE(strobe->span, 1.5);
    QVERIFY(std::fabs(strobe->baseRel - 880.0 / 44100) < 1e-15);
    QVERIFY(std::fabs(strobe->bands[1]->halfPeriod - 0.5 / 1.5) < 1e-12);
    QCOMPARE(strobe->canvas.specLeft, fastLog2Q16(880.0 / 44100 / 2.2));

    // The last band goes: the span shrinks to the new last band.
    strobe->canvas.selectedBand = 1;
    strobe->addelTrack();
    QCOMPARE(strobe->bands.size(), 1);
    QCOMPARE(strobe->span, 1.0);
}

void tst_Strobe::addPlacesBandsByRatio_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("span");
    QTest::newRow("an equal ratio goes after its twin") << 2 << 1 << 2 << 3.0;
    QTest::newRow("a ratio between two bands goes between them") << 5 << 2 << 2 << 3.0;
    QTest::newRow("the largest ratio goes last and widens the span") << 4 << 1 << 3 << 4.0;
    // A new lowest band goes to the front and becomes the reference, so the span grows from below:
    // 3 / 0.5 = 6.
    QTest::newRow("a ratio below the first becomes the reference") << 1 << 2 << 0 << 6.0;
    QTest::newRow("a ratio equal to the first goes after it") << 1 << 1 << 1 << 3.0;
    // 1250 cents are a ratio of about 2.06, which belongs between 2/1 and 3/1. Sorting by the bare
    // number 1250 would put the band last.
    QTest::newRow("cents above the fundamental sort with the ratios") << 1250 << 0 << 2 << 3.0;
}

void tst_Strobe::addPlacesBandsByRatio()
{
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(int, position);
    QFETCH(double, span);
    strobe->canvas.map = false;
    const QVector<Band*> before = strobe->bands;
    // With nothing selected the ratio is only stored, and the addelTrack call that follows takes
    // it for the new band. With a band selected the same call retunes that band, as
    // setRatioRetunesTheSelectedBand shows.
    strobe->setRatio(num, den); // no band selected: only remembered
    QCOMPARE(strobe->bands, before);
    strobe->addelTrack();
    QCOMPARE(strobe->bands.size(), 4);
    Band* added = strobe->bands[position];
    QVERIFY(!before.contains(added));
    QCOMPARE(added->num, num);
    QCOMPARE(added->den, den);
    QVERIFY(std::fabs(strobe->span - span) < 1e-12);
    QCOMPARE(strobe->canvas.specWidth, fastLog2Q16(4.84 * strobe->span));
    // Every band is tuned to its ratio of the fundamental.
    for (const Band* b : qAsConst(strobe->bands))
        QVERIFY(std::fabs(b->rel - Band::ratioOf(b->num, b->den) * 440.0 / 44100) < 1e-15);
}

void tst_Strobe::addingToAnEmptyListMakesTheReference()
{
    qDeleteAll(strobe->bands);
    // qDeleteAll frees the bands but leaves their pointers in the vector, so it has to be cleared
    // before Strobe looks at it again.
    strobe->bands.clear();
    strobe->canvas.map = false;
    strobe->setRatio(3, 2);
    strobe->addelTrack();
    QCOMPARE(strobe->bands.size(), 1);
    // Even at 3/2 a lone band is its own reference: half period 0.5, span 1, and a base of 1.5 *
    // 440 = 660 Hz.
    QCOMPARE(strobe->bands[0]->halfPeriod, 0.5);
    QCOMPARE(strobe->span, 1.0);
    QVERIFY(std::fabs(strobe->baseRel - 660.0 / 44100) < 1e-15);
    QCOMPARE(strobe->bands[0]->state, 3);
}

void tst_Strobe::fwdRatioReportsOnlyExistingBands()
{
    QSignalSpy spy(strobe, SIGNAL(sigRatio(QVariant, QVariant)));
    // Valid indices run from 0 to 2 here. The numbers just outside must send no signal and must
    // leave the stored ratio at its starting value, whose numerator is 4.
    strobe->fwdRatio(3);
    strobe->fwdRatio(-1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(strobe->ratioNum, 4);
    strobe->fwdRatio(2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(strobe->ratioNum, 3);
    QCOMPARE(strobe->ratioDen, 1);
}

void tst_Strobe::setRatioRetunesTheSelectedBand()
{
    strobe->canvas.map = false;
    strobe->canvas.showMults = false;
    strobe->canvas.selectedBand = 2;
    strobe->setRatio(5, 1);
    QCOMPARE(strobe->canvas.showMults, true);
    QCOMPARE(strobe->bands[2]->num, 5);
    QVERIFY(std::fabs(strobe->bands[2]->rel - 2200.0 / 44100) < 1e-15);
    // The changed band is the last one, so the span has to follow it from 3 to 5.
    QCOMPARE(strobe->span, 5.0);
}

void tst_Strobe::unusableBandsAreOff()
{
    strobe->canvas.map = false;
    strobe->setFrequency(8000.0); // harmonic 3 at 24000 Hz, above half of 44100
    QCOMPARE(strobe->bands[0]->state, 3);
    QCOMPARE(strobe->bands[2]->state, 0);
    QCOMPARE(strobe->bands[2]->amplitude, 0.0);

    strobe->setFrequency(10.0); // 10 Hz lies below a quarter of a 1024-block bin
    // Band 0 at 10 Hz falls under the limit of about 10.8 Hz set in init, while band 1 at 20 Hz is
    // above it. Retuning decides this anew for each band, so band 1 is on in state 3.
    QCOMPARE(strobe->bands[0]->state, 0);
    QCOMPARE(strobe->bands[1]->state, 3);

    // Bands that are off stay out of the judgement.
    strobe->bands[0]->amplitude = 0.9;
    strobe->updateBands();
    QCOMPARE(strobe->bands[0]->state, 0);
}

void tst_Strobe::mappingSnapsBandsToScaleNotes()
{
    QVERIFY(strobe->canvas.map);
    strobe->setFrequency(440.0);
    QCOMPARE(strobe->canvas.map, true);
    // Harmonic 3 of A4 (1320 Hz) maps to E6 of equal temperament.
    const Band* third = strobe->bands[2];
    // Notes count from C as 0, so 4 is E and the 9 below is A. 1320 Hz lies about 19.02 semitones
    // above A4, and the nearest note is 19 above it, E6 at about 1318.5 Hz.
    QCOMPARE(third->mappedNote, 4);
    QCOMPARE(third->mappedOctave, 6);
    const double e6 = 440.0 * std::pow(2.0, 19.0 / 12.0);
    QVERIFY(std::fabs(third->rel * 44100 - e6) < 1e-9); // Hz, rounding of the chain
    // The scale's selected note is left as it was.
    QCOMPARE(strobe->scale.note, 9);
    QCOMPARE(strobe->scale.octave, 4);

    // map() switches the setting over and retunes the bands at once. The Band objects stay the
    // same, so the pointer taken earlier is still good.
    strobe->map(); // mapping off: exact ratios
    QCOMPARE(strobe->canvas.map, false);
    QVERIFY(std::fabs(third->rel * 44100 - 1320.0) < 1e-9);
}

// The states in these rows are 1 quiet, 3 new, 4 flat, 5 in tune and 6 sharp; 0, which is off, is
// covered by unusableBandsAreOff.
void tst_Strobe::judgement_data()
{
    QTest::addColumn<int>("slack");
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("prevCents");
    QTest::addColumn<double>("cents");
    QTest::addColumn<int>("judged");
    QTest::newRow("a quiet band is quiet") << 5 << 5 << 0.04 << 0.0 << 0.0 << 1;
    // Together with the next row this brackets the limit for leaving the quiet state between 0.07
    // and 0.08.
    QTest::newRow("a quiet band that grows loud is new") << 5 << 1 << 0.08 << 0.0 << 0.0 << 3;
    QTest::newRow("a quiet band that grows a little stays quiet") << 5 << 1 << 0.07 << 0.0 << 0.0 << 1;
    QTest::newRow("within slack is in tune") << 5 << 3 << 0.5 << 2.0 << 2.0 << 5;
    QTest::newRow("sharp beyond the slack is sharp") << 5 << 5 << 0.5 << 5.5 << 5.5 << 6;
    QTest::newRow("flat beyond the slack is flat") << 5 << 5 << 0.5 << -5.5 << -5.5 << 4;
    // The jump is the difference from the previous deviation, and a stronger band is allowed a
    // larger one: 10.5 cents are too much at amplitude 0.1 but accepted at 0.2 in the next row.
    QTest::newRow("a jump too large for the strength unsettles") << 5 << 5 << 0.1 << 0.0 << 10.5 << 1;
    QTest::newRow("a jump the strength allows is judged") << 5 << 5 << 0.2 << 0.0 << 10.5 << 6;
    // With this slack neither the deviation nor the jump of 80 cents counts; only loudness still
    // matters, as the next row shows.
    QTest::newRow("slack 26 judges every loud band in tune") << 26 << 3 << 0.5 << 0.0 << 80.0 << 5;
    QTest::newRow("slack 26 still lets a quiet band be quiet") << 26 << 5 << 0.01 << 0.0 << 80.0 << 1;
}

void tst_Strobe::judgement()
{
    QFETCH(int, slack);
    QFETCH(int, state);
    QFETCH(double, amplitude);
    QFETCH(double, prevCents);
    QFETCH(double, cents);
    QFETCH(int, judged);
    strobe->setSlack(slack);
    Band* b = strobe->bands[0];
    b->state = state;
    b->amplitude = amplitude;
    b->centsDev = prevCents;
    // 1731.234 is 1200 / ln 2, so this is 2^(cents/1200), the ratio of measured to nominal
    // frequency; 5.5 cents give about 1.00318. With a count of 1 the sum is the mean itself.
    b->ratioSum = std::exp(cents / 1731.2340490667561);
    b->ratioCount = 1;
    strobe->updateBands();
    QCOMPARE(b->state, judged);
}

void tst_Strobe::centsFromMeasuredRatio()
{
    Band* b = strobe->bands[0];
    b->state = 5;
    b->amplitude = 0.5;
    const double m = std::pow(2.0, 1.0 / 1200.0);
    // Three equal readings: updateBands has to divide the sum by the count before taking the
    // logarithm, which gives exactly one cent.
    b->ratioSum = 3 * m;
    b->ratioCount = 3;
    strobe->updateBands();
    // 1200 log2 of a ratio a few ulps from 2^(1/1200): well under 1e-9 cents
    QVERIFY2(std::fabs(b->centsDev - 1.0) < 1e-9, qPrintable(QString::number(b->centsDev, 'g', 17)));
    // The same deviation as a difference in rel. One cent is a factor of about 1.000578, so a band
    // at 440 Hz is off by about 0.254 Hz.
    QVERIFY(std::fabs(b->offsetRel - (m - 1.0) * b->rel) < 1e-16);
    QCOMPARE(b->ratioCount, 0);
    QCOMPARE(b->ratioSum, 0.0);

    // A quiet band forgets its readings and keeps its last deviation.
    b->state = 1;
    // Taken as a reading, this would be an octave, 1200 cents; the deviation below must still be
    // the one cent from before.
    b->ratioSum = 2.0;
    b->ratioCount = 1;
    strobe->updateBands();
    QVERIFY(std::fabs(b->centsDev - 1.0) < 1e-9);
    QCOMPARE(b->ratioCount, 0);
}

void tst_Strobe::centsAveragingKeepsTheSums()
{
    // With averaging on, updateBands reads the mean but doesn't reset sum and count, so later
    // readings add to it. Without it both go back to 0, as in centsFromMeasuredRatio.
    strobe->canvas.centsAvg = true;
    Band* b = strobe->bands[0];
    b->state = 5;
    b->amplitude = 0.5;
    b->ratioSum = 2.0;
    b->ratioCount = 2;
    strobe->updateBands();
    QCOMPARE(b->ratioCount, 2);
    QCOMPARE(b->ratioSum, 2.0);
}

void tst_Strobe::highTonesAreLoweredByOctaves()
{
    strobe->canvas.map = false;
    // The bands are loaded before a log exists, so the lists below hold just the warnings of the
    // setFrequency calls. The whole list is compared: an extra, missing or reordered warning fails
    // the test.
    strobe->loadBands(points({QPoint(1, 1), QPoint(3, 1)}));
    // Band 3/1 of 6000 Hz: 18000 Hz, above half of the 22050 Hz output, lowered once;
    // 1/1 at 6000 Hz is fine.
    {
        WarningLog log;
        strobe->setFrequency(6000.0);
        QCOMPARE(log.lines, QStringList {QStringLiteral("lowering 18000 Hz tone by an octave")});
    }
    // 3/1 of 10000 Hz: 30000 Hz, lowered twice (to 15000, then 7500 Hz); 1/1 is below
    // 11025 Hz and stays.
    {
        WarningLog log;
        strobe->setFrequency(10000.0);
        QCOMPARE(log.lines,
                 (QStringList {QStringLiteral("lowering 30000 Hz tone by an octave"),
                               QStringLiteral("lowering 15000 Hz tone by an octave")}));
    }
    // The tone itself: 7500 Hz at 22050 Hz.
    const double theta = 2.0 * M_PI * 7500.0 / 22050.0;
    // About 0.844 for 7500 Hz. Had the second lowering been left out, 15000 Hz would give about
    // -0.906, so the value confirms the result and not only the warnings.
    QVERIFY(std::fabs(strobe->bands[1]->toneBeta - std::sin(theta)) < 1e-12);
}

void tst_Strobe::theScaleDialogOpensALocalFolderElseTheLibrary()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // No "scala" folder here: the library installed beside the program, wherever the
    // program is.
    const QString installed = Strobe::scaleFolder();
    QDir().mkdir("scala");
    const QString local = Strobe::scaleFolder();
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would leave
    // later tests running in a folder that is being deleted.
    QDir::setCurrent(before);
    QCOMPARE(installed,
             QDir::cleanPath(QCoreApplication::applicationDirPath()
                             + QStringLiteral("/../share/vorabell/scala")));
    QCOMPARE(local, QStringLiteral("scala"));
}

void tst_Strobe::theScaleLibraryIsFoundFromTheProgramFolder_data()
{
    QTest::addColumn<QStringList>("folders"); // made below a program tree root
    QTest::addColumn<QString>("expected");    // relative to that root

    QTest::newRow("installed: bin/ beside share/vorabell/scala")
        << QStringList {"bin", "share/vorabell/scala"} << "share/vorabell/scala";
    QTest::newRow("run from the build tree: the library copied beside the program")
        << QStringList {"bin", "bin/scala"} << "bin/scala";
    // Together with the two rows above this fixes the order of the search: the installed place is
    // tried first, then the copy beside the program.
    QTest::newRow("both: the installed library wins")
        << QStringList {"bin/scala", "share/vorabell/scala"} << "share/vorabell/scala";
    // The returned folder doesn't exist in this case; a caller can't take the result as proof that
    // there is a library.
    QTest::newRow("neither: the installed place, for the dialog to say it is missing")
        << QStringList {"bin"} << "share/vorabell/scala";
}

void tst_Strobe::theScaleLibraryIsFoundFromTheProgramFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString& folder : folders)
        QVERIFY(QDir(root.path()).mkpath(folder));
    // The working directory holds no "scala" folder.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    const QString found = Strobe::scaleFolder(root.path() + QStringLiteral("/bin"));
    QDir::setCurrent(before);
    QCOMPARE(found, QDir::cleanPath(root.path() + QLatin1Char('/') + expected));
}

// Supplies main with the application object that the message box needs. The moc file is included
// after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_Strobe)
#include "tst_strobe.moc"
