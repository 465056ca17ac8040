#include "app/mywindow.h"
#include "app/osversion.h"
#include "app/panelglyphs.h"
#include "app/signalbridge.h"
#include "audio/audioin.h"
#include "audio/audioout.h"
#include "panel/wheelarea.h"
#include "strobe/canvas.h"
#include "strobe/strobe.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QToolTip>
#include <QtDebug>
#include <QtQml>

namespace {

void setPalettes(MyWindow &window)
{
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(":qml/4486.png")));
    window.setPalette(palette);
    palette.setBrush(QPalette::All, QPalette::ToolTipBase, QBrush(QColor(255, 255, 192)));
    QToolTip::setPalette(palette);
}

void setRootProperties(QObject *root, const SpecialChars &chars)
{
    PanelGlyphs::apply(root, PanelGlyphs::properties(chars.metrics, chars.doubleFlat(),
                                                     chars.doubleSharp()));
    root->setProperty("qtversion", QVariant(int(QT_VERSION)));
    root->setProperty("osversion", QVariant(osVersion));
    // The panel keys some of its proportions on this tag; it keeps the value it was drawn for.
    root->setProperty("platform", QVariant(QString("mac")));
}

// The connection table between the native objects and the panel's root functions. A
// failed connection means the panel and the native side disagree on a name: say so.
void connectRoot(QObject *root, Scale &scale, AudioIn &input, AudioOut &output, Canvas &canvas,
                 Strobe &strobe, MyWindow &window)
{
    const auto link = [](QObject *from, const char *signal, QObject *to, const char *slot) {
        if (!QObject::connect(from, signal, to, slot))
            qWarning() << "panel connection failed:" << signal + 1 << "->" << slot + 1;
    };
    link(&scale, SIGNAL(newFreq(QVariant)), root, SLOT(setFrequency(QVariant)));
    link(&scale, SIGNAL(newCount(QVariant)), root, SLOT(setCount(QVariant)));
    link(&scale, SIGNAL(newConcert(QVariant)), root, SLOT(setConcert(QVariant)));
    link(&scale, SIGNAL(newTrans(QVariant)), root, SLOT(setTrans(QVariant)));
    link(&scale, SIGNAL(newRefs(QVariant, QVariant, QVariant)), root,
         SLOT(setRefs(QVariant, QVariant, QVariant)));
    link(&scale, SIGNAL(setAuto(QVariant, QVariant)), root, SLOT(setAuto(QVariant, QVariant)));
    link(&scale, SIGNAL(setDials(QVariant, QVariant)), root, SLOT(setDials(QVariant, QVariant)));
    link(&input, SIGNAL(specTaken()), root, SLOT(specTaken()));
    link(&input, SIGNAL(setLevel(QVariant)), root, SLOT(setLevel(QVariant)));
    link(&input, SIGNAL(setInput(QVariant, QVariant)), root, SLOT(setInput(QVariant, QVariant)));
    input.updateDevices();
    link(&output, SIGNAL(setOutput(QVariant, QVariant)), root, SLOT(setOutput(QVariant, QVariant)));
    output.updateDevices();
    link(&canvas, SIGNAL(addCents(QVariant)), root, SLOT(addCents(QVariant)));
    link(&canvas, SIGNAL(addel(QVariant)), root, SLOT(addel(QVariant)));
    link(&strobe, SIGNAL(addCents(QVariant)), root, SLOT(addCents(QVariant)));
    link(&strobe, SIGNAL(addel(QVariant)), root, SLOT(addel(QVariant)));
    link(&strobe, SIGNAL(newTrans(QVariant)), root, SLOT(setTrans(QVariant)));
    link(&strobe, SIGNAL(newConcert(QVariant)), root, SLOT(setConcert(QVariant)));
    link(&strobe, SIGNAL(setScale(QVariant, QVariant)), root, SLOT(setScale(QVariant, QVariant)));
    link(&strobe, SIGNAL(setPitch(QVariant, QVariant)), root, SLOT(setDials(QVariant, QVariant)));
    link(&strobe, SIGNAL(sigRatio(QVariant, QVariant)), root, SLOT(setRatio(QVariant, QVariant)));
    link(&window, SIGNAL(keyPressed(QVariant)), root, SLOT(keyPressed(QVariant)));
    link(&window, SIGNAL(setAspect(QVariant)), root, SLOT(setAspect(QVariant)));
}

} // namespace

int main(int argc, char *argv[])
{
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
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(":icon/vorabell.png"));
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

    QMenu menu(&window);
    QMenuBar menuBar;
    menu.addAction("about vorabell", &window, SLOT(about()));
    menuBar.addMenu(&menu);

    setPalettes(window);

    AudioIn input(&window);
    Strobe &strobe = input.strobe;
    Canvas &canvas = strobe.canvas;
    canvas.setParent(&window);
    window.canvas = &canvas;

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QWidget *container = QWidget::createWindowContainer(&view, &window, Qt::WindowFlags());
    window.panelContainer = container;
    container->hide();
    QCoreApplication::processEvents();

    QQmlContext *context = view.rootContext();
    context->setContextProperty("window", &window);
    context->setContextProperty("input", &input);
    context->setContextProperty("inputDevices", &input.devicesModel);
    context->setContextProperty("strobe", &strobe);
    context->setContextProperty("scala", &strobe.scale);
    context->setContextProperty("noteNames", &strobe.scale.noteNames);
    context->setContextProperty("noteAbles", &strobe.scale.noteAbles);

    AudioOut output(&canvas);
    QObject::connect(&canvas, SIGNAL(setRatio(int)), &strobe, SLOT(fwdRatio(int)));
    context->setContextProperty("output", &output);
    context->setContextProperty("tone", &output.tone);
    context->setContextProperty("outputDevices", &output.devicesModel);

    view.setSource(QUrl("qrc:/main.qml"));
    QObject *root = view.rootObject();
    if (!root)
        qWarning() << "cannot find QML root object";
    else
        setRootProperties(root, canvas.chars);
    QObject::connect(&strobe.scale, SIGNAL(newFreq(qreal)), &strobe, SLOT(setFrequency(qreal)));
    if (root)
        connectRoot(root, strobe.scale, input, output, canvas, strobe, window);


    window.show();
    container->showNormal();
    QCoreApplication::processEvents();
    window.doResize(window.geometry());

    SignalBridge unixSignals;
    QObject::connect(&unixSignals, &SignalBridge::terminationRequested, &app,
                     [] { QApplication::closeAllWindows(); QCoreApplication::quit(); });

    const int result = app.exec();

    return result;
}
