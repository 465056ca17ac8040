#include "app/mywindow.h"
#include "app/pianowindow.h"
#include "app/osversion.h"
#include "app/panelwiring.h"
#include "app/preferences.h"
#include "app/processend.h"
#include "app/signalbridge.h"
#include "audio/audioin.h"
#include "audio/audioout.h"
#include "panel/wheelarea.h"
#include "strobe/canvas.h"
#include "strobe/strobe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLoggingCategory>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTimer>
#include <QToolTip>
#include <QtDebug>
#include <QtQml>

#include <ctime>
#include <memory>

namespace {

// Milliseconds from the start of main to each start-up step, and the processor time the
// process has used by then (on a busy machine the two part ways), to see where the time to
// the first frame goes; off unless QT_LOGGING_RULES="vorabell.startup.debug=true".
Q_LOGGING_CATEGORY(startupLog, "vorabell.startup", QtWarningMsg)

QElapsedTimer startupClock;

void startupStep(const char* step)
{
    if (!startupLog().isDebugEnabled())
        return;
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    qCDebug(startupLog, "%6.1f ms, %6.1f ms CPU  %s", startupClock.nsecsElapsed() / 1e6,
            cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6, step);
}

// The panel is flat controls and text, redrawn a few times a second: Qt Quick's software
// renderer draws it in a fraction of a millisecond, while its OpenGL renderer loads the
// graphics driver first (on llvmpipe about 30 MB more memory and 400 ms more start-up,
// and more on a real GPU driver). Nothing else here draws with OpenGL, so on X11 the
// driver is not even asked which visuals it offers (Qt does that for every top-level
// window otherwise, loading the driver all the same). QT_QUICK_BACKEND or QMLSCENE_DEVICE
// still choose, and QT_XCB_GL_INTEGRATION keeps its meaning. Qt reads that variable when
// it creates the first window, whichever that is, so it stays set: the program starts no
// other program that could inherit it. Must run before any window exists.
//
// Qt has no name for its own OpenGL renderer (it is what an empty QT_QUICK_BACKEND means,
// and "opengl" only earns a warning before Qt falls back to it), so "opengl" is taken to
// ask for it.
void chooseSceneGraph()
{
    if (qgetenv("QT_QUICK_BACKEND") == "opengl") {
        qunsetenv("QT_QUICK_BACKEND");
        return;
    }
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
        || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
        return;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void setPalettes(MyWindow& window)
{
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(":qml/4486.png")));
    window.setPalette(palette);
    palette.setBrush(QPalette::All, QPalette::ToolTipBase, QBrush(QColor(255, 255, 192)));
    QToolTip::setPalette(palette);
}

