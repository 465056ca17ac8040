/*
 * Raises real termination signals in the test process and checks that SignalBridge passes each on
 * as a Qt signal carrying its number.
 */
#include "app/signalbridge.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class tst_SignalBridge : public QObject
{
    Q_OBJECT

private slots:
    void terminationSignalsReachTheEventLoop_data();
    void terminationSignalsReachTheEventLoop();
};

void tst_SignalBridge::terminationSignalsReachTheEventLoop_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM from a desktop session ending") << int(SIGTERM);
    QTest::newRow("SIGINT from a terminal") << int(SIGINT);
}

void tst_SignalBridge::terminationSignalsReachTheEventLoop()
{
    QFETCH(int, sig);
    SignalBridge bridge;
    // Without a handler, raise would end the test process.
    QVERIFY(bridge.isInstalled());
    QSignalSpy spy(&bridge, &SignalBridge::terminationRequested);
    raise(sig);
    // Succeeds only if the signal is emitted during the wait, not inside raise.
    QVERIFY(spy.wait(2000));
    QCOMPARE(spy.at(0).at(0).toInt(), sig);
}

QTEST_MAIN(tst_SignalBridge)
#include "tst_signalbridge.moc"
