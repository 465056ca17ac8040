#include "audio/devicelister.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Listings made of unnamed devices: only their number and the default's name tell them
// apart, which is all the lister compares.
DeviceLister::Listing listing(int devices, const QString& defaultName)
{
    DeviceLister::Listing l;
    for (int i = 0; i < devices; ++i)
        l.devices.append(QAudioDeviceInfo());
    l.defaultName = defaultName;
    return l;
}

// A device system under the test's control, listed from whichever thread asks.
struct Script
{
    QMutex mutex;
    DeviceLister::Listing next = listing(1, "a");
    QThread* lastThread = nullptr;
    int calls = 0;
    QSemaphore* entered = nullptr;   // released when a listing starts, if set
    QSemaphore* gate = nullptr;      // a listing waits here, if set

    DeviceLister::Source source()
    {
        return [this] {
            QSemaphore* in;
            QSemaphore* wait;
            {
                QMutexLocker lock(&mutex);
                lastThread = QThread::currentThread();
                ++calls;
                in = entered;
                wait = gate;
            }
            if (in)
                in->release();
            if (wait)
                wait->acquire();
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

class tst_DeviceLister : public QObject
{
    Q_OBJECT

private slots:
    void offered_data();
    void offered();
    void onlyChangesReachTheOwner();
    void aSlowListingLeavesTheOwnerFree();
    void nothingArrivesAfterStop();
};

void tst_DeviceLister::offered_data()
{
    QTest::addColumn<QString>("realm");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("offered");
    QTest::newRow("a PulseAudio source") << "default" << "vmic" << true;
    QTest::newRow("a PulseAudio sink") << "default" << "vspeaker" << true;
    QTest::newRow("a monitor of an output") << "default" << "vspeaker.monitor" << false;
    QTest::newRow("the unnamed entry of an empty server") << "default" << "" << false;
    QTest::newRow("an ALSA rate converter plugin") << "alsa" << "lavrate" << false;
    QTest::newRow("the ALSA default plugin") << "alsa" << "default" << false;
    QTest::newRow("the ALSA bridge to PulseAudio") << "alsa" << "pulse" << false;
    QTest::newRow("an ALSA card") << "alsa" << "sysdefault:CARD=PCH" << true;
    QTest::newRow("an ALSA card's device") << "alsa" << "front:CARD=PCH,DEV=0" << true;
}

void tst_DeviceLister::offered()
{
    QFETCH(QString, realm);
    QFETCH(QString, name);
    QFETCH(bool, offered);
    QCOMPARE(DeviceLister::offered(realm, name), offered);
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
    connect(&lister, &DeviceLister::changed, this,
            [&] { deliveredOn.append(QThread::currentThread()); });
    lister.start();
    QVERIFY(lister.isPolling());
    // Listings as before say nothing.
    const int calls = script.callCount();
    QTRY_VERIFY(script.callCount() >= calls + 5);
    QVERIFY(script.thread() != QThread::currentThread());
    QCoreApplication::processEvents();
    QCOMPARE(deliveredOn.size(), 0);

    // A device comes: one report, on this thread, and the new list is there to read.
    script.set(listing(2, "a"));
    QTRY_COMPARE(deliveredOn.size(), 1);
    QCOMPARE(deliveredOn.at(0), QThread::currentThread());
    QCOMPARE(lister.devices().size(), 2);
    const int after = script.callCount();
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
    QVERIFY(!lister.isPolling());
}

void tst_DeviceLister::aSlowListingLeavesTheOwnerFree()
{
    Script script;
    QSemaphore entered;
    QSemaphore gate;
    DeviceLister lister(QAudio::AudioOutput, 5);
    lister.setSource(script.source());
    lister.refresh();
    script.entered = &entered;
    script.gate = &gate;
    lister.start();
    // A listing is in progress and does not end until the test says so ...
    QVERIFY(entered.tryAcquire(1, 10000));
    // ... while this thread's event loop goes on as usual.
    bool ran = false;
    QTimer::singleShot(0, this, [&] { ran = true; });
    QTRY_VERIFY(ran);
    {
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
    script.set(listing(3, "a"));
    script.entered = &entered;
    lister.start();
    // Blocking here keeps this thread's events undelivered: the new listing is taken,
    // handed over and still waiting when polling stops.
    QVERIFY(entered.tryAcquire(1, 10000));
    lister.stop();
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(lister.devices().size(), 1);
}

QTEST_MAIN(tst_DeviceLister)
#include "tst_devicelister.moc"
