// The platform layer's own promises: Windows-1252 text survives the window's
// edge, hand-overs keep their order and die with their window, the clock
// seam reads the chosen moment, and dates follow the LC_TIME locale.
#include <QPointer>
#include <QtTest>
#include <clocale>
#include <ctime>
#include <thread>

#include "platform/Clock.h"
#include "platform/LocalDateTime.h"
#include "platform/UiQueue.h"
#include "platform/Win1252.h"

class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void win1252RoundTripsEveryByte() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    QCOMPARE(platform::toWin1252(platform::fromWin1252(all)), all);
  }

  void win1252Mapping() {
    QCOMPARE(platform::fromWin1252("\x80"), QString(QChar(0x20AC)));          // euro sign
    QCOMPARE(platform::fromWin1252("\x9f"), QString(QChar(0x0178)));          // Y with diaeresis
    QCOMPARE(platform::fromWin1252("\xe9"), QString(QChar(0x00E9)));          // e acute
    QCOMPARE(platform::toWin1252(QString(QChar(0x0416))), std::string("?"));  // no such character
    QCOMPARE(platform::toWin1252(QString::fromUtf8("\xe2\x82\xac\xc3\x89")), std::string("\x80\xc9"));
  }

  // Changes from another thread arrive in the order they were made, and
  // the thread that makes them never waits for the window's thread.
  void handOverKeepsOrder() {
    QObject window;
    auto* queue = new platform::UiQueue(&window);
    std::vector<int> applied;
    const int count = 2000;
    std::thread worker([&] {
      for (int i = 0; i < count; ++i) queue->handOver([&applied, i] { applied.push_back(i); });
    });
    worker.join();  // finished while the window's thread applied nothing yet
    QVERIFY(applied.empty());
    QTRY_COMPARE(int(applied.size()), count);
    for (int i = 0; i < count; ++i) QCOMPARE(applied[i], i);
  }

  // Keyed changes coalesce: however many a thread makes, one per key waits,
  // the latest, in the place of the first; unkeyed ones all run, in order.
  void handOverLatestCoalesces() {
    QObject window;
    auto* queue = new platform::UiQueue(&window);
    std::vector<std::string> applied;
    const char fieldA = 'a', fieldB = 'b';
    std::thread worker([&] {
      for (int i = 0; i < 100000; ++i) {
        queue->handOverLatest(&fieldA, [&applied, i] { applied.push_back("a" + std::to_string(i)); });
        queue->handOverLatest(&fieldB, [&applied, i] { applied.push_back("b" + std::to_string(i)); });
      }
      queue->handOver([&applied] { applied.push_back("enable"); });
      queue->handOverLatest(&fieldA, [&applied] { applied.push_back("a last"); });
    });
    worker.join();
    QVERIFY(applied.empty());
    QCoreApplication::processEvents();
    QCOMPARE(applied, (std::vector<std::string>{"a last", "b99999", "enable"}));
  }

  // A keyed change made on the window's thread runs at once, and the older
  // one still waiting under its key never runs after it.
  void handOverLatestOnTheWindowThreadSupersedes() {
    QObject window;
    platform::UiQueue queue(&window);
    std::vector<std::string> applied;
    const char field = 'f';
    std::thread worker([&] { queue.handOverLatest(&field, [&applied] { applied.push_back("old"); }); });
    worker.join();
    queue.handOverLatest(&field, [&applied] { applied.push_back("new"); });
    QCoreApplication::processEvents();
    QCOMPARE(applied, (std::vector<std::string>{"new"}));
  }

  void handOverOnTheWindowThreadRunsAtOnce() {
    QObject window;
    platform::UiQueue queue(&window);
    bool ran = false;
    queue.handOver([&] { ran = true; });
    QVERIFY(ran);
  }

  // Changes still queued when the window goes are dropped, not run.
  void queuedChangesDieWithTheWindow() {
    auto* window = new QObject;
    auto* queue = new platform::UiQueue(window);
    bool ran = false;
    std::thread worker([&] { queue->handOver([&] { ran = true; }); });
    worker.join();
    delete window;
    QCoreApplication::processEvents();
    QVERIFY(!ran);
  }

  void clockSeam() {
    using namespace std::chrono;
    const auto chosen = system_clock::from_time_t(1798761599) + milliseconds(500);  // a 23:59:59.500 in UTC
    platform::setWallClockForTest(chosen);
    const auto read = platform::wallNow();
    platform::resetWallClock();
    QVERIFY(read >= chosen && read - chosen < milliseconds(50));
    QCOMPARE(duration_cast<milliseconds>(platform::pastWholeSecond(read)).count() / 10, 50LL);
    QVERIFY(system_clock::now() - platform::wallNow() < milliseconds(50));
  }

  // In the C locale the short date is MM/DD/YY and the long time HH:MM:SS.
  void datesFollowTheLocale() {
#ifdef _WIN32
    QSKIP("Windows writes dates in the user's formats, not the C library's: test_portable checks them");
#endif
    const std::string previous = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    std::tm parts{};
    parts.tm_year = 126, parts.tm_mon = 11, parts.tm_mday = 15, parts.tm_hour = 23, parts.tm_min = 5, parts.tm_sec = 9;
    parts.tm_isdst = -1;
    const auto t = std::chrono::system_clock::from_time_t(std::mktime(&parts));
    QCOMPARE(platform::shortDate(t), std::string("12/15/26"));
    QCOMPARE(platform::longTime(t), std::string("23:05:09"));
    std::setlocale(LC_TIME, previous.c_str());
  }
};

QTEST_MAIN(PlatformTest)
#include "test_platform.moc"
