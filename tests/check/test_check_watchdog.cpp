// The run's bound kept on a thread of its own (Watchdog): on time while the
// thread that armed it is busy, never once disarmed.
#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "tools/check/rack/Watchdog.h"

class WatchdogTest : public QObject {
  Q_OBJECT

 private slots:
  // The bound fires on time while the thread that armed it is held up,
  // and never once it is disarmed.
  void watchdogFiresWhileTheArmingThreadIsBusy() {
    std::atomic<qint64> firedAfterMs{-1};
    QElapsedTimer clock;
    clock.start();
    {
      check::Watchdog bound(200, [&] { firedAfterMs = clock.elapsed(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(800));  // a swamped thread: no event loop runs
      QVERIFY2(firedAfterMs >= 200 && firedAfterMs < 600, qPrintable(QString::number(firedAfterMs)));
    }
    bool fired = false;
    {
      check::Watchdog disarmed(300, [&] { fired = true; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    QVERIFY(!fired);
  }
};

QTEST_GUILESS_MAIN(WatchdogTest)
#include "test_check_watchdog.moc"
