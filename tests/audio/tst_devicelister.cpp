/*
 * Checks which devices a lister offers, when it reports a change to its owner, and which row it
 * picks from a list. No sound hardware is involved: a scripted source hands out made-up listings
 * and records the thread that asked. The threaded tests set the source, call refresh() for a first
 * listing on the calling thread, then start() to have listings taken on another thread, and stop()
 * at the end. The tests of row choice need only refresh(). Once the lister runs, script and test
 * share data across threads, so a mutex guards it and semaphores mark when a listing begins and
 * may end.
 */
#include "audio/devicelister.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {

// Listings of devices named "d0", "d1", ...: their number and the default's name tell
// them apart.
DeviceLister::Listing listing(int devices, const QString& defaultName)
{
    DeviceLister::Listing l;
    // Zero devices gives an empty list. The default name is taken as given and need not be among
    // the devices: listing(1, "a") holds only d0.
    for (int i = 0; i < devices; ++i) {
        DeviceLister::Device d;
        d.name = QStringLiteral("d%1").arg(i);
        d.description = QStringLiteral("Device %1").arg(i);
        l.devices.append(d);
    }
    l.defaultName = defaultName;
    return l;
}

// A device system under the test's control, listed from whichever thread asks.
struct Script
{
    // Guards the fields below once the lister's thread runs. Tests set the two pointers without it
    // only before start(), when no other thread asks for a listing.
    QMutex mutex;
    DeviceLister::Listing next = listing(1, "a");
    QThread* lastThread = nullptr;
    int calls = 0;
    QSemaphore* entered = nullptr; // released when a listing starts, if set
    QSemaphore* gate = nullptr;    // a listing waits here, if set

    // The function returned keeps a pointer to this Script, so each test declares its Script
    // before the lister, and the lister is destroyed first.
    DeviceLister::Source source()
    {
        return [this] {
            QSemaphore* in;
            QSemaphore* wait;
            {
                // The lock covers only the copying of the two pointers. Held across the wait
                // below, it would block set() and callCount(), and a test could not take it to
                // clear the gate before releasing it: both threads would wait for good.
                QMutexLocker lock(&mutex);
                lastThread = QThread::currentThread();
                // Counted as a listing begins, so one still waiting at the gate is already
                // included.
                ++calls;
                in = entered;
                wait = gate;
            }
            // Released before the wait at the gate, so a test that acquires it knows that a
            // listing has begun and has not yet returned.
            if (in)
                in->release();
            if (wait)
                wait->acquire();
            // The result is read after the gate, so a set() made while a listing waits there is
            // what that listing returns.
            QMutexLocker lock(&mutex);
            return next;
        };
    }
    void set(const DeviceLister::Listing& l)
    {
        QMutexLocker lock(&mutex);
        next = l;
    }
    int callCount()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
    QThread* thread()
    {
        QMutexLocker lock(&mutex);
        return lastThread;
    }
};

} // namespace

// QtTest runs the private slots as tests and calls a slot named with _data first to fill the rows
// of its namesake. Every test builds its own script and lister, so none depends on the order.
class tst_DeviceLister : public QObject
{
    Q_OBJECT

private slots:
    void offered_data();
    void offered();
    void listingsCompare();
    void onlyChangesReachTheOwner();
    void notificationsInsteadOfPolling();
    void aSlowListingLeavesTheOwnerFree();
    void nothingArrivesAfterStop();
    void aListingChoosesTheRow_data();
    void aListingChoosesTheRow();
    void aRowOfTheListingIsItsDevice_data();
    void aRowOfTheListingIsItsDevice();
};

void tst_DeviceLister::offered_data()
{
    // In these rows a realm other than alsa loses only the empty name. Within alsa, a name with
    // CARD= is offered either way, lavrate and pulse are refused even when ALSA is alone, and
    // default alone turns on alsaOnly.
    QTest::addColumn<QString>("realm");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("alsaOnly");
    QTest::addColumn<bool>("offered");
    QTest::newRow("a PulseAudio source") << "default"
                                         << "vmic" << false << true;
    QTest::newRow("a PulseAudio sink") << "default"
                                       << "vspeaker" << false << true;
    QTest::newRow("a monitor of an output, to tune against a recording")
        << "default"
        << "vspeaker.monitor" << false << true;
    QTest::newRow("the unnamed entry of an empty server") << "default"
                                                          << "" << false << false;
    QTest::newRow("an ALSA rate converter plugin") << "alsa"
                                                   << "lavrate" << false << false;
    QTest::newRow("an ALSA rate converter plugin, ALSA alone") << "alsa"
                                                               << "lavrate" << true << false;
    QTest::newRow("the ALSA default plugin beside a sound server") << "alsa"
                                                                   << "default" << false << false;
    QTest::newRow("the ALSA default plugin, ALSA alone") << "alsa"
                                                         << "default" << true << true;
    QTest::newRow("the ALSA bridge to PulseAudio") << "alsa"
                                                   << "pulse" << true << false;
    QTest::newRow("an ALSA card") << "alsa"
                                  << "sysdefault:CARD=PCH" << false << true;
    QTest::newRow("an ALSA card's device") << "alsa"
                                           << "front:CARD=PCH,DEV=0" << true << true;
}

