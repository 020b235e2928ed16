// One AT exchange against the virtual modem: how each of its endings looks
// to the caller, to the window and to the modem.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/Clock.h"
#include "tests/support/ModemBench.h"
#include "tests/support/SimulatedTime.h"

using modemsim::Options;
using modemsim::Reply;
using std::chrono::milliseconds;

namespace {
Options answering(std::string bytes, int delayMs = 0) {
  Options o;
  o.echo = false;
  o.responder = [bytes, delayMs](const std::string&, int) { return std::optional<Reply>(Reply{bytes, delayMs}); };
  return o;
}

// Starts the wall clock at a chosen fraction of a second.
void wallClockAt(int millisIntoSecond) {
  using namespace std::chrono;
  const auto whole = floor<seconds>(system_clock::now());
  platform::setWallClockForTest(whole + milliseconds(millisIntoSecond));
}
}  // namespace

class ExchangeTest : public QObject {
  Q_OBJECT
  std::unique_ptr<ModemBench> bench;

 private slots:
  void init() { bench = std::make_unique<ModemBench>(); }
  void cleanup() {
    platform::resetWallClock();
    bench.reset();
  }

  // A marker ends the wait at its arrival; the reply is everything
  // received, the line break before the marker included.
  void markerEndsTheWait_data() {
    QTest::addColumn<std::string>("answer");
    QTest::addColumn<std::string>("okMarker");
    QTest::addColumn<std::string>("panel");  // the reply on one line, as status panel 2 shows it
    QTest::newRow("OK after 300 ms") << std::string("\r\nOK\r\n") << std::string("OK\r\n") << std::string("  OK  ");
    QTest::newRow("ERROR") << std::string("ERROR\r\n") << std::string("OK\r\n") << std::string("ERROR  ");
    QTest::newRow("result line before OK")
        << std::string("\r\n+CMGS: 12\r\n\r\nOK\r\n") << std::string("OK\r\n") << std::string("  +CMGS: 12    OK  ");
    QTest::newRow("prompt") << std::string("\r\n> ") << std::string(">") << std::string("  > ");
    QTest::newRow("NUL before OK") << std::string("\0\r\nOK\r\n", 7) << std::string("OK\r\n")
                                   << std::string("\\0  OK  ");
  }
  void markerEndsTheWait() {
    QFETCH(std::string, answer);
    QFETCH(std::string, okMarker);
    QFETCH(std::string, panel);
    bench->plugIn(answering(answer, 300));
    auto form = bench->openWindow();
    const TimedReply r = exchange(*form, "AT\r", 5, okMarker);
    QCOMPARE(shown(r.reply), shown(answer));
    QVERIFY2(r.ms >= 280 && r.ms < 800, qPrintable(QString::number(r.ms)));
    QCOMPARE(bench->modem->transcript(), std::string("AT\r"));
    QCoreApplication::processEvents();
    QCOMPARE(textOf(form->Memo1), std::string("START AT\r"));
    QCOMPARE(platform::toWin1252(form->StatusPanels[1]->text()), std::string("AT\r"));
    QTRY_COMPARE(platform::toWin1252(form->StatusPanels[2]->text()), panel);  // handed over from the port's thread
  }

  // "OK\r" without its line feed is no marker: the wait runs to the reply
  // deadline, which at x.000 is the end of the third second.
  void noMarkerWaitsForTheDeadline() {
    bench->plugIn(answering("OK\r"));
    auto form = bench->openWindow();
    SimulatedClock clock(0);
    BackgroundExchange exchange(*form, "AT\r", 2);
    QTRY_VERIFY(!form->StatusPanels[2]->text().isEmpty());
    clock.advanceTo(milliseconds(2999), exchange.finishedTest());
    QVERIFY2(!exchange.finished(), "ended before its deadline");
    clock.advance(milliseconds(1), exchange.finishedTest());
    QVERIFY2(exchange.finished(), "still waiting at its deadline");
    QCOMPARE(exchange.reply(), std::string("OK\r"));
  }

  // The reply deadline of a 2 s exchange from different starting points in
  // the second, and across midnight, in simulated time: still waiting 1 ms
  // before it, ended at it.
  void replyDeadline_data() {
    QTest::addColumn<int>("startMs");
    QTest::addColumn<bool>("beforeMidnight");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("x.700") << 700 << false << 2300;
    QTest::newRow("x.000") << 0 << false << 3000;
    QTest::newRow("x.999") << 999 << false << 2001;
    QTest::newRow("23:59:59.500") << 500 << true << 2500;
  }
  void replyDeadline() {
    QFETCH(int, startMs);
    QFETCH(bool, beforeMidnight);
    QFETCH(int, expectedMs);
    Options silent;
    silent.silent = true;
    bench->plugIn(silent);
    auto form = bench->openWindow();
    std::unique_ptr<SimulatedClock> clock;
    if (beforeMidnight) {
      std::tm late{};
      late.tm_year = 126, late.tm_mon = 11, late.tm_mday = 31, late.tm_hour = 23, late.tm_min = 59, late.tm_sec = 59;
      late.tm_isdst = -1;
      clock = std::make_unique<SimulatedClock>(std::chrono::system_clock::from_time_t(std::mktime(&late)) +
                                               milliseconds(startMs));
    } else {
      clock = std::make_unique<SimulatedClock>(startMs);
    }
    BackgroundExchange exchange(*form, "AT\r", 2);
    clock->advanceTo(milliseconds(expectedMs - 1), exchange.finishedTest());
    QVERIFY2(!exchange.finished(), "ended before its deadline");
    clock->advance(milliseconds(1), exchange.finishedTest());
    QVERIFY2(exchange.finished(), "still waiting at its deadline");
    QCOMPARE(exchange.reply(), std::string());
  }

