// kalvoran-check as a script runs it: a child process against the virtual
// modem, its output, its exit status for each way a run ends, its JSON form
// and its conversation trace.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QSerialPort>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datamodule/umodul.h"
#include "modem/SmsRules.h"
#include "modem/WorkerRules.h"
#include "tests/support/Shown.h"
#include "tests/support/CheckBench.h"
#include "tests/support/CheckRuns.h"
#include "tools/modemsim/TextEscapes.h"
#include "tools/modemsim/VirtualModem.h"

using modemsim::Options;
using modemsim::Reply;
using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(modemsim::Options)

namespace {

const Strings kTests = {"AT\r", "AT+CMGL=?\r", "AT+CMGS=?\r"};

// What the window sends for a model: echo off, the model's set-up, the tests.
Strings selfTestCommands(const std::string& model) {
  Strings all = {"ATE0\r"};
  for (const auto& step : modem::setupCommandsFor(model)) all.push_back(step.command);
  all.insert(all.end(), kTests.begin(), kTests.end());
  return all;
}

Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The announcement and the body of a one-part test send.
Strings sendCommands(const std::string& cleanedNumber, const std::string& text) {
  TdtModul module;
  int count = 0;
  const auto pdus = module.BuildSubmitPdu(cleanedNumber, text, 1, count);
  if (count != 1) qFatal("the test text must fit one message");
  return {"AT+CMGS=" + std::to_string(modem::tpduLength(pdus[1])) + "\r", pdus[1] + '\x1a'};
}

// A PDU body is hex digits only; every command begins with "AT".
bool isPduBody(const std::string& command) {
  return !command.empty() && command.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

Options refusingPdus() {
  Options o;
  o.responder = [](const std::string& command, int) -> std::optional<Reply> {
    if (isPduBody(command)) return Reply{"\r\nERROR\r\n"};
    return std::nullopt;
  };
  return o;
}

Options rejecting(std::set<std::string> commands) {
  Options o;
  o.errorCommands = std::move(commands);
  return o;
}

Options silentModem() {
  Options o;
  o.silent = true;
  return o;
}

// Reads a trace line's quoted bytes back: the virtual modem's escapes are a
// superset of the trace's.
std::optional<std::string> unescapeTrace(const QString& quoted) {
  std::string out, why;
  if (!modemsim::unescapeText(quoted.toStdString(), out, why)) return std::nullopt;
  return out;
}

// The largest resident memory any child of this process has had, in MB:
// every child is held to the bound, so it bounds the last one too.
// Runs of this bench go through kalvoran-test-peak, which writes the
// program's own peak resident memory (KB) to a file of the bench.
QString measurePeak(CheckBench& bench) {
  const QString file = bench.ports.path() + "/peak-kb";
  bench.launcher = {QStringLiteral(KALVORAN_TEST_PEAK_EXE), file};
  return file;
}
// The peak the last measured run wrote, in MB; -1 when it wrote none.
long peakMb(const QString& file) {
  QFile written(file);
  if (!written.open(QIODevice::ReadOnly)) return -1;
  bool ok = false;
  const long kb = written.readAll().trimmed().toLong(&ok);
  return ok ? kb / 1024 : -1;
}

// The longest a self-test of these commands may take: each exchange ends at
// most a second and one pause past its time-out, and the run is allowed one
// second more.
// The process around the run starts Qt and closes the port on top of that.
constexpr qint64 kStartAndEndMs = 2000;
qint64 runBudgetMs(const Strings& commands) {
  qint64 ms = 1000;
  for (const std::string& command : commands) {
    int timeOut = 5;  // the three tests
    if (command == "ATE0\r") timeOut = 2;
    for (const auto& step : modem::setupCommandsFor("WAVECOM"))
      if (step.command == command) timeOut = step.timeOut;
    ms += timeOut * 1000 + 1000 + 100;
  }
  return ms;
}

// The rows of unusableModemExitsTwo: the modem on COM4 and the ITEMS, then
// the AT field, what the modem got and the reason.
struct UnusableCase {
  const char* row;
  Options modem;
  QString items;
  QByteArray atField;
  Strings commands;
  QByteArray reason;
};
std::vector<UnusableCase> unusableCases() {
  const QByteArray noCom7("the port could not be opened: no such port (Port \"COM7\" names no serial device)");
  return {
      {"silent modem", silentModem(), "com=4", "Modem ERROR COM4", Strings{"ATE0\r", "ATE0\r"},
       "the modem took no echo-off command (ATE0, tried twice)"},
      {"unmapped port", Options(), "com=7", "Error Access com 7", Strings{}, noCom7},
      {"unmapped port, the window starts", Options(), "com=7#baudrate=115200#handshake=2", "Error Access com 7",
       Strings{}, noCom7},
      {"port text that names no port", Options(), "com=x", "Error Access com x", Strings{},
       "the port could not be opened: no such port (Port \"COMx\" names no serial device)"},
  };
}

QJsonObject parsedObject(const QByteArray& out) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(out, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    qWarning("not one JSON object (%s): %s", qPrintable(error.errorString()), out.constData());
    return QJsonObject();
  }
  return document.object();
}

}  // namespace