void tst_DeviceLister::offered()
{
    QFETCH(QString, realm);
    QFETCH(QString, name);
    QFETCH(bool, alsaOnly);
    QFETCH(bool, offered);
    QCOMPARE(DeviceLister::offered(realm, name, alsaOnly), offered);
}

void tst_DeviceLister::listingsCompare()
{
    const DeviceLister::Listing a = listing(2, "d0");
    DeviceLister::Listing renamed = a;
    // Only the description differs here, while name, count and default stay the same; that is
    // enough to make the listings unequal and to show differently.
    renamed.devices[1].description = "USB Microphone";
    DeviceLister::Listing moved = a;
    moved.defaultName = "d1";
    QVERIFY(a == listing(2, "d0"));
    QVERIFY(a.sameShown(listing(2, "d0")));
    QVERIFY(!a.sameShown(renamed));
    QVERIFY(a != renamed);
    QVERIFY(!a.sameShown(moved));
    QVERIFY(!a.sameShown(listing(3, "d0")));
}

void tst_DeviceLister::onlyChangesReachTheOwner()
{
    Script script;
    DeviceLister lister(QAudio::AudioInput, 5);
    lister.setSource(script.source());
    QVERIFY(!lister.hasListing());

    // The first listing is the caller's, at once.
    lister.refresh();
    QCOMPARE(script.thread(), QThread::currentThread());
    QVERIFY(lister.hasListing());
    QCOMPARE(lister.devices().size(), 1);
    QCOMPARE(lister.defaultName(), QStringLiteral("a"));

    QList<QThread*> deliveredOn;
    // With this object as context, Qt runs the lambda in this object's thread, so the list needs
    // no lock.
    connect(&lister, &DeviceLister::changed, this,
            [&] { deliveredOn.append(QThread::currentThread()); });
    lister.start();
    // Nothing to notify it: it polls.
    QVERIFY(lister.isPolling());
    // Listings as before say nothing.
    const int calls = script.callCount();
    // Waiting for five more calls proves that listings were really taken, so that the zero reports
    // below mean unchanged and not idle.
    QTRY_VERIFY(script.callCount() >= calls + 5);
    QVERIFY(script.thread() != QThread::currentThread());
    // Delivers a report that may have been queued just as the wait ended; without this the count
    // could be read too early.
    QCoreApplication::processEvents();
    QCOMPARE(deliveredOn.size(), 0);

    // A device comes: one report, on this thread, and the new list is there to read.
    script.set(listing(2, "a"));
    QTRY_COMPARE(deliveredOn.size(), 1);
    QCOMPARE(deliveredOn.at(0), QThread::currentThread());
    QCOMPARE(lister.devices().size(), 2);
    const int after = script.callCount();
    // The same two devices are listed several times more, and the count must stay at one: a change
    // is reported once, not at each listing that still shows it.
    QTRY_VERIFY(script.callCount() >= after + 5);
    QCoreApplication::processEvents();
    QCOMPARE(deliveredOn.size(), 1);

    // Only the default changes: that is news too.
    script.set(listing(2, "b"));
    QTRY_COMPARE(deliveredOn.size(), 2);
    QCOMPARE(lister.defaultName(), QStringLiteral("b"));

    // Every device goes.
    script.set(listing(0, QString()));
    QTRY_COMPARE(deliveredOn.size(), 3);
    QVERIFY(lister.names().isEmpty());
    lister.stop();
    QVERIFY(!lister.isRunning());
}

