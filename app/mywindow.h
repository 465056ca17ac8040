#ifndef MYWINDOW_H
#define MYWINDOW_H

#include "app/sharedblock.h"
#include "app/x11visibility.h"

#include <QRect>
#include <QVariant>
#include <QWidget>

class Canvas;
class QWindow;

// Top-level window of the tuner. No layout manager: the strobe display sits at the top
// and the panel container below it, placed by doResize so that the panel keeps the
// proportions its QML draws.
class MyWindow : public QWidget
{
    Q_OBJECT

public:
    // Result of the layout arithmetic, kept apart from the widgets so it can be checked
    // for any size and band count.
    struct Layout
    {
        bool tall = false;
        QRect panel;
        QRect canvas;
    };

    explicit MyWindow(QWidget* parent = nullptr);
    ~MyWindow() override;

    static Layout computeLayout(const QRect& r, int bandCount);
    // The layout for `r` with the bands the strobe shows now.
    Layout layoutOf(const QRect& r) const;
    // Where the panel container goes for a layout's panel rectangle (see the .cpp).
    QRect panelGeometry(const QRect& panel) const;

    int aboutState = 0;                // 32109 while the About box is open, 31975 asks for a rebuild
    QRect lastRect;                    // last rectangle given to doResize
    Canvas* canvas = nullptr;          // not owned; set by main
    QWidget* panelContainer = nullptr; // not owned (Qt child); set by main
    SharedBlock sharedBlock;           // the link to other running strobes
    X11Visibility coverage;            // whether other windows hide this one entirely

signals:
    void keyPressed(QVariant key);
    void setAspect(QVariant tall);

public slots:
    void aboutDone(int r);
    void doResize();
    void doResize(QRect r);
    void screenResized(QRect r);
    void about();
    void enslave();
    // Repaints the strobe only while someone can see it (see showEvent).
    void followVisibility();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int bandCount() const;
    QWindow* watchedWindow = nullptr;
};

#endif // MYWINDOW_H
