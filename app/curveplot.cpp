/*
 * Draws 88 offsets in cents as a line over piano keys, with a grid, labels, a bar for one key and
 * dots for chosen keys. The setters store their values and request a repaint; paintEvent() then
 * derives scale, margins and positions from that state. Its lambdas x() and y() place grid, bar,
 * line and dots alike, which keeps them aligned.
 */
#include "app/curveplot.h"

#include <QFontMetricsF>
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
    // Cents from the middle of the frame to its edge: the largest magnitude rounded up to a ten,
    // so -23.4 gives 30. Starting at 10 keeps y() from dividing by zero when the curve is flat or
    // empty.
    double most = 10.0;
    for (double c : qAsConst(offsets))
        most = std::max(most, std::fabs(c));
    most = 10.0 * std::ceil(most / 10.0);
    const QString above = QStringLiteral("+%1\u00a2").arg(int(most));
    const QString below = QStringLiteral("\u2212%1\u00a2").arg(int(most));
    // Margins from the font, so that the labels fit at any scale and font size; C8 is
    // centred on the last key, so half of it lies right of the frame.
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.height();
    const double left =
        std::max(metrics.horizontalAdvance(above), metrics.horizontalAdvance(below)) + 10.0;
    const double right = metrics.horizontalAdvance(QStringLiteral("C8")) / 2 + 4.0;
    const QRectF frame = QRectF(rect()).adjusted(left, lineHeight / 2 + 2, -right, -(lineHeight + 4));
    p.fillRect(rect(), QColor(20, 24, 28, 200));
    // A key is drawn in the middle of its slot, 1/88 of the width: key 1 at 0.5/88, key 88 at
    // 87.5/88.
    auto x = [&](double key) { return frame.left() + frame.width() * (key - 0.5) / 88.0; };
    auto y = [&](double cents) { return frame.center().y() - 0.5 * frame.height() * cents / most; };

    const QColor grid(90, 100, 110);
    const QColor text(200, 206, 212);
    for (int octave = 1; octave <= 8; ++octave) {
        const int key = 12 * octave - 8; // C of the octave
        p.setPen(grid);
        p.drawLine(QPointF(x(key), frame.top()), QPointF(x(key), frame.bottom()));
        p.setPen(text);
        p.drawText(QRectF(x(key) - 2 * lineHeight, frame.bottom() + 2, 4 * lineHeight, lineHeight),
                   Qt::AlignCenter, QStringLiteral("C%1").arg(octave));
    }
    p.setPen(grid);
    p.drawLine(QPointF(frame.left(), y(0)), QPointF(frame.right(), y(0)));
    p.setPen(QColor(150, 160, 170));
    p.drawRect(frame);
    p.setPen(text);
    auto label = [&](double at, const QString& s) {
        p.drawText(QRectF(0, at - lineHeight / 2, left - 5, lineHeight),
                   Qt::AlignRight | Qt::AlignVCenter, s);
    };
    label(frame.top(), above);
    label(y(0), QStringLiteral("0\u00a2"));
    label(frame.bottom(), below);
    if (current >= 1 && current <= 88) {
        // Half a key back is the slot's left edge: for key 1, x(0.5) is frame.left().
        p.fillRect(QRectF(x(current - 0.5), frame.top(), frame.width() / 88.0, frame.height()),
                   QColor(255, 255, 255, 60));
    }
    // The indexing below needs all 88 values; without them the grid, labels and bar still show.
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
    // Set after the curve is drawn, because drawPath() would fill the path with this brush.
    p.setBrush(QColor(255, 220, 90));
    for (int k : qAsConst(sampled))
        if (k >= 1 && k <= 88)
            p.drawEllipse(QPointF(x(k), y(offsets[k - 1])), 4.0, 4.0);
}
