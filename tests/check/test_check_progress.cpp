// A port's report as it changes while the port is checked: the runs of
// --repeat, which exchanges are due after them, what their findings do to
// the exit code, and the finish that settles it.
#include <QtTest>
#include <string>

#include "SampleRack.h"
#include "tools/check/report/PortProgress.h"

Q_DECLARE_METATYPE(modem::TFailure)

namespace {

using modem::TFailure;
using modem::TVerdict;

check::SelfTest run(TVerdict verdict, TFailure failure = TFailure::None, bool ended = true) {
  check::SelfTest test;
  test.portText = "4";
  test.failure = failure;
  test.ended = ended;
  test.durationMs = 900;
  for (TVerdict& each : test.verdicts) each = verdict;
  return test;
}

check::CheckOptions everything() {
  check::CheckOptions options;
  options.health = true;
  options.send = check::TestSend{"0812", std::nullopt};
  options.waitReport = 30;
  options.loopback = "";
  options.ussd = "*123#";
  return options;
}

// A SIM that wants its PIN: the modem cannot send now.
check::Health pinLocked() {
  return racktest::healthOf("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", "\r\n+CREG: 0,1\r\n\r\nOK\r\n",
                            "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

}  // namespace

class PortProgressTest : public QObject {
  Q_OBJECT

 private slots:
  // --repeat 3: three runs, each tallied; the code is the worst of them.
  void repeatRunsAndTheirWorst() {
    check::CheckOptions options;
    options.repeat = 3;
    check::PortProgress progress(options);
    QVERIFY(progress.selfTestEnded(run(TVerdict::Success)));
    QVERIFY(progress.selfTestEnded(run(TVerdict::Failed)));
    QVERIFY(!progress.selfTestEnded(run(TVerdict::Success)));
    const check::PortReport& report = progress.finish(1000, "SUCCESS\r\n");
    QCOMPARE(report.repeat->runs, 3);
    QCOMPARE(report.repeat->atFailures, 1);
    QCOMPARE(int(report.code), int(check::kTestFailed));
    QCOMPARE(report.run.verdicts[modem::kAtTest],
             TVerdict::Success);  // the last run's
  }

  // A run that did not end is the last, whatever --repeat says.
  void noFurtherRunAfterOneThatDidNotEnd() {
    check::CheckOptions options;
    options.repeat = 5;
    check::PortProgress progress(options);
    QVERIFY(!progress.selfTestEnded(run(TVerdict::NotRun, TFailure::None, false)));
    QCOMPARE(int(progress.finish(1000, "").code), int(check::kModemUnusable));
  }

  void exchangesDue_data() {
    QTest::addColumn<int>("verdict");  // TVerdict
    QTest::addColumn<TFailure>("failure");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("pastEchoOff");  // health and USSD due
    QTest::addColumn<bool>("passed");       // send and loopback due
    const int pass = int(TVerdict::Success);
    const int fail = int(TVerdict::Failed);
    const int notRun = int(TVerdict::NotRun);
    QTest::newRow("all passed") << pass << TFailure::None << true << true << true;
    QTest::newRow("a test failed") << fail << TFailure::ExchangeError << true << true << false;
    QTest::newRow("port refused") << notRun << TFailure::PortNotOpened << true << false << false;
    QTest::newRow("no echo-off") << notRun << TFailure::NoEchoOff << true << false << false;
    QTest::newRow("did not end") << pass << TFailure::None << false << false << false;
  }
  void exchangesDue() {
    QFETCH(int, verdict);
    QFETCH(TFailure, failure);
    QFETCH(bool, ended);
    QFETCH(bool, pastEchoOff);
    QFETCH(bool, passed);
    const check::CheckOptions options = everything();
    check::PortProgress progress(options);
    progress.selfTestEnded(run(TVerdict(verdict), failure, ended));
    const check::ExchangePlan plan = progress.exchangesDue();
    QCOMPARE(plan.health, pastEchoOff);
    QCOMPARE(plan.ussd, pastEchoOff);
    QCOMPARE(plan.send, passed);
    QCOMPARE(plan.loopback, passed);
    const check::PortReport& report = progress.finish(1000, "");
    QCOMPARE(report.sendSkipped, !passed);
    QCOMPARE(report.loopbackSkipped, !passed);
  }

  // Nothing asked for: nothing due, nothing skipped.
  void nothingAskedForIsNothingDue() {
    const check::CheckOptions options;
    check::PortProgress progress(options);
    progress.selfTestEnded(run(TVerdict::Success));
    QVERIFY(!progress.exchangesDue().any());
    const check::PortReport& report = progress.finish(1000, "");
    QVERIFY(!report.sendSkipped && !report.loopbackSkipped);
    QVERIFY(!report.run.selfTestMs);
    QCOMPARE(report.run.durationMs, 900LL);
  }

  void findings_data() {
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("delivered");  // -1: no proof asked for, 0 pending, 1 delivered
    QTest::addColumn<int>("returned");   // -1: no loopback, 0 did not come back, 1 came back
    QTest::addColumn<bool>("locked");    // the health says the SIM wants its PIN
    QTest::addColumn<int>("code");
    QTest::newRow("sent") << true << -1 << -1 << false << 0;
    QTest::newRow("send refused") << false << -1 << -1 << false << 3;
    QTest::newRow("delivered") << true << 1 << -1 << false << 0;
    QTest::newRow("delivery unconfirmed") << true << 0 << -1 << false << 3;
    QTest::newRow("came back") << true << -1 << 1 << false << 0;
    QTest::newRow("did not come back") << true << -1 << 0 << false << 3;
    QTest::newRow("sent, SIM locked") << true << -1 << -1 << true << 4;
    QTest::newRow("refused, SIM locked") << false << -1 << -1 << true << 4;
  }
  void findings() {
    QFETCH(bool, sent);
    QFETCH(int, delivered);
    QFETCH(int, returned);
    QFETCH(bool, locked);
    QFETCH(int, code);
    const check::CheckOptions options = everything();
    check::PortProgress progress(options);
    progress.selfTestEnded(run(TVerdict::Success));
    progress.exchangesDue();
    check::ExchangeFindings found;
    found.send = check::SendOutcome{"0812", sent, 50, {}};
    if (delivered >= 0) found.delivery = racktest::delivery(delivered == 1);
    if (returned >= 0) found.loopback = racktest::loopback(returned == 1, 700);
    if (locked) found.health = pinLocked();
    progress.exchangesEnded(found);
    const check::PortReport& report = progress.finish(4000, "SUCCESS\r\n");
    QCOMPARE(int(report.code), code);
    // The self-test's own part stands apart from the whole check's time.
    QCOMPARE(report.run.selfTestMs.value_or(-1), 900LL);
    QCOMPARE(report.run.durationMs, 4000LL);
    QCOMPARE(report.send->sent, sent);
    QCOMPARE(report.finalAtField, std::string("SUCCESS\r\n"));
  }
};

QTEST_GUILESS_MAIN(PortProgressTest)
#include "test_check_progress.moc"
