// Loads main.qml the way start-up does: context properties, root properties,
// every signal connection of the start-up table, the preference loader's calls by
// name. The panel is reached only through names, so a renamed function or a
// changed argument count shows up here as a failed connect or invokeMethod, and
// any QML warning (binding loop, undefined property, missing file) fails the test.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/panelglyphs.h"
#include "app/panelwiring.h"
#include "panel/wheelarea.h"
#include "tests/qml/fakes.h"

namespace {
// A message handler is a plain function without a context argument, so it reaches the test's list
// through this pointer. While it is null, collect() drops the text.
QStringList* messages = nullptr;

// Passes nothing on to the previous handler: a collected warning is seen only in the message of a
// failing QVERIFY2.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    // Harmless notices of the offscreen platform, not of the panel.
    if (text.contains("propagateSizeHints") || text.contains("XDG_RUNTIME_DIR"))
        return;
    if (messages)
        messages->append(text);
}
} // namespace

// The tests run in declaration order on one loaded panel and build on each other's state. Neither
// `warnings` nor the logs of the fakes are emptied in between, so an early warning fails each
// later check of the list too, and call counts reach back to the start.
class tst_MainQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithoutWarnings();
    void connectionsOfStartUpReachThePanel();
    void preferenceLoaderCallsByName();
    void everyMappedKeyRunsQuietly();
    void bothAspectsLayOutQuietly();
    void cleanupTestCase();

private:
    void settle(int ms = 50);
    QStringList warnings;
    QtMessageHandler previous = nullptr;
    FakeNative* fakes = nullptr;
    QQuickView* view = nullptr;
    QObject* root = nullptr;
};

// Handles events until ms have passed, even when none are pending, so that timers and animations
// in the QML get their turn. The 10 limits a single pass to about that many milliseconds.
void tst_MainQml::settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void tst_MainQml::initTestCase()
{
    // Set ahead of the handler and the view, so that warnings from loading the panel are collected
    // too.
    messages = &warnings;
    previous = qInstallMessageHandler(collect);
    qmlRegisterType<WheelArea>("MyTools", 1, 0, "WheelArea");

    fakes = new FakeNative(this);
    view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(950, 420);
    // The type and the context properties have to be in place before setSource, which creates the
    // objects and evaluates their bindings.
    fakes->expose(view->rootContext());
    view->setSource(QUrl("qrc:/main.qml"));
    // Null if the source did not load; the collected warnings then give the reason. A failure here
    // makes QtTest skip the test functions.
    root = view->rootObject();
    QVERIFY2(root, qPrintable(warnings.join('\n')));

    // The glyphs start-up sets when the font has them all.
    PanelGlyphs::apply(root, PanelGlyphs::properties([](QChar) { return true; }));
    root->setProperty("qtversion", int(QT_VERSION));
    root->setProperty("osversion", 19);
    root->setProperty("platform", QString("mac"));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    settle();
}

