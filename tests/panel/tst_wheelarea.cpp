/*
 * Checks that a wheel event becomes one signal carrying the angle delta of its stronger axis, and
 * that the item can be used from QML. The data-driven test calls the handler directly and reads
 * two signal spies. The other sends an event to an item built from QML text and reads the sum its
 * signal handler kept.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtQml>
#include <QtTest>

#include <memory>

#include "panel/wheelarea.h"

class tst_WheelArea : public QObject
{
    Q_OBJECT

private slots:
    void wheelDirections_data();
    void wheelDirections();
    void usableFromQml();
};

namespace {

// Republishes wheelEvent as public, so a test can hand it an event without a window.
class Area : public WheelArea
{
public:
    using WheelArea::wheelEvent;
};

} // namespace

void tst_WheelArea::wheelDirections_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("one notch up") << QPoint(0, 120) << 120 << 0 << true;
    QTest::newRow("one notch down") << QPoint(0, -120) << -120 << 0 << true;
    QTest::newRow("sideways swipe reaches only the horizontal signal")
        << QPoint(-48, 0) << 0 << -48 << true;
    QTest::newRow("mostly sideways swipe counts as horizontal") << QPoint(30, 4) << 0 << 30 << true;
    QTest::newRow("mostly upward swipe counts as vertical") << QPoint(3, 40) << 40 << 0 << true;
    // A new QEvent starts out accepted, so the handler has to clear the flag itself to give false
    // here.
    QTest::newRow("no movement is ignored") << QPoint(0, 0) << 0 << 0 << false;
}

void tst_WheelArea::wheelDirections()
{
    QFETCH(QPoint, angle);
    QFETCH(int, vertical);
    QFETCH(int, horizontal);
    QFETCH(bool, accepted);
    Area area;
    QSignalSpy verticalSpy(&area, &WheelArea::verticalWheel);
    QSignalSpy horizontalSpy(&area, &WheelArea::horizontalWheel);
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    area.wheelEvent(&event);
    // Zero in a data column means no signal at all, not a signal with value 0: for (30, 4) the
    // vertical spy must stay empty.
    QCOMPARE(verticalSpy.count(), vertical ? 1 : 0);
    QCOMPARE(horizontalSpy.count(), horizontal ? 1 : 0);
    if (vertical)
        QCOMPARE(verticalSpy.at(0).at(0).toInt(), vertical);
    if (horizontal)
        QCOMPARE(horizontalSpy.at(0).at(0).toInt(), horizontal);
    QCOMPARE(event.isAccepted(), accepted);
}

void tst_WheelArea::usableFromQml()
{
    qmlRegisterType<WheelArea>("MyTools", 1, 0, "WheelArea");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The handler reads delta by name, so the parameter name of verticalWheel is tested as well.
    component.setData("import QtQuick 2.3\nimport MyTools 1.0\n"
                      "WheelArea { property int steps: 0; onVerticalWheel: steps += delta }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* area = qobject_cast<WheelArea*>(object.get());
    QVERIFY(area);
    QWheelEvent event(QPointF(), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so steps is already 0 + -120 on the next line.
    QCoreApplication::sendEvent(area, &event);
    QCOMPARE(object->property("steps").toInt(), -120);
}

QTEST_MAIN(tst_WheelArea)
#include "tst_wheelarea.moc"
