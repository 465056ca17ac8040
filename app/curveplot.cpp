#include "app/curveplot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

CurvePlot::CurvePlot(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(200, 100);
}

void CurvePlot::setCurve(const QVector<double>& o, const QVector<int>& s)
{
    offsets = o;
    sampled = s;
    update();
}

void CurvePlot::setCurrentKey(int key)
{
    if (key == current)
        return;
    current = key;
    update();
}

void CurvePlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(40, 8, -8, -20);
    p.fillRect(rect(), QColor(20, 24, 28, 200));
    double most = 10.0;
    for (double c : qAsConst(offsets))
        most = std::max(most, std::fabs(c));
    most = 10.0 * std::ceil(most / 10.0);
    auto x = [&](double key) { return frame.left() + frame.width() * (key - 0.5) / 88.0; };
    auto y = [&](double cents) { return frame.center().y() - 0.5 * frame.height() * cents / most; };

    p.setPen(QColor(90, 100, 110));
    p.drawLine(QPointF(frame.left(), y(0)), QPointF(frame.right(), y(0)));
    for (int octave = 1; octave <= 8; ++octave) {
        const int key = 12 * octave - 8; // C of the octave
        p.drawLine(QPointF(x(key), frame.top()), QPointF(x(key), frame.bottom()));
        p.drawText(QRectF(x(key) - 15, frame.bottom() + 2, 30, 16), Qt::AlignCenter,
                   QStringLiteral("C%1").arg(octave));
    }
    p.setPen(QColor(150, 160, 170));
    p.drawRect(frame);
    p.drawText(QRectF(0, frame.top() - 6, 36, 14), Qt::AlignRight,
               QStringLiteral("+%1\u00a2").arg(int(most)));
    p.drawText(QRectF(0, y(0) - 7, 36, 14), Qt::AlignRight, QStringLiteral("0\u00a2"));
    p.drawText(QRectF(0, frame.bottom() - 8, 36, 14), Qt::AlignRight,
               QStringLiteral("\u2212%1\u00a2").arg(int(most)));
    if (current >= 1 && current <= 88) {
        p.fillRect(QRectF(x(current - 0.5), frame.top(), frame.width() / 88.0, frame.height()),
                   QColor(255, 255, 255, 60));
    }
    if (offsets.size() != 88)
        return;
    QPainterPath line;
    for (int k = 1; k <= 88; ++k) {
        const QPointF point(x(k), y(offsets[k - 1]));
        if (k == 1)
            line.moveTo(point);
        else
            line.lineTo(point);
    }
    p.setPen(QPen(QColor(120, 220, 60), 2));
    p.drawPath(line);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    for (int k : qAsConst(sampled))
        if (k >= 1 && k <= 88)
            p.drawEllipse(QPointF(x(k), y(offsets[k - 1])), 4.0, 4.0);
}
