/*
 * Drives MyMessageBox through shown windows and checks the details button's label, the code a
 * click returns from exec(), and how done() and reject() end a box. Each test builds its own box,
 * so the tests share no state and need no particular order.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "panel/mymessagebox.h"

class tst_MyMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void detailsButtonReadsMoreAndLess();
    void buttonClickEndsExecWithItsCode();
    void doneRecordsAndEnds();
    void theCloseRequestEndsABoxWithoutEscapeButton();
};

namespace {

// Searches by role because QMessageBox gives ActionRole to the button that setDetailedText adds;
// the result is null when the box has no such button.
QAbstractButton* detailsButton(const QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons()) {
        if (box.buttonRole(button) == QMessageBox::ActionRole)
            return button;
    }
    return nullptr;
}

} // namespace

void tst_MyMessageBox::detailsButtonReadsMoreAndLess()
{
    MyMessageBox box(QMessageBox::Information, "current scale/temperament", "Equal Temperament",
                     QMessageBox::Open | QMessageBox::Close);
    box.setDetailedText("12-tone equal temperament\n12\n100.0\n...");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QAbstractButton* details = detailsButton(box);
    QVERIFY(details);
    // Polls while events are processed, so the label may also change after the triggering call has
    // returned.
    QTRY_COMPARE(details->text(), QStringLiteral("More"));
    details->click();
    QTRY_COMPARE(details->text(), QStringLiteral("Less"));
    details->click();
    QTRY_COMPARE(details->text(), QStringLiteral("More"));
    // Toggling the details must not end the box as a click on its other buttons would.
    QVERIFY(box.isVisible());
}

void tst_MyMessageBox::buttonClickEndsExecWithItsCode()
{
    QWidget parent;
    MyMessageBox box(QMessageBox::Question, "confirm transposition", "text",
                     QMessageBox::Ok | QMessageBox::Cancel, &parent);
    QCOMPARE(box.owner, &parent);
    QCOMPARE(box.windowFlags() & Qt::MSWindowsFixedSizeDialogHint, Qt::MSWindowsFixedSizeDialogHint);
    // Queued beforehand because exec() blocks: the zero timer fires once the box's own event loop
    // is running.
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Cancel)->click(); });
    QCOMPARE(box.exec(), int(QMessageBox::Cancel));
    QVERIFY(!box.isVisible());
}

void tst_MyMessageBox::doneRecordsAndEnds()
{
    MyMessageBox box;
    box.show();
    // No exec() is running here, so the code can be read back only from lastResult.
    box.done(5);
    QCOMPARE(box.lastResult, 5);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.owner, nullptr);
}

void tst_MyMessageBox::theCloseRequestEndsABoxWithoutEscapeButton()
{
    MyMessageBox box(QMessageBox::Information, "title", "text", QMessageBox::NoButton);
    box.addButton("Change", QMessageBox::AcceptRole);
    bool stuck = false;
    // With box as the context object, a timer still pending when the box is destroyed is dropped,
    // so the lambdas never run on dead references.
    QTimer::singleShot(0, &box, [&box] { box.reject(); });
    // Ends a box that ignored the request, so that a fault fails instead of hanging.
    QTimer::singleShot(2000, &box, [&box, &stuck] {
        stuck = true;
        box.hide();
    });
    box.exec();
    QVERIFY(!stuck);
    QCOMPARE(box.lastResult, int(QDialog::Rejected));
}

QTEST_MAIN(tst_MyMessageBox)
#include "tst_mymessagebox.moc"