  // With FStopped set nothing is written, shown or assigned.
  void stoppedSkipsEverything() {
    bench->plugIn(answering("\r\nOK\r\n"));
    auto form = bench->openWindow();
    form->SetMemoText(form->Memo1, "before");
    WindowSeam::setStopped(*form, true);
    const TimedReply r = exchange(*form, "AT\r", 5);
    QCOMPARE(r.reply, std::string("<unset>"));
    QVERIFY(r.ms < 50);
    QTest::qWait(100);
    QCOMPARE(bench->modem->transcript(), std::string());
    QCOMPARE(textOf(form->Memo1), std::string("before"));
    QVERIFY(form->StatusPanels[1]->text().isEmpty());
  }

  // A late answer to the previous command, arriving after the new exchange
  // emptied the buffer, belongs to the new exchange and ends it: no
  // simulated time passes in the second exchange.
  void lateAnswerEndsTheNextExchange() {
    Options o;
    o.echo = false;
    o.responder = [](const std::string& cmd, int) {
      if (cmd == "AT+FIRST") return std::optional<Reply>(Reply{"\r\nLATE OK\r\n", 300});
      return std::optional<Reply>(Reply{"\r\nOK\r\n", 0});
    };
    bench->plugIn(o);
    auto form = bench->openWindow();
    SimulatedClock clock(0);
    {
      BackgroundExchange first(*form, "AT+FIRST\r", 2);
      clock.advanceTo(milliseconds(3000), first.finishedTest());
      QVERIFY(first.finished());
      QCOMPARE(first.reply(), std::string());
    }
    BackgroundExchange second(*form, "AT+SECOND\r", 5);
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), 5000);
    QVERIFY2(second.reply().rfind("\r\nLATE OK\r\n", 0) == 0, shown(second.reply()).constData());
    QCOMPARE(clock.elapsed(), milliseconds(3000));
  }

  // Text that arrives outside an exchange collects in the buffer and the
  // panel; the next exchange starts from an empty buffer.
  void arrivalsOutsideAnExchange() {
    Options o;
    o.echo = false;
    o.responder = [](const std::string& cmd, int) {
      if (cmd == "AT+CHATTY") return std::optional<Reply>(Reply{"\r\nOK\r\n\r\n+CMTI: \"SM\",3\r\n", 0});
      return std::optional<Reply>();
    };
    bench->plugIn(o);
    auto form = bench->openWindow();
    const TimedReply r = exchange(*form, "AT+CHATTY\r", 5);
    QVERIFY(r.reply.rfind("\r\nOK\r\n", 0) == 0);
    QTRY_COMPARE(platform::toWin1252(form->StatusPanels[2]->text()), std::string("  OK    +CMTI: \"SM\",3  "));
    const TimedReply next = exchange(*form, "AT\r", 5);
    QCOMPARE(next.reply, std::string("\r\nOK\r\n"));
  }

  // The port is closed: the entry goes to the log, the error to sat, the
  // reply is left alone.
  void closedPortIsLoggedAndShown() {
    bench->plugIn(answering("\r\nOK\r\n"));
    auto form = bench->openWindow();
    form->Button1->setEnabled(false);
    WindowSeam::port(*form).Close();
    const TimedReply r = exchange(*form, "AT\r", 5);
    QCOMPARE(r.reply, std::string("<unset>"));
    QCoreApplication::processEvents();
    QCOMPARE(textOf(form->sat), std::string("Error ATCOMMAND AT\r"));
    QVERIFY(form->Button1->isEnabled());
    const std::string log = bench->logText("debug4.txt");
    QVERIFY2(log.size() > 2 && log.substr(log.size() - 2) == "\r\n", log.c_str());
    QVERIFY2(log.find(" Port COM4 is not open\r\n") != std::string::npos, log.c_str());
    QCOMPARE(log.find("\r\n\r\n"), std::string::npos);  // first entry: no empty line
  }

  // With an empty port text only the log line is written, to debug.txt.
  void emptyPortTextOnlyLogs() {
    bench->plugIn(answering("\r\nOK\r\n"));
    auto form = bench->openWindow();
    form->cport->setEditText("");
    WindowSeam::port(*form).Close();
    exchange(*form, "AT\r", 5);
    QCoreApplication::processEvents();
    QCOMPARE(textOf(form->sat), std::string());
    QVERIFY(bench->logText("debug.txt").find(" Port COM4 is not open\r\n") != std::string::npos);
  }

  // A modem that goes away during the wait: the port closes and the wait
  // ends at its next check, long before its deadline; the next exchange is
  // logged and shown.
  void unplugDuringTheWait() {
    Options silent;
    silent.silent = true;
    auto& modem = bench->plugIn(silent);
    auto form = bench->openWindow();
    wallClockAt(0);
    std::thread pull([&] {
      QThread::msleep(300);
      modem.unplug();
    });
    const TimedReply r = exchange(*form, "AT\r", 2);
    pull.join();
    QVERIFY2(r.ms >= 290 && r.ms < 1500, qPrintable(QString::number(r.ms)));
    QTRY_VERIFY(!WindowSeam::port(*form).Connected());
    exchange(*form, "AT+CMGL=?\r", 5);
    QCoreApplication::processEvents();
    QCOMPARE(textOf(form->sat), std::string("Error ATCOMMAND AT+CMGL=?\r"));
  }
};

QTEST_MAIN(ExchangeTest)
#include "test_exchange.moc"
#include "tests/support/WindowSeam.h"