// Everything the program is, from start to the moment its last object is gone.
int run(int argc, char* argv[])
{
    startupClock.start();
    osVersion = OsVersion::probe();
    if (osVersion >= 9) {
        QFont::insertSubstitution(".Lucida Grande UI", "Lucida Grande");
        QFont::insertSubstitution(".Helvetica Neue DeskInterface", "Lucida Grande");
        QFont::insertSubstitution(".SF NS Text", "Lucida Grande");
    }
    qmlRegisterType<WheelArea>("MyTools", 1, 0, "WheelArea");
    // Sharp strobe and panel on high-density screens; must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Fractional desktop scales (125 %, 150 %) stay fractional instead of rounding to 1x or 2x.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    chooseSceneGraph();
    QApplication app(argc, argv);
    // Listening from the start: a SIGTERM while the window comes up (a session ending, a
    // script that starts and stops the tuner) would otherwise end it by the default action,
    // with status 143 and nothing saved. Before the event loop runs, quit() is forgotten,
    // so the request is also remembered.
    SignalBridge unixSignals;
    bool endRequested = false;
    QObject::connect(&unixSignals, &SignalBridge::terminationRequested, &app, [&endRequested] {
        endRequested = true;
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    startupStep("application object");
    // Every size the build scaled the drawing to (CMakeLists.txt lists them).
    QIcon windowIcon;
    const QDir icons(QStringLiteral(":/icon"), QStringLiteral("window-*.png"));
    for (const QString& name : icons.entryList())
        windowIcon.addFile(icons.filePath(name));
    QApplication::setWindowIcon(windowIcon);
    QCoreApplication::setOrganizationName("vorabell");
    QCoreApplication::setOrganizationDomain("vorabell.org");
    QCoreApplication::setApplicationName("vorabell");
    QCoreApplication::setApplicationVersion("1." + QString::number(14));
    // Lets Wayland compositors match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName("org.vorabell.vorabell");
    QApplication::setFont(QFont("Arial"));
    // The scale dialog opens at the relative folder "scala": next to a bundle only where
    // one really holds it, so a kernel numbering never moves the working directory away.
    if (osVersion >= 9 && QDir(QCoreApplication::applicationDirPath() + "/../../../scala").exists())
        QDir::setCurrent(QCoreApplication::applicationDirPath() + "/../../..");

    MyWindow window;
    window.setWindowTitle("vorabell");
    startupStep("main window");

    QMenu menu(&window);
    QMenuBar menuBar;
    menu.addAction("about vorabell", &window, SLOT(about()));
    menuBar.addMenu(&menu);

    setPalettes(window);
    startupStep("menu and palettes");

    AudioIn input(&window);
    Strobe& strobe = input.strobe;
    // The piano window, made when first asked for: Ctrl+P anywhere in the program, or the
    // menu where the desktop shows one. Declared after the input it listens to, so it is
    // gone before the input is.
    std::unique_ptr<PianoWindow> piano;
    QAction* pianoAction = menu.addAction(QObject::tr("piano tuning\u2026"));
    pianoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    pianoAction->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(pianoAction);
    QObject::connect(pianoAction, &QAction::triggered, &window, [&piano, &input] {
        if (!piano)
            piano = std::make_unique<PianoWindow>(input);
        piano->show();
        piano->raise();
        piano->activateWindow();
    });
    Canvas& canvas = strobe.canvas;
    canvas.setParent(&window);
    window.canvas = &canvas;
    startupStep("audio input, strobe and display");

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QWidget* container = QWidget::createWindowContainer(&view, &window, Qt::WindowFlags());
    window.panelContainer = container;
    container->hide();
    QCoreApplication::processEvents();
    startupStep("panel view and container");

    QQmlContext* context = view.rootContext();
    PanelWiring::ContextObjects inputSide;
    inputSide.window = &window;
    inputSide.input = &input;
    inputSide.inputDevices = &input.devicesModel;
    inputSide.strobe = &strobe;
    inputSide.scala = &strobe.scale;
    inputSide.noteNames = &strobe.scale.noteNames;
    inputSide.noteAbles = &strobe.scale.noteAbles;
    PanelWiring::expose(context, inputSide);

    AudioOut output(&canvas);
    PanelWiring wiring(window, input, output);
    wiring.connectDisplay();
    PanelWiring::ContextObjects outputSide;
    outputSide.output = &output;
    outputSide.tone = &output.tone;
    outputSide.outputDevices = &output.devicesModel;
    PanelWiring::expose(context, outputSide);
    startupStep("audio output");

    // Built at the size and in the layout it will be shown in: loaded at a guessed size, the
    // panel was laid out and drawn once for nothing before the real size arrived.
    Preferences::restoreGeometry(&window);
    const MyWindow::Layout first = window.layoutOf(QRect(QPoint(), window.size()));
    const QSize panelSize = window.panelGeometry(first.panel).size();
    view.resize(panelSize);
    QObject* root = wiring.loadPanel(view, QUrl("qrc:/main.qml"),
                                     {{QStringLiteral("tall"), first.tall},
                                      {QStringLiteral("width"), panelSize.width()},
                                      {QStringLiteral("height"), panelSize.height()}});
    startupStep("panel loaded and connected");
    strobe.loadSettings(root);
    startupStep("preferences loaded");

    if (startupLog().isDebugEnabled()) {
        // Connected before the first show: the software renderer draws the first frame
        // while the window is being shown.
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, &window,
            [] {
                static bool first = true;
                if (first)
                    startupStep("first panel frame");
                first = false;
            },
            Qt::DirectConnection);
    }
    window.show();
    container->showNormal();
    QCoreApplication::processEvents();
    window.doResize(window.geometry());
    startupStep("window shown and laid out");
    if (startupLog().isDebugEnabled())
        QTimer::singleShot(0, &window, [] { startupStep("event loop running"); });

    const int result = endRequested ? 0 : app.exec();
    strobe.saveSettings();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    ProcessEnd::now(run(argc, argv));
}
