// kalvoran-check's own AT exchange on a fake writer: what each reply makes
// of an exchange (whole, answered without its OK, timed out, not sent), how
// the exchange gets back in step after a time-out, and the wait for an
// answer that comes after the modem's OK. The fake answers from its script
// the moment the command goes out, so only the documented waits (the quiet
// after an answer, a time-out, the settling after the AT) take time. The
// time-outs waited out are given in milliseconds, shorter than a port's;
// one case keeps the whole seconds the sessions give.
#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/check/session/AtExchange.h"

Q_DECLARE_METATYPE(std::string)

namespace {

using check::at::Final;

// A modem on the far side of PortBytes: it echoes nothing, answers each
// command from its script (the script's replies to one command in turn, the
// last one again once they are used up) and can hold an answer back until
// the next command went out, as a late reply comes.
struct FakeModem {
  check::PortBytes port;
  std::map<std::string, std::vector<std::string>> script;
  std::vector<std::string> written;
  std::string late;      // sent after the next command's write, before its answer
  bool refuses = false;  // no write goes out

  check::CommandWriter writer() {
    return [this](const std::string& command, int) { write(command); };
  }

  void write(const std::string& command) {
    written.push_back(command);
    if (refuses) return;
    port.seen(true, command + "\r");
    if (!late.empty()) port.seen(false, std::exchange(late, std::string()));
    auto found = script.find(command);
    if (found == script.end() || found->second.empty()) return;
    const std::string reply = found->second.front();
    if (found->second.size() > 1) found->second.erase(found->second.begin());
    if (!reply.empty()) port.seen(false, reply);
  }
};

long long msOf(const QElapsedTimer& clock) { return clock.elapsed(); }

// A time-out that is waited out, and the AT's wait when getting back in
// step; long enough for the quiet after an answer and the AT's settling.
constexpr std::chrono::milliseconds kTimeOut{250};
constexpr std::chrono::milliseconds kInStepWait{500};
long long inStepTriesMs() { return check::AtExchanger::kInStepTries * kInStepWait.count(); }

}  // namespace

class ExchangeTest : public QObject {
  Q_OBJECT

