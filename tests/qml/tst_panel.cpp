// Qt Quick Test runner for the panel's QML tests (tst_*.qml beside this file).
// Every test file gets its own engine, and with it fresh fakes of the native
// objects under the context names that start-up uses.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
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
        // The program asks for Arial, which many systems answer with a wider face;
        // the texts must fit in whatever comes.
        QGuiApplication::setFont(QFont("Arial"));
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* fakes = new FakeNative(engine);
        fakes->expose(engine->rootContext());
        // The scale button shows a library scale by its file name without ".scl".
        QStringList names;
        for (const QString& file : QDir(SCALE_LIBRARY_DIR).entryList({"*.scl"}, QDir::Files))
            names << file.chopped(4);
        engine->rootContext()->setContextProperty("libraryNames", names);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_panel, Setup)

#include "tst_panel.moc"
