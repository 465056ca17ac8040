#include "app/x11visibility.h"

#include <QCoreApplication>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

X11Visibility::X11Visibility(QObject* parent)
    : QObject(parent)
{
}

X11Visibility::~X11Visibility()
{
    if (filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11Visibility::watch(QWindow* window)
{
    // QX11Info checks the platform plugin: on Wayland or offscreen there is no X connection
    // even where a DISPLAY is set.
    if (!window || !window->handle() || !QX11Info::isPlatformX11())
        return false;
    xcb_connection_t* connection = QX11Info::connection();
    if (!connection)
        return false;
    const xcb_window_t id = xcb_window_t(window->winId());
    if (id == windowId)
        return true;

    // Only this client's selection on the window changes, and only by one bit: replacing it
    // would take away the events Qt itself selected (exposure, input, structure).
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), &error);
    if (!attributes) {
        qWarning("X11Visibility: cannot read the event mask of window 0x%x (X error %d); "
                 "the strobe keeps painting while covered",
                 unsigned(id), error ? int(error->error_code) : 0);
        std::free(error);
        return false;
    }
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    windowId = id;
    // A new native window has not been reported yet: it counts as seen until it is.
    setCovered(false);
    if (!filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filtering = true;
    }
    return true;
}

int X11Visibility::visibilityState(const void* xcbEvent, quint32 window)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    // The high bit of response_type marks an event another client sent with SendEvent; the
    // server's own reports and sent ones read the same.
    if (!event || (event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
        return -1;
    const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(xcbEvent);
    if (visibility->window != window || visibility->state > XCB_VISIBILITY_FULLY_OBSCURED)
        return -1;
    return visibility->state;
}

bool X11Visibility::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    if (windowId == 0 || eventType != "xcb_generic_event_t")
        return false;
    const int state = visibilityState(message, windowId);
    if (state >= 0)
        setCovered(state == XCB_VISIBILITY_FULLY_OBSCURED);
    // Qt has no use for the event, but other filters may.
    return false;
}

void X11Visibility::setCovered(bool covered)
{
    if (covered == isCovered)
        return;
    isCovered = covered;
    emit coveredChanged(covered);
}
