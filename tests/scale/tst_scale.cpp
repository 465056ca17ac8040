/*
 * Drives a real Scale and checks both its state and the signals it sends to the dials, the note
 * panel and the strobe. A typical test brings the model into a known state, then attaches a
 * SignalLog so that the signals of the preparation do not count, makes one call and compares
 * fields, frequency and log. Transposing opens a modal question, so a BoxAnswerer has to exist
 * before any call that may ask. Files for load() come from the shared fixture folder, and Snapshot
 * with compare() proves that a refused or cancelled action changed nothing.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "scale/scale.h"
#include "tests/support/fixturedir.h"

namespace {

// The figures of the tuning tables are given to four decimals, so 0.00006 Hz is just
// above half a unit in their last place; the chain itself is exact to ~1e-12 Hz.
bool closeHz(double actual, double expected, double tolerance = 0.00006)
{
    // A NaN fails this comparison and therefore counts as different.
    if (std::fabs(actual - expected) <= tolerance)
        return true;
    qWarning("%.7f Hz differs from %.7f Hz by more than %g Hz", actual, expected, tolerance);
    return false;
}

// Deviations are quoted to two decimals: half a unit in the last place.
bool closeCents(double actual, double expected, double tolerance = 0.005)
{
    if (std::fabs(actual - expected) <= tolerance)
        return true;
    qWarning("%.4f cents differs from %.4f cents by more than %g", actual, expected, tolerance);
    return false;
}

// Answers every modal message box that opens while it lives by clicking `button`, and
// keeps what the boxes showed, so the real modal question runs as the user sees it.
class BoxAnswerer : public QObject
{
public:
    // The chosen button must be one the box offers, because QMessageBox::button() returns null for
    // any other.
    explicit BoxAnswerer(QMessageBox::StandardButton button)
        : button(button)
    {
        // A modal box runs its own event loop inside the call that opened it. The timer still
        // fires there, which is the way to click while the test itself is blocked.
        connect(&timer, &QTimer::timeout, this, [this] { answer(); });
        // Repeats every 5 ms for as long as the object lives, so several boxes in a row are
        // answered as well.
        timer.start(5);
    }
    QStringList titles, texts, informative;
    QList<QMessageBox::Icon> icons;

private:
    void answer()
    {
        // Null when no modal window is open or when it is not a message box; the next tick then
        // tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Everything is recorded before the click, since the click closes the box and lets the
        // blocked call go on.
        titles << box->windowTitle();
        texts << box->text();
        informative << box->informativeText();
        icons << box->icon();
        box->button(button)->click();
    }
    QMessageBox::StandardButton button;
    QTimer timer;
};

// Records every signal of a Scale, in order, as "name(arg, arg)".
class SignalLog : public QObject
{
public:
    // Watches every signal that Scale declares itself without listing them by hand, so a signal
    // added later is counted in total() too.
    explicit SignalLog(Scale* scale)
    {
        const QMetaObject* meta = scale->metaObject();
        // Starting at methodOffset() leaves out the signals inherited from the base classes, such
        // as destroyed().
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // QSignalSpy cannot copy a QString& argument; that signal is counted apart.
            if (method.name() == "setDesc")
                continue;
            // Spies and names grow together, so an index found in one is valid in the other.
            spies.emplace_back(new QSignalSpy(scale, method));
            names << QString::fromLatin1(method.methodSignature());
        }
        connect(scale, &Scale::setDesc, this, [this] { ++descriptions; });
    }
    int descriptions = 0;
    // The sum over all signals, including setDesc. A test that expects silence compares it with 0
    // and so catches signals it did not think of.
    int total() const
    {
        int n = descriptions;
        for (const auto& spy : spies)
            n += spy->count();
        return n;
    }
    // Arguments of the given emission, counted from 0. An unknown signature or a signal sent too
    // few times gives an empty list, which fails the comparison instead of reading out of range.
    QList<QVariant> args(const QString& signature, int call = 0) const
    {
        const int i = names.indexOf(signature);
        if (i < 0 || spies[i]->count() <= call)
            return {};
        return spies[i]->at(call);
    }
    // A signature that is not in the list gives -1, so a misspelt name cannot pass as "sent 0
    // times".
    int count(const QString& signature) const
    {
        const int i = names.indexOf(signature);
        return i < 0 ? -1 : spies[i]->count();
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QStringList names;
};

// Copies the observable state of a Scale by value. The factors and labels are read out of the
// nodes, and no pointer is kept, so a snapshot stays readable even if the scale later replaces its
// nodes.
struct Snapshot
{
    explicit Snapshot(const Scale& s)
        : period(s.period)
        , note(s.note)
        , octave(s.octave)
        , trans(s.trans)
        , refNote(s.refNote)
        , refOctave(s.refOctave)
        , offset(s.offset)
        , fileName(s.fileName)
        , names(s.noteNames.stringList())
        , ables(s.noteAbles.stringList())
        , frequency(s.frequency())
        , transFactor(s.transNode.factor)
        , octaveFactor(s.octaveNode.factor)
    {
        for (const FactorNode* node : s.pitches) {
            factors << node->factor;
            labels << node->label;
        }
    }
    QList<double> factors;
    QStringList labels;
    double period;
    int note, octave, trans, refNote, refOctave, offset;
    QString fileName;
    QStringList names, ables;
    double frequency, transFactor, octaveFactor;
};

// A failing QCOMPARE returns from this helper and marks the test as failed, but the caller carries
// on after it.
void compare(const Snapshot& a, const Snapshot& b)
{
    QCOMPARE(a.factors, b.factors);
    QCOMPARE(a.labels, b.labels);
    QCOMPARE(a.period, b.period);
    QCOMPARE(a.note, b.note);
    QCOMPARE(a.octave, b.octave);
    QCOMPARE(a.trans, b.trans);
    QCOMPARE(a.refNote, b.refNote);
    QCOMPARE(a.refOctave, b.refOctave);
    QCOMPARE(a.offset, b.offset);
    QCOMPARE(a.fileName, b.fileName);
    QCOMPARE(a.names, b.names);
    QCOMPARE(a.ables, b.ables);
    QCOMPARE(a.frequency, b.frequency);
    QCOMPARE(a.transFactor, b.transFactor);
    QCOMPARE(a.octaveFactor, b.octaveFactor);
}

// The last line can be chosen so that a test can put a label or a reference marker on the period.
QByteArray twelveTone(const QByteArray& lastLine = "2/1")
{
    QByteArray text = "! et.scl\n12-tone equal temperament\n12\n";
    for (int k = 1; k <= 11; ++k)
        text += QByteArray::number(100 * k) + ".0\n";
    return text + lastLine + "\n";
}

// Werckmeister III: C-G, G-D, D-A and B-F# narrowed by a quarter of the Pythagorean comma.
// With A4 at 440 Hz, C4 is 440 / 2^(888.269995 / 1200) = 263.40 Hz, 11.7 cents above
// equal temperament's 261.63 Hz.
const QByteArray werckmeister3 = "Werckmeister III\n12\n256/243\n192.179997\n32/27\n390.224996\n"
                                 "4/3\n588.269995\n696.089998\n128/81\n888.269995\n16/9\n"
                                 "1092.179997\n2/1\n";

// Seven notes without a marker, so the reference is note 0. It serves wherever a change of the
// number of notes matters.
const QByteArray justMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

} // namespace

// Each test creates its own Scale, which starts in twelve-tone equal temperament with A4 selected
// at 440 Hz.
class tst_Scale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frequencies_data();
    void frequencies();
    void setFreqGivesThePanelItsValueFirst();
    void transposition_data();
    void transposition();
    void cancelledTranspositionKeepsTheFactor();
    void acceptedTranspositionAsksOnlyOnce();
    void nearest_data();
    void nearest();
    void equalPitchesTieToTheLowerIndex();
    void disabledNoteIsIgnored();
    void ableReadsTheRotatedRow();
    void nonPositiveFrequenciesAreIgnored();
    void languageChangeKeepsNamesAndAbles();
    void refusedLoadLeavesScaleUnchanged_data();
    void refusedLoadLeavesScaleUnchanged();
    void firstLoadOfTwelveNoteFile();
    void labelsAndReferenceMarker();
    void sevenNotesAfterTwelveMoveTheDials();
    void newPeriodRecomputesTheOctave();
    void loadAsksAgainForAPendingTransposition();
    void loadRetunesTheSelectedNote_data();
    void loadRetunesTheSelectedNote();

private:
    // The one thing the tests share: the folder for their scale files.
    FixtureDir dir;
};

void tst_Scale::initTestCase()
{
    QVERIFY(dir.isValid());
}

// The expected values follow from 440 Hz and twelve equal steps. C4 lies nine steps below A4: 440
// / 2^(9/12) = 261.6256 Hz.
void tst_Scale::frequencies_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<int>("cents");
    QTest::addColumn<double>("hz");

    QTest::newRow("A4 sounds at concert pitch") << 9 << 4 << 0 << 440.0;
    QTest::newRow("C4 is middle C") << 0 << 4 << 0 << 261.6256;
    QTest::newRow("A5 is an octave up") << 9 << 5 << 0 << 880.0;
    QTest::newRow("A2 is two octaves down") << 9 << 2 << 0 << 110.0;
    // 100 cents are one step: 440 * 2^(1/12) = 466.1638 Hz.
    QTest::newRow("A4 plus 100 cents is B flat") << 9 << 4 << 100 << 466.1638;
    QTest::newRow("B3 minus 50 cents") << 11 << 3 << -50 << 239.9117;
}

void tst_Scale::frequencies()
{
    QFETCH(int, note);
    QFETCH(int, octave);
    QFETCH(int, cents);
    QFETCH(double, hz);
    Scale scale;
    scale.setNote(note);
    scale.setOctave(octave);
    scale.setCents(cents);
    QVERIFY(closeHz(scale.frequency(), hz));
}

// Both overloads of newFreq write into one list, which makes the order of sending visible: the
// QVariant for the panel first, then the plain double.
void tst_Scale::setFreqGivesThePanelItsValueFirst()
{
    Scale scale;
    QList<QVariant> order;
    connect(&scale, QOverload<QVariant>::of(&Scale::newFreq), this,
            [&](const QVariant& f) { order << f; });
    connect(&scale, QOverload<double>::of(&Scale::newFreq), this, [&](double f) { order << f; });
    scale.setFreq();
    QCOMPARE(order.size(), 2);
    // The panel's value is raised by a ten-millionth: 440 * 1.0000001 = 440.000044. The narrow
    // tolerance matters, as the default of 0.00006 would accept a plain 440 too.
    QVERIFY(closeHz(order[0].toDouble(), 440.000044, 1e-7));
    // Cut to six characters the value reads 440.00; a target of 439.99999999 would read 439.99.
    QCOMPARE(order[0].toString().left(6), QStringLiteral("440.00"));
    QVERIFY(closeHz(order[1].toDouble(), 440.0, 1e-9));
}

// Up to half the number of notes counts as up, more than that as down by the remainder: 6 is 6 up,
// 7 is 12 - 7 = 5 down, 10 is 2 down. The pitch follows the same rule, so 10 gives B flat 3 and
// not B flat 4.
void tst_Scale::transposition_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("question");
    QTest::addColumn<double>("c4");

    QTest::newRow("2 raises C4 to D4") << 2 << "Transpose all notes 2 steps up?" << 293.6648;
    QTest::newRow("10 lowers C4 to B flat 3") << 10 << "Transpose all notes 2 steps down?" << 233.0819;
    QTest::newRow("6 of 12 still counts as up") << 6 << "Transpose all notes 6 steps up?" << 369.9944;
    QTest::newRow("7 of 12 is five steps down") << 7 << "Transpose all notes 5 steps down?" << 195.9977;
}

void tst_Scale::transposition()
{
    QFETCH(int, steps);
    QFETCH(QString, question);
    QFETCH(double, c4);
    Scale scale;
    // Only the note is set; the expected C4 relies on the default octave 4.
    scale.setNote(0);
    SignalLog log(&scale);
    // Has to exist before setTrans(), which does not return until the question is answered.
    BoxAnswerer answerer(QMessageBox::Ok);
    scale.setTrans(steps);

    QCOMPARE(answerer.texts, QStringList {question});
    QCOMPARE(answerer.titles, QStringList {"confirm transposition"});
    QCOMPARE(answerer.informative,
             QStringList {"To deactivate later, press & hold at 12 o'clock on note dial."});
    // value(0) gives a default icon if no box appeared, where an index into the empty list would
    // be invalid.
    QCOMPARE(answerer.icons.value(0), QMessageBox::Question);
    QCOMPARE(log.args("newTrans(QVariant)"), QList<QVariant> {steps});
    QCOMPARE(scale.trans, steps);
    QVERIFY(closeHz(scale.frequency(), c4));
}

void tst_Scale::cancelledTranspositionKeepsTheFactor()
{
    Scale scale;
    const Snapshot before(scale);
    SignalLog log(&scale);
    BoxAnswerer answerer(QMessageBox::Cancel);
    scale.setTrans(3);
    QCOMPARE(answerer.texts.size(), 1);
    // After a cancelled question the dial has to go back, so 0 is announced and not the 3 that was
    // asked for. It is the single signal sent.
    QCOMPARE(log.args("newTrans(QVariant)"), QList<QVariant> {0});
    QCOMPARE(log.total(), 1);
    compare(Snapshot(scale), before);
    // A refused question does not count as consent: the next transposition asks again.
    QVERIFY(scale.askTrans);
}

void tst_Scale::acceptedTranspositionAsksOnlyOnce()
{
    Scale scale;
    {
        // The braces end the life of this answerer before the second one starts, so two timers
        // never compete for the same box.
        BoxAnswerer answerer(QMessageBox::Ok);
        scale.setTrans(1);
        QCOMPARE(answerer.texts.size(), 1);
    }
    // No box is expected any more. Should one open all the same, this one cancels it and the test
    // fails on the recorded text instead of hanging.
    BoxAnswerer answerer(QMessageBox::Cancel);
    scale.setTrans(4);
    scale.setTrans(0);
    scale.setTrans(11);
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(scale.trans, 11);
    QVERIFY(!scale.askTrans);
}

// The signal depends on where the frequency comes from: without `follow` it is setAuto, with it
// setDials for another note, or newFreq if the note is already selected. The cents are the
// distance to the note found, 1200 * log2(445 / 440) = 19.56 in the first row.
void tst_Scale::nearest_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<double>("cents");

    QTest::newRow("445 Hz is A4 about 19.56 cents sharp")
        << 445.0 << false << "setAuto(QVariant,QVariant)" << 9 << 4 << 19.56;
    QTest::newRow("430 Hz is A4 about 39.80 cents flat")
        << 430.0 << false << "setAuto(QVariant,QVariant)" << 9 << 4 << -39.80;
    QTest::newRow("a click near the selected note re-announces its frequency")
        << 441.0 << true << "newFreq(double)" << 9 << 4 << 3.93;
    QTest::newRow("a click near another note moves the dials")
        << 65.0 << true << "setDials(QVariant,QVariant)" << 0 << 2 << -10.79;
    // 520 Hz is less than an octave above A4, so counting whole octaves from the reference would
    // give 4. The octave number changes at C, which makes it C5 at 523.25 Hz.
    QTest::newRow("520 Hz is C5, the octave counted from the note found")
        << 520.0 << false << "setAuto(QVariant,QVariant)" << 0 << 5 << -10.79;
}

void tst_Scale::nearest()
{
    QFETCH(double, hz);
    QFETCH(bool, follow);
    QFETCH(QString, signal);
    QFETCH(int, note);
    QFETCH(int, octave);
    QFETCH(double, cents);
    Scale scale;
    // The plain query comes before the log is attached; after it setNearest() must find the same
    // note and report it by signal.
    const QPair<int, int> nearest = scale.getNearest(hz);
    QCOMPARE(nearest.first, note);
    QCOMPARE(nearest.second, octave);

    SignalLog log(&scale);
    QVERIFY(closeCents(scale.setNearest(hz, follow), cents));
    if (signal == "newFreq(double)") {
        // Two signals, since the target goes out once for the panel and once as a double. The
        // dials stand on this note already and get none.
        QCOMPARE(log.total(), 2);
        QVERIFY(closeHz(log.args("newFreq(double)").value(0).toDouble(), 440.0));
        QVERIFY(closeHz(log.args("newFreq(QVariant)").value(0).toDouble(), 440.000044));
    } else {
        QCOMPARE(log.total(), 1);
        QCOMPARE(log.args(signal), (QList<QVariant> {note, octave}));
    }
}

void tst_Scale::equalPitchesTieToTheLowerIndex()
{
    Scale scale;
    // The written 1/1 is note 1 beside the implied unison, note 0, so two notes have the same
    // pitch. Without a marker note 0 sounds at 440 Hz.
    QCOMPARE(scale.load(dir.write("Doubled unison\n3\n1/1\n3/2\n2/1\n")), QString());
    QCOMPARE(scale.pitches[0]->value(), scale.pitches[1]->value());
    // 2.01 is just above the octave, nearest to the unison, where note 0 must win over note 1.
    // 1.49 is nearest to 3/2, which is note 2.
    QCOMPARE(scale.getNearest(440.0 * 2.01).first, 0);
    QCOMPARE(scale.getNearest(440.0 * 1.49).first, 2);
}

void tst_Scale::disabledNoteIsIgnored()
{
    Scale scale;
    scale.toggle(9);
    QVERIFY(!scale.able(9));
    QVERIFY(scale.able(8));
    SignalLog log(&scale);
    QCOMPARE(scale.setNearest(445.0, false), 0.0);
    // A5 is note 9 as well: a disabled note is ignored in all its octaves, and with `follow` too.
    QCOMPARE(scale.setNearest(880.0, true), 0.0);
    QCOMPARE(log.total(), 0);
    // clear() enables all notes again, after which the same 445 Hz is reported as usual.
    scale.clear();
    QVERIFY(scale.able(9));
    QVERIFY(closeCents(scale.setNearest(445.0, false), 19.56));
    QCOMPARE(log.total(), 1);
    scale.toggle(9);
    scale.toggle(9);
    QVERIFY(scale.able(9));
}

// The list of disabled notes is turned by the offset like the names on the dial: row r holds note
// (r + 3) % 12, so row 10 is note 13 - 12 = 1. able() and toggle() take the note and must convert
// it to its row.
void tst_Scale::ableReadsTheRotatedRow()
{
    Scale scale;
    scale.setOffset(3);
    scale.noteAbles.setData(scale.noteAbles.index(0), "x");  // row 0 is note 3
    scale.noteAbles.setData(scale.noteAbles.index(10), "x"); // row 10 is note 1
    for (int n = 0; n < 12; ++n)
        QCOMPARE(scale.able(n), n != 3 && n != 1);
    // Note 5 lies in row 5 - 3 = 2.
    scale.toggle(5); // row 2
    QCOMPARE(scale.noteAbles.index(2).data().toString(), QStringLiteral("x"));
}

void tst_Scale::nonPositiveFrequenciesAreIgnored()
{
    Scale scale;
    // Away from the default A4, so that getNearest() returning 4 and 3 below proves it hands back
    // the current selection and not a fixed value.
    scale.setNote(4);
    scale.setOctave(3);
    SignalLog log(&scale);
    // None of these has a usable logarithm. They must be dropped before the search for a note,
    // with no signal and a deviation of 0.
    const double inputs[] = {0.0, -440.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (double f : inputs) {
        QCOMPARE(scale.setNearest(f, false), 0.0);
        QCOMPARE(scale.setNearest(f, true), 0.0);
        QCOMPARE(scale.getNearest(f), qMakePair(4, 3));
    }
    QCOMPARE(log.total(), 0);
}

void tst_Scale::languageChangeKeepsNamesAndAbles()
{
    Scale scale;
    QCOMPARE(scale.noteNames.stringList().at(10), QStringLiteral("B^b"));
    scale.toggle(2);
    SignalLog log(&scale);
    scale.setLang(2);
    // The same row 10 has another name in this language, while the note disabled above stays
    // disabled: the names are replaced, the marks are not.
    QCOMPARE(scale.noteNames.stringList().at(10), QStringLiteral("B"));
    QVERIFY(!scale.able(2));
    // The number of notes is the same, so the dial must not be told to rebuild.
    QCOMPARE(log.count("newCount(QVariant)"), 0);

    QCOMPARE(scale.load(dir.write(justMajor)), QString());
    QCOMPARE(log.args("newCount(QVariant)"), QList<QVariant> {7});
    // The file has seven notes and no labels, so the names are numbers counted from 1, whatever
    // the language.
    const QStringList numbered {"1^o", "2^o", "3^o", "4^o", "5^o", "6^o", "7^o"};
    QCOMPARE(scale.noteNames.stringList(), numbered);
    scale.toggle(4);
    scale.setLang(1);
    scale.setLang(42); // no such row: still numbered, nothing out of range
    QCOMPARE(scale.noteNames.stringList(), numbered);
    QVERIFY(!scale.able(4));
    // Still the one announcement from load(); neither change of language adds another.
    QCOMPARE(log.count("newCount(QVariant)"), 1);
}

// Each row gives a file and the exact message load() must return. The last two have no content,
// because there the name itself is the fault and no file is written.
void tst_Scale::refusedLoadLeavesScaleUnchanged_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QTest::newRow("count outside 1 to 256")
        << QByteArray("desc\n300\n2/1\n") << "number of pitches: 300 outside valid range (1-256)";
    QTest::newRow("more pitch lines than declared")
        << QByteArray("desc\n1\n3/2\n2/1\n") << "found more than the declared 1 pitch lines";
    QTest::newRow("cents of zero") << QByteArray("desc\n2\n0.0\n2/1\n") << "invalid pitch: 0.0";
    QTest::newRow("ratio below one") << QByteArray("desc\n2\n0/2\n2/1\n") << "invalid pitch ratio: 0/2";
    QTest::newRow("second reference marker")
        << QByteArray("desc\n2\n3/2 !!reference 4\n2/1 !!reference 4\n")
        << "more than one pitch marked as !!reference";
    QTest::newRow("reference octave out of range")
        << QByteArray("desc\n2\n3/2 !!reference 60\n2/1\n")
        << "reference octave: 60 outside valid range (-5 to 50)";
    QTest::newRow("reference frequency out of range")
        << QByteArray("desc\n2\n3/2 !!reference 4 50\n2/1\n")
        << "reference frequency: 50 outside valid range (100 to 999 Hz)";
    QTest::newRow("fewer pitch lines than declared")
        << QByteArray("desc\n5\n9/8\n5/4\n4/3\n2/1\n") << "5 pitch lines declared, found only 4";
    QTest::newRow("no count line") << QByteArray("desc\n") << "no pitch lines found";
    QTest::newRow("period not above the unison")
        << QByteArray("desc\n2\n3/2\n1/1\n") << "period: 1/1 must be greater than 1/1";
    QTest::newRow("no file name") << QByteArray() << "no scale file name supplied";
    QTest::newRow("file that does not exist") << QByteArray() << "No such file or directory";
}

// A scale already changed in every way a refused file could spoil.
void tst_Scale::refusedLoadLeavesScaleUnchanged()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    Scale scale;
    {
        // setTrans(2) asks, so it needs an answer; load() runs before it with no transposition in
        // force.
        BoxAnswerer answerer(QMessageBox::Ok);
        QCOMPARE(scale.load(dir.write(justMajor, "just.scl")), QString());
        scale.setTrans(2);
    }
    scale.setNote(5);
    scale.setOctave(3);
    scale.setCents(-7);
    scale.setOffset(1);
    scale.toggle(4);
    const Snapshot before(scale);

    // Attached after the preparation, so a total of 0 means that the refused load itself sent
    // nothing.
    SignalLog log(&scale);
    QString name;
    // Both rows without content look alike here, so the row's name tells them apart: one gets a
    // path that does not exist, the other keeps the empty name.
    if (QTest::currentDataTag() == QByteArray("file that does not exist"))
        name = dir.filePath("missing.scl");
    else if (!content.isEmpty())
        name = dir.write(content);
    QCOMPARE(scale.load(name), message);
    QCOMPARE(log.total(), 0);
    compare(Snapshot(scale), before);
}

void tst_Scale::firstLoadOfTwelveNoteFile()
{
    Scale scale;
    scale.setRef(442.0); // as the preferences restore it before the file
    SignalLog log(&scale);
    const QString name = dir.write(twelveTone(), "et.scl");
    QList<QVariant> desc;
    connect(&scale, &Scale::setDesc, this,
            [&](const QString& file, QString& description, const QString& text) {
                desc = {file, description, text};
            });
    QCOMPARE(scale.load(name), QString());

    // The file gives no reference frequency, so the restored 442 Hz stays in force, while newRefs
    // below still reports the 440 Hz of the scale itself.
    QCOMPARE(log.args("newConcert(QVariant)"), QList<QVariant> {442.0});
    // Twelve notes replace twelve, so there is no new count to announce.
    QCOMPARE(log.count("newCount(QVariant)"), 0);
    QCOMPARE(log.args("newRefs(QVariant,QVariant,QVariant)"), (QList<QVariant> {440.0, 9, 4}));
    QCOMPARE(log.args("newTrans(QVariant)"), QList<QVariant> {0});
    // Same note and octave under the new pitches: the target is announced again.
    QCOMPARE(log.count("setDials(QVariant,QVariant)"), 0);
    QCOMPARE(log.count("newFreq(double)"), 1);
    QVERIFY(closeHz(log.args("newFreq(double)").value(0).toDouble(), scale.frequency()));
    QCOMPARE(desc, (QList<QVariant> {name, "12-tone equal temperament", QString(twelveTone())}));
    QCOMPARE(scale.fileName, name);
    QCOMPARE(scale.pitches.size(), 12);
    // The file has no labels, so the built-in names remain.
    QCOMPARE(scale.noteNames.stringList().at(1), QStringLiteral("C^#"));
    QVERIFY(closeHz(scale.frequency(), 442.0));
}

void tst_Scale::labelsAndReferenceMarker()
{
    Scale scale;
    // Label and marker both stand on the period line and so belong to note 0; octave 3 and 415 Hz
    // come with the marker.
    QByteArray text = twelveTone("2/1 :Do !!REFERENCE 3 415");
    text.replace("700.0\n", "701.955 :Sol\n");
    QCOMPARE(scale.load(dir.write(text, "labels.scl")), QString());
    QCOMPARE(scale.refNote, 0);
    QCOMPARE(scale.refOctave, 3);
    QCOMPARE(scale.noteNames.stringList().at(0), QStringLiteral("Do"));
    QCOMPARE(scale.noteNames.stringList().at(7), QStringLiteral("Sol"));
    // Only notes with a label in the file are renamed; the others keep the name of the current
    // language.
    QCOMPARE(scale.noteNames.stringList().at(9), QStringLiteral("A"));
    scale.setLang(7);
    // A label from the file outlives a change of language.
    QCOMPARE(scale.noteNames.stringList().at(7), QStringLiteral("Sol"));

    // Loaded again, the file's valid reference frequency is announced as concert pitch.
    SignalLog log(&scale);
    QCOMPARE(scale.load(dir.write(text, "labels.scl")), QString());
    QCOMPARE(log.args("newConcert(QVariant)"), QList<QVariant> {415.0});
    QCOMPARE(log.args("newRefs(QVariant,QVariant,QVariant)"), (QList<QVariant> {415.0, 0, 3}));
}

void tst_Scale::sevenNotesAfterTwelveMoveTheDials()
{
    Scale scale;
    QCOMPARE(scale.load(dir.write(twelveTone(), "et.scl")), QString());
    scale.setNote(11); // B4, 493.88 Hz
    // Disabled here so that the check of noteAbles after the load shows that the marks of the old
    // notes are gone.
    scale.toggle(3);
    SignalLog log(&scale);
    QCOMPARE(scale.load(dir.write(justMajor, "just.scl")), QString());

    // Note 11 does not exist among seven, so note and transposition go back to 0. The nearest new
    // note is sent to the dials by signal instead, checked below.
    QCOMPARE(scale.note, 0);
    QCOMPARE(scale.trans, 0);
    QCOMPARE(scale.refNote, 0);
    // Seven empty strings: one row per new note, none of them marked.
    QCOMPARE(scale.noteAbles.stringList(), QStringList(QVector<QString>(7).toList()));
    QCOMPARE(log.args("newCount(QVariant)"), QList<QVariant> {7});
    QCOMPARE(log.args("newConcert(QVariant)"), QList<QVariant> {440.0});
    // 493.88 Hz over the new reference 440 Hz is 1.1225, nearest to 9/8: note 1 of octave 4.
    QCOMPARE(log.args("setDials(QVariant,QVariant)"), (QList<QVariant> {1, 4}));
}

void tst_Scale::newPeriodRecomputesTheOctave()
{
    Scale scale;
    // One octave above the reference octave 4, so the octave factor is the period to the first
    // power: 2 before the load and 3 after it. A factor left over from the old period would be
    // noticed.
    scale.setOctave(5);
    QCOMPARE(scale.load(dir.write("Bohlen-Pierce fragment\n2\n5/3\n3/1\n", "bp.scl")), QString());
    QCOMPARE(scale.period, 3.0);
    QCOMPARE(scale.octaveNode.factor, 3.0);
    scale.setNote(1);
    // 440 Hz for note 0 in octave 4, times 3 for the octave and 5/3 for note 1: 2200 Hz.
    QVERIFY(closeHz(scale.frequency(), 440.0 * 3.0 * 5.0 / 3.0));
}

void tst_Scale::loadAsksAgainForAPendingTransposition()
{
    Scale scale;
    QCOMPARE(scale.load(dir.write(twelveTone(), "et.scl")), QString());
    // Writing the field and calling calcTrans() puts the transposition in force without the
    // question that setTrans() would ask. The load that follows has to catch up on it.
    scale.trans = 4; // as the preference loader sets it
    scale.calcTrans();
    const double transFactor = scale.transNode.factor;
    SignalLog log(&scale);
    BoxAnswerer answerer(QMessageBox::Cancel);
    // Twelve notes again, so the transposition is not dropped for a change of size and load() has
    // to ask.
    QCOMPARE(scale.load(dir.write(twelveTone(), "et.scl")), QString());
    QCOMPARE(answerer.texts, QStringList {"Transpose all notes 4 steps up?"});
    QCOMPARE(log.args("newTrans(QVariant)"), QList<QVariant> {0});
    // Cancelling sends 0 to the dial but leaves the factor itself alone, as in
    // cancelledTranspositionKeepsTheFactor().
    QCOMPARE(scale.transNode.factor, transFactor);
}

// C4 is used because it moves between the scales: A4 is the reference in all of them and stays at
// 440 Hz, so it would not show a missing update.
void tst_Scale::loadRetunesTheSelectedNote_data()
{
    QTest::addColumn<QByteArray>("before"); // file in force first, empty: built-in
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<double>("hz");

    QTest::newRow("from equal temperament, C4 moves to Werckmeister's C")
        << QByteArray() << werckmeister3 << 263.4042;
    QTest::newRow("from another file, C4 moves to Werckmeister's C")
        << twelveTone() << werckmeister3 << 263.4042;
    QTest::newRow("from Werckmeister back to equal temperament, C4 returns to 261.63 Hz")
        << werckmeister3 << twelveTone() << 261.6256;
}

// The user keeps C4 selected and only changes the scale: the strobe must hear the new
// target from the load itself, with the dials left where they are.
void tst_Scale::loadRetunesTheSelectedNote()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(double, hz);

    Scale scale;
    if (!before.isEmpty())
        QCOMPARE(scale.load(dir.write(before, "before.scl")), QString());
    // Selected after the first file is loaded and before anything is connected, so neither step
    // counts among the targets below.
    scale.setNote(0);
    scale.setOctave(4);
    QList<double> targets;
    connect(&scale, QOverload<double>::of(&Scale::newFreq), this, [&](double f) { targets << f; });
    QSignalSpy dials(&scale, &Scale::setDials);
    QCOMPARE(scale.load(dir.write(after, "after.scl")), QString());

    // Exactly one target: none would leave the strobe on the old pitch, and a second would mean it
    // was announced twice.
    QCOMPARE(targets.size(), 1);
    // The tolerance is a little wider than the default, one unit in the fourth decimal of the
    // expected value.
    QVERIFY(closeHz(targets.first(), hz, 0.0001));
    QVERIFY(closeHz(scale.frequency(), hz, 0.0001));
    QCOMPARE(dials.count(), 0);
    QCOMPARE(scale.note, 0);
    QCOMPARE(scale.octave, 4);
}

// Needs a full widget application, unlike the reader's test, because the transposition question is
// a real message box.
QTEST_MAIN(tst_Scale)
#include "tst_scale.moc"
