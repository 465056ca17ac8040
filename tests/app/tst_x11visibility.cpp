#include "app/x11visibility.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

class tst_X11Visibility : public QObject
{
    Q_OBJECT

private slots:
    void visibilityState_data();
    void visibilityState();
    void offX11ItFollowsNothingAndHearsNothing();
    void coveredChangesAreReportedOnce();
};

namespace {

constexpr quint32 Ours = 0x2a00007;
constexpr quint32 Other = 0x2c00003;

// A 32-byte wire event as the xcb plugin hands it to the filters.
xcb_visibility_notify_event_t visibilityEvent(quint32 window, quint8 state, bool sent = false)
{
    xcb_visibility_notify_event_t e = {};
    e.response_type = XCB_VISIBILITY_NOTIFY | (sent ? 0x80 : 0);
    e.window = window;
    e.state = state;
    return e;
}

} // namespace

void tst_X11Visibility::visibilityState_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<int>("state");

    auto bytes = [](const auto& e) { return QByteArray(reinterpret_cast<const char*>(&e), sizeof e); };
    QTest::newRow("unobscured") << bytes(visibilityEvent(Ours, XCB_VISIBILITY_UNOBSCURED)) << 0;
    QTest::newRow("partly obscured")
        << bytes(visibilityEvent(Ours, XCB_VISIBILITY_PARTIALLY_OBSCURED)) << 1;
    QTest::newRow("fully obscured") << bytes(visibilityEvent(Ours, XCB_VISIBILITY_FULLY_OBSCURED)) << 2;
    QTest::newRow("sent by another client, still read")
        << bytes(visibilityEvent(Ours, XCB_VISIBILITY_FULLY_OBSCURED, true)) << 2;
    QTest::newRow("another window's report is not ours")
        << bytes(visibilityEvent(Other, XCB_VISIBILITY_FULLY_OBSCURED)) << -1;
    QTest::newRow("a state X does not define is ignored") << bytes(visibilityEvent(Ours, 3)) << -1;

    // An Expose of the same window: its window field sits where a visibility report has it.
    xcb_expose_event_t expose = {};
    expose.response_type = XCB_EXPOSE;
    expose.window = Ours;
    QTest::newRow("an expose event is no visibility report") << bytes(expose) << -1;
}

void tst_X11Visibility::visibilityState()
{
    QFETCH(QByteArray, event);
    QFETCH(int, state);
    QCOMPARE(X11Visibility::visibilityState(event.constData(), Ours), state);
}

void tst_X11Visibility::offX11ItFollowsNothingAndHearsNothing()
{
    // ctest runs it on the offscreen platform, which has no X connection at all.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("needs a platform other than X11 (QT_QPA_PLATFORM=offscreen)");
    X11Visibility visibility;
    QSignalSpy changes(&visibility, &X11Visibility::coveredChanged);
    QVERIFY(!visibility.watch(nullptr));
    QWidget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!visibility.watch(w.windowHandle()));

    // With no window followed, even a report naming window 0 changes nothing.
    xcb_visibility_notify_event_t e = visibilityEvent(0, XCB_VISIBILITY_FULLY_OBSCURED);
    QVERIFY(!visibility.nativeEventFilter("xcb_generic_event_t", &e, nullptr));
    QVERIFY(!visibility.covered());
    QCOMPARE(changes.count(), 0);
}

void tst_X11Visibility::coveredChangesAreReportedOnce()
{
    X11Visibility visibility;
    QSignalSpy changes(&visibility, &X11Visibility::coveredChanged);
    // The server repeats a state whenever the stacking changes without changing it.
    for (bool covered : {true, true, false, false, true})
        visibility.setCovered(covered);
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
    QCOMPARE(changes.at(2).at(0).toBool(), true);
    QVERIFY(visibility.covered());
}

QTEST_MAIN(tst_X11Visibility)
#include "tst_x11visibility.moc"
