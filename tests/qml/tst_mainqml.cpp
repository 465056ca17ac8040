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

#include "panel/wheelarea.h"
#include "tests/qml/fakes.h"

namespace {
QStringList* messages = nullptr;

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

void tst_MainQml::settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void tst_MainQml::initTestCase()
{
    messages = &warnings;
    previous = qInstallMessageHandler(collect);
    qmlRegisterType<WheelArea>("MyTools", 1, 0, "WheelArea");

    fakes = new FakeNative(this);
    view = new QQuickView;
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(950, 420);
    fakes->expose(view->rootContext());
    view->setSource(QUrl("qrc:/main.qml"));
    root = view->rootObject();
    QVERIFY2(root, qPrintable(warnings.join('\n')));

    // The glyphs start-up sets when the font has them.
    root->setProperty("add", QChar(0x2295));
    root->setProperty("del", QChar(0x2297));
    root->setProperty("flat", QChar(0x266D));
    root->setProperty("flat2", QString::fromUtf16(u"\U0001D12B"));
    root->setProperty("sharp", QChar(0x266F));
    root->setProperty("sharp2", QString::fromUtf16(u"\U0001D12A"));
    root->setProperty("cross", QChar(0x2723));
    root->setProperty("info", QChar(0x2139));
    root->setProperty("freeze", QString(QChar(0x2746)));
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

void tst_MainQml::connectionsOfStartUpReachThePanel()
{
    struct Link { QObject* sender; const char* signal; const char* slot; };
    FakeScale* s = &fakes->scale;
    FakeStrobe* st = &fakes->strobe;
    const Link links[] = {
        {s, SIGNAL(newFreq(QVariant)), SLOT(setFrequency(QVariant))},
        {s, SIGNAL(newCount(QVariant)), SLOT(setCount(QVariant))},
        {s, SIGNAL(newConcert(QVariant)), SLOT(setConcert(QVariant))},
        {s, SIGNAL(newTrans(QVariant)), SLOT(setTrans(QVariant))},
        {s, SIGNAL(newRefs(QVariant,QVariant,QVariant)), SLOT(setRefs(QVariant,QVariant,QVariant))},
        {s, SIGNAL(setAuto(QVariant,QVariant)), SLOT(setAuto(QVariant,QVariant))},
        {s, SIGNAL(setDials(QVariant,QVariant)), SLOT(setDials(QVariant,QVariant))},
        {&fakes->input, SIGNAL(specTaken()), SLOT(specTaken())},
        {&fakes->input, SIGNAL(setLevel(QVariant)), SLOT(setLevel(QVariant))},
        {&fakes->input, SIGNAL(setInput(QVariant,QVariant)), SLOT(setInput(QVariant,QVariant))},
        {&fakes->output, SIGNAL(setOutput(QVariant,QVariant)), SLOT(setOutput(QVariant,QVariant))},
        {&fakes->canvas, SIGNAL(addCents(QVariant)), SLOT(addCents(QVariant))},
        {&fakes->canvas, SIGNAL(addel(QVariant)), SLOT(addel(QVariant))},
        {st, SIGNAL(addCents(QVariant)), SLOT(addCents(QVariant))},
        {st, SIGNAL(addel(QVariant)), SLOT(addel(QVariant))},
        {st, SIGNAL(newTrans(QVariant)), SLOT(setTrans(QVariant))},
        {st, SIGNAL(newConcert(QVariant)), SLOT(setConcert(QVariant))},
        {st, SIGNAL(setScale(QVariant,QVariant)), SLOT(setScale(QVariant,QVariant))},
        {st, SIGNAL(setPitch(QVariant,QVariant)), SLOT(setDials(QVariant,QVariant))},
        {st, SIGNAL(sigRatio(QVariant,QVariant)), SLOT(setRatio(QVariant,QVariant))},
        {&fakes->window, SIGNAL(keyPressed(QVariant)), SLOT(keyPressed(QVariant))},
        {&fakes->window, SIGNAL(setAspect(QVariant)), SLOT(setAspect(QVariant))},
    };
    for (const Link& l : links)
        QVERIFY2(QObject::connect(l.sender, l.signal, root, l.slot), l.slot);

    emit s->newFreq(QVariant(261.6256));
    emit s->newCount(QVariant(12));
    emit s->newConcert(QVariant(415.3));
    emit s->newTrans(QVariant(2));
    emit s->newRefs(QVariant(440.0), QVariant(9), QVariant(4));
    emit s->setAuto(QVariant(4), QVariant(3));
    emit s->setDials(QVariant(7), QVariant(5));
    emit fakes->input.specTaken();
    emit fakes->input.setLevel(QVariant(1.2));
    emit fakes->input.setInput(QVariant(1), QVariant(0));
    emit fakes->output.setOutput(QVariant(1), QVariant(0));
    emit fakes->canvas.addCents(QVariant(3));
    emit fakes->canvas.addel(QVariant(QString(QChar(0x2297))));
    emit st->addCents(QVariant(-1));
    emit st->addel(QVariant(QString(QChar(0x2295))));
    emit st->newTrans(QVariant(0));
    emit st->newConcert(QVariant(440.0));
    emit st->setScale(QVariant(QString("werckmeister3")), QVariant(QString("Werckmeister III")));
    emit st->setPitch(QVariant(9), QVariant(4));
    emit st->sigRatio(QVariant(-250), QVariant(0));
    emit st->sigRatio(QVariant(3), QVariant(2));
    emit fakes->window.setAspect(QVariant(true));
    emit fakes->window.keyPressed(QVariant(int(Qt::Key_D)));
    emit fakes->window.setAspect(QVariant(false));
    settle();

    QCOMPARE(root->property("frozen").toInt(), 0);
    QVERIFY(fakes->input.count("deviceChanged(1)") == 1);
    QVERIFY(fakes->output.count("deviceChanged(1)") == 1);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_MainQml::preferenceLoaderCallsByName()
{
    QVariant ignored;
    QVERIFY(QMetaObject::invokeMethod(root, "setPrefs", Q_RETURN_ARG(QVariant, ignored),
                                      Q_ARG(QVariant, 5), Q_ARG(QVariant, 0), Q_ARG(QVariant, 5),
                                      Q_ARG(QVariant, 1), Q_ARG(QVariant, 4), Q_ARG(QVariant, 0)));
    for (const char* name : {"hertz", "retro", "map", "enslave", "enslave"})
        QVERIFY2(QMetaObject::invokeMethod(root, name), name);
    settle();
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
    for (int k : keys)
        QVERIFY(QMetaObject::invokeMethod(root, "keyPressed", Q_ARG(QVariant, k)));
    settle(700);
    QVERIFY(root->property("flipper").value<QObject*>()->property("flipped").toBool());
    QTest::keyClick(view, Qt::Key_Escape);
    settle(700);
    QVERIFY(!root->property("flipper").value<QObject*>()->property("flipped").toBool());
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_MainQml::bothAspectsLayOutQuietly()
{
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
    delete view;
    view = nullptr;
    qInstallMessageHandler(previous);
    messages = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QTEST_MAIN(tst_MainQml)

#include "tst_mainqml.moc"