class CheckTest : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckBench> bench;
  CheckRuns runs;
  QString floodPeakFile;

 private slots:
  // The flood waits out every exchange's time-out (20 s): it starts first
  // and is read last, while the other cases run; the unusable modems' runs
  // go beside it.
  void initTestCase() {
    Options flood = silentModem();
    flood.floodAlways = true;
    floodPeakFile = measurePeak(runs.bench("flood"));
    runs.startOnModem("flood", flood, {"--json", "com=4#modem=NOKCDMA_6235"}, 60000);
    for (const UnusableCase& c : unusableCases()) runs.startOnModem(QString("unusable: ") + c.row, c.modem, {c.items});
    Options e1750;
    e1750.profile = "HUAWEI_E1750";
    runs.startOnModem("hint: json", e1750, {"--json", "--health", "com=4#modem=WAVECOM"});
    runs.startOnModem("hint: text", e1750, {"--health", "com=4#modem=WAVECOM"});
    runs.startOnModem("hint: none", e1750, {"--json", "--health", "com=4#modem=NOKCDMA_6235"});
  }
  void init() {
    bench = std::make_unique<CheckBench>();
    QVERIFY(bench->ready());
  }
  void cleanup() { bench.reset(); }

  // Three SUCCESS: exit 0, the four lines, and the modem got the window's
  // sequence exactly once, whether the window started the test itself
  // (three items or more) or the runner pressed START TEST.
  void selfTestSucceeds_data() {
    QTest::addColumn<QString>("items");
    QTest::addColumn<Strings>("commands");
    QTest::newRow("one item") << "com=4" << selfTestCommands("WAVECOM");
    QTest::newRow("two items") << "com=4#modem=SIEMENS" << selfTestCommands("SIEMENS");
    QTest::newRow("four items, the window starts")
        << "com=4#baudrate=9600#handshake=0#modem=NOKCDMA_6235" << selfTestCommands("NOKCDMA_6235");
    QTest::newRow("model in lower case") << "com=4#modem=siemens" << selfTestCommands("SIEMENS");
  }
  void selfTestSucceeds() {
    QFETCH(QString, items);
    QFETCH(Strings, commands);
    bench->plugIn();
    const CheckOutcome o = bench->run({items});
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    QCOMPARE(o.out, QByteArray("AT: SUCCESS\nReading SMS: SUCCESS\nSending SMS: SUCCESS\nAT field: SUCCESS\n"));
    QCOMPARE(listed(bench->commands()), listed(commands));
    QVERIFY2(!o.err.contains(" ms TX "), o.err.constData());  // no trace unless asked for
    QVERIFY2(!o.err.contains("unhandled"), o.err.constData());
  }

  // A test that fails: exit 1, each verdict where it belongs.
  void failedTestExitsOne_data() {
    QTest::addColumn<Options>("modem");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("reading rejected") << rejecting({"AT+CMGL=?"})
                                      << QByteArray(
                                             "AT: SUCCESS\nReading SMS: FAILED\nSending SMS: SUCCESS\n"
                                             "AT field: SUCCESS\n");
    QTest::newRow("message commands rejected")
        << rejecting({"AT+CMGL=?", "AT+CMGS=?"})
        << QByteArray("AT: SUCCESS\nReading SMS: FAILED\nSending SMS: FAILED\nAT field: SUCCESS\n");
    QTest::newRow("AT rejected") << rejecting({"AT"})
                                 << QByteArray(
                                        "AT: FAILED\nReading SMS: SUCCESS\nSending SMS: SUCCESS\n"
                                        "AT field: FAILED\n");
  }
  void failedTestExitsOne() {
    QFETCH(Options, modem);
    QFETCH(QByteArray, out);
    bench->plugIn(modem);
    const CheckOutcome o = bench->run({"com=4"});
    QVERIFY2(o.exitCode == 1, qPrintable(details(o)));
    QCOMPARE(o.out, out);
    QCOMPARE(listed(bench->commands()), listed(selfTestCommands("WAVECOM")));
  }

  // A port that cannot be opened says why, in the text and the JSON form;
  // the AT field shows the window's own message.
  void portRefusalsSayWhy_data() {
    QTest::addColumn<int>("entry");  // what COM5 of the ports folder is
    QTest::addColumn<QString>("reasonStart");
    QTest::newRow("a link that leads nowhere") << 0 << "the port could not be opened: no such port (Port COM5: ";
    QTest::newRow("a plain file") << 1 << "the port could not be opened: not a serial device (Port COM5: ";
    QTest::newRow("a device that is no tty") << 2 << "the port could not be opened: refused (Unable to open COM5: ";
    QTest::newRow("the modem, in use by another name")
        << 3 << "the port could not be opened: in use (Unable to open COM5: ";
  }
  void portRefusalsSayWhy() {
    QFETCH(int, entry);
    QFETCH(QString, reasonStart);
    bench->plugIn();
    const QString com5 = bench->ports.path() + "/COM5";
    QSerialPort holder;  // another program that has the modem open
    if (entry == 0) QVERIFY(QFile::link(bench->ports.path() + "/gone", com5));
    if (entry == 1) {
      QFile plain(com5);
      QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    if (entry == 2) QVERIFY(QFile::link("/dev/null", com5));
    if (entry == 3) {
      QVERIFY(QFile::link(QString::fromStdString(bench->modem().slavePath()), com5));
      holder.setPortName(QString::fromStdString(bench->modem().slavePath()));
      QVERIFY(holder.open(QIODevice::ReadWrite));
    }
    const CheckOutcome o = bench->run({"--json", "com=5"});
    QVERIFY2(o.exitCode == 2, qPrintable(details(o)));
    const QJsonObject object = parsedObject(o.out);
    QCOMPARE(object.value("atField").toString(), QString("Error Access com 5"));
    QVERIFY2(object.value("reason").toString().startsWith(reasonStart), qPrintable(details(o)));
    QVERIFY(bench->commands().empty());
    const CheckOutcome text = bench->run({"com=5"});
    QVERIFY2(text.out.contains("\nReason: " + reasonStart.toUtf8()), qPrintable(details(text)));
  }

  // --send after the self-test: the window's test send on the port the
  // self-test left open, with exit 3 when the modem refuses.
  void testSend_data() {
    QTest::addColumn<Options>("modem");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::addColumn<Strings>("sent");       // after the self-test's commands
    QTest::addColumn<QByteArray>("reason");  // empty: no reason line
    const Strings fixedText = sendCommands("0812345678", modem::kTestText);
    QTest::newRow("fixed text") << Options() << QStringList{"--send", "0812345678", "com=4"} << 0
                                << QByteArray("Test send: OK") << fixedText << QByteArray();
    QTest::newRow("own text, number cleaned")
        << Options() << QStringList{"--send", "+62 812 345", "halo dunia", "com=4"} << 0 << QByteArray("Test send: OK")
        << sendCommands("0812345", "halo dunia") << QByteArray();
    QTest::newRow("PDU refused") << refusingPdus() << QStringList{"--send", "0812345678", "com=4"} << 3
                                 << QByteArray("Test send: FAILED") << fixedText
                                 << QByteArray("the modem did not confirm the message");
    QTest::newRow("number refused") << Options() << QStringList{"--send", "08-12", "com=4"} << 3
                                    << QByteArray("Test send: FAILED") << Strings{}
                                    << QByteArray("the number was refused: it holds characters other than digits: -");
    QTest::newRow("number refused, each character once")
        << Options() << QStringList{"--send", "+6281x2-3x4-", "com=4"} << 3 << QByteArray("Test send: FAILED")
        << Strings{} << QByteArray("the number was refused: it holds characters other than digits: x-");
    QTest::newRow("20 digits fit") << Options() << QStringList{"--send", std::string(20, '9').c_str(), "com=4"} << 0
                                   << QByteArray("Test send: OK")
                                   << sendCommands(std::string(20, '9'), modem::kTestText) << QByteArray();
    QTest::newRow("21 digits refused") << Options() << QStringList{"--send", std::string(21, '9').c_str(), "com=4"} << 3
                                       << QByteArray("Test send: FAILED") << Strings{}
                                       << QByteArray(
                                              "the number was refused: 21 digits, the address field holds at most 20");
    QTest::newRow("1000 digits refused")
        << Options() << QStringList{"--send", std::string(1000, '1').c_str(), "com=4"} << 3
        << QByteArray("Test send: FAILED") << Strings{}
        << QByteArray("the number was refused: 1000 digits, the address field holds at most 20");
    QTest::newRow("self-test failed, nothing sent")
        << rejecting({"AT+CMGL=?"}) << QStringList{"--send", "0812345678", "com=4"} << 1
        << QByteArray("Test send: skipped") << Strings{} << QByteArray();
  }
  void testSend() {
    QFETCH(Options, modem);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, lastLine);
    QFETCH(Strings, sent);
    QFETCH(QByteArray, reason);
    bench->plugIn(modem);
    const CheckOutcome o = bench->run(arguments);
    QVERIFY2(o.exitCode == exitCode, qPrintable(details(o)));
    const QList<QByteArray> lines = o.out.trimmed().split('\n');
    QCOMPARE(lines.size(), reason.isEmpty() ? 5 : 6);
    QCOMPARE(lines.at(4), lastLine);
    if (!reason.isEmpty()) QCOMPARE(lines.at(5), "Reason: " + reason);
    QCOMPARE(listed(bench->commands()), listed(concat(selfTestCommands("WAVECOM"), sent)));
  }

  // A wrong command line: exit 64, a message naming the fault, nothing sent.
  void usageErrorsExit64_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown option") << QStringList{"--frob", "com=4"} << QByteArray("unknown option --frob");
    QTest::newRow("unknown short option") << QStringList{"-x", "com=4"} << QByteArray("unknown option -x");
    QTest::newRow("no ITEMS") << QStringList{} << QByteArray("ITEMS missing");
    QTest::newRow("options only") << QStringList{"--json", "--trace"} << QByteArray("ITEMS missing");
    QTest::newRow("a port named twice") << QStringList{"com=4", "com=5", "modem=SIEMENS#com=4"}
                                        << QByteArray("port 4 is named twice");
    QTest::newRow("a port named twice, once by the default")
        << QStringList{"modem=SIEMENS", "com=4"} << QByteArray("port 4 is named twice");
    QTest::newRow("a --ports LIST naming a port twice")
        << QStringList{"--ports", "4-6,5", "modem=WAVECOM"} << QByteArray("--ports: port 5 is named twice");
    QTest::newRow("a reversed --ports range")
        << QStringList{"--ports", "7-4", "modem=WAVECOM"} << QByteArray("--ports: the range \"7-4\" runs backwards");
    QTest::newRow("option after ITEMS") << QStringList{"com=4", "--json"}
                                        << QByteArray("options come before ITEMS, found --json after them");
    QTest::newRow("--send without NUMBER") << QStringList{"--send"} << QByteArray("--send needs a NUMBER");
    QTest::newRow("--send with an empty NUMBER")
        << QStringList{"--send", "", "com=4"} << QByteArray("--send needs a NUMBER that is not empty");
    QTest::newRow("--send with a blank NUMBER")
        << QStringList{"--send", "  ", "halo", "com=4"} << QByteArray("--send needs a NUMBER that is not empty");
    QTest::newRow("--send with an empty TEXT")
        << QStringList{"--send", "0812345678", "", "com=4"} << QByteArray("--send needs a TEXT that is not empty");
    QTest::newRow("--wait-report without --send")
        << QStringList{"--wait-report", "10", "com=4"} << QByteArray("--wait-report needs --send");
    QTest::newRow("--wait-report of no time") << QStringList{"--send", "0812345678", "--wait-report", "0", "com=4"}
                                              << QByteArray("--wait-report needs SECONDS from 1 to 3600");
    QTest::newRow("--wait past an hour") << QStringList{"--loopback", "--wait", "3601", "com=4"}
                                         << QByteArray("--wait needs SECONDS from 1 to 3600");
    QTest::newRow("--wait without --loopback")
        << QStringList{"--wait", "10", "com=4"} << QByteArray("--wait and --text need --loopback");
    QTest::newRow("--text without --loopback")
        << QStringList{"--text", "halo", "com=4"} << QByteArray("--wait and --text need --loopback");
    QTest::newRow("--pair to an emergency number")
        << QStringList{"--ports", "1-2", "--pair", "1:2=112", "com=4"}
        << QByteArray("--pair 1:2=112: NUMBER \"112\" has fewer than 7 digits (an emergency or service code)");
    QTest::newRow("--pair without --ports")
        << QStringList{"--pair", "1:2", "com=4"} << QByteArray("--pair and --pairs need --ports");
    QTest::newRow("--pair of a port not in the list")
        << QStringList{"--ports", "1-2", "--pair", "1:3", "com=4"}
        << QByteArray("--pair 1:3 names port 3, which --ports does not list");
    QTest::newRow("--pairs not a ring") << QStringList{"--ports", "1-2", "--pairs", "star", "com=4"}
                                        << QByteArray("--pairs takes ring");
    QTest::newRow("--pairs ring, fewer jobs than ports")
        << QStringList{"--ports", "1-3", "--pairs", "ring", "--jobs", "2", "com=4"}
        << QByteArray("--pair and --pairs check every port at once: --jobs 2 is fewer than the 3 ports");
    QTest::newRow("--wait with --pairs") << QStringList{"--ports", "1-2", "--pairs", "ring", "--wait", "3601", "com=4"}
                                         << QByteArray("--wait needs SECONDS from 1 to 3600");
    QTest::newRow("--loopback beside --send") << QStringList{"--send", "0812345678", "--loopback", "com=4"}
                                              << QByteArray("--loopback and --send exclude each other");
    QTest::newRow("--loopback with a blank NUMBER")
        << QStringList{"--loopback", "  ", "com=4"}
        << QByteArray("--loopback needs a NUMBER that is not blank, or none");
    QTest::newRow("--receive of no time")
        << QStringList{"--receive", "0", "com=4"} << QByteArray("--receive needs SECONDS from 1 to 3600");
    QTest::newRow("--receive past an hour")
        << QStringList{"--receive", "3601", "com=4"} << QByteArray("--receive needs SECONDS from 1 to 3600");
    QTest::newRow("--show-sender without --receive")
        << QStringList{"--show-sender", "com=4"} << QByteArray("--show-sender needs --receive");
  }
  void usageErrorsExit64() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    bench->plugIn();
    const CheckOutcome o = bench->run(arguments);
    QVERIFY2(o.exitCode == 64, qPrintable(details(o)));
    QVERIFY2(o.err.contains("kalvoran-check: " + message), o.err.constData());
    QVERIFY(o.out.isEmpty());
    QVERIFY(bench->commands().empty());
  }

  void helpExitsZero() {
    bench->plugIn();
    const CheckOutcome o = bench->run({"--help"});
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    QVERIFY(o.out.startsWith("Usage: kalvoran-check [options] ITEMS [ITEMS...]\n"));
    for (const char* option : {"--json", "--send NUMBER [TEXT]", "--trace", "--help", "64", "--ports LIST", "--jobs N",
                               "--health", "--prometheus", "--repeat N", "--output FILE", "--wait-report SECONDS",
                               "--loopback [NUMBER]", "--wait SECONDS", "--text TEXT"})
      QVERIFY2(o.out.contains(option), option);
    QVERIFY(bench->commands().empty());
  }

  // --json: one object with these fields and types, texts in UTF-8.
  void jsonForm_data() {
    QTest::addColumn<Options>("modem");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QJsonObject>("expected");  // every field but the durations
    QTest::newRow("three SUCCESS, model beyond ASCII")
        << Options() << QStringList{"--json", QString::fromUtf8("com=4#modem=x\u20ac\u00e9")} << 0
        << QJsonObject{{"port", "4"},
                       {"model", QString::fromUtf8("X\u20ac\u00c9")},
                       {"at", "SUCCESS"},
                       {"reading", "SUCCESS"},
                       {"sending", "SUCCESS"},
                       {"atField", "SUCCESS\r\n"},
                       {"reason", QJsonValue::Null}};
    QTest::newRow("a test failed")
        << rejecting({"AT+CMGS=?"}) << QStringList{"--json", "com=4#modem=SIEMENS"} << 1
        << QJsonObject{
               {"port", "4"},         {"model", "SIEMENS"},       {"at", "SUCCESS"},           {"reading", "SUCCESS"},
               {"sending", "FAILED"}, {"atField", "SUCCESS\r\n"}, {"reason", QJsonValue::Null}};
    QTest::newRow("port refused") << Options() << QStringList{"--json", "com=9"} << 2
                                  << QJsonObject{{"port", "9"},
                                                 {"model", "WAVECOM"},
                                                 {"at", QJsonValue::Null},
                                                 {"reading", QJsonValue::Null},
                                                 {"sending", QJsonValue::Null},
                                                 {"atField", "Error Access com 9"},
                                                 {"reason",
                                                  "the port could not be opened: no such port "
                                                  "(Port \"COM9\" names no serial device)"}};
    QTest::newRow("with a test send") << Options() << QStringList{"--json", "--send", "0812345678", "com=4"} << 0
                                      << QJsonObject{{"port", "4"},
                                                     {"model", "WAVECOM"},
                                                     {"at", "SUCCESS"},
                                                     {"reading", "SUCCESS"},
                                                     {"sending", "SUCCESS"},
                                                     {"atField", "SUCCESS\r\n"},
                                                     {"reason", QJsonValue::Null},
                                                     {"send", QJsonObject{{"number", "0812345678"}, {"result", true}}}};
    QTest::newRow("with a refused test send")
        << refusingPdus() << QStringList{"--json", "--send", "0812345678", "com=4"} << 3
        << QJsonObject{{"port", "4"},
                       {"model", "WAVECOM"},
                       {"at", "SUCCESS"},
                       {"reading", "SUCCESS"},
                       {"sending", "SUCCESS"},
                       {"atField", "SUCCESS\r\n"},
                       {"reason", "the modem did not confirm the message"},
                       {"send", QJsonObject{{"number", "0812345678"}, {"result", false}}}};
  }
  void jsonForm() {
    QFETCH(Options, modem);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QJsonObject, expected);
    bench->plugIn(modem);
    const CheckOutcome o = bench->run(arguments);
    QVERIFY2(o.exitCode == exitCode, qPrintable(details(o)));
    QCOMPARE(o.out.count('\n'), 1);  // one line
    QVERIFY(o.out.endsWith('\n'));
    QJsonObject object = parsedObject(o.out);
    QVERIFY(!object.isEmpty());

    // The durations are whole milliseconds within the child's lifetime.
    const QJsonValue duration = object.take("durationMs");
    QVERIFY(duration.isDouble());
    QCOMPARE(duration.toDouble(), std::floor(duration.toDouble()));
    QVERIFY(duration.toDouble() >= 0 && duration.toDouble() <= o.ms);
    if (object.contains("send")) {
      QJsonObject send = object.value("send").toObject();
      const QJsonValue sendDuration = send.take("durationMs");
      QVERIFY(sendDuration.isDouble() && sendDuration.toDouble() >= 0 && sendDuration.toDouble() <= o.ms);
      object.insert("send", send);
    }
    QCOMPARE(object, expected);
  }

  // --trace: every byte written and read, with times, on standard error;
  // the report on standard output is unchanged.
  void traceShowsTheConversation() {
    bench->plugIn();  // echo on until ATE0
    const CheckOutcome o = bench->run({"--trace", "--send", "0812345678", "com=4"});
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    QVERIFY(o.out.startsWith("AT: SUCCESS\nReading SMS: SUCCESS\nSending SMS: SUCCESS\nAT field: SUCCESS\n"));

    static const QRegularExpression traceLine(R"re(^ *(\d+) ms (TX|RX) "(.*)"$)re");
    Strings written;
    std::string read;
    QStringList rxLines;
    long long lastMs = -1;
    for (const QByteArray& raw : o.err.split('\n')) {
      const QRegularExpressionMatch m = traceLine.match(QString::fromLatin1(raw));
      if (!m.hasMatch()) continue;
      const long long ms = m.captured(1).toLongLong();
      QVERIFY2(ms >= lastMs, raw.constData());
      QVERIFY2(ms <= o.ms, raw.constData());
      lastMs = ms;
      const auto bytes = unescapeTrace(m.captured(3));
      QVERIFY2(bytes.has_value(), raw.constData());
      if (m.captured(2) == "TX") {
        written.push_back(*bytes);
      } else {
        read += *bytes;
        rxLines << m.captured(3);
      }
    }
    QVERIFY2(o.err.contains(" ms TX \"ATE0\\r\"\n"), o.err.constData());
    QVERIFY2(rxLines.contains("\\r\\nOK\\r\\n"), o.err.constData());
    QVERIFY2(rxLines.contains("\\r\\n> "), o.err.constData());  // the prompt, its blank kept
    QVERIFY2(o.err.contains("\\z\"\n"), o.err.constData());     // the PDU body's Ctrl-Z
    // One TX line per write, each a whole command; the RX lines hold
    // exactly what the modem wrote, its echo of the first ATE0 included.
    QCOMPARE(listed(written), listed(bench->commands()));
    QCOMPARE(shown(read), shown(bench->modem().sent()));
    QVERIFY(bench->modem().sent().compare(0, 5, "ATE0\r") == 0);
  }

  // The recorded E1750 answers WAVECOM's AT+STSF with COMMAND NOT SUPPORT
  // and says it is a huawei: the report names the item that fits, as the
  // port object's last key and a text line, and nothing under that item.
  // (Its runs, each waiting out the window's set-up time-outs, start in
  // initTestCase.)
  void wrongModelHinted() {
    const char* hint = "the modem says HUAWEI; modem=NOKCDMA_6235 sends the set-up commands it takes";
    const CheckOutcome json = runs.outcome("hint: json");
    const QJsonObject object = parsedObject(json.out);
    QCOMPARE(object.value("modelHint").toString(), QString(hint));
    QCOMPARE(object.keys().size() > 1 && json.out.trimmed().endsWith(QByteArray("\"modelHint\": \"") + hint + "\"}"),
             true);
    QVERIFY2(runs.outcome("hint: text").out.contains(QByteArray("\nModel hint: ") + hint + "\n"),
             qPrintable(details(runs.outcome("hint: text"))));
    const CheckOutcome none = runs.outcome("hint: none");
    QVERIFY2(!parsedObject(none.out).isEmpty() && !none.out.contains("modelHint"), qPrintable(details(none)));
  }

  // No test could run: exit 2 with the window's message in the AT field.
  // (Its runs, the silent modem's two echo-off time-outs among them, start
  // in initTestCase; it comes after the cases that start their own.)
  void unusableModemExitsTwo_data() {
    QTest::addColumn<QByteArray>("atField");
    QTest::addColumn<Strings>("commands");
    QTest::addColumn<QByteArray>("reason");
    for (const UnusableCase& c : unusableCases()) QTest::newRow(c.row) << c.atField << c.commands << c.reason;
  }
  void unusableModemExitsTwo() {
    QFETCH(QByteArray, atField);
    QFETCH(Strings, commands);
    QFETCH(QByteArray, reason);
    const QString run = QString("unusable: ") + QTest::currentDataTag();
    const CheckOutcome o = runs.outcome(run);
    QVERIFY2(o.exitCode == 2, qPrintable(details(o)));
    QCOMPARE(o.out,
             "AT: none\nReading SMS: none\nSending SMS: none\nAT field: " + atField + "\nReason: " + reason + "\n");
    QCOMPARE(listed(runs.bench(run).commands()), listed(commands));
  }

  // A 50 MB answer without a line end to the first ATE0: it costs bounded
  // memory, and the run goes on by its time-outs.
  void fiftyMegabyteLine() {
    Options o;
    o.floodBytes = 50 * 1024 * 1024;
    bench->plugIn(o);
    const QString peakFile = measurePeak(*bench);
    const CheckOutcome out = bench->run({"--json", "com=4"}, 60000);
    const long peakMb = ::peakMb(peakFile);
    const qint64 budget = runBudgetMs(bench->commands());
    qInfo(
        "50 MB line to ATE0: the process took %lld ms (time-outs and a second: %lld ms), peak resident memory "
        "%ld MB, exit %d",
        out.ms, budget, peakMb, out.exitCode);
    QVERIFY2(out.exitCode >= 0 && out.exitCode <= 2, qPrintable(details(out)));
    QVERIFY(!parsedObject(out.out).isEmpty());
    QVERIFY2(out.ms < budget + kStartAndEndMs, qPrintable(QString::number(out.ms)));
#ifndef KALVORAN_SANITIZED
    QVERIFY2(peakMb > 0 && peakMb < 150, qPrintable(QString::number(peakMb)));
#endif
  }

  // A wrong port that streams garbage at full speed for the whole run (a
  // diagnostic or GPS port): every exchange ends by its time-out, the run
  // within their sum and a second, in bounded memory.
  void floodForTheWholeRun() {
    const CheckOutcome out = runs.outcome("flood");  // started by initTestCase
    const long peakMb = ::peakMb(floodPeakFile);
    const qint64 budget = runBudgetMs(runs.bench("flood").commands());
    const QJsonObject object = parsedObject(out.out);
    const qint64 runMs = static_cast<qint64>(object.value("durationMs").toDouble());
    qInfo(
        "flood for the whole run: the run took %lld ms (time-outs and a second: %lld ms), the process %lld ms, "
        "peak resident memory %ld MB",
        runMs, budget, out.ms, peakMb);
    QVERIFY2(out.exitCode == 1, qPrintable(details(out)));
    QCOMPARE(listed(runs.bench("flood").commands()), listed(selfTestCommands("NOKCDMA_6235")));
    for (const char* test : {"at", "reading", "sending"}) QCOMPARE(object.value(test).toString(), QString("FAILED"));
    QVERIFY2(runMs > 0 && runMs < budget, qPrintable(QString::number(runMs)));
    QVERIFY2(out.ms < budget + kStartAndEndMs, qPrintable(QString::number(out.ms)));
#ifndef KALVORAN_SANITIZED
    QVERIFY2(peakMb > 0 && peakMb < 150, qPrintable(QString::number(peakMb)));
#endif
  }
};

QTEST_GUILESS_MAIN(CheckTest)
#include "test_check.moc"
