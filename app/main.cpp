#include "app/mywindow.h"
#include "app/osversion.h"
#include "app/panelglyphs.h"
#include "app/signalbridge.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QToolTip>
#include <QtDebug>

namespace {

void setPalettes(MyWindow &window)
{
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QPixmap(":qml/4486.png")));
    window.setPalette(palette);
    palette.setBrush(QPalette::All, QPalette::ToolTipBase, QBrush(QColor(255, 255, 192)));
    QToolTip::setPalette(palette);
}

void setRootProperties(QObject *root)
{
    const QFontMetrics fm(QApplication::font());
    const auto pair = [&fm](ushort high, ushort low, const char *fallback) {
        return fm.inFont(QChar(high)) && fm.inFont(QChar(low))
                   ? QString(QChar(high)) + QChar(low) : QString(fallback);
    };
    PanelGlyphs::apply(root, PanelGlyphs::properties(fm, pair(0xD834, 0xDD2B, "B"),
                                                     pair(0xD834, 0xDD2A, "x")));
    root->setProperty("qtversion", QVariant(int(QT_VERSION)));
    root->setProperty("osversion", QVariant(osVersion));
    // The panel keys some of its proportions on this tag; it keeps the value it was drawn for.
    root->setProperty("platform", QVariant(QString("mac")));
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
    // Sharp strobe and panel on high-density screens; must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(":icon/vorabell.png"));
    QCoreApplication::setOrganizationName("vorabell");
    QCoreApplication::setOrganizationDomain("vorabell.org");
    QCoreApplication::setApplicationName("vorabell");
    QCoreApplication::setApplicationVersion("1." + QString::number(14));
    QApplication::setFont(QFont("Arial"));
    if (osVersion >= 9 && QDir(QCoreApplication::applicationDirPath() + "/../../../scala").exists())
        QDir::setCurrent(QCoreApplication::applicationDirPath() + "/../../..");

    MyWindow window;
    window.setWindowTitle("vorabell");

    QMenu menu(&window);
    QMenuBar menuBar;
    menu.addAction("about vorabell", &window, SLOT(about()));
    menuBar.addMenu(&menu);

    setPalettes(window);

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QWidget *container = QWidget::createWindowContainer(&view, &window, Qt::WindowFlags());
    window.panelContainer = container;
    container->hide();
    QCoreApplication::processEvents();

    QQmlContext *context = view.rootContext();
    context->setContextProperty("window", &window);

    view.setSource(QUrl("qrc:/main.qml"));
    QObject *root = view.rootObject();
    if (!root)
        qWarning() << "cannot find QML root object";
    else
        setRootProperties(root);

    if (root) {
        QObject::connect(&window, SIGNAL(keyPressed(QVariant)), root, SLOT(keyPressed(QVariant)));
        QObject::connect(&window, SIGNAL(setAspect(QVariant)), root, SLOT(setAspect(QVariant)));
    }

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
