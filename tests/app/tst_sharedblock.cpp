/*
 * Runs several tuners in one process, and in two tests a forked child, against a shared memory
 * block to check how they count, lead and follow. The first to attach to a key becomes the master,
 * and each later one raises the count in byte 0 and takes it as its index. The master publishes
 * its scale into the block; a follower picks changes up when checkRaise is called, so the tests
 * call it by hand after each publish. Attaching comes before all of this, and enslave sets the
 * starting point from which later changes are measured.
 */
#include "app/mywindow.h"
#include "app/sharedblock.h"
#include "strobe/strobe.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One block per test, so tests never meet each other or a running tuner.
QString freshKey()
{
    // The process id keeps parallel runs apart, the counter the tests within one run.
    static int n = 0;
    return QStringLiteral("tst_sharedblock-%1-%2").arg(getpid()).arg(++n);
}

// A strobe with its window and its link to the block, as one running tuner has them.
struct Tuner
{
    // Constructing a Tuner does not attach it: each test calls link.attach() itself, since the
    // order of those calls decides who is master.
    explicit Tuner(const QString& key)
        : link(key)
        , strobe(&window)
    {
    }
    // Members are built in the order declared, so the window exists before the strobe gets its
    // address and outlives the strobe at destruction.
    MyWindow window;
    SharedBlock link;
    Strobe strobe;
    // What setFrequency does on every strobe: only the master's call publishes.
    void publish() { link.publish(strobe.scale); }
};

