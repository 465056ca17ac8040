/*
 * Checks that a strobe's settings survive the trip through the QSettings file and that bad or
 * missing entries end in usable defaults. The usual path is text put into the store by
 * writeStore(), then Preferences::load() into a fresh Strobe, then a look at the strobe, the
 * window and the calls recorded by FakeRoot. Tests of saving go on to Preferences::save() and read
 * the file or its keys again. All tests share one store in a temporary directory: initTestCase()
 * must redirect QSettings there first, and init() empties it before each test. Without a
 * SharedBlock the values belong to group strobe0; a second attached strobe uses strobe1.
 */
#include "app/mywindow.h"
#include "app/preferences.h"
#include "app/sharedblock.h"
#include "strobe/band.h"
#include "strobe/strobe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands in for the panel's root: records which functions the loader calls by name and
// passes them on to the strobe as the real panel controls do.
class FakeRoot : public QObject
{
    Q_OBJECT

public:
    // The link may be null, in which case enslave() is recorded but has no further effect.
    FakeRoot(Strobe& s, SharedBlock* l)
        : strobe(s)
        , link(l)
    {
    }
    // Neither the strobe nor the link is owned; both must outlive this object, so the tests
    // declare them first.
    Strobe& strobe;
    SharedBlock* link;
    // Kept in call order, because the tests compare the whole list and not just which names occur.
    QStringList calls;
    QVariantList prefs;

    // Parameters and result are QVariant because a call by name has to match the signature, and
    // functions declared in QML take and return QVariant.
    Q_INVOKABLE QVariant setPrefs(QVariant cents, QVariant t, QVariant s, QVariant l, QVariant j,
                                  QVariant x)
    {
        calls << "setPrefs";
        prefs = {cents, t, s, l, j, x};
        strobe.scale.setCents(cents.toInt());
        strobe.setSlack(s.toInt());
        strobe.setJust(j.toInt());
        strobe.setSense(x.toInt());
        strobe.scale.setLang(l.toInt());
        strobe.scale.trans = t.toInt();
        return QVariant();
    }
    Q_INVOKABLE void hertz()
    {
        calls << "hertz";
        strobe.hertz();
    }
    // This is a toggle, so the recorded call means a change: load() calls it for a switch that has
    // to go on and leaves it out for one that stays off.
    Q_INVOKABLE void retro()
    {
        calls << "retro";
        strobe.retro();
    }
    Q_INVOKABLE void map()
    {
        calls << "map";
        strobe.map();
    }
    Q_INVOKABLE void enslave()
    {
        calls << "enslave";
        if (link)
            link->enslave();
    }
};

// A damaged band list found by fuzzing: decoding it makes QSettings throw bad_alloc.
const char damagedBands[] =
    "YmFuZHM9QFZhcmlhbnQoXDBcMFwwXHRIMFwwXDVceAAAAAAAAAAAAAAxXDBcMFwwXHgxOVwwXDBcMlx4MFwweDEp";

// The process id keeps test runs going on at the same time apart, and the counter keeps calls
// within one run apart, so no test attaches to another's block.
QString freshKey()
{
    static int n = 0;
    return QStringLiteral("tst_preferences-%1-%2").arg(getpid()).arg(++n);
}

// Gives the bands as num/den pairs in the strobe's own order, so a comparison also catches bands
// that come back rearranged.
QVector<QPoint> bandPoints(const Strobe& strobe)
{
    QVector<QPoint> p;
    for (const Band* b : strobe.bands)
        p.append(QPoint(b->num, b->den));
    return p;
}

} // namespace

class tst_Preferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstStartWithAnEmptyStore();
    void storedSwitchesOffStayOff();
    void oldSizeAndPositionServeOnce();
    void anotherStrobesGroupIsNotRead();
    void savingWithoutBandsLeavesTheStoreUntouched();
    void savedValuesComeBack();
    void corruptedValuesFallBack_data();
    void corruptedValuesFallBack();
    void undecodableStoreIsKeptAsideAndReplaced();
    void secondStrobeFollowsAsStored_data();
    void secondStrobeFollowsAsStored();
    void withoutPanelTheValuesReachTheStrobe();
    void savingReplacesTheFileInOneStep();
    void pickedDevicesComeBack_data();
    void pickedDevicesComeBack();
    void pickedDevicesBesideTheOtherValues();
    void aPickIntoAnUndecodableStoreIsNotWritten();

