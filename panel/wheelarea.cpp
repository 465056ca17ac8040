#include "panel/wheelarea.h"

#include <QWheelEvent>

WheelArea::WheelArea(QQuickItem* parent)
    : QQuickItem(parent)
{
}

// The orientation is the axis with the larger movement, as Qt's older single-axis wheel
// events reported it; a touchpad's mostly sideways swipe therefore stays horizontal.
void WheelArea::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.isNull())
        event->ignore();
    else if (qAbs(delta.x()) > qAbs(delta.y()))
        emit horizontalWheel(delta.x());
    else
        emit verticalWheel(delta.y());
}