void tst_DeviceLister::aSlowListingLeavesTheOwnerFree()
{
    Script script;
    QSemaphore entered;
    QSemaphore gate;
    DeviceLister lister(QAudio::AudioOutput, 5);
    lister.setSource(script.source());
    // Must come before the gate is set: refresh() lists on this thread, which would then wait at a
    // gate that only this thread releases.
    lister.refresh();
    script.entered = &entered;
    script.gate = &gate;
    lister.start();
    // A listing is in progress and does not end until the test says so ...
    QVERIFY(entered.tryAcquire(1, 10000));
    // ... while this thread's event loop goes on as usual.
    bool ran = false;
    // A zero timer fires only when the event loop of this thread runs, so it shows that the loop
    // is not held up by the listing.
    QTimer::singleShot(0, this, [&] { ran = true; });
    QTRY_VERIFY(ran);
    {
        // The pointers are cleared before the release because the gate gets a single permit. The
        // waiting listing has its own copy and takes that permit; a later one that still found the
        // gate set would wait with nobody to let it go.
        QMutexLocker lock(&script.mutex);
        script.entered = nullptr;
        script.gate = nullptr;
    }
    gate.release();
    lister.stop();
}

void tst_DeviceLister::nothingArrivesAfterStop()
{
    Script script;
    QSemaphore entered;
    DeviceLister lister(QAudio::AudioInput, 5);
    lister.setSource(script.source());
    lister.refresh();
    QSignalSpy changed(&lister, SIGNAL(changed()));
    // The source now differs from the single device that refresh() read, so the next listing has a
    // change to report.
    script.set(listing(3, "a"));
    script.entered = &entered;
    lister.start();
    // Blocking here keeps this thread's events undelivered: the new listing is taken,
    // handed over and still waiting when polling stops.
    QVERIFY(entered.tryAcquire(1, 10000));
    lister.stop();
    // The first chance for a queued report to run. Neither the signal nor the new list may get
    // through: the lister still shows one device, not three.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(lister.devices().size(), 1);
}

void tst_DeviceLister::notificationsInsteadOfPolling()
{
    Script script;
    std::function<void()> tell;
    DeviceLister lister(QAudio::AudioInput, 5);
    // The second function receives the callback to be called on a change. It keeps it in tell, so
    // the test can play the server, and returns true, after which the lister does not poll.
    lister.setSource(script.source(), [&](std::function<void()> changed) {
        tell = std::move(changed);
        return true;
    });
    lister.refresh();
    QSignalSpy changed(&lister, SIGNAL(changed()));
    lister.start();
    QVERIFY(lister.isRunning());
    QVERIFY(!lister.isPolling());
    QVERIFY(tell);
    // One look right after the start (the quick first listing may lack Qt's handles) ...
    QTRY_COMPARE(lister.listings(), 2);
    // ... and then none while nothing happens, over many poll intervals.
    QTest::qWait(200);
    QCOMPARE(lister.listings(), 2);
    QCOMPARE(changed.count(), 0);

    // The server tells of a new device, from a thread of its own.
    script.set(listing(2, "d0"));
    // Calling from a foreign thread checks that the callback does not rely on the owner's thread.
    // Joining first means the call has returned before the result is awaited.
    std::thread server([&] { tell(); });
    server.join();
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(lister.names(), (QStringList {"d0", "d1"}));
    QCOMPARE(lister.descriptions(), (QStringList {"Device 0", "Device 1"}));
    QCOMPARE(lister.listings(), 3);

    // A burst of events while a listing is under way makes one more listing, not one each.
    QSemaphore entered;
    QSemaphore gate;
    {
        // The lock is needed here, unlike before start(), because the lister's thread may be
        // reading these pointers.
        QMutexLocker lock(&script.mutex);
        script.entered = &entered;
        script.gate = &gate;
    }
    script.set(listing(3, "d0"));
    tell();
    // The fourth listing is now held at the gate, so all the calls in the loop below fall within
    // it.
    QVERIFY(entered.tryAcquire(1, 10000));
    for (int i = 0; i < 20; ++i)
        tell();
    {
        QMutexLocker lock(&script.mutex);
        script.entered = nullptr;
        script.gate = nullptr;
    }
    gate.release();
    // Three listings so far, the one held at the gate and one more for the whole burst make 5; one
    // for each event would make 3 + 1 + 20 = 24.
    QTRY_COMPARE(lister.listings(), 5);
    // The held listing brings the third device and the second report. The one after it finds the
    // same three devices and adds none.
    QTRY_COMPARE(changed.count(), 2);
    // Leaves time for surplus listings to show up, since the wait above ends as soon as the count
    // reaches 5.
    QTest::qWait(100);
    QCOMPARE(lister.listings(), 5);
    QCOMPARE(lister.devices().size(), 3);
    lister.stop();
    QVERIFY(!lister.isRunning());
}

