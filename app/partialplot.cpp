/*
 * Draws the partials of the latest fit as dots against the curve a stiff string of the fitted B
 * would follow. setFit() stores the fit and asks for a repaint; paintEvent() works from that
 * stored fit alone, first settling both axis ranges, then drawing frame and labels, then curve and
 * dots.
 */
#include "app/partialplot.h"

#include <QFontMetricsF>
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
    // The axis ends one past the last reading, but not before 8: a last partial of 5 gives 8, one
    // of 12 gives 13. An ok fit must hold at least one partial, since count - 1 is an index.
    const int top = shown.ok ? std::max(8, shown.partials[size_t(shown.count - 1)].n + 1) : 16;
    // The model is drawn up to the right edge: the scale takes in where it ends as well as
    // the partials measured, so the line stays inside the frame.
    auto model = [&](double n) {
        // Cents of partial n above n times the first partial, so n = 1 gives exactly 0.
        return 1200.0 * std::log2(std::sqrt((1.0 + shown.B * n * n) / (1.0 + shown.B)));
    };
    double most = 10.0;
    if (shown.ok) {
        most = std::max(most, model(top));
        for (int i = 0; i < shown.count; ++i)
            most = std::max(most, shown.partials[size_t(i)].cents);
    }
    // A tenth of headroom, then up to a whole ten: 37 becomes 40.7 and then 50.
    most = 10.0 * std::ceil(most * 1.1 / 10.0);
    const QString mostText = QString::number(int(most)) + QStringLiteral("\u00a2");
    // Margins from the font, so that the labels fit at any scale and font size.
    const QFontMetricsF metrics(font());
    const double line = metrics.height();
    const double left = metrics.horizontalAdvance(mostText) + 10.0;
    const QRectF frame = QRectF(rect()).adjusted(left, line / 2 + 2, -8, -(line + 4));
    p.fillRect(rect(), QColor(20, 24, 28, 200));
    p.setPen(QColor(150, 160, 170));
    p.drawRect(frame);
    auto x = [&](double n) { return frame.left() + frame.width() * n / top; };
    auto y = [&](double cents) { return frame.bottom() - frame.height() * cents / most; };
    p.setPen(QColor(200, 206, 212));
    auto label = [&](double at, const QString& text) {
        p.drawText(QRectF(0, at - line / 2, left - 5, line), Qt::AlignRight | Qt::AlignVCenter, text);
    };
    label(frame.top(), mostText);
    label(frame.bottom(), QStringLiteral("0\u00a2"));
    p.drawText(QRectF(frame.left(), frame.bottom() + 2, frame.width(), line), Qt::AlignCenter,
               tr("partial number (1 to %1)").arg(top));
    // Without a fit the empty frame, already drawn, stays as the whole picture.
    if (!shown.ok)
        return;
    QPainterPath curve;
    for (int k = 0; k <= 100; ++k) {
        const double n = 1.0 + (top - 1.0) * k / 100.0;
        const double c = model(n);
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
        // The root keeps weak partials visible: amplitude 0.25 gives radius 4, amplitude 1 gives
        // 6. A negative amplitude counts as 0, as its root would be NaN.
        const double radius = 2.0 + 4.0 * std::sqrt(std::max(r.amplitude, 0.0));
        p.drawEllipse(QPointF(x(r.n), y(r.cents)), radius, radius);
    }
}
