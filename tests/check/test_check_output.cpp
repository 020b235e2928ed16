// A port's record and its two report forms (PortReport, PortText,
// PortJson): the exit status, the text report with its reason line, and the
// JSON object with its fields in order; the reason the same in both.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <optional>
#include <string>

#include "tools/check/report/PortJson.h"
#include "tools/check/report/PortText.h"

// QFETCH and the tables' addColumn need these types registered as metatypes: std::string is the
// reasonLine column, and the two enums are the statusOf columns.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(modem::TVerdict)
Q_DECLARE_METATYPE(modem::TFailure)

namespace {

// Expected texts are written as UTF-8 literals; inputs are 8-bit bytes.
QByteArray utf8(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

using modem::TFailure;
using modem::TVerdict;

// Builds a self-test of port "4" on model "WAVECOM" lasting 37 ms, with the three verdicts stored
// under the AT, list and send test keys. jsonReport expects exactly this port and this duration.
// The reason, ended and unhandledError fields are left untouched, so each test sets the ones it
// relies on.
check::SelfTest selfTest(TVerdict at, TVerdict reading, TVerdict sending, TFailure failure = TFailure::None) {
  check::SelfTest run;
  run.portText = "4";
  run.modelText = "WAVECOM";
  run.failure = failure;
  run.verdicts[modem::kAtTest] = at;
  run.verdicts[modem::kListTest] = reading;
  run.verdicts[modem::kSendTest] = sending;
  run.durationMs = 37;
  return run;
}

// The report of one port that ran the self-test alone, and maybe the test send.
check::PortReport reportOf(const check::SelfTest& run, const std::string& finalAtField,
                           const std::optional<check::SendOutcome>& send, bool sendSkipped = false) {
  // Copies the four given values into a PortReport and leaves its other fields as constructed.
  check::PortReport report;
  report.run = run;
  report.finalAtField = finalAtField;
  report.send = send;
  report.sendSkipped = sendSkipped;
  return report;
}

// This is the AT field as the modem returns it, with CR LF. textReport's first case shows it as
// plain "AT field: SUCCESS", while a field ending in a lone \r (the AT+CMGS case) shows the \r
// escaped.
const std::string kOk = "SUCCESS\r\n";
const TVerdict kPass = TVerdict::Success;
const TVerdict kFail = TVerdict::Failed;
const TVerdict kNotRun = TVerdict::NotRun;

}  // namespace

// Each private slot is a QtTest case; a slot named X_data supplies the rows that X runs once each.
class CheckOutputTest : public QObject {
  Q_OBJECT

 private slots:
  // Reading the rows: status 0 comes only when all three verdicts pass, the run ended and nothing
  // went unhandled. Status 1 comes when a verdict failed or was not run, ExchangeError included.
  // Status 2 comes when the port was refused, echo-off was missing, the run did not end, or an
  // unhandled error came, even with three passes. For example, "did not end" has AT passed and two
  // tests not run, yet gives 2, not the 1 of "a test not run".
  void statusOf_data() {
    QTest::addColumn<TVerdict>("at");
    QTest::addColumn<TVerdict>("reading");
    QTest::addColumn<TVerdict>("sending");
    QTest::addColumn<TFailure>("failure");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("unhandled");
    QTest::addColumn<int>("status");
    const TFailure none = TFailure::None;
    QTest::newRow("three SUCCESS") << kPass << kPass << kPass << none << true << false << 0;
    QTest::newRow("reading FAILED") << kPass << kFail << kPass << none << true << false << 1;
    QTest::newRow("AT FAILED") << kFail << kPass << kPass << none << true << false << 1;
    QTest::newRow("a test not run") << kPass << kPass << kNotRun << none << true << false << 1;
    QTest::newRow("exchange errors") << kFail << kFail << kFail << TFailure::ExchangeError << true << false << 1;
    QTest::newRow("port refused") << kNotRun << kNotRun << kNotRun << TFailure::PortNotOpened << true << false << 2;
    QTest::newRow("no echo-off") << kNotRun << kNotRun << kNotRun << TFailure::NoEchoOff << true << false << 2;
    QTest::newRow("did not end") << kPass << kNotRun << kNotRun << none << false << false << 2;
    QTest::newRow("unhandled error") << kPass << kPass << kPass << none << true << true << 2;
  }
  // ended and unhandledError are set after selfTest because it does not set them; int() lets
  // statusOf's result be compared with the int column.
  void statusOf() {
    QFETCH(TVerdict, at);
    QFETCH(TVerdict, reading);
    QFETCH(TVerdict, sending);
    QFETCH(TFailure, failure);
    QFETCH(bool, ended);
    QFETCH(bool, unhandled);
    QFETCH(int, status);
    check::SelfTest run = selfTest(at, reading, sending, failure);
    run.ended = ended;
    run.unhandledError = unhandled;
    QCOMPARE(int(check::statusOf(run)), status);
  }

