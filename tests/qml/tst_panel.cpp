// Qt Quick Test runner for the panel's QML tests (tst_*.qml beside this file).
// Every test file gets its own engine, and with it fresh fakes of the native
// objects under the context names that start-up uses.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "panel/wheelarea.h"
#include "tests/qml/fakes.h"

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qmlRegisterType<WheelArea>("MyTools", 1, 0, "WheelArea");
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* fakes = new FakeNative(engine);
        fakes->expose(engine->rootContext());
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_panel, Setup)

#include "tst_panel.moc"