 private slots:
  void ask_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<bool>("refuses");
    QTest::addColumn<QString>("expected");  // sent/timedOut/answered/inStep/final
    QTest::addColumn<int>("timeOutMs");
    QTest::addColumn<int>("leastMs");  // the wait the rules ask for
    const auto row = [](const char* name, const std::string& reply, bool refuses, const char* expected, int timeOutMs,
                        int leastMs) {
      QTest::newRow(name) << reply << refuses << QString(expected) << timeOutMs << leastMs;
    };
    row("answer and OK", "\r\nSIEMENS\r\n\r\nOK\r\n", false, "sent/-/-/inStep/0", 1000, 0);
    row("OK alone", "\r\nOK\r\n", false, "sent/-/-/inStep/0", 1000, 0);
    row("ERROR", "\r\nERROR\r\n", false, "sent/-/-/inStep/1", 1000, 0);
    row("CME ERROR with its code", "\r\n+CME ERROR: 10\r\n", false, "sent/-/-/inStep/2", 1000, 0);
    row("CMS ERROR with its code", "\r\n+CMS ERROR: 500\r\n", false, "sent/-/-/inStep/3", 1000, 0);
    // The command's own answer line, then nothing: whole after the quiet.
    row("own answer without OK", "\r\n+CGMI: SIEMENS\r\n", false, "sent/-/answered/-/none", 1000, 400);
    // Nothing, or an end that is no final line: the time-out.
    const int timeOutMs = static_cast<int>(kTimeOut.count());
    row("silence", "", false, "sent/timedOut/-/-/none", timeOutMs, timeOutMs);
    row("CME ERROR cut before its code", "\r\n+CME ERROR", false, "sent/timedOut/-/-/none", timeOutMs, timeOutMs);
    row("unsolicited line only", "\r\n+CMTI: \"SM\",3\r\n", false, "sent/timedOut/-/-/none", timeOutMs, timeOutMs);
    // The port refused the write: nothing went out, nothing was waited for.
    row("write refused", "", true, "-/-/-/-/none", 1000, 0);
  }

  void ask() {
    QFETCH(std::string, reply);
    QFETCH(bool, refuses);
    QFETCH(QString, expected);
    QFETCH(int, timeOutMs);
    QFETCH(int, leastMs);
    FakeModem modem;
    modem.script["AT+CGMI"] = {reply};
    modem.refuses = refuses;
    const std::atomic<bool> stop{false};
    check::AtExchanger at(modem.writer(), modem.port, stop);
    QElapsedTimer clock;
    clock.start();
    const check::Exchanged got = at.ask("AT+CGMI", std::chrono::milliseconds(timeOutMs));
    const long long tookMs = msOf(clock);
    const QString seen =
        QString("%1/%2/%3/%4/%5")
            .arg(got.sent ? "sent" : "-", got.timedOut ? "timedOut" : "-", got.answered ? "answered" : "-",
                 got.inStep ? "inStep" : "-", got.final ? QString::number(int(got.final->kind)) : QString("none"));
    QCOMPARE(seen, expected);
    QCOMPARE(modem.written, std::vector<std::string>{"AT+CGMI"});
    if (got.sent) QCOMPARE(got.bytes, reply);
    QCOMPARE(at.inStep(), got.final.has_value() || !got.sent);
    QVERIFY2(tookMs >= leastMs, qPrintable(QString::number(tookMs)));
    QVERIFY2(tookMs < leastMs + 1500, qPrintable(QString::number(tookMs)));  // no wait beyond the rule's
  }

  // The sessions give whole seconds: the exchange waits them out, and no
  // more than the rule's slack beyond.
  void wholeSecondsAreTheTimeOut() {
    FakeModem modem;
    modem.script["AT+CGMI"] = {""};
    const std::atomic<bool> stop{false};
    check::AtExchanger at(modem.writer(), modem.port, stop);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(at.ask("AT+CGMI", 1).timedOut);
    QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
  }

  // A time-out leaves the exchange out of step: the next one first sends AT
  // and waits for an OK of its own, so the late reply to the first command
  // is not read as the next one's.
  void lateReplyIsNotTheNextOnes() {
    FakeModem modem;
    modem.script["AT+CGSN"] = {""};
    modem.script["AT"] = {"\r\nOK\r\n"};
    modem.script["AT+CGMI"] = {"\r\nSIEMENS\r\n\r\nOK\r\n"};
    const std::atomic<bool> stop{false};
    check::AtExchanger at(modem.writer(), modem.port, stop, kInStepWait);
    QVERIFY(at.ask("AT+CGSN", kTimeOut).timedOut);
    QVERIFY(!at.inStep());
    modem.late = "\r\n350312001234564\r\n\r\nOK\r\n";  // the IMEI, after the time-out
    const check::Exchanged model = at.ask("AT+CGMI", kTimeOut);
    QCOMPARE(modem.written, (std::vector<std::string>{"AT+CGSN", "AT", "AT+CGMI"}));
    QCOMPARE(model.bytes, std::string("\r\nSIEMENS\r\n\r\nOK\r\n"));
    QVERIFY(model.inStep);
    QVERIFY(at.inStep());
  }

  // An AT that meets only the late reply, its OK after its answer line, has
  // no OK of its own: the exchange tries again (up to kInStepTries times)
  // before the next command goes.
  void getsBackInStepOnlyOnItsOwnOk() {
    FakeModem modem;
    modem.script["AT+CSQ"] = {""};
    modem.script["AT"] = {"", "\r\nOK\r\n"};  // the first AT's own OK never comes
    modem.script["AT+CREG?"] = {"\r\n+CREG: 0,1\r\n\r\nOK\r\n"};
    const std::atomic<bool> stop{false};
    check::AtExchanger at(modem.writer(), modem.port, stop, kInStepWait);
    QVERIFY(at.ask("AT+CSQ", kTimeOut).timedOut);
    modem.late = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";
    const check::Exchanged registration = at.ask("AT+CREG?", kTimeOut);
    QCOMPARE(modem.written, (std::vector<std::string>{"AT+CSQ", "AT", "AT", "AT+CREG?"}));
    QVERIFY(registration.inStep);
    QCOMPARE(registration.bytes, std::string("\r\n+CREG: 0,1\r\n\r\nOK\r\n"));
  }

  // Neither AT gets its own OK: the next command goes anyway, is not in
  // step however it ends, and leaves the exchange out of step, so the one
  // after it tries the AT again.
  void outOfStepWhenNoAtIsAnswered() {
    FakeModem modem;
    modem.script["AT+CSQ"] = {""};
    modem.script["AT"] = {""};
    modem.script["AT+COPS?"] = {"\r\n+COPS: 0,0,\"TELKOMSEL\"\r\n\r\nOK\r\n"};
    const std::atomic<bool> stop{false};
    check::AtExchanger at(modem.writer(), modem.port, stop, kInStepWait);
    QVERIFY(at.ask("AT+CSQ", kTimeOut).timedOut);
    QElapsedTimer clock;
    clock.start();
    const check::Exchanged got = at.ask("AT+COPS?", kTimeOut);
    QCOMPARE(modem.written, (std::vector<std::string>{"AT+CSQ", "AT", "AT", "AT+COPS?"}));
    // Each AT waited out the wait it was given.
    QVERIFY2(clock.elapsed() >= inStepTriesMs(), qPrintable(QString::number(clock.elapsed())));
    QVERIFY(got.final.has_value());
    QVERIFY(!got.inStep);
    QVERIFY(!at.inStep());
    modem.script["AT"] = {"\r\nOK\r\n"};
    QVERIFY(at.ask("AT+COPS?", kTimeOut).inStep);
    QCOMPARE(modem.written, (std::vector<std::string>{"AT+CSQ", "AT", "AT", "AT+COPS?", "AT", "AT+COPS?"}));
    QVERIFY(at.inStep());
  }

  // The network's +CUSD after the modem's OK: askThenAwait waits for it
  // within the same time-out; ask alone returns at the OK.
  void answerAfterOk() {
    FakeModem modem;
    const std::string command = "AT+CUSD=1,\"*888#\",15";
    modem.script[command] = {"\r\nOK\r\n"};
    const std::atomic<bool> stop{false};
    check::AtExchanger at(modem.writer(), modem.port, stop);
    const std::string cusd = "\r\n+CUSD: 0,\"Sisa pulsa Anda Rp 10.000\",15\r\n";
    std::thread network([&modem, &cusd] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      modem.port.seen(false, cusd);
    });
    const check::Exchanged got = at.askThenAwait(command, 2, [](const std::string& bytes, std::chrono::milliseconds) {
      return bytes.find("+CUSD:") != std::string::npos && bytes.back() == '\n';
    });
    network.join();
    QVERIFY(got.final && got.final->kind == Final::Ok);
    QCOMPARE(got.bytes, "\r\nOK\r\n" + cusd);
  }

  // A stop ends the wait at once, and the exchange is then out of step.
  void stopEndsTheWait() {
    FakeModem modem;
    modem.script["AT+CIMI"] = {""};
    std::atomic<bool> stop{false};
    check::AtExchanger at(modem.writer(), modem.port, stop);
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stop = true;
    });
    QElapsedTimer clock;
    clock.start();
    const check::Exchanged got = at.ask("AT+CIMI", 3);
    stopper.join();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(got.sent && !got.final);
    QVERIFY(!at.inStep());
  }
};

QTEST_GUILESS_MAIN(ExchangeTest)
#include "test_check_exchange.moc"