  // NotRun verdicts print as "none". The "Test send" line appears only with a send outcome or when
  // sendSkipped is set, so the first report has exactly four lines.
  void textReport() {
    QCOMPARE(utf8(check::textReport(reportOf(selfTest(kPass, kFail, kPass), kOk, std::nullopt, false))),
             QByteArray("AT: SUCCESS\nReading SMS: FAILED\nSending SMS: SUCCESS\nAT field: SUCCESS\n"));
    QCOMPARE(utf8(check::textReport(reportOf(selfTest(kNotRun, kNotRun, kNotRun, TFailure::NoEchoOff),
                                             "Modem ERROR COM4", std::nullopt, true))),
             QByteArray("AT: none\nReading SMS: none\nSending SMS: none\nAT field: Modem ERROR COM4\n"
                        "Test send: skipped\n"));
    // A refused send may leave its message in the AT field; the AT verdict
    // is the one the self-test gave.
    const check::SendOutcome failed{"0812", false, 5, {}};
    // The AT field's trailing \r is written as the two characters backslash and r, and the send
    // that was refused reads FAILED while the AT verdict stays SUCCESS.
    QCOMPARE(
        utf8(check::textReport(reportOf(selfTest(kPass, kPass, kPass), "Error ATCOMMAND AT+CMGS=97\r", failed, false))),
        QByteArray("AT: SUCCESS\nReading SMS: SUCCESS\nSending SMS: SUCCESS\n"
                   "AT field: Error ATCOMMAND AT+CMGS=97\\r\nTest send: FAILED\n"));
    const check::SendOutcome sent{"0812", true, 5, {}};
    // Only the Test send line is checked here: a send that went out reads OK.
    QVERIFY(check::textReport(reportOf(selfTest(kPass, kPass, kPass), kOk, sent, false)).find("\nTest send: OK\n") !=
            std::string::npos);
  }

  // The reason line comes last, with control bytes escaped; a failed test
  // send's reason stands before the self-test's, a send that went out has none.
  void reasonLine_data() {
    QTest::addColumn<std::string>("selfTestReason");
    QTest::addColumn<int>("send");  // 0: none, 1: went out, 2: failed with a reason
    QTest::addColumn<QByteArray>("lastLine");
    // With no reason anywhere the report ends at the AT field line, so no empty Reason line is
    // written.
    QTest::newRow("no reason") << std::string() << 0 << QByteArray("AT field: SUCCESS");
    // The \r inside the self-test's reason comes out escaped as backslash-r.
    QTest::newRow("the self-test's") << std::string("the port could not be opened: in use (x\r)") << 0
                                     << QByteArray("Reason: the port could not be opened: in use (x\\r)");
    // The self-test reason "s" does not show as the last line; the failed send's reason takes that
    // place.
    QTest::newRow("the failed send's") << std::string("s") << 2 << QByteArray("Reason: the number was refused: x");
    QTest::newRow("a send that went out") << std::string() << 1 << QByteArray("Test send: OK");
  }
  // The text's last line is compared after trimming the final newline. The JSON "reason" is
  // checked against reasonOf for the same run and outcome, and must be null when reasonOf is
  // empty, so both forms carry the one reason.
  void reasonLine() {
    QFETCH(std::string, selfTestReason);
    QFETCH(int, send);
    QFETCH(QByteArray, lastLine);
    check::SelfTest run = selfTest(kPass, kPass, kPass);
    run.reason = selfTestReason;
    std::optional<check::SendOutcome> outcome;
    if (send == 1) outcome = check::SendOutcome{"0812", true, 5, std::string()};
    // The third value of SendOutcome shows in JSON as durationMs (see jsonReport); the fourth is
    // the send's reason.
    if (send == 2) outcome = check::SendOutcome{"08x", false, 5, "the number was refused: x"};
    const QByteArray out = utf8(check::textReport(reportOf(run, kOk, outcome, false)));
    QCOMPARE(out.trimmed().split('\n').last(), lastLine);
    const QJsonObject object = QJsonDocument::fromJson(utf8(check::jsonReport(reportOf(run, kOk, outcome)))).object();
    const std::string reason = check::reasonOf(run, outcome);
    QCOMPARE(object.value("reason"),
             reason.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(reason)));
  }

