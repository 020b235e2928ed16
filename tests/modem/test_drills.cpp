// Fault drills: a modem unplugged mid-exchange, a flood without a marker,
// garbage and cut replies. The program must log, show, recover and never
// crash or hang.
#include <QLabel>
#include <QPushButton>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "platform/Clock.h"
#include "tests/support/ModemBench.h"
#include "tests/support/SimulatedTime.h"

using modemsim::Options;
using modemsim::Reply;

namespace {

long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Pulls the cable while the named command waits for its answer.
Options unplugAt(const std::string& command) {
  Options o;
  o.responder = [command](const std::string& cmd, int) -> std::optional<Reply> {
    if (cmd == command) return Reply{"", 100, true};
    return std::nullopt;
  };
  return o;
}

// A pseudo-terminal that nobody reads: what is written to it fills its
// buffer and then waits in the port's output queue.
struct UnreadTerminal {
  int master = -1;
  bool linkAs(const std::string& path) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    return symlink(ptsname(master), path.c_str()) == 0;
  }
  void hangUp() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  ~UnreadTerminal() { hangUp(); }
};

// START TEST once more on the same settings: the link is gone.
void expectPortGone(TFRMain& form) {
  form.Button1Click();
  QVERIFY(form.WaitForSequence(10000));
  QCOMPARE(textOf(form.sat), std::string("Error Access com 4"));
  QVERIFY(form.Button1->isEnabled());
}
}  // namespace

class DrillsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<ModemBench> bench;

 private slots:
  void init() { bench = std::make_unique<ModemBench>(); }
  void cleanup() {
    platform::resetWallClock();
    bench.reset();
  }

  // The cable goes while AT+STSF=1 waits (5 s): the port closes under the
  // wait, which ends at its next check, and the later commands fail at
  // their writes, so the verdicts show at once instead of after the time-out.
  void unplugDuringTheSelfTest() {
    bench->plugIn(unplugAt("AT+STSF=1"));
    QElapsedTimer clock;
    clock.start();
    auto form = bench->runSelfTest("com=4#baudrate=115200#handshake=2#modem=WAVECOM");
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(verdicts(*form), std::string("Error ATCOMMAND AT+CMGS=?\r|FAILED\r\n|FAILED\r\n"));
    QVERIFY(!WindowSeam::port(*form).Connected());
    QVERIFY(form->Button1->isEnabled());
    const std::string log = bench->logText();
    QVERIFY2(log.find(" Port COM4 is not open\r\n") != std::string::npos, log.c_str());
    expectPortGone(*form);
  }

  // A FIFO named like the log in the working folder: the exchange's failure
  // costs its entry, the worker ends as usual, and the window closes.
  void logThatIsAFifoNeverBlocks() {
    QVERIFY(::mkfifo((bench->dir.path() + "/debug4.txt").toLocal8Bit().constData(), 0600) == 0);
    bench->plugIn(unplugAt("AT+STSF=1"));
    QElapsedTimer clock;
    clock.start();
    {
      auto form = bench->runSelfTest("com=4#baudrate=115200#handshake=2#modem=WAVECOM", 30000);
      QCOMPARE(verdicts(*form), std::string("Error ATCOMMAND AT+CMGS=?\r|FAILED\r\n|FAILED\r\n"));
      QVERIFY(form->Button1->isEnabled());
    }  // the window closes: it waits for no worker stuck in the log
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    struct stat info {};
    QVERIFY(::lstat((bench->dir.path() + "/debug4.txt").toLocal8Bit().constData(), &info) == 0 &&
            S_ISFIFO(info.st_mode));
  }

  void unplugDuringATestSend() {
    Options o;
    o.responder = [](const std::string& cmd, int) -> std::optional<Reply> {
      if (cmd.size() > 20 && cmd.find_first_not_of("0123456789ABCDEF") == std::string::npos)
        return Reply{"", 100, true};  // the cable goes while the PDU waits
      return std::nullopt;
    };
    bench->plugIn(o);
    auto form = bench->runSelfTest("com=4#baudrate=115200#handshake=2#modem=WAVECOM");
    QCOMPARE(textOf(form->ssend), std::string("SUCCESS\r\n"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!form->SendSMS("0812345678", "abc"));
    // The body's wait (20 s) ends as soon as the port has closed.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!WindowSeam::port(*form).Connected());
    // The next send fails at both writes: each logged, the last one shown.
    QVERIFY(!form->SendSMS("0812345678", "abc"));
    QCoreApplication::processEvents();
    QCOMPARE(shown(textOf(form->sat)), shown("Error ATCOMMAND 0031000A8180214365870000AA0361F118\x1a"));
    QVERIFY(bench->logText().find(" Port COM4 is not open\r\n") != std::string::npos);
    expectPortGone(*form);
  }

  // The device refuses a write the port had queued (it hangs up with the
  // command still in the output queue): the exchange fails as a write
  // refused at once does, logged and shown, instead of waiting out 20 s.
  void queuedWriteRefused() {
    UnreadTerminal terminal;
    QVERIFY(terminal.linkAs(bench->portPath(4)));
    auto form = bench->openWindow();
    const std::string command = std::string(256 * 1024, 'A') + "\r";
    TimedReply r;
    std::atomic<bool> done{false};
    std::thread worker([&] {  // as the worker does, off the window's thread
      r = exchange(*form, command, 20);
      done = true;
    });
    QTest::qWait(300);
    terminal.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(done, 25000);
    worker.join();
    QVERIFY2(r.ms < 2000, qPrintable(QString::number(r.ms)));
    QCOMPARE(r.reply, std::string("<unset>"));
    QTRY_VERIFY(textOf(form->sat) == "Error ATCOMMAND " + command);
    const std::string log = bench->logText();
    QVERIFY2(log.find(" Write to COM4 failed: ") != std::string::npos, log.substr(0, 200).c_str());
    QVERIFY(!WindowSeam::port(*form).Connected());
  }

  // 10 MB without a marker during a 5 s exchange: it ends by its deadline
  // and the memory it takes stays near what arrived.
  void floodWithoutAMarker() {
    Options o;
    o.echo = false;
    o.floodBytes = 10 * 1024 * 1024;
    bench->plugIn(o);
    auto form = bench->openWindow();
    const long before = residentKb();
    // In simulated time from x.999: the deadline is the end of the fifth
    // whole second ahead, 5.001 s on; the flood arrives in real time first.
    SimulatedClock clock(999);
    BackgroundExchange exchange(*form, "AT\r", 5);
    QTRY_VERIFY_WITH_TIMEOUT(WindowSeam::bufferedBytes(*form) == o.floodBytes, 60000);
    clock.advanceTo(std::chrono::milliseconds(5000), exchange.finishedTest());
    QVERIFY2(!exchange.finished(), "ended before its deadline");
    clock.advance(std::chrono::milliseconds(1), exchange.finishedTest());
    QVERIFY2(exchange.finished(), "still waiting at its deadline");
    const std::string reply = exchange.reply();
    const long grownKb = residentKb() - before;
    qInfo("flood: %zu bytes, resident memory grew by %ld KB", reply.size(), grownKb);
    QCOMPARE(reply.size(), o.floodBytes);
    QVERIFY(reply.find("OK\r\n") == std::string::npos);
#ifndef KALVORAN_SANITIZED
    // The buffer and the reply copy, plus slack for Qt's own buffers and the
    // in-process modem's records of what it sent.
    QVERIFY2(grownKb < 3 * 10 * 1024 + 64 * 1024, qPrintable(QString::number(grownKb)));
#endif
  }

  // Replies the program must see through: garbage, NUL bytes, bytes above
  // 127, single-byte writes and unsolicited lines between command and answer.
  void hostileReplies_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("garbage and high bytes around OK") << 0;
    QTest::newRow("leading NUL") << 1;
    QTest::newRow("single bytes") << 2;
    QTest::newRow("unsolicited lines") << 3;
    QTest::newRow("everything at once") << 4;
  }
  void hostileReplies() {
    QFETCH(int, kind);
    Options o;
    if (kind == 0 || kind == 4)
      o.responder = [](const std::string& cmd, int) -> std::optional<Reply> {
        if (cmd.rfind("AT+CMGS=", 0) == 0 && cmd != "AT+CMGS=?") return std::nullopt;
        return Reply{std::string("\xff\x80\x01garbage\0\xe9\r\nOK\r\n\x9d", 20)};
      };
    if (kind == 1 || kind == 4) o.leadingNul = true;
    if (kind == 2 || kind == 4) o.splitBytes = 1;
    if (kind == 3 || kind == 4) o.unsolicited = "\r\n+CMTI: \"SM\",3\r\n\r\nRING\r\n";
    bench->plugIn(o);
    auto form = bench->runSelfTest("com=4#baudrate=115200#handshake=2#modem=WAVECOM");
    QCOMPARE(verdicts(*form), std::string("SUCCESS\r\n|SUCCESS\r\n|SUCCESS\r\n"));
    QVERIFY(form->SendSMS("0812345678", "abc"));
    QVERIFY(form->Button1->isEnabled());
  }
};

QTEST_MAIN(DrillsTest)
#include "test_drills.moc"
#include "tests/support/WindowSeam.h"
