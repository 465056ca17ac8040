#ifndef CURVEPLOT_H
#define CURVEPLOT_H

#include <QVector>
#include <QWidget>

// A piano's stretch curve over its 88 keys: each key's offset from equal temperament in
// cents (the line), the keys the tuner sampled (dots), the key being tuned (a bar), and
// the C of each octave along the bottom.
class CurvePlot : public QWidget
{
    Q_OBJECT
public:
    explicit CurvePlot(QWidget* parent = nullptr);
    // offsets: 88 values for keys 1..88, or empty for no curve; sampled: keys with a sample.
    void setCurve(const QVector<double>& offsets, const QVector<int>& sampled);
    void setCurrentKey(int key);
    QSize sizeHint() const override { return QSize(360, 140); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVector<double> offsets;
    QVector<int> sampled;
    int current = 0;
};

#endif // CURVEPLOT_H
