#ifndef PARTIALPLOT_H
#define PARTIALPLOT_H

#include "audio/stiffstring.h"

#include <QWidget>

// The partials of the note sounding: each as a dot at its cents above n f1 (its size its
// level), and the stiff-string curve the fit puts through them. A string that is a clean
// stiff string shows its dots on the curve; a sympathetic string or a false partial
// shows off it.
class PartialPlot : public QWidget
{
    Q_OBJECT
public:
    explicit PartialPlot(QWidget* parent = nullptr);
    void setFit(const StiffStringFit& fit); // a fit that is not ok clears the plot
    QSize sizeHint() const override { return QSize(360, 140); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StiffStringFit shown;
};

#endif // PARTIALPLOT_H
