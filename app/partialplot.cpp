#include "app/partialplot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

PartialPlot::PartialPlot(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(200, 100);
}

void PartialPlot::setFit(const StiffStringFit& fit)
{
    shown = fit;
    update();
}

void PartialPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(34, 8, -8, -20);
    p.fillRect(rect(), QColor(20, 24, 28, 200));
    p.setPen(QColor(150, 160, 170));
    p.drawRect(frame);
    const int top = shown.ok ? std::max(8, shown.partials[size_t(shown.count - 1)].n + 1) : 16;
    double most = 10.0;
    if (shown.ok)
        for (int i = 0; i < shown.count; ++i)
            most = std::max(most, shown.partials[size_t(i)].cents);
    most = 10.0 * std::ceil(most * 1.1 / 10.0);
    auto x = [&](double n) { return frame.left() + frame.width() * n / top; };
    auto y = [&](double cents) { return frame.bottom() - frame.height() * cents / most; };
    p.drawText(QRectF(0, frame.top() - 6, 30, 14), Qt::AlignRight,
               QString::number(int(most)) + "\u00a2");
    p.drawText(QRectF(0, frame.bottom() - 8, 30, 14), Qt::AlignRight, "0\u00a2");
    p.drawText(QRectF(frame.left(), frame.bottom() + 2, frame.width(), 16), Qt::AlignCenter,
               tr("partial number (1 to %1)").arg(top));
    if (!shown.ok)
        return;
    QPainterPath curve;
    for (int k = 0; k <= 100; ++k) {
        const double n = 1.0 + (top - 1.0) * k / 100.0;
        const double c = 1200.0 * std::log2(std::sqrt((1.0 + shown.B * n * n) / (1.0 + shown.B)));
        if (k == 0)
            curve.moveTo(x(n), y(c));
        else
            curve.lineTo(x(n), y(c));
    }
    p.setPen(QPen(QColor(120, 220, 60), 2));
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    for (int i = 0; i < shown.count; ++i) {
        const PartialReading& r = shown.partials[size_t(i)];
        const double radius = 2.0 + 4.0 * std::sqrt(std::max(r.amplitude, 0.0));
        p.drawEllipse(QPointF(x(r.n), y(r.cents)), radius, radius);
    }
}
