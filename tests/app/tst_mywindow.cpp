#include "app/mywindow.h"
#include "scale/scale.h"
#include "strobe/band.h"
#include "strobe/canvas.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>

class tst_MyWindow : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void withoutContainerOnlyTheRectangleIsStored();
    void containerGetsThePanelRectangle();
    void keysGoToThePanel();
    void movingTheWindowRebuildsTheAboutBox();
    void strobePaintsOnlyWhileSeen();
};

void tst_MyWindow::layout_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("bands");
    QTest::addColumn<bool>("tall");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QRect>("canvas");

    // 0.5 is not above 1.45; s = nearest(0.26 * 400) + 20 = 124; p = nearest(780 / 2.375)
    // = 328; top = max(400 - 328 - 20, 124) = 124.
    QTest::newRow("wide 800 x 400 with three bands keeps the lowest strobe height")
        << QRect(0, 0, 800, 400) << 3 << false << QRect(0, 124, 800, 276) << QRect(10, 10, 780, 114);
    // 2.25 > 1.25: tall, R = 1.7, p = nearest(380 / 1.7) = 224; s = nearest(0.15 * 900) + 20
    // = 155; top = max(900 - 224 - 20, 155) = 656.
    QTest::newRow("tall 400 x 900 with one band")
        << QRect(0, 0, 400, 900) << 1 << true << QRect(0, 656, 400, 244) << QRect(10, 10, 380, 646);
    // 1.45 is not above 1.45: still wide. p = nearest(380 / 2.375) = 160; s = nearest(0.2598
    // * 580) + 20 = 171; top = max(580 - 160 - 20, 171) = 400.
    QTest::newRow("exactly at the aspect threshold stays wide")
        << QRect(0, 0, 400, 580) << 3 << false << QRect(0, 400, 400, 180) << QRect(10, 10, 380, 390);
    // Many bands: min(0.8, 0.15 * sqrt 36 = 0.9) caps the strobe at 80 % of the height.
    QTest::newRow("many bands cap the strobe at 80 percent")
        << QRect(0, 0, 1000, 500) << 36 << false << QRect(0, 420, 1000, 80) << QRect(10, 10, 980, 410);
}

void tst_MyWindow::layout()
{
    QFETCH(QRect, window);
    QFETCH(int, bands);
    QFETCH(bool, tall);
    QFETCH(QRect, panel);
    QFETCH(QRect, canvas);

    const MyWindow::Layout l = MyWindow::computeLayout(window, bands);
    QCOMPARE(l.tall, tall);
    QCOMPARE(l.panel, panel);
    QCOMPARE(l.canvas, canvas);
}

void tst_MyWindow::withoutContainerOnlyTheRectangleIsStored()
{
    MyWindow w;
    QSignalSpy aspect(&w, SIGNAL(setAspect(QVariant)));
    w.doResize(QRect(5, 6, 800, 400));
    QCOMPARE(w.lastRect, QRect(5, 6, 800, 400));
    QCOMPARE(aspect.count(), 0);
}

void tst_MyWindow::containerGetsThePanelRectangle()
{
    MyWindow w;
    QWidget container(&w);
    w.panelContainer = &container;
    QSignalSpy aspect(&w, SIGNAL(setAspect(QVariant)));
    // No display attached: no bands, so the strobe keeps only its 20-pixel minimum.
    w.doResize(QRect(0, 0, 800, 400));
    QCOMPARE(aspect.count(), 1);
    QCOMPARE(aspect.at(0).at(0).value<QVariant>().toBool(), false);
    QCOMPARE(container.geometry(), QRect(0, 52, 800, 348));

    w.doResize(QRect(0, 0, 400, 900));
    QCOMPARE(aspect.at(1).at(0).value<QVariant>().toBool(), true);
    w.doResize();
    QCOMPARE(aspect.count(), 3);
}

void tst_MyWindow::keysGoToThePanel()
{
    MyWindow w;
    QSignalSpy keys(&w, SIGNAL(keyPressed(QVariant)));
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(keys.count(), 1);
    QCOMPARE(keys.at(0).at(0).value<QVariant>().toInt(), int(Qt::Key_Escape));
}

void tst_MyWindow::movingTheWindowRebuildsTheAboutBox()
{
    MyWindow w;
    w.resize(800, 400);
    w.show();
    int seen = 0;
    // First box: move the window, which must hide it and build a new one. Second box:
    // close it with its OK button, which ends about(). The polling stops with the window,
    // not later in another test's event loop.
    std::function<void()> step = [&] {
        QDialog* box = w.findChild<QDialog*>();
        if (!box || !box->isVisible() || box->property("seen").toBool()) {
            QTimer::singleShot(10, &w, step);
            return;
        }
        box->setProperty("seen", true);
        if (++seen == 1)
            w.move(w.pos() + QPoint(30, 0));
        else
            box->reject();
        QTimer::singleShot(10, &w, step);
    };
    QTimer::singleShot(10, &w, step);
    w.about();
    QCOMPARE(seen, 2);
    QCOMPARE(w.aboutState, 0);
    QVERIFY(!w.findChild<QDialog*>());
}

namespace {

// Counts the paint events a widget receives.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void tst_MyWindow::strobePaintsOnlyWhileSeen()
{
    MyWindow w;
    QVector<Band*> bands {new Band};
    bands[0]->state = 5;
    bands[0]->halfPeriod = 0.5;
    bands[0]->phaseStep = 0.05;
    Scale scale;
    Canvas canvas(&bands, &scale);
    canvas.setParent(&w);
    w.canvas = &canvas;
    QWidget container(&w);
    w.panelContainer = &container;
    w.resize(640, 480);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    PaintCounter counter;
    canvas.installEventFilter(&counter);

    // What the sample pipeline does after every strobe block.
    int blocks = 0;
    auto analyse = [&](int count) {
        for (int k = 0; k < count; ++k) {
            bands[0]->phase = std::fmod(bands[0]->phase - bands[0]->phaseStep, 2.0);
            ++blocks;
            ++canvas.frameCount;
            canvas.update();
            QCoreApplication::processEvents();
        }
    };
    // Unseen, every block is analysed and none painted.
    int paintsBefore = 0;
    auto analyseUnseen = [&] {
        QCoreApplication::processEvents();
        paintsBefore = counter.paints;
        const double phaseBefore = bands[0]->phase;
        analyse(20);
        QCOMPARE(counter.paints, paintsBefore);
        QVERIFY(bands[0]->phase != phaseBefore);
        QCOMPARE(canvas.frameCount, blocks);
    };
    analyse(5);
    QTRY_VERIFY(counter.paints > 0);

    w.showMinimized();
    QTRY_COMPARE(w.windowHandle()->visibility(), QWindow::Minimized);
    analyseUnseen();
    if (QTest::currentTestFailed())
        return;

    // Back in view: one repaint shows the strobe where the analysis has taken it.
    w.showNormal();
    QTRY_VERIFY(counter.paints > paintsBefore);
    const int paintsShown = counter.paints;
    analyse(3);
    QTRY_VERIFY(counter.paints > paintsShown);

    // Covered by other windows, as the X server reports it: still exposed for Qt, yet the
    // strobe rests while the analysis goes on.
    w.coverage.setCovered(true);
    analyseUnseen();
    if (QTest::currentTestFailed())
        return;

    // Partly uncovered: a fresh frame at once, before the next block asks for one.
    w.coverage.setCovered(false);
    QTRY_VERIFY(counter.paints > paintsBefore);
    canvas.setParent(nullptr);
    qDeleteAll(bands);
}

QTEST_MAIN(tst_MyWindow)
#include "tst_mywindow.moc"
