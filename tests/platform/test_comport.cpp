// The serial port's interface against the virtual modem, the same cases on
// every system. On Linux the modems run in this process on pseudo-terminals
// linked into a private ports folder. On Windows (under Wine) the runner has
// linked two COM ports of the Wine prefix to kalvoran-modemsim processes and
// names them in KALVORAN_TEST_COM and KALVORAN_TEST_COM2, echo on, default
// profile; KALVORAN_TEST_NO_COM names a port with nothing behind it.
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ComPort.h"
#ifndef _WIN32
#include <QTemporaryDir>

#include "tools/modemsim/VirtualModem.h"
#endif

using platform::EComPort;
using platform::TComPort;
using platform::TPortFailure;

namespace {

using Clock = std::chrono::steady_clock;

// The two modems' port names, and one that opens nothing.
class Modems {
 public:
  Modems() {
#ifdef _WIN32
    FFirst = qEnvironmentVariable("KALVORAN_TEST_COM").toStdString();
    FSecond = qEnvironmentVariable("KALVORAN_TEST_COM2").toStdString();
    FMissing = qEnvironmentVariable("KALVORAN_TEST_NO_COM").toStdString();
    if (FFirst.empty() || FSecond.empty() || FMissing.empty())
      qFatal("KALVORAN_TEST_COM, KALVORAN_TEST_COM2 and KALVORAN_TEST_NO_COM name the ports");
#else
    if (!FDir.isValid()) qFatal("no temporary folder");
    qputenv("KALVORAN_PORTS", FDir.path().toUtf8());
    for (int i = 0; i < 2; ++i) {
      FModems[i] = std::make_unique<modemsim::VirtualModem>(modemsim::Options{});
      const std::string link = FDir.path().toStdString() + "/COM" + std::to_string(4 + i);
      if (!FModems[i]->start(link)) qFatal("virtual modem: %s", FModems[i]->errorText().c_str());
    }
    FFirst = "COM4";
    FSecond = "COM5";
    FMissing = "COM9";
#endif
  }
  const std::string& first() const { return FFirst; }
  const std::string& second() const { return FSecond; }
  const std::string& missing() const { return FMissing; }

 private:
  std::string FFirst, FSecond, FMissing;
#ifndef _WIN32
  QTemporaryDir FDir;
  std::unique_ptr<modemsim::VirtualModem> FModems[2];
#endif
};

// What a port's handlers saw, as the window's receive handler takes it:
// read on the event thread, appended under a lock.
struct Received {
  std::mutex lock;
  std::string bytes;
  std::string trace;
  std::atomic<int> offThread{0};
  std::atomic<int> txEmpty{0};

  void attach(TComPort& port) {
    port.OnRxChar = [this, &port](int count) {
      if (!port.onEventThread()) ++offThread;
      const std::string data = port.ReadStr(count);
      std::lock_guard<std::mutex> hold(lock);
      bytes += data;
    };
    port.OnTxEmpty = [this] { ++txEmpty; };
    port.OnTrace = [this](bool outgoing, const std::string& data) {
      std::lock_guard<std::mutex> hold(lock);
      trace += (outgoing ? ">" : "<") + data;
    };
  }
  std::string text() {
    std::lock_guard<std::mutex> hold(lock);
    return bytes;
  }
  // Waits until the bytes hold `marker`, at most `ms`.
  bool waitFor(const std::string& marker, int ms = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      if (text().find(marker) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(lock);
    bytes.clear();
    trace.clear();
  }
};

void openOn(TComPort& port, const std::string& name) {
  port.SetPort(name);
  port.SetBaudRate(platform::br115200);
  port.Open();
}

// A port open on a modem, its handlers watching, and, for the cases that
// count answers, the modem's echo off for as long as it lives.
struct OpenPort {
  explicit OpenPort(const std::string& name, bool echoOff = false) : FEchoOff(echoOff) {
    got.attach(port);
    openOn(port, name);
    if (!echoOff) return;
    port.WriteStr("ATE0\r");
    if (!got.waitFor("OK\r\n")) qWarning("no answer to ATE0: %s", got.text().c_str());
    got.clear();
  }
  ~OpenPort() {
    if (!FEchoOff || !port.Connected()) return;
    got.clear();
    port.WriteStr("ATE1\r");  // the modem as the next case expects it
    got.waitFor("OK\r\n", 2000);
  }
  TComPort port;
  Received got;

 private:
  bool FEchoOff;
};

}  // namespace

class ComPortTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Modems> modems;

 private slots:
  void initTestCase() { modems = std::make_unique<Modems>(); }
  void cleanupTestCase() { modems.reset(); }