private:
    // A default-constructed QSettings takes its path from the organization and application names,
    // so the result is right only after initTestCase() has set them.
    QString storeFile() const { return QSettings().fileName(); }
    void writeStore(const QByteArray& text);

    QTemporaryDir dir;
};

// The path has to be set before the first QSettings is created, since existing objects keep
// theirs. The last check protects the user's real settings: if the redirection fails, Qt Test runs
// none of the test functions, and init() never clears a store outside the temporary directory.
void tst_Preferences::initTestCase()
{
    QVERIFY(dir.isValid());
    QCoreApplication::setOrganizationName("vorabell");
    QCoreApplication::setApplicationName("vorabell");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QVERIFY(storeFile().startsWith(dir.path()));
}

void tst_Preferences::init()
{
    QSettings().clear();
    // Writes the cleared state out now, so that no entry of the previous test is left in the file.
    QSettings().sync();
}

// Writes the store as a user or an older version would have left it; QSettings reads
// it fresh because the file's size and time change.
void tst_Preferences::writeStore(const QByteArray& text)
{
    // Flushes changes still pending in QSettings; written later, they would be merged into the
    // text put here.
    QSettings().sync();
    // The organization's directory need not exist yet when nothing has been saved.
    QVERIFY(QDir().mkpath(QFileInfo(storeFile()).path()));
    QFile f(storeFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // Two stores of equal length written in quick succession could share size and time; five
    // seconds ahead makes the file look changed.
    const QDateTime later = QDateTime::currentDateTime().addSecs(5);
    // The time is set after the first close(), because flushing the buffered text would move it
    // again. ReadWrite keeps the content, whereas WriteOnly alone would truncate it.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(later, QFileDevice::FileModificationTime));
}

void tst_Preferences::firstStartWithAnEmptyStore()
{
    MyWindow window;
    Strobe strobe(&window);
    FakeRoot root(strobe, nullptr);
    // The spies must exist before load(), which emits both signals once while it runs.
    QSignalSpy concert(&strobe, SIGNAL(newConcert(QVariant)));
    QSignalSpy pitch(&strobe, SIGNAL(setPitch(QVariant, QVariant)));
    Preferences::load(strobe, &root);

    QCOMPARE(window.size(), QSize(400, 450));
    QCOMPARE(bandPoints(strobe), (QVector<QPoint> {QPoint(1, 1), QPoint(2, 1), QPoint(3, 1)}));
    // An empty store means all three switches are on, and each is reached by one toggle after the
    // preferences are set.
    QCOMPARE(root.calls, (QStringList {"setPrefs", "hertz", "retro", "map"}));
    QVERIFY(strobe.canvas.hertz);
    QVERIFY(strobe.canvas.retro);
    QVERIFY(strobe.canvas.map);
    // cents, transposition, slack, language, justification, sensitivity
    QCOMPARE(root.prefs, (QVariantList {0, 0, 5, 1, 4, 0}));
    QCOMPARE(strobe.canvas.rootObject, &root);
    QCOMPARE(concert.count(), 1);
    QCOMPARE(concert.at(0).at(0).toDouble(), 440.0);
    QCOMPARE(pitch.count(), 1);
    QCOMPARE(pitch.at(0).at(0).toInt(), 0);
    QCOMPARE(pitch.at(0).at(1).toInt(), 4);
    QVERIFY(!strobe.canvas.centsAvg);
    // The auto and peaks controls of the panel start off; so do the modes they step.
    QCOMPARE(strobe.autoMode, AutoMode::Off);
    QCOMPARE(strobe.specMode, SpecMode::Off);
}

void tst_Preferences::storedSwitchesOffStayOff()
{
    writeStore("[strobe0]\nretro=false\nhertz=false\nmap=false\n");
    MyWindow window;
    Strobe strobe(&window);
    FakeRoot root(strobe, nullptr);
    Preferences::load(strobe, &root);
    QCOMPARE(root.calls, QStringList {"setPrefs"});
    QVERIFY(!strobe.canvas.retro);
    QVERIFY(!strobe.canvas.hertz);
    QVERIFY(!strobe.canvas.map);
    // Not mapped: each band sits at its exact ratio of the fundamental.
    const double first = strobe.bands[0]->rel;
    // Without this check a ratio of 0 would satisfy both comparisons below, as 2 * 0 = 0.
    QVERIFY(first > 0.0);
    QCOMPARE(strobe.bands[1]->rel, 2.0 * first);
    QCOMPARE(strobe.bands[2]->rel, 3.0 * first);
}

void tst_Preferences::oldSizeAndPositionServeOnce()
{
    writeStore("[strobe0]\nsize=@Size(500 300)\npos=@Point(30 40)\n");
    MyWindow window;
    Strobe strobe(&window);
    FakeRoot root(strobe, nullptr);
    Preferences::load(strobe, &root);
    QCOMPARE(window.size(), QSize(500, 300));
    QCOMPARE(window.pos(), QPoint(30, 40));

    Preferences::save(strobe);
    QSettings settings;
    settings.beginGroup("strobe0");
    // The old keys go once geometry is stored; left behind, they would describe a second, outdated
    // size and position.
    QVERIFY(!settings.contains("size"));
    QVERIFY(!settings.contains("pos"));
    QVERIFY(settings.contains("geometry"));
    // The slave switch is not written when save() gets no SharedBlock.
    QVERIFY(!settings.contains("slave"));
}

void tst_Preferences::anotherStrobesGroupIsNotRead()
{
    writeStore("[strobe1]\nconcert=415\nnote=7\nhertz=false\n");
    MyWindow window;
    Strobe strobe(&window);
    FakeRoot root(strobe, nullptr);
    Preferences::load(strobe, &root);
    QCOMPARE(strobe.scale.refLink->factor, 440.0);
    QCOMPARE(strobe.scale.note, 0);
    QVERIFY(strobe.canvas.hertz);
}

void tst_Preferences::savingWithoutBandsLeavesTheStoreUntouched()
{
    writeStore("[strobe0]\nconcert=415\n");
    const QByteArray before = [&] {
        QFile f(storeFile());
        // No QVERIFY here: on failure it executes a plain return, which does not compile in a
        // lambda that returns a value.
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    MyWindow window;
    Strobe strobe(&window);
    qDeleteAll(strobe.bands);
    // qDeleteAll() frees the bands but leaves their pointers in the container, so it must be
    // emptied before save() looks at it.
    strobe.bands.clear();
    Preferences::save(strobe);
    QFile f(storeFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void tst_Preferences::savedValuesComeBack()
{
    {
        // The first window and strobe live in their own scope; they are gone before the second
        // load, so the values can come back only through the store.
        MyWindow window;
        Strobe strobe(&window);
        FakeRoot root(strobe, nullptr);
        Preferences::load(strobe, &root);
        window.resize(610, 470);
        strobe.scale.setRef(415.3);
        strobe.scale.setNote(7);
        strobe.scale.setOctave(3);
        strobe.scale.setCents(-12);
        strobe.scale.setLang(4);
        strobe.scale.trans = 2;
        strobe.setSlack(9);
        strobe.setJust(11);
        strobe.setSense(2);
        strobe.canvas.centsAvg = true;
        strobe.canvas.laserBright = 33;
        strobe.canvas.laserGamma = 2;
        // load() had switched retro on, so this second toggle turns it off, and "retro" is missing
        // from the calls expected after the reload.
        strobe.retro(); // off
        // The list is neither sorted nor free of a zero denominator; both the order and the pair
        // (-50, 0) have to come back unchanged.
        strobe.loadBands({QPoint(2, 1), QPoint(1, 1), QPoint(-50, 0)});
        Preferences::save(strobe);
    }
    MyWindow window;
    Strobe strobe(&window);
    FakeRoot root(strobe, nullptr);
    QSignalSpy pitch(&strobe, SIGNAL(setPitch(QVariant, QVariant)));
    Preferences::load(strobe, &root);
    QCOMPARE(window.size(), QSize(610, 470));
    QCOMPARE(strobe.scale.refLink->factor, 415.3);
    QCOMPARE(strobe.scale.note, 7);
    QCOMPARE(strobe.scale.octave, 3);
    QCOMPARE(pitch.at(0).at(0).toInt(), 7);
    QCOMPARE(pitch.at(0).at(1).toInt(), 3);
    QCOMPARE(root.prefs, (QVariantList {-12, 2, 9, 4, 11, 2}));
    QCOMPARE(root.calls, (QStringList {"setPrefs", "hertz", "map"}));
    QVERIFY(strobe.canvas.centsAvg);
    QCOMPARE(strobe.canvas.laserBright, 33);
    QCOMPARE(strobe.canvas.laserGamma, 2);
    QCOMPARE(bandPoints(strobe), (QVector<QPoint> {QPoint(2, 1), QPoint(1, 1), QPoint(-50, 0)}));
}

void tst_Preferences::corruptedValuesFallBack_data()
{
    QTest::addColumn<QByteArray>("line");
    // Names the value to look at; "prefs" plus a digit is an index into the arguments of
    // setPrefs(), so "prefs2" is the slack.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("a NaN concert pitch") << QByteArray("concert=nan") << "concert" << QVariant(440.0);
    QTest::newRow("a zero concert pitch") << QByteArray("concert=0") << "concert" << QVariant(440.0);
    // The number is a valid int, so parsing succeeds and only a range check can turn it down.
    QTest::newRow("an octave that would take ages to compute")
        << QByteArray("octave=2147483647") << "octave" << QVariant(4);
    QTest::newRow("a note past the scale") << QByteArray("note=99") << "note" << QVariant(0);
    QTest::newRow("a transposition past the scale")
        << QByteArray("transpose=40") << "prefs1" << QVariant(0);
    QTest::newRow("cents that overflow the frequency")
        << QByteArray("cents=99999999") << "prefs0" << QVariant(0);
    QTest::newRow("a language past the table")
        << QByteArray("noteLanguage=77") << "prefs3" << QVariant(1);
    QTest::newRow("a sensitivity out of range")
        << QByteArray("sensitivity=9") << "prefs5" << QVariant(0);
    // The expected 5 is the default; a bare toInt() on this text would give 0.
    QTest::newRow("a slack that is no number") << QByteArray("slack=lots") << "prefs2" << QVariant(5);
    // Damaged entries make the whole list fall back to the three default bands.
    QTest::newRow("a band with a zero denominator part")
        << QByteArray("bands=@Point(0 1), @Point(2 -1)") << "bands" << QVariant(3);
    QTest::newRow("bands that are text") << QByteArray("bands=garbage") << "bands" << QVariant(3);
    QTest::newRow("an empty band list") << QByteArray("bands=@Invalid()") << "bands" << QVariant(3);
    QTest::newRow("a geometry that is noise and no size")
        << QByteArray("geometry=@ByteArray(xyz)") << "width" << QVariant(400);
}

void tst_Preferences::corruptedValuesFallBack()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, what);
    QFETCH(QVariant, expected);
    writeStore("[strobe0]\n" + line + "\n");
    MyWindow window;
    Strobe strobe(&window);
    FakeRoot root(strobe, nullptr);
    Preferences::load(strobe, &root);
    QVariant got;
    if (what == "concert")
        got = strobe.scale.refLink->factor;
    else if (what == "octave")
        got = strobe.scale.octave;
    else if (what == "note")
        got = strobe.scale.note;
    else if (what == "bands")
        got = int(strobe.bands.size());
    else if (what == "width")
        got = window.width();
    else if (what.startsWith("prefs"))
        got = root.prefs.value(what.mid(5).toInt());
    // Compared as text because the variants differ in type, such as a double concert pitch against
    // an int note.
    QCOMPARE(got.toString(), expected.toString());
    // A bad value must not reach the derived quantities either, where a NaN or infinity would
    // spread.
    QVERIFY(std::isfinite(strobe.frequency));
    QVERIFY(std::isfinite(strobe.span));
    // The next save writes a store that the next start reads.
    strobe.setSlack(6);
    Preferences::save(strobe);
    QCOMPARE(QSettings().value("strobe0/slack").toInt(), 6);
}

void tst_Preferences::undecodableStoreIsKeptAsideAndReplaced()
{
    writeStore("[strobe0]\nslack=9\n" + QByteArray::fromBase64(damagedBands) + "\n");
    // Clears a leftover copy, so that the one found after load() was made by this load.
    QFile::remove(storeFile() + ".damaged");
    MyWindow window;
    Strobe strobe(&window);
    FakeRoot root(strobe, nullptr);
    // Must come before load(); Qt Test also fails the test if the announced warning does not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read; kept as"));
    Preferences::load(strobe, &root);
    QCOMPARE(strobe.bands.size(), 3);
    // The slack is 5 although the file says 9: the store is given up as a whole, including its
    // readable lines.
    QCOMPARE(root.prefs.value(2).toInt(), 5);
    QVERIFY(QFile::exists(storeFile() + ".damaged"));
    Preferences::save(strobe);
    QCOMPARE(QSettings().value("strobe0/slack").toInt(), 5);
    // init() does not delete this copy, and savingReplacesTheFileInOneStep() later expects the
    // settings file to be alone in its directory.
    QVERIFY(QFile::remove(storeFile() + ".damaged"));
}

void tst_Preferences::secondStrobeFollowsAsStored_data()
{
    QTest::addColumn<QByteArray>("store");
    // The call toggles following, so one call leaves the link following and two leave it not
    // following.
    QTest::addColumn<int>("enslaveCalls");
    QTest::addColumn<bool>("following");
    QTest::newRow("a second strobe with no stored slave switch ends not following")
        << QByteArray() << 2 << false;
    QTest::newRow("a second strobe whose slave is false ends not following")
        << QByteArray("[strobe1]\nslave=false\n") << 2 << false;
    QTest::newRow("a second strobe whose slave is true follows")
        << QByteArray("[strobe1]\nslave=true\n") << 1 << true;
}

void tst_Preferences::secondStrobeFollowsAsStored()
{
    QFETCH(QByteArray, store);
    QFETCH(int, enslaveCalls);
    QFETCH(bool, following);
    writeStore(store);
    const QString key = freshKey();
    MyWindow windowA;
    SharedBlock linkA(key);
    Strobe master(&windowA);
    // The order of attaching decides the roles: the first on a key becomes the master, the next
    // one gets Other and with it the group strobe1.
    QCOMPARE(linkA.attach(), SharedBlock::Start::Master);
    // Puts the master's scale into the block before the second strobe attaches.
    linkA.publish(master.scale);

    MyWindow windowB;
    SharedBlock linkB(key);
    Strobe strobe(&windowB);
    QCOMPARE(linkB.attach(), SharedBlock::Start::Other);
    FakeRoot root(strobe, &linkB);
    Preferences::load(strobe, &root, &linkB);
    QCOMPARE(root.calls.count("enslave"), enslaveCalls);
    QCOMPARE(linkB.isFollowing(), following);

    Preferences::save(strobe, &linkB);
    QSettings settings;
    QCOMPARE(settings.value("strobe1/slave").toBool(), following);
    QVERIFY(settings.contains("strobe1/concert"));
    QVERIFY(!settings.contains("strobe0/concert"));
}

void tst_Preferences::withoutPanelTheValuesReachTheStrobe()
{
    writeStore("[strobe0]\ncents=7\ntranspose=3\nslack=8\njustification=2\nsensitivity=-1\n"
               "noteLanguage=2\nmap=false\n");
    MyWindow window;
    Strobe strobe(&window);
    // With no root object there is nothing to call by name, so load() has to set the strobe itself
    // and still apply the defaults for the absent hertz and retro.
    Preferences::load(strobe, nullptr);
    QCOMPARE(strobe.scale.cents, 7);
    QCOMPARE(strobe.scale.trans, 3);
    QCOMPARE(strobe.slack, 8);
    QCOMPARE(strobe.justTol, 2);
    // The strobe keeps a derived value here, not the stored one: -1 arrives as 0.5.
    QCOMPARE(strobe.sense, 0.5);
    QCOMPARE(strobe.scale.lang, 2);
    QVERIFY(strobe.canvas.hertz);
    QVERIFY(strobe.canvas.retro);
    QVERIFY(!strobe.canvas.map);
}

// A crash or a full disk during the save must never leave half a file: QSettings writes
// a temporary file and renames it over the old one, so the file is a new inode each time.
void tst_Preferences::savingReplacesTheFileInOneStep()
{
    MyWindow window;
    Strobe strobe(&window);
    Preferences::save(strobe);
    // The keyword struct is needed because the function stat() has the same name and hides the
    // type.
    struct stat before
    {
    };
    QCOMPARE(stat(QFile::encodeName(storeFile()).constData(), &before), 0);
    strobe.setSlack(7);
    Preferences::save(strobe);
    struct stat after
    {
    };
    QCOMPARE(stat(QFile::encodeName(storeFile()).constData(), &after), 0);
    // The temporary file is created while the old one still exists, so the two cannot share an
    // inode number; writing in place would keep it.
    QVERIFY(before.st_ino != after.st_ino);
    QVERIFY(QSettings().isAtomicSyncRequired());
    const QStringList left = QDir(QFileInfo(storeFile()).path()).entryList(QDir::Files);
    // Also shows that no temporary file stays behind after the rename.
    QCOMPARE(left, QStringList {QFileInfo(storeFile()).fileName()});
    QCOMPARE(QSettings().value("strobe0/slack").toInt(), 7);
}

void tst_Preferences::pickedDevicesComeBack_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("PulseAudio names") << "alsa_input.pci-0000_00_1f.3.analog-stereo"
                                      << "alsa_output.usb-Focusrite_Scarlett-00.analog-stereo";
    // In an ini file an unquoted comma separates list items, a semicolon starts a comment and a
    // backslash starts an escape, so these names come back whole only if they are quoted and
    // escaped.
    QTest::newRow("ALSA names with the characters an ini file escapes")
        << "front:CARD=PCH,DEV=0"
        << "sysdefault:CARD=Generic; \\x\"";
    QTest::newRow("a monitor and a non-ASCII name")
        << "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"
        << QString::fromUtf8("Klavier-Mikrofon \u00e4\u00f6");
}

void tst_Preferences::pickedDevicesComeBack()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    // A store without the keys, as every older version wrote it: nothing was picked.
    writeStore("[strobe0]\nconcert=415\n");
    // A key that is absent reads as an empty name, which stands for no pick.
    QVERIFY(Preferences::device(nullptr, "inputDevice").isEmpty());
    QVERIFY(Preferences::device(nullptr, "outputDevice").isEmpty());
    Preferences::setDevice(nullptr, "inputDevice", input);
    Preferences::setDevice(nullptr, "outputDevice", output);
    // Read back as another run of the program reads it: from the file.
    QSettings fresh(storeFile(), QSettings::IniFormat);
    QCOMPARE(fresh.value("strobe0/inputDevice").toString(), input);
    QCOMPARE(fresh.value("strobe0/outputDevice").toString(), output);
    // Storing a device must add its key without dropping what the group already holds.
    QCOMPARE(fresh.value("strobe0/concert").toDouble(), 415.0);
    QCOMPARE(Preferences::device(nullptr, "inputDevice"), input);
    QCOMPARE(Preferences::device(nullptr, "outputDevice"), output);
}

