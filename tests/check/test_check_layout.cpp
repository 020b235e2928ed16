// The runner's pure rules: which reply counts as answered, how the runs of
// --repeat are tallied, each port's code, and the report's layout for one
// port and for a rack.
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "modem/ProtocolTexts.h"
#include "tools/check/replies/HealthReplies.h"
#include "tools/check/report/PortText.h"
#include "tools/check/report/RackOutput.h"

// Registers std::string with Qt's meta-type system so that QTest data columns such as
// replyOf_data's "collected" can hold it.
Q_DECLARE_METATYPE(std::string)

namespace {

using modem::TFailure;
using modem::TVerdict;

// Builds a report whose model is always "WAVECOM" and whose AT field follows the AT verdict alone:
// "SUCCESS\r\n" when AT succeeded, "FAILED\r\n" otherwise. The int code is cast straight to
// ExitCode, so rows can write 0 to 4.
check::PortReport record(const char* port, TVerdict at, TVerdict reading, TVerdict sending, int code) {
  check::PortReport r;
  r.run.portText = port;
  r.run.modelText = "WAVECOM";
  r.run.verdicts[modem::kAtTest] = at;
  r.run.verdicts[modem::kListTest] = reading;
  r.run.verdicts[modem::kSendTest] = sending;
  r.finalAtField = at == TVerdict::Success ? "SUCCESS\r\n" : "FAILED\r\n";
  r.code = static_cast<check::ExitCode>(code);
  return r;
}

// A port where every test passed with code 0; each text block built from it reads SUCCESS on all
// four lines, as layout_data's block expects.
check::PortReport works(const char* port) {
  return record(port, TVerdict::Success, TVerdict::Success, TVerdict::Success, 0);
}

// Nine replies, all left as empty optionals except slot 4, which carries a +CPIN answer asking for
// the SIM PIN. The rack block later prints the empty slots as "unanswered" and the SIM as "pin
// (SIM PIN)".
check::Health pinLocked() {
  std::vector<check::Reply> replies(9);
  replies[4] = std::string("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
  return check::parseHealth(replies);
}

}  // namespace

// Checks the runner's rules as pure functions, with no modem and no port opened.
class CheckLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // Only a reply ending in a whole marker line counts as answered: OK, ERROR or +CME ERROR, each
  // followed by CRLF. An OK without its line end, a lower-case ok and a lone +CSQ line do not
  // count.
  void replyOf_data() {
    QTest::addColumn<std::string>("collected");
    QTest::addColumn<bool>("answered");
    QTest::newRow("OK") << std::string("\r\nWAVECOM MODEM\r\n\r\nOK\r\n") << true;
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << true;
    QTest::newRow("+CME ERROR") << std::string("\r\n+CME ERROR: 11\r\n") << true;
    QTest::newRow("nothing: timed out or never made") << std::string() << false;
    QTest::newRow("a line without a marker") << std::string("\r\n+CSQ: 20,99\r\n") << false;
    QTest::newRow("OK without its line end") << std::string("\r\nOK") << false;
    QTest::newRow("ok in lower case") << std::string("\r\nok\r\n") << false;
  }
  // When the reply is answered, replyOf returns the collected text whole, echo and marker
  // included, not just the marker.
  void replyOf() {
    QFETCH(std::string, collected);
    QFETCH(bool, answered);
    const check::Reply reply = check::replyOf(collected, modem::texts::kOkMarker, modem::texts::kErrorMarker);
    QCOMPARE(reply.has_value(), answered);
    if (answered) QCOMPARE(*reply, collected);
  }

  // Each test not SUCCESS in a run is one failure of that test.
  void tally() {
    // The runs trace as follows: the first has no failures; the second fails Reading, giving
    // Reading 1; the third is NotRun on every test, which adds one to each. That totals AT 1,
    // Reading 2 and Sending 1 over 3 runs.
    check::RepeatTally tally;
    const check::PortReport runs[] = {works("4"),
                                      record("4", TVerdict::Success, TVerdict::Failed, TVerdict::Success, 1),
                                      record("4", TVerdict::NotRun, TVerdict::NotRun, TVerdict::NotRun, 2)};
    // Only the run part of each report is tallied; the reports' exit codes play no part.
    for (const auto& run : runs) check::tallyRun(tally, run.run);
    QCOMPARE(tally.runs, 3);
    QCOMPARE(tally.atFailures, 1);
    QCOMPARE(tally.readingFailures, 2);
    QCOMPARE(tally.sendingFailures, 1);
    QCOMPARE(QByteArray::fromStdString(check::repeatText(tally)),
             QByteArray("Runs: 3, failed: AT 1, Reading SMS 2, Sending SMS 1\n"));
  }

