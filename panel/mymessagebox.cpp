#include "panel/mymessagebox.h"

#include <QAbstractButton>
#include <QResizeEvent>

MyMessageBox::MyMessageBox(QWidget* parent)
    : QMessageBox(parent)
    , owner(parent)
{
}

MyMessageBox::MyMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                           QWidget* parent, Qt::WindowFlags f)
    : QMessageBox(icon, title, text, buttons, parent, f)
    , owner(parent)
{
}

// A button click closes the box through QMessageBox's own handling, which hides the box
// and ends exec() with the button's code without passing through done(). The other ways
// out (the title bar's close button, Escape, reject()) arrive here: they must end the box
// too, or a box without an escape button could never be dismissed.
void MyMessageBox::done(int r)
{
    lastResult = r;
    QMessageBox::done(r);
}

// The box resizes whenever its details are shown or hidden, so this is where the details
// button gets its short texts back after QMessageBox has set its own.
void MyMessageBox::resizeEvent(QResizeEvent* event)
{
    for (QAbstractButton* button : buttons()) {
        if (buttonRole(button) != ActionRole)
            continue;
        if (button->text().startsWith(QLatin1String("Show Details")))
            button->setText(QStringLiteral("More"));
        else if (button->text().startsWith(QLatin1String("Hide Details")))
            button->setText(QStringLiteral("Less"));
    }
    QMessageBox::resizeEvent(event);
}