// Waits for the child to end and gives -1 if a signal killed it, so a crash cannot pass for exit
// code 0.
int childExitCode(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class tst_SharedBlock : public QObject
{
    Q_OBJECT

private slots:
    void instancesCountUp();
    void blockLeftByAKilledStrobeIsCleared();
    void the256thStrobeEndsAtOnceWithCode0();
    void publishingKeepsTheCountOfANewStrobe();
    void onlyTheMasterPublishes();
    void followerMovesRelativeToItsOwnNote();
    void followerTakesCentsConcertAndTransposition();
    void notFollowingIgnoresTheMasterButIsRaised();
    void enslaveTwiceEndsFollowing();
    void userNameComesFromThePasswordFileWhenHomeNamesNobody();
};

void tst_SharedBlock::instancesCountUp()
{
    const QString key = freshKey();
    SharedBlock a(key), b(key), c(key);
    QCOMPARE(a.attach(), SharedBlock::Start::Master);
    QCOMPARE(b.attach(), SharedBlock::Start::Other);
    QCOMPARE(c.attach(), SharedBlock::Start::Other);
    QCOMPARE(a.instanceIndex(), 0);
    QCOMPARE(b.instanceIndex(), 1);
    QCOMPARE(c.instanceIndex(), 2);
    // The count is the highest index, not the number of strobes: three attached strobes give 2.
    QCOMPARE(int(c.lastRecord().counter), 2);
    QVERIFY(!b.isFollowing());
}

void tst_SharedBlock::blockLeftByAKilledStrobeIsCleared()
{
    const QString key = freshKey();
    const pid_t pid = fork();
    if (pid == 0) {
        // Ends without detaching, as a strobe killed with SIGKILL does.
        SharedBlock dead(key);
        dead.attach();
        // A mark that a fresh block would not have, so the 0 checked below proves that the
        // leftover was cleared.
        static_cast<uchar*>(dead.memory().data())[0] = 7;
        // _exit runs no destructors, so the block is left as it is.
        _exit(0);
    }
    // The child must be gone before the next attach, or its block would still belong to a living
    // process.
    QCOMPARE(childExitCode(pid), 0);
    SharedBlock a(key);
    QCOMPARE(a.attach(), SharedBlock::Start::Master);
    QCOMPARE(int(static_cast<const uchar*>(a.memory().constData())[0]), 0);
}

void tst_SharedBlock::the256thStrobeEndsAtOnceWithCode0()
{
    const QString key = freshKey();
    SharedBlock master(key);
    QCOMPARE(master.attach(), SharedBlock::Start::Master);
    // Stands in for 255 further strobes. The count is one byte, so one more would wrap it to 0,
    // the value of a lone master.
    static_cast<uchar*>(master.memory().data())[0] = 255;
    {
        SharedBlock late(key);
        QCOMPARE(late.attach(), SharedBlock::Start::Full);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        SharedBlock late(key);
        late.attachOrExit();
        // Reached only if attachOrExit returns; code 3 then tells that apart from the expected
        // exit with 0.
        _exit(3);
    }
    QCOMPARE(childExitCode(pid), 0);
    // Neither refused strobe may have changed the count.
    QCOMPARE(int(static_cast<const uchar*>(master.memory().constData())[0]), 255);
}

void tst_SharedBlock::publishingKeepsTheCountOfANewStrobe()
{
    const QString key = freshKey();
    Tuner a(key);
    a.link.attach();
    SharedBlock b(key);
    b.attach();
    a.strobe.scale.setNote(2);
    // The master attached when the count was 0. Writing its whole record back would wipe out b's
    // arrival, so byte 0 must still be 1 afterwards.
    a.publish();
    const auto* bytes = static_cast<const uchar*>(a.link.memory().constData());
    QCOMPARE(int(bytes[0]), 1);
    QCOMPARE(int(bytes[1]), 2);
    QCOMPARE(int(bytes[3]), 4);
    // Tenths of a hertz, low byte first: 440.0 Hz is 4400, stored as 48 and 17, and 17 * 256 + 48
    // = 4400.
    QCOMPARE(int(bytes[6] | bytes[7] << 8), 4400);
    SharedBlock c(key);
    c.attach();
    QCOMPARE(c.instanceIndex(), 2);
}

void tst_SharedBlock::onlyTheMasterPublishes()
{
    const QString key = freshKey();
    Tuner a(key), b(key);
    a.link.attach();
    b.link.attach();
    a.strobe.scale.setNote(5);
    a.publish();
    b.strobe.scale.setNote(7);
    // Has to leave the block alone; otherwise byte 1 would hold 7 instead of the master's 5.
    b.publish();
    QCOMPARE(int(static_cast<const uchar*>(a.link.memory().constData())[1]), 5);
}

void tst_SharedBlock::followerMovesRelativeToItsOwnNote()
{
    const QString key = freshKey();
    Tuner a(key), b(key);
    a.link.attach();
    b.link.attach();
    a.strobe.scale.setNote(0);
    a.publish();
    b.strobe.scale.setNote(11);
    // Called after the master published note 0, so that note is the base for the steps that
    // follow.
    b.link.enslave();
    QVERIFY(b.link.isFollowing());

    QSignalSpy pitch(&b.strobe, SIGNAL(setPitch(QVariant, QVariant)));
    QSignalSpy freq(&b.strobe.scale, SIGNAL(newFreq(double)));
    a.strobe.scale.setNote(2);
    a.publish();
    b.link.checkRaise(b.strobe);
    // The master went up by 2, so the follower goes from 11 to 13, which wraps to note 1 in the
    // next octave, 5.
    QCOMPARE(b.strobe.scale.note, 1);
    QCOMPARE(pitch.count(), 1);
    QCOMPARE(pitch.at(0).at(0).toInt(), 1);
    QCOMPARE(pitch.at(0).at(1).toInt(), 5);
    QCOMPARE(freq.count(), 1);
    // The frequency is reported once, after note and octave have both changed, not once for each.
    QCOMPARE(freq.at(0).at(0).toDouble(), b.strobe.scale.frequency());

    // Nothing new in the block: nothing to do.
    b.link.checkRaise(b.strobe);
    QCOMPARE(pitch.count(), 1);
}

void tst_SharedBlock::followerTakesCentsConcertAndTransposition()
{
    const QString key = freshKey();
    Tuner a(key), b(key);
    a.link.attach();
    b.link.attach();
    a.publish();
    // Differs from the master's 440 so that a relative change (417) can be told from a plain copy
    // (442).
    b.strobe.scale.setRef(415.0);
    b.link.enslave();

    QSignalSpy cents(&b.strobe, SIGNAL(addCents(QVariant)));
    QSignalSpy concert(&b.strobe, SIGNAL(newConcert(QVariant)));
    QSignalSpy trans(&b.strobe, SIGNAL(newTrans(QVariant)));
    a.strobe.scale.setCents(-7);
    a.strobe.scale.setRef(442.0);
    a.strobe.scale.trans = 10;
    a.publish();
    b.link.checkRaise(b.strobe);
    QCOMPARE(cents.count(), 1);
    QCOMPARE(cents.at(0).at(0).toInt(), -7);
    QCOMPARE(concert.count(), 1);
    // 415 + 442.0 - 440.0, from tenths: exact to ~1e-13 Hz in doubles.
    QVERIFY(std::fabs(concert.at(0).at(0).toDouble() - 417.0) < 1e-9);
    QCOMPARE(trans.count(), 1);
    QCOMPARE(trans.at(0).at(0).toInt(), 10);
    QCOMPARE(b.strobe.scale.trans, 10);
}

void tst_SharedBlock::notFollowingIgnoresTheMasterButIsRaised()
{
    const QString key = freshKey();
    Tuner a(key), b(key);
    a.link.attach();
    b.link.attach();
    b.strobe.scale.setNote(11);
    QSignalSpy pitch(&b.strobe, SIGNAL(setPitch(QVariant, QVariant)));
    a.strobe.scale.setNote(2);
    a.publish();
    b.link.checkRaise(b.strobe);
    QCOMPARE(pitch.count(), 0);
    QCOMPARE(b.strobe.scale.note, 11);

    b.window.show();
    a.window.show();
    a.window.activateWindow();
    // The window system activates windows asynchronously, so the test waits until a is in front;
    // otherwise b's later activation would prove nothing.
    QTRY_COMPARE(QApplication::activeWindow(), &a.window);
    SharedBlock c(key);
    // The count goes from 1 to 2, and that rise is what makes b come to the front at its next
    // check, though it follows nobody.
    c.attach();
    b.link.checkRaise(b.strobe);
    QCOMPARE(int(b.link.lastRecord().counter), 2);
    QTRY_COMPARE(QApplication::activeWindow(), &b.window);
    QCOMPARE(pitch.count(), 0);
}

void tst_SharedBlock::enslaveTwiceEndsFollowing()
{
    const QString key = freshKey();
    Tuner a(key), b(key);
    a.link.attach();
    b.link.attach();
    a.publish();
    b.link.enslave();
    QVERIFY(b.link.isFollowing());
    b.link.enslave();
    QVERIFY(!b.link.isFollowing());
    // The master has nobody to follow, so for it the switch has no effect.
    a.link.enslave();
    QVERIFY(!a.link.isFollowing());
}

void tst_SharedBlock::userNameComesFromThePasswordFileWhenHomeNamesNobody()
{
    const QByteArray home = qgetenv("HOME");
    // A home of "/" has no last part to take a name from, which forces the lookup by user id.
    qputenv("HOME", "/");
    const QString name = SharedBlock::userName();
    // Restored before the checks, because a failing check returns from the function at once.
    qputenv("HOME", home);
    const passwd* pw = getpwuid(geteuid());
    QVERIFY(pw);
    QCOMPARE(name, QString::fromLocal8Bit(pw->pw_name));
    QCOMPARE(int(qstrlen(SharedBlock::keySuffix())), 30);
    QVERIFY(SharedBlock::defaultKey().endsWith(SharedBlock::keySuffix()));
}

QTEST_MAIN(tst_SharedBlock)
#include "tst_sharedblock.moc"