  // A port's code: the health rule turns a passed self-test into 4; the
  // rack's code is the worst.
  void codes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("expected");
    // With the SIM locked, codes 0 and 3 both settle to 4, but code 1 stays 1. A port without a
    // locked SIM keeps its code.
    QTest::newRow("works") << 0 << false << 0;
    QTest::newRow("works, SIM locked") << 0 << true << 4;
    QTest::newRow("send failed, SIM locked") << 3 << true << 4;
    QTest::newRow("a test failed, SIM locked") << 1 << true << 1;
    QTest::newRow("no modem") << 2 << false << 2;
  }
  void codes() {
    QFETCH(int, code);
    QFETCH(bool, locked);
    QFETCH(int, expected);
    check::PortReport r = works("4");
    r.code = static_cast<check::ExitCode>(code);
    if (locked) r.health = pinLocked();
    QCOMPARE(int(check::settledCode(r)), expected);
    // The two neighbours are code 0, so in every row the rack's worst code equals this port's
    // settled code.
    r.code = check::settledCode(r);  // as the port's finish leaves it
    QCOMPARE(check::worstCode({works("5"), r, works("6")}), expected);
  }

  // One ITEMS: the one-port forms, unchanged; a rack: "Port: " lines, the
  // health and repeat lines, and the summary.
  void layout_data() {
    // The form is carried as an int so that a plain data column can hold the OutputForm value.
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("onePort");
    QTest::addColumn<int>("ports");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray block = "AT: SUCCESS\nReading SMS: SUCCESS\nSending SMS: SUCCESS\nAT field: SUCCESS\n";
    const int text = static_cast<int>(check::OutputForm::Text);
    const int json = static_cast<int>(check::OutputForm::Json);
    // With onePort set and a single record, the block is printed bare. Cleared, even one record
    // gets a "Port: " line and a summary. Two records get the rack layout whatever onePort says.
    // Note "1 works" against "2 work", and "0 ports:" with nothing after the colon when no record
    // finished.
    QTest::newRow("one port, text") << text << true << 1 << block;
    QTest::newRow("one port asked as a rack") << text << false << 1 << "Port: 4\n" + block + "1 port: 1 works\n";
    QTest::newRow("two ports") << text << true << 2 << "Port: 4\n" + block + "Port: 5\n" + block + "2 ports: 2 work\n";
    QTest::newRow("interrupted before any port finished") << text << true << 0 << QByteArray("0 ports:\n");
    QTest::newRow("one port, JSON")
        << json << true << 1
        << QByteArray(
               "{\"port\": \"4\", \"model\": \"WAVECOM\", \"at\": \"SUCCESS\", \"reading\": \"SUCCESS\", "
               "\"sending\": \"SUCCESS\", \"atField\": \"SUCCESS\\r\\n\", \"reason\": null, \"durationMs\": 0}\n");
    // In the rack JSON form the same object gains exitCode and opened. durationMs is 0 because
    // record never sets a duration.
    QTest::newRow("one port asked as a rack, JSON")
        << json << false << 1
        << QByteArray(
               "{\"port\": \"4\", \"model\": \"WAVECOM\", \"at\": \"SUCCESS\", \"reading\": \"SUCCESS\", "
               "\"sending\": \"SUCCESS\", \"atField\": \"SUCCESS\\r\\n\", \"reason\": null, \"durationMs\": 0, "
               "\"exitCode\": 0, \"opened\": true}\n");
  }
  void layout() {
    QFETCH(int, form);
    QFETCH(bool, onePort);
    QFETCH(int, ports);
    QFETCH(QByteArray, expected);
    std::vector<check::PortReport> records;
    // Ports are numbered from 4 upward, so two records are ports 4 and 5.
    for (int i = 0; i < ports; ++i) records.push_back(works(std::to_string(4 + i).c_str()));
    const std::string out = check::rackOutput(records, {static_cast<check::OutputForm>(form), onePort});
    QCOMPARE(QByteArray::fromStdString(out), expected);
  }

  void rackBlockWithHealthAndRepeat() {
    check::PortReport r = works("7");
    r.health = pinLocked();
    // The tally's fields in order are runs, then AT, Reading and Sending failures. That is why
    // this prints "Runs: 2, failed: AT 0, Reading SMS 1, Sending SMS 0".
    r.repeat = check::RepeatTally{2, 0, 1, 0};
    // A locked SIM with code 0 settles to 4, which the summary words as "1 cannot send".
    r.code = check::settledCode(r);
    const std::string out = check::rackOutput({works("6"), r}, {check::OutputForm::Text, false});
    const QByteArray text = QByteArray::fromStdString(out);
    QVERIFY2(text.contains("Port: 7\nAT: SUCCESS\n"), text.constData());
    QVERIFY2(text.contains("AT field: SUCCESS\nManufacturer: unanswered\n"), text.constData());
    QVERIFY2(text.contains("SIM: pin (SIM PIN)\n"), text.constData());
    // The repeat line follows directly after the health block's last line, Service centre.
    QVERIFY2(text.contains("Service centre: unanswered\nRuns: 2, failed: AT 0, Reading SMS 1, Sending SMS 0\n"),
             text.constData());
    QVERIFY2(text.endsWith("2 ports: 1 works, 1 cannot send\n"), text.constData());
  }
};

// Runs the slots without a GUI application; the moc include is needed because a Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(CheckLayoutTest)
#include "test_check_layout.moc"
