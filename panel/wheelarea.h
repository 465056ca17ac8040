#ifndef WHEELAREA_H
#define WHEELAREA_H

#include <QQuickItem>

// A QML item that turns wheel events into signals; registered as "WheelArea" in
// "MyTools" 1.0 by the application before the panel is loaded.
class WheelArea : public QQuickItem
{
    Q_OBJECT

public:
    explicit WheelArea(QQuickItem* parent = nullptr);

signals:
    void verticalWheel(int delta); // eighths of a degree, 120 per notch
    void horizontalWheel(int delta);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

#endif
