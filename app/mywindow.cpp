#include "app/mywindow.h"

#include "strobe/canvas.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <QtMath>

#include <cmath>

namespace {

constexpr int AboutOpen = 32109;
constexpr int AboutRebuild = 31975;

// Nearest integer with halves going upwards.
int nearest(double x)
{
    return int(std::floor(x + 0.5));
}

} // namespace

MyWindow::MyWindow(QWidget* parent)
    : QWidget(parent)
{
    sharedBlock.attachOrExit();
    connect(&coverage, &X11Visibility::coveredChanged, this, &MyWindow::followVisibility);
}

void MyWindow::enslave()
{
    sharedBlock.enslave();
}

MyWindow::~MyWindow()
{
    // The window handle outlives this part of the object and reports its own hiding.
    if (watchedWindow) {
        watchedWindow->removeEventFilter(this);
        disconnect(watchedWindow, nullptr, this, nullptr);
    }
}

MyWindow::Layout MyWindow::computeLayout(const QRect& r, int n)
{
    Layout l;
    const int w = r.width();
    const int h = r.height();
    l.tall = w > 0 && double(h) / double(w) > 0.1 * n + 1.15;
    const int lowest = nearest(std::min(0.8, 0.15 * std::sqrt(double(n))) * h) + 20;
    // Width-to-height ratios of the panel as the QML draws it, wide and tall.
    const double ratio = l.tall ? 1.7 : 2.375;
    const int panelHeight = nearest((w - 20) / ratio);
    const int top = std::max(h - panelHeight - 20, lowest);
    l.panel = QRect(0, top, w, h - top);
    l.canvas = QRect(10, 10, w - 20, top - 10);
    return l;
}

MyWindow::Layout MyWindow::layoutOf(const QRect& r) const
{
    return computeLayout(r, bandCount());
}

// Under a fractional scale (Qt derives one from the screen's size where the desktop sets no
// Xft.dpi: 1.04 on a 100 dpi screen) the panel, drawn in software, leaves its last device
// column and row unpainted at some sizes: a black line along the window's edge. One logical
// pixel more than the window, which clips it, puts that line outside.
QRect MyWindow::panelGeometry(const QRect& panel) const
{
    const qreal ratio = devicePixelRatioF();
    return ratio == std::floor(ratio) ? panel : panel.adjusted(0, 0, 1, 1);
}

int MyWindow::bandCount() const
{
    return canvas && canvas->bands ? canvas->bands->size() : 0;
}

void MyWindow::doResize(QRect r)
{
    lastRect = r;
    if (!panelContainer)
        return;
    const Layout l = layoutOf(r);
    emit setAspect(QVariant(l.tall));
    panelContainer->setGeometry(panelGeometry(l.panel));
    if (canvas)
        canvas->setGeometry(l.canvas);
}

void MyWindow::doResize()
{
    doResize(lastRect);
}

void MyWindow::screenResized(QRect r)
{
    doResize(r);
}

void MyWindow::keyPressEvent(QKeyEvent* e)
{
    emit keyPressed(QVariant(e->key()));
}

void MyWindow::resizeEvent(QResizeEvent* e)
{
    if (e) {
        doResize(QRect(geometry().topLeft(), e->size()));
        QWidget::resizeEvent(e);
    } else {
        doResize(geometry());
    }
}

void MyWindow::showEvent(QShowEvent* e)
{
    // The sample pipeline asks for a repaint after every strobe block, about 43 a second,
    // and keeps analysing whether or not the window shows. While it is minimised, hidden or
    // fully covered the strobe need not paint: the window system then reports the window
    // as not exposed (an Expose event with isExposed() false) or not visible (a visibility
    // change to Minimized or Hidden). On X11 a window fully covered by others still counts
    // as exposed; the X server's own visibility reports tell that case apart.
    QWindow* handle = windowHandle();
    if (handle && handle != watchedWindow) {
        watchedWindow = handle;
        handle->installEventFilter(this);
        connect(handle, &QWindow::visibilityChanged, this, &MyWindow::followVisibility);
    }
    // Before the window is mapped, so that its first report is heard; again on every show
    // in case Qt has made a new native window for the same handle.
    coverage.watch(handle);
    // Nudging the size forces one layout pass once the window really exists.
    resize(width() - 1, height());
    resize(width() + 1, height());
    QWidget::showEvent(e);
}

bool MyWindow::eventFilter(QObject* watched, QEvent* e)
{
    // Seen before the window's own handling, so a window coming back into view repaints
    // the strobe in the same pass.
    if (watched == watchedWindow && e->type() == QEvent::Expose)
        followVisibility();
    return QWidget::eventFilter(watched, e);
}

void MyWindow::followVisibility()
{
    if (!canvas)
        return;
    const QWindow* handle = windowHandle();
    const bool seen = handle && handle->isExposed() && handle->visibility() != QWindow::Minimized
        && handle->visibility() != QWindow::Hidden && !coverage.covered();
    // Disabled updates make the pipeline's update() calls free; enabling them again
    // repaints the whole strobe once.
    if (canvas->updatesEnabled() != seen)
        canvas->setUpdatesEnabled(seen);
}

void MyWindow::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        activateWindow();
}

void MyWindow::moveEvent(QMoveEvent*)
{
    if (aboutState == AboutOpen)
        aboutState = AboutRebuild;
}

void MyWindow::aboutDone(int r)
{
    aboutState = r;
}

void MyWindow::about()
{
    for (;;) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const int dpi = screen ? int(screen->physicalDotsPerInch()) : 96;
        int k = std::min(avail.width() / 245, dpi / 100);
        k = std::min(k, avail.height() / 165);
        k = std::max(k, 1);
        const bool wideBox = width() >= 355 * k;
        const int extra = wideBox ? 110 * k : 0;

        QDialog box(this);
        box.setModal(true);
        box.setFixedSize(245 * k + extra, 165 * k);
        connect(&box, SIGNAL(finished(int)), this, SLOT(aboutDone(int)));

        QLabel icon(&box);
        icon.setPixmap(QPixmap(":icon/vorabell.png")
                           .scaled(96 * k, 96 * k, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        icon.setGeometry(15 * k, 15 * k, 96 * k, 96 * k);
        icon.setVisible(wideBox);

        QFont titleFont = QApplication::font();
        titleFont.setPixelSize(14 * k);
        QLabel title("<b>vorabell harmonic strobe tuner</b>", &box);
        title.setFont(titleFont);
        title.setGeometry(extra + 20 * k, 15 * k, 250 * k, 20 * k);

        QFont textFont = QApplication::font();
        textFont.setPixelSize(12 * k);
        QLabel text("version " + QApplication::applicationVersion(), &box);
        text.setFont(textFont);
        text.setOpenExternalLinks(true);
        text.setGeometry(extra + 20 * k, 31 * k, 250 * k, 85 * k);

        QPushButton ok("OK", &box);
        ok.setDefault(true);
        ok.setGeometry(extra + 170 * k, 121 * k, 60 * k, 32 * k);
        connect(&ok, SIGNAL(clicked()), &box, SLOT(reject()));

        QPushButton aboutQt("About Qt", &box);
        aboutQt.setGeometry(10 * k, 121 * k, 95 * k, 32 * k);
        aboutQt.setVisible(wideBox);
        connect(&aboutQt, SIGNAL(clicked()), qApp, SLOT(aboutQt()));

        aboutState = AboutOpen;
        box.show();
        // Waiting for events rather than polling keeps an open box from spinning a core.
        while (aboutState == AboutOpen)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (aboutState != AboutRebuild)
            return;
        box.hide();
    }
}