  // A refused port with AT and reading not run and sending failed. The model and AT field carry
  // 8-bit bytes that the JSON must turn into the UTF-8 characters checked below: 0xC9 as U+00C9
  // and 0xE9 as U+00E9.
  void jsonReport() {
    check::SelfTest run = selfTest(kNotRun, kNotRun, kFail, TFailure::PortNotOpened);
    run.modelText = "CAF\xc9";
    const std::string out = check::jsonReport(reportOf(run, "Error Access com 4\xe9", std::nullopt));
    QVERIFY(out.size() > 1 && out.back() == '\n');
    // One object on one line ending in a newline, so ports can be written one per line.
    QCOMPARE(std::count(out.begin(), out.end(), '\n'), 1);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(utf8(out), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject::keys() returns the keys sorted, so this checks which fields exist rather than
    // their order. It also checks that no "send" field appears without a send outcome.
    QCOMPARE(object.keys(),
             QStringList({"at", "atField", "durationMs", "model", "port", "reading", "reason", "sending"}));
    // The reason is null although the port was refused, because selfTest leaves the run's reason
    // empty.
    QVERIFY(object.value("reason").isNull());
    QCOMPARE(object.value("port"), QJsonValue("4"));
    QCOMPARE(object.value("model").toString(), QString::fromUtf8("CAF\u00c9"));
    // NotRun verdicts become JSON null, while a failed one is the string "FAILED".
    QVERIFY(object.value("at").isNull());
    QVERIFY(object.value("reading").isNull());
    QCOMPARE(object.value("sending"), QJsonValue("FAILED"));
    QCOMPARE(object.value("atField").toString(), QString::fromUtf8("Error Access com 4\u00e9"));
    QCOMPARE(object.value("durationMs"), QJsonValue(37));
    // The fields come in the order a reader expects them.
    QVERIFY(out.find("\"port\"") < out.find("\"model\"") && out.find("\"model\"") < out.find("\"at\"") &&
            out.find("\"sending\"") < out.find("\"atField\"") && out.find("\"atField\"") < out.find("\"reason\"") &&
            out.find("\"reason\"") < out.find("\"durationMs\""));

    // With a send outcome the object gains a nested "send" holding exactly number, result and
    // durationMs; an empty send reason adds no key.
    const check::SendOutcome send{"+62 812", true, 1234, {}};
    const QJsonObject withSend =
        QJsonDocument::fromJson(utf8(check::jsonReport(reportOf(selfTest(kPass, kPass, kPass), kOk, send)))).object();
    QCOMPARE(withSend.value("at"), QJsonValue("SUCCESS"));
    QCOMPARE(withSend.value("send").toObject(),
             QJsonObject({{"number", "+62 812"}, {"result", true}, {"durationMs", 1234}}));
  }
};

QTEST_GUILESS_MAIN(CheckOutputTest)
#include "test_check_output.moc"
