// kalvoran-check's rules apart from the window: how texts and bytes are
// shown, the command line, the exit status, and the two report forms.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "platform/Win1252Table.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/options/CheckOptions.h"
#include "tools/check/report/PortJson.h"
#include "tools/check/report/PortText.h"
#include "tools/check/rack/Watchdog.h"

using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(modem::TVerdict)
Q_DECLARE_METATYPE(modem::TFailure)

namespace {

// Expected texts are written as UTF-8 literals; inputs are 8-bit bytes.
QByteArray utf8(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

using modem::TFailure;
using modem::TVerdict;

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
  check::PortReport report;
  report.run = run;
  report.finalAtField = finalAtField;
  report.send = send;
  report.sendSkipped = sendSkipped;
  return report;
}

const std::string kOk = "SUCCESS\r\n";
const TVerdict kPass = TVerdict::Success;
const TVerdict kFail = TVerdict::Failed;
const TVerdict kNotRun = TVerdict::NotRun;

}  // namespace

class CheckOutputTest : public QObject {
  Q_OBJECT

 private slots:
  void displayText_data() {
    QTest::addColumn<std::string>("field");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("verdict") << kOk << QByteArray("SUCCESS");
    QTest::newRow("only one CR LF left off") << std::string("a\r\n\r\n") << QByteArray("a\\r\\n");
    QTest::newRow("CR LF alone") << std::string("\r\n") << QByteArray();
    QTest::newRow("empty") << std::string() << QByteArray();
    QTest::newRow("exchange error") << std::string("Error ATCOMMAND AT+CMGL=?\r")
                                    << QByteArray("Error ATCOMMAND AT+CMGL=?\\r");
    QTest::newRow("LF CR kept") << std::string("x\n\r") << QByteArray("x\\n\\r");
    QTest::newRow("NUL, Ctrl-Z, BEL, DEL") << std::string("\0\x1a\x07\x7f", 4) << QByteArray("\\0\\z\\x07\\x7F");
    QTest::newRow("backslash doubled") << std::string("a\\rb") << QByteArray("a\\\\rb");
    QTest::newRow("Windows-1252 as UTF-8") << std::string("\x80 caf\xe9 \x9c") << QByteArray("\u20ac caf\u00e9 \u0153");
    QTest::newRow("undefined byte escaped") << std::string("a\x81z\x9d") << QByteArray("a\\x81z\\x9D");
  }
  void displayText() {
    QFETCH(std::string, field);
    QFETCH(QByteArray, shown);
    QCOMPARE(utf8(check::displayText(field)), shown);
  }

