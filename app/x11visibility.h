#ifndef X11VISIBILITY_H
#define X11VISIBILITY_H

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWindow;

// Whether other windows cover a top-level window completely. Qt 5.15 on X11 counts a mapped
// window as exposed even when every pixel of it lies under other windows, so the strobe
// would go on painting about 43 frames a second that nobody sees. The X server does tell a
// client that asks (VisibilityChangeMask) with VisibilityNotify events; this class adds that
// bit to the window's event mask and reads the events as they pass through Qt.
//
// Under a compositing window manager every window is redirected off screen and the server
// reports it unobscured whatever lies above it: then the window is never taken for covered
// and the strobe simply keeps drawing, as it did before. Off X11 (Wayland, offscreen) the
// class does nothing and reports the window uncovered.
class X11Visibility : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit X11Visibility(QObject* parent = nullptr);
    ~X11Visibility() override;

    // Starts following the native window behind `window`, or follows it again when Qt has
    // replaced that native window. Returns false, and changes nothing, off X11 or when the
    // window has no native window yet. Call it before the window is mapped to hear its
    // first state; until a report comes the window counts as uncovered.
    bool watch(QWindow* window);

    bool covered() const { return isCovered; }

    // The X visibility state (0 unobscured, 1 partially, 2 fully obscured) that an xcb
    // event reports for `window`, or -1 when it is no visibility report for that window.
    static int visibilityState(const void* xcbEvent, quint32 window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

signals:
    void coveredChanged(bool covered);

public slots:
    // What the server last reported; the event filter calls it, and a test may.
    void setCovered(bool covered);

private:
    quint32 windowId = 0; // 0 while no window is followed
    bool isCovered = false;
    bool filtering = false;
};

#endif // X11VISIBILITY_H