void tst_MainQml::startsWithoutWarnings()
{
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Every link of start-up's table is made to the real panel from a stand-in of its sender,
// and each is then driven once: a link added to the table without a row here fails, so
// no connection reaches the panel untried.
void tst_MainQml::connectionsOfStartUpReachThePanel()
{
    // A string-based connect gives a false result if either signature does not exist. The
    // connections stay in place for the tests that follow.
    for (const PanelWiring::Link& l : PanelWiring::links())
        QVERIFY2(QObject::connect(fakes->sender(l.sender), l.signal, root, l.slot), l.slot);

    using W = PanelWiring;
    // One signal to send. Three arguments are the most that are passed on, which is what newRefs
    // needs.
    struct Emission
    {
        W::Sender sender;
        const char* signal;
        QVariantList args;
    };
    // Sent from top to bottom, and some later rows replace earlier values: newTrans gives 2 and
    // then 0, setAspect true and then false. sigRatio comes twice, once with 0 as its second
    // argument and once with 3 and 2.
    const Emission emissions[] = {
        {W::FromScale, SIGNAL(newFreq(QVariant)), {261.6256}},
        {W::FromScale, SIGNAL(newCount(QVariant)), {12}},
        {W::FromScale, SIGNAL(newConcert(QVariant)), {415.3}},
        {W::FromScale, SIGNAL(newTrans(QVariant)), {2}},
        {W::FromScale, SIGNAL(newRefs(QVariant, QVariant, QVariant)), {440.0, 9, 4}},
        {W::FromScale, SIGNAL(setAuto(QVariant, QVariant)), {4, 3}},
        {W::FromScale, SIGNAL(setDials(QVariant, QVariant)), {7, 5}},
        {W::FromInput, SIGNAL(specTaken()), {}},
        {W::FromInput, SIGNAL(setLevel(QVariant)), {1.2}},
        {W::FromInput, SIGNAL(setInput(QVariant, QVariant)), {1, 0}},
        {W::FromOutput, SIGNAL(setOutput(QVariant, QVariant)), {1, 0}},
        {W::FromDisplay, SIGNAL(addCents(QVariant)), {3}},
        {W::FromDisplay, SIGNAL(addel(QVariant)), {QString(QChar(0x2297))}},
        {W::FromStrobe, SIGNAL(addCents(QVariant)), {-1}},
        {W::FromStrobe, SIGNAL(addel(QVariant)), {QString(QChar(0x2295))}},
        {W::FromStrobe, SIGNAL(newTrans(QVariant)), {0}},
        {W::FromStrobe, SIGNAL(newConcert(QVariant)), {440.0}},
        {W::FromStrobe,
         SIGNAL(setScale(QVariant, QVariant)),
         {QString("werckmeister3"), QString("Werckmeister III")}},
        {W::FromStrobe, SIGNAL(setPitch(QVariant, QVariant)), {9, 4}},
        {W::FromStrobe, SIGNAL(sigRatio(QVariant, QVariant)), {-250, 0}},
        {W::FromStrobe, SIGNAL(sigRatio(QVariant, QVariant)), {3, 2}},
        {W::FromWindow, SIGNAL(setAspect(QVariant)), {true}},
        {W::FromWindow, SIGNAL(keyPressed(QVariant)), {int(Qt::Key_D)}},
        {W::FromWindow, SIGNAL(setAspect(QVariant)), {false}},
    };
    // SIGNAL() puts a code digit before the signature.
    const auto signature = [](const char* signal) {
        // Normalizing removes the blanks after commas, so differently spaced signatures compare
        // equal. indexOfSignal() below needs this form as well.
        return QMetaObject::normalizedSignature(signal + 1);
    };
    for (const PanelWiring::Link& l : PanelWiring::links()) {
        bool driven = false;
        // The sender has to match too, because signatures repeat: addCents(QVariant) comes from
        // both FromDisplay and FromStrobe, and a row for one does not cover the other.
        for (const Emission& e : emissions)
            driven = driven || (e.sender == l.sender && signature(e.signal) == signature(l.signal));
        QVERIFY2(
            driven,
            qPrintable(QString("no emission drives the link %1 -> %2").arg(l.signal + 1, l.slot + 1)));
    }

    for (const Emission& e : emissions) {
        QObject* sender = fakes->sender(e.sender);
        const int index = sender->metaObject()->indexOfSignal(signature(e.signal));
        QVERIFY2(index >= 0, e.signal + 1);
        // invoke() stops at the first argument without a name, so entries left at their default
        // are not passed and specTaken() goes out with none.
        QGenericArgument args[3];
        // Q_ARG stores only the address of the value. It points into `emissions`, which outlives
        // the call; a local copy made in this loop would be gone by then.
        for (int i = 0; i < e.args.size() && i < 3; ++i)
            args[i] = Q_ARG(QVariant, e.args[i]);
        // A direct call has run the panel's handlers when it returns; settle() afterwards is for
        // whatever they put off.
        QVERIFY2(sender->metaObject()->method(index).invoke(sender, Qt::DirectConnection, args[0],
                                                            args[1], args[2]),
                 e.signal + 1);
    }
    settle();

    QCOMPARE(root->property("frozen").toInt(), 0);
    // Exactly one such call since the fakes were made, so a panel that reports the device twice
    // fails as well as one that never does.
    QVERIFY(fakes->input.count("deviceChanged(1)") == 1);
    QVERIFY(fakes->output.count("deviceChanged(1)") == 1);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_MainQml::preferenceLoaderCallsByName()
{
    QVariant ignored;
    // The values are not checked afterwards. What counts is that a function with six parameters is
    // found and runs without a warning.
    QVERIFY(QMetaObject::invokeMethod(root, "setPrefs", Q_RETURN_ARG(QVariant, ignored),
                                      Q_ARG(QVariant, 5), Q_ARG(QVariant, 0), Q_ARG(QVariant, 5),
                                      Q_ARG(QVariant, 1), Q_ARG(QVariant, 4), Q_ARG(QVariant, 0)));
    // Each of these has to reach the call of the same name on a fake. enslave is there twice and
    // must arrive twice.
    for (const char* name : {"hertz", "retro", "map", "enslave", "enslave"})
        QVERIFY2(QMetaObject::invokeMethod(root, name), name);
    settle();
    // The logs still hold everything since loading, so a count of 1 also shows that neither
    // start-up nor the earlier tests made this call. The test that presses all keys therefore has
    // to come later.
    QCOMPARE(fakes->strobe.count("hertz"), 1);
    QCOMPARE(fakes->strobe.count("retro"), 1);
    QCOMPARE(fakes->strobe.count("map"), 1);
    QCOMPARE(fakes->window.count("enslave"), 2);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_MainQml::everyMappedKeyRunsQuietly()
{
    const int keys[] = {Qt::Key_Q, Qt::Key_W, Qt::Key_A, Qt::Key_Y, Qt::Key_Z, Qt::Key_S,
                        Qt::Key_X, Qt::Key_E, Qt::Key_D, Qt::Key_C, Qt::Key_R, Qt::Key_F,
                        Qt::Key_V, Qt::Key_T, Qt::Key_G, Qt::Key_B, Qt::Key_H, Qt::Key_N,
                        Qt::Key_J, Qt::Key_M, Qt::Key_U, Qt::Key_U, Qt::Key_K, Qt::Key_Escape};
    // Calls the panel's function directly, so keyboard focus plays no part. The Escape further
    // down goes through the window instead and tests that way in.
    for (int k : keys)
        QVERIFY(QMetaObject::invokeMethod(root, "keyPressed", Q_ARG(QVariant, k)));
    // Much longer than the default 50 ms, so that timed changes set off by the keys are over
    // before `flipped` is read.
    settle(700);
    QVERIFY(root->property("flipper").value<QObject*>()->property("flipped").toBool());
    QTest::keyClick(view, Qt::Key_Escape);
    settle(700);
    QVERIFY(!root->property("flipper").value<QObject*>()->property("flipped").toBool());
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_MainQml::bothAspectsLayOutQuietly()
{
    // The aspect comes from the call, not from the window's shape: the size used for tall, 420 by
    // 280, is still wider than high. With the wide case last the window ends at its first size.
    // Escape goes out twice per aspect, so the panel is flipped and turned back in each.
    for (bool tall : {true, false}) {
        QVERIFY(QMetaObject::invokeMethod(root, "setAspect", Q_ARG(QVariant, tall)));
        view->resize(tall ? 420 : 950, tall ? 280 : 420);
        settle();
        QMetaObject::invokeMethod(root, "keyPressed", Q_ARG(QVariant, int(Qt::Key_Escape)));
        settle(700);
        QMetaObject::invokeMethod(root, "keyPressed", Q_ARG(QVariant, int(Qt::Key_Escape)));
        settle(700);
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_MainQml::cleanupTestCase()
{
    // The view goes first, while the fakes and the handler are still there, so warnings from
    // tearing down the QML are collected for the last check. The old handler is back before the
    // list pointer is cleared.
    delete view;
    view = nullptr;
    qInstallMessageHandler(previous);
    messages = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QTEST_MAIN(tst_MainQml)

#include "tst_mainqml.moc"
