// Where the window stands on a screen: its own position where it fits, else
// moved only as far as it needs to lie on the available area. The window is
// 400x277 and stands at 381,188 at 96 DPI; at 144 DPI it is 600x416 (frame
// left out), and a 1024x768 screen with a 40-pixel taskbar has 1024x728.
#include <QtTest>

#include "shell/WindowPlacement.h"

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void placedOnScreen_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("placed");
    const QRect small(0, 0, 1024, 728);
    QTest::newRow("fits at 96 DPI") << QRect(381, 188, 400, 277) << small << QPoint(381, 188);
    QTest::newRow("144 DPI: pulled left and up") << QRect(571, 282, 600, 416) << small << QPoint(424, 282);
    QTest::newRow("144 DPI, low: pulled up only as needed") << QRect(100, 500, 600, 416) << small << QPoint(100, 312);
    QTest::newRow("off the left and top") << QRect(-50, -20, 400, 277) << small << QPoint(0, 0);
    QTest::newRow("larger than the area: title bar kept") << QRect(300, 300, 1200, 900) << small << QPoint(0, 0);
    QTest::newRow("second screen to the right")
        << QRect(1500, 100, 400, 277) << QRect(1024, 0, 1280, 1024) << QPoint(1500, 100);
    QTest::newRow("exactly on the edge") << QRect(624, 451, 400, 277) << small << QPoint(624, 451);
  }
  void placedOnScreen() {
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, placed);
    QCOMPARE(shell::placedOnScreen(frame, available), placed);
  }
};

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "test_window_placement.moc"
