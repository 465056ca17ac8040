#ifndef MYMESSAGEBOX_H
#define MYMESSAGEBOX_H

#include <QMessageBox>

// The program's message box: its details button reads "More" and "Less".
class MyMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    explicit MyMessageBox(QWidget* parent = nullptr);
    MyMessageBox(Icon icon, const QString& title, const QString& text,
                 StandardButtons buttons = NoButton, QWidget* parent = nullptr,
                 Qt::WindowFlags f = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    QWidget* owner;     // the parent given at creation, not owned
    int lastResult = 0; // the last value passed to done()

public slots:
    void done(int r) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

#endif