// Qt's handle of a device cannot be made without a device; these rows know none, so a
// picked device other than the default waits for one.
void tst_DeviceLister::aListingChoosesTheRow_data()
{
    QTest::addColumn<int>("devices"); // d0, d1, ...
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("picked");
    // In these rows, row is the index of the open device where keepsOpen is true and equals
    // defaultRow everywhere else. The two flags are never true together.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("defaultRow");
    QTest::addColumn<bool>("toPicked");
    QTest::addColumn<bool>("keepsOpen");

    QTest::newRow("nothing open, nothing picked: the default") << 3 << "d1"
                                                               << ""
                                                               << "" << 1 << 1 << false << false;
    QTest::newRow("the device open stays") << 3 << "d1"
                                           << "d2"
                                           << "" << 2 << 1 << false << true;
    QTest::newRow("the picked device is the default: opened at once") << 3 << "d1"
                                                                      << "d0"
                                                                      << "d1" << 1 << 1 << true << false;
    // The pick d2 is listed at index 2, yet row stays 0, that of the open d0, and toPicked is
    // false: the choice does not move to a device that cannot be opened yet.
    QTest::newRow("picked, but Qt does not know it yet: the device open stays")
        << 3 << "d1"
        << "d0"
        << "d2" << 0 << 1 << false << true;
    QTest::newRow("picked, not known yet, nothing open: the default")
        << 3 << "d1"
        << ""
        << "d2" << 1 << 1 << false << false;
    // Nothing has to be opened, so it does not matter that Qt has no handle for d2: the device is
    // kept and toPicked stays false.
    QTest::newRow("the picked device is the one open") << 3 << "d1"
                                                       << "d2"
                                                       << "d2" << 2 << 1 << false << true;
    QTest::newRow("the picked device is gone: the default") << 3 << "d1"
                                                            << ""
                                                            << "gone" << 1 << 1 << false << false;
    QTest::newRow("a default that is not listed counts as the first row")
        << 3 << "elsewhere"
        << ""
        << "" << 0 << 0 << false << false;
    QTest::newRow("the device open went away: the default") << 3 << "d2"
                                                            << "gone"
                                                            << "" << 2 << 2 << false << false;
    // Row 0 is given although there is no device at 0, so a row from choose() is not proof that a
    // device exists.
    QTest::newRow("nothing listed") << 0 << ""
                                    << "d0"
                                    << "d0" << 0 << 0 << false << false;
}

void tst_DeviceLister::aListingChoosesTheRow()
{
    QFETCH(int, devices);
    QFETCH(QString, defaultName);
    QFETCH(QString, open);
    QFETCH(QString, picked);
    QFETCH(int, row);
    QFETCH(int, defaultRow);
    QFETCH(bool, toPicked);
    QFETCH(bool, keepsOpen);
    Script script;
    script.set(listing(devices, defaultName));
    DeviceLister lister(QAudio::AudioInput, 5);
    lister.setSource(script.source());
    // Without start() the listing is taken on this thread and is complete when choose() reads it.
    lister.refresh();
    const DeviceLister::Choice c = lister.choose(open, picked);
    QCOMPARE(c.row, row);
    QCOMPARE(c.defaultRow, defaultRow);
    QCOMPARE(c.toPicked, toPicked);
    QCOMPARE(c.keepsOpen, keepsOpen);
}

// The panel's rows may be those of an older listing: a row past the end is no device.
void tst_DeviceLister::aRowOfTheListingIsItsDevice_data()
{
    QTest::addColumn<int>("row");
    // This one column sets both expectations: an empty name means that deviceAt() must return
    // false and leave the device without a name.
    QTest::addColumn<QString>("name"); // empty: no device
    QTest::newRow("the first row") << 0 << "d0";
    QTest::newRow("the last row") << 2 << "d2";
    // With three devices the valid rows are 0 to 2, so 3 and -1 test the values just outside each
    // end.
    QTest::newRow("one past the end") << 3 << "";
    QTest::newRow("no row selected") << -1 << "";
}

void tst_DeviceLister::aRowOfTheListingIsItsDevice()
{
    QFETCH(int, row);
    QFETCH(QString, name);
    Script script;
    script.set(listing(3, "d1"));
    DeviceLister lister(QAudio::AudioInput, 5);
    lister.setSource(script.source());
    lister.refresh();
    // Starts with an empty name, so the last check also fails if a refused row still fills in the
    // device.
    DeviceLister::Device device;
    QCOMPARE(lister.deviceAt(row, device), !name.isEmpty());
    QCOMPARE(device.name, name);
}

// Supplies main() and the application object that event delivery in these tests relies on. The moc
// include after it must stay, because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(tst_DeviceLister)
#include "tst_devicelister.moc"