  // A command goes out unchanged and its answer comes back through the
  // receive handler, read on the event thread; the output's end is
  // reported; the trace holds both directions in order.
  void exchangeThroughTheHandlers() {
    OpenPort open(modems->first());
    TComPort& port = open.port;
    Received& got = open.got;
    QVERIFY(port.Connected());
    QCOMPARE(port.WriteStr("ATE1\r"), 5);
    QVERIFY2(got.waitFor("OK\r\n"), got.text().c_str());
    got.clear();
    QCOMPARE(port.WriteStr("AT\r"), 3);
    QVERIFY2(got.waitFor("\r\nOK\r\n"), got.text().c_str());
    QCOMPARE(got.text(), std::string("AT\r\r\nOK\r\n"));  // the echo, then the answer
    QCOMPARE(got.offThread.load(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(got.txEmpty.load() > 0, 3000);
    std::lock_guard<std::mutex> hold(got.lock);
    QCOMPARE(got.trace.substr(0, 4), std::string(">AT\r"));
    QCOMPARE(got.trace.find('<'), size_t(4));
  }

  // Many answers one after another: nothing lost, nothing doubled.
  void manyExchangesInOrder() {
    OpenPort open(modems->first(), true);
    std::string expected;
    for (int i = 0; i < 20; ++i) {
      open.port.WriteStr("AT\r");
      expected += "\r\nOK\r\n";
      QVERIFY2(open.got.waitFor(expected), open.got.text().c_str());
    }
    QCOMPARE(open.got.text(), expected);
  }

  // Ports that open nothing: the kind of failure, and the port stays closed.
  void openFailures_data() {
    QTest::addColumn<std::string>("name");
    QTest::newRow("nothing behind it") << modems->missing();
    QTest::newRow("no number") << std::string("COM");
    QTest::newRow("a path") << std::string("COM4\\..\\COM5");
  }
  void openFailures() {
    QFETCH(std::string, name);
    TComPort port;
    port.SetPort(name);
    try {
      port.Open();
      QFAIL("the open succeeded");
    } catch (const EComPort& e) {
      QCOMPARE(int(e.Kind()), int(TPortFailure::NoSuchPort));
      QVERIFY(!std::string(e.what()).empty());
    }
    QVERIFY(!port.Connected());
    QVERIFY_THROWS_EXCEPTION(EComPort, port.WriteStr("AT\r"));
    QCOMPARE(port.ReadStr(10), std::string());
  }

  // A port held open by one owner is in use for another.
  void secondOpenFindsItInUse() {
    TComPort first, second;
    openOn(first, modems->first());
    second.SetPort(modems->first());
    try {
      second.Open();
      QFAIL("the second open succeeded");
    } catch (const EComPort& e) {
      QCOMPARE(int(e.Kind()), int(TPortFailure::InUse));
    }
    QVERIFY(first.Connected());
    QVERIFY(!second.Connected());
  }

  // Close ends the events at once, from the owner's thread or from the
  // event thread's own handler; the port opens again afterwards, and a
  // second open of an open port does nothing.
  void closeAndOpenAgain() {
    OpenPort open(modems->first());
    TComPort& port = open.port;
    Received& got = open.got;
    port.Open();
    QVERIFY(port.Connected());
    port.WriteStr("AT\r");
    const auto before = Clock::now();
    port.Close();
    QVERIFY(Clock::now() - before < std::chrono::seconds(1));
    QVERIFY(!port.Connected());
    port.Close();  // closing a closed port does nothing
    openOn(port, modems->first());
    got.clear();
    port.WriteStr("AT\r");
    QVERIFY2(got.waitFor("OK\r\n"), got.text().c_str());
  }

  // A quiet line: the event thread's wait for line events is in flight
  // when the port closes (on a real device it stays pending until an event
  // comes), and the close still returns at once. Closed on a thread of its
  // own, so that a close that never returns fails here instead of hanging.
  void closeWhileTheLineIsQuiet() {
    OpenPort open(modems->first());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the wait is armed
    auto closed = std::make_shared<std::atomic<bool>>(false);
    const auto before = Clock::now();
    std::thread([&port = open.port, closed] {
      port.Close();
      *closed = true;
    }).detach();
    while (!*closed && Clock::now() - before < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!*closed) qFatal("the close of a quiet port had not returned after 5 s");
    QVERIFY(Clock::now() - before < std::chrono::seconds(2));
    QVERIFY(!open.port.Connected());
  }

  void closeFromTheReceiveHandler() {
    TComPort port;
    std::atomic<int> calls{0};
    port.OnRxChar = [&port, &calls](int count) {
      port.ReadStr(count);
      ++calls;
      port.Close();
    };
    openOn(port, modems->first());
    port.WriteStr("AT\r");
    QTRY_VERIFY_WITH_TIMEOUT(!port.Connected(), 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCOMPARE(calls.load(), 1);  // nothing is raised once the port closed
    Received got;
    got.attach(port);
    openOn(port, modems->first());
    port.WriteStr("AT\r");
    QVERIFY2(got.waitFor("OK\r\n"), got.text().c_str());
  }

  // A new name on an open port moves it to the new device at once; the
  // settings set on an open port apply at once and read back.
  void newNameAndSettingsOnAnOpenPort() {
    OpenPort open(modems->first());
    TComPort& port = open.port;
    Received& got = open.got;
    port.SetPort(modems->second());
    QVERIFY(port.Connected());
    QCOMPARE(port.Port(), modems->second());
    TComPort other;  // the first device is free again
    openOn(other, modems->first());
    QVERIFY(other.Connected());
    other.Close();
    port.SetBaudRate(platform::br9600);
    platform::TComFlowControl none;
    none.SetFlowControl(platform::fcNone);
    port.SetFlowControl(none);
    QCOMPARE(int(port.BaudRate()), int(platform::br9600));
    QVERIFY(port.FlowControl() == none);
    port.WriteStr("AT\r");
    QVERIFY2(got.waitFor("OK\r\n"), got.text().c_str());
    try {
      port.SetPort(modems->missing());
      QFAIL("moving to a missing port succeeded");
    } catch (const EComPort&) {
    }
    QVERIFY(!port.Connected());
  }

  // Writes from two threads at once each arrive whole.
  void writesFromTwoThreads() {
    OpenPort open(modems->first(), true);
    TComPort& port = open.port;
    std::thread other([&port] {
      for (int i = 0; i < 5; ++i) port.WriteStr("AT\r");
    });
    for (int i = 0; i < 5; ++i) port.WriteStr("AT\r");
    other.join();
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "\r\nOK\r\n";
    QVERIFY2(open.got.waitFor(ten), open.got.text().c_str());
    QCOMPARE(open.got.text(), ten);
  }
};

QTEST_GUILESS_MAIN(ComPortTest)
#include "test_comport.moc"