void tst_Preferences::pickedDevicesBesideTheOtherValues()
{
    writeStore("[strobe0]\nconcert=415\nhertz=false\n[strobe1]\ninputDevice=usbmic\n");
    Preferences::setDevice(nullptr, "inputDevice", "vmic");
    {
        // A run that loads and saves everything else keeps the pick, and loads as before.
        MyWindow window;
        Strobe strobe(&window);
        FakeRoot root(strobe, nullptr);
        Preferences::load(strobe, &root);
        QCOMPARE(strobe.scale.refLink->factor, 415.0);
        // "hertz" is missing because the store says false; the added device key changes nothing in
        // the loading.
        QCOMPARE(root.calls, (QStringList {"setPrefs", "retro", "map"}));
        Preferences::save(strobe);
    }
    QSettings settings;
    QCOMPARE(settings.value("strobe0/inputDevice").toString(), QStringLiteral("vmic"));
    // save() must not invent an entry for a device that was not picked.
    QVERIFY(!settings.contains("strobe0/outputDevice"));
    // Another strobe's pick is its own.
    QCOMPARE(settings.value("strobe1/inputDevice").toString(), QStringLiteral("usbmic"));
}

void tst_Preferences::aPickIntoAnUndecodableStoreIsNotWritten()
{
    const QByteArray store = "[strobe0]\nslack=9\n" + QByteArray::fromBase64(damagedBands) + "\n";
    writeStore(store);
    // Reading from a store that cannot be decoded counts as no pick and must not throw.
    QVERIFY(Preferences::device(nullptr, "inputDevice").isEmpty());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("cannot be read; the \"inputDevice\" is not kept"));
    Preferences::setDevice(nullptr, "inputDevice", "vmic");
    QFile f(storeFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The store stays byte for byte as it was: unlike load() followed by save(), a pick alone does
    // not replace it.
    QCOMPARE(f.readAll(), store);
}

// Creates the application object before the tests run, which the windows need.
QTEST_MAIN(tst_Preferences)
#include "tst_preferences.moc"