  void traceBytes_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("command") << std::string("ATE0\r") << QByteArray("ATE0\\r");
    QTest::newRow("reply") << std::string("\r\nOK\r\n") << QByteArray("\\r\\nOK\\r\\n");
    QTest::newRow("prompt keeps its blank") << std::string("\r\n> ") << QByteArray("\\r\\n> ");
    QTest::newRow("PDU body") << std::string("0011\x1a") << QByteArray("0011\\z");
    QTest::newRow("NUL-led reply") << std::string("\0OK", 3) << QByteArray("\\0OK");
    QTest::newRow("quotes") << std::string("AT+STSF=2,\"5F\"\r") << QByteArray("AT+STSF=2,\\\"5F\\\"\\r");
    QTest::newRow("backslash") << std::string("\\") << QByteArray("\\\\");
    QTest::newRow("other controls") << std::string("\x1b\x11\x13\x7f") << QByteArray("\\x1B\\x11\\x13\\x7F");
    QTest::newRow("high bytes stay bytes") << std::string("\x80\xe9\xff") << QByteArray("\\x80\\xE9\\xFF");
  }
  void traceBytes() {
    QFETCH(std::string, bytes);
    QFETCH(QByteArray, shown);
    QCOMPARE(utf8(check::traceBytes(bytes)), shown);
  }

  void traceLine() {
    QCOMPARE(utf8(check::traceLine(12, true, "ATE0\r")), QByteArray("     12 ms TX \"ATE0\\r\"\n"));
    QCOMPARE(utf8(check::traceLine(40321, false, "\r\nOK\r\n")), QByteArray("  40321 ms RX \"\\r\\nOK\\r\\n\"\n"));
    QCOMPARE(utf8(check::traceLine(0, false, "")), QByteArray("      0 ms RX \"\"\n"));
  }

  // Each text, put into an array and parsed back, reads as the text's
  // Windows-1252 reading; the literal itself has the expected form.
  void jsonString_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QByteArray>("literal");
    QTest::newRow("plain") << std::string("Modem ERROR COM4") << QByteArray("\"Modem ERROR COM4\"");
    QTest::newRow("verdict") << kOk << QByteArray("\"SUCCESS\\r\\n\"");
    QTest::newRow("quote and backslash") << std::string("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
    QTest::newRow("short escapes") << std::string("\t\b\f") << QByteArray("\"\\t\\b\\f\"");
    QTest::newRow("other controls") << std::string("\0\x1a\x7f", 3) << QByteArray("\"\\u0000\\u001A\\u007F\"");
    QTest::newRow("Windows-1252") << std::string("\x80\xc9") << QByteArray("\"\u20ac\u00c9\"");
    QTest::newRow("undefined byte") << std::string("\x81\x90") << QByteArray("\"\\u0081\\u0090\"");
    QTest::newRow("empty") << std::string() << QByteArray("\"\"");
  }
  void jsonString() {
    QFETCH(std::string, text);
    QFETCH(QByteArray, literal);
    const QByteArray out = utf8(check::jsonString(text));
    QCOMPARE(out, literal);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + out + "]", &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.array().at(0).toString(), QString::fromStdU16String(platform::win1252ToUtf16(text)));
  }

  void parseArguments_data() {
    QTest::addColumn<Strings>("arguments");
    QTest::addColumn<QString>("error");  // empty: the line is right
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("trace");
    QTest::addColumn<bool>("send");
    QTest::addColumn<std::string>("number");
    QTest::addColumn<QString>("text");  // "<fixed>": no TEXT given
    QTest::addColumn<std::string>("items");
    const std::string none;
    QTest::newRow("items only") << Strings{"com=4"} << "" << false << false << false << none << ""
                                << std::string("com=4");
    QTest::newRow("empty items") << Strings{""} << "" << false << false << false << none << "" << std::string();
    QTest::newRow("json and trace") << Strings{"--trace", "--json", "com=5#modem=SIEMENS"} << "" << true << true
                                    << false << none << "" << std::string("com=5#modem=SIEMENS");
    QTest::newRow("send, fixed text") << Strings{"--send", "0812", "com=4"} << "" << false << false << true
                                      << std::string("0812") << "<fixed>" << std::string("com=4");
    QTest::newRow("send with text") << Strings{"--send", "0812", "halo", "com=4"} << "" << false << false << true
                                    << std::string("0812") << "halo" << std::string("com=4");
    QTest::newRow("send, then an option") << Strings{"--send", "0812", "--json", "com=4"} << "" << true << false << true
                                          << std::string("0812") << "<fixed>" << std::string("com=4");
    QTest::newRow("send with text, then an option")
        << Strings{"--send", "+62 812", "a b", "--trace", "com=4"} << "" << false << true << true
        << std::string("+62 812") << "a b" << std::string("com=4");
    QTest::newRow("end of options") << Strings{"--json", "--", "-odd"} << "" << true << false << false << none << ""
                                    << std::string("-odd");
    QTest::newRow("unknown option") << Strings{"--frob", "com=4"} << "unknown option --frob" << false << false << false
                                    << none << "" << none;
    QTest::newRow("single dash") << Strings{"-", "com=4"} << "unknown option -" << false << false << false << none << ""
                                 << none;
    QTest::newRow("missing items") << Strings{} << "ITEMS missing" << false << false << false << none << "" << none;
    QTest::newRow("missing items after send")
        << Strings{"--send", "0812"} << "ITEMS missing" << false << false << false << none << "" << none;
    QTest::newRow("send without number") << Strings{"--json", "--send"} << "--send needs a NUMBER" << false << false
                                         << false << none << "" << none;
    QTest::newRow("two items, the first kept as the window's")
        << Strings{"com=4", "com=5"} << "" << false << false << false << none << "" << std::string("com=4");
    QTest::newRow("option after items") << Strings{"com=4", "--json"}
                                        << "options come before ITEMS, found --json after them" << false << false
                                        << false << none << "" << none;
    QTest::newRow("option after two items")
        << Strings{"com=4", "com=5", "--trace"} << "options come before ITEMS, found --trace after them" << false
        << false << false << none << "" << none;
    QTest::newRow("--ports with two ITEMS")
        << Strings{"--ports", "4-5", "modem=X", "com=9"} << "--ports takes one ITEMS, found also com=9" << false
        << false << false << none << "" << none;
    QTest::newRow("--json with --prometheus")
        << Strings{"--json", "--prometheus", "com=4"} << "--json and --prometheus exclude each other" << false << false
        << false << none << "" << none;
    QTest::newRow("--jobs 0") << Strings{"--jobs", "0", "com=4"} << "--jobs needs a number from 1 to 1000000" << false
                              << false << false << none << "" << none;
    QTest::newRow("--repeat not a number")
        << Strings{"--repeat", "x", "com=4"} << "--repeat needs a number from 1 to 1000000" << false << false << false
        << none << "" << none;
    QTest::newRow("--repeat past the most")
        << Strings{"--repeat", "1000001", "com=4"} << "--repeat needs a number from 1 to 1000000" << false << false
        << false << none << "" << none;
    QTest::newRow("--output without FILE")
        << Strings{"--output"} << "--output needs a FILE" << false << false << false << none << "" << none;
    QTest::newRow("--ports without LIST")
        << Strings{"--ports"} << "--ports needs a LIST" << false << false << false << none << "" << none;
  }
  void parseArguments() {
    QFETCH(Strings, arguments);
    QFETCH(QString, error);
    QFETCH(bool, json);
    QFETCH(bool, trace);
    QFETCH(bool, send);
    QFETCH(std::string, number);
    QFETCH(QString, text);
    QFETCH(std::string, items);
    const check::ParsedArguments parsed = check::parseArguments(arguments);
    if (!error.isEmpty()) {
      QVERIFY(!parsed.options);
      QCOMPARE(QString::fromStdString(parsed.error), error);
      return;
    }
    QVERIFY2(parsed.options, parsed.error.c_str());
    const check::CheckOptions& o = *parsed.options;
    QVERIFY(!o.help);
    QCOMPARE(o.json, json);
    QCOMPARE(o.trace, trace);
    QCOMPARE(o.send.has_value(), send);
    if (send) {
      QCOMPARE(o.send->number, number);
      if (text == "<fixed>")
        QVERIFY(!o.send->text);
      else
        QCOMPARE(o.send->text.value_or("<none>"), text.toStdString());
    }
    QCOMPARE(o.items, items);
  }

  // --help wins wherever it stands among the options, even before a fault.
  void help() {
    for (const Strings& arguments :
         {Strings{"--help"}, Strings{"--json", "--help", "--frob"}, Strings{"--help", "a", "b"}}) {
      const auto parsed = check::parseArguments(arguments);
      QVERIFY(parsed.options);
      QVERIFY(parsed.options->help);
    }
    QVERIFY(!check::parseArguments({"--frob", "--help"}).options);
  }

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
    QCOMPARE(
        utf8(check::textReport(reportOf(selfTest(kPass, kPass, kPass), "Error ATCOMMAND AT+CMGS=97\r", failed, false))),
        QByteArray("AT: SUCCESS\nReading SMS: SUCCESS\nSending SMS: SUCCESS\n"
                   "AT field: Error ATCOMMAND AT+CMGS=97\\r\nTest send: FAILED\n"));
    const check::SendOutcome sent{"0812", true, 5, {}};
    QVERIFY(check::textReport(reportOf(selfTest(kPass, kPass, kPass), kOk, sent, false)).find("\nTest send: OK\n") !=
            std::string::npos);
  }

  // The reason line comes last, with control bytes escaped; a failed test
  // send's reason stands before the self-test's, a send that went out has none.
  void reasonLine_data() {
    QTest::addColumn<std::string>("selfTestReason");
    QTest::addColumn<int>("send");  // 0: none, 1: went out, 2: failed with a reason
    QTest::addColumn<QByteArray>("lastLine");
    QTest::newRow("no reason") << std::string() << 0 << QByteArray("AT field: SUCCESS");
    QTest::newRow("the self-test's") << std::string("the port could not be opened: in use (x\r)") << 0
                                     << QByteArray("Reason: the port could not be opened: in use (x\\r)");
    QTest::newRow("the failed send's") << std::string("s") << 2 << QByteArray("Reason: the number was refused: x");
    QTest::newRow("a send that went out") << std::string() << 1 << QByteArray("Test send: OK");
  }
  void reasonLine() {
    QFETCH(std::string, selfTestReason);
    QFETCH(int, send);
    QFETCH(QByteArray, lastLine);
    check::SelfTest run = selfTest(kPass, kPass, kPass);
    run.reason = selfTestReason;
    std::optional<check::SendOutcome> outcome;
    if (send == 1) outcome = check::SendOutcome{"0812", true, 5, std::string()};
    if (send == 2) outcome = check::SendOutcome{"08x", false, 5, "the number was refused: x"};
    const QByteArray out = utf8(check::textReport(reportOf(run, kOk, outcome, false)));
    QCOMPARE(out.trimmed().split('\n').last(), lastLine);
    const QJsonObject object = QJsonDocument::fromJson(utf8(check::jsonReport(reportOf(run, kOk, outcome)))).object();
    const std::string reason = check::reasonOf(run, outcome);
    QCOMPARE(object.value("reason"),
             reason.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(reason)));
  }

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

  void jsonReport() {
    check::SelfTest run = selfTest(kNotRun, kNotRun, kFail, TFailure::PortNotOpened);
    run.modelText = "CAF\xc9";
    const std::string out = check::jsonReport(reportOf(run, "Error Access com 4\xe9", std::nullopt));
    QVERIFY(out.size() > 1 && out.back() == '\n');
    QCOMPARE(std::count(out.begin(), out.end(), '\n'), 1);
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(utf8(out), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.keys(),
             QStringList({"at", "atField", "durationMs", "model", "port", "reading", "reason", "sending"}));
    QVERIFY(object.value("reason").isNull());
    QCOMPARE(object.value("port"), QJsonValue("4"));
    QCOMPARE(object.value("model").toString(), QString::fromUtf8("CAF\u00c9"));
    QVERIFY(object.value("at").isNull());
    QVERIFY(object.value("reading").isNull());
    QCOMPARE(object.value("sending"), QJsonValue("FAILED"));
    QCOMPARE(object.value("atField").toString(), QString::fromUtf8("Error Access com 4\u00e9"));
    QCOMPARE(object.value("durationMs"), QJsonValue(37));
    // The fields come in the order a reader expects them.
    QVERIFY(out.find("\"port\"") < out.find("\"model\"") && out.find("\"model\"") < out.find("\"at\"") &&
            out.find("\"sending\"") < out.find("\"atField\"") && out.find("\"atField\"") < out.find("\"reason\"") &&
            out.find("\"reason\"") < out.find("\"durationMs\""));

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
