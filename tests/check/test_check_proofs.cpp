// kalvoran-check's network proofs against the virtual modem playing the
// network: --wait-report for the delivery of each part of the test send,
// --loopback for a message that comes back to the modem's own number.
#include <signal.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "datamodule/pdu/StatusReport.h"
#include "datamodule/pdu/SubmitReader.h"
#include "tests/support/CheckBench.h"
#include "tests/support/CheckRuns.h"
#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Network.h"
#include "tools/modemsim/VirtualModem.h"

using modemsim::Options;
using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(modemsim::Options)
Q_DECLARE_METATYPE(Strings)

namespace {

constexpr char kOwnNumber[] = "+6281234567";

// Three parts, every one with escape characters of the GSM alphabet.
const QString kLongText = QString("Long [text] {with} ~escapes~ \u20ac|^\\ ").repeated(8);

struct Network {
  const char* profile = "";
  int reportStatus = 0;
  bool reportsLost = false;
  const char* ownNumber = kOwnNumber;
  int deliveryDelayMs = 300;
};

Options playing(const Network& n) {
  Options o;
  o.profile = n.profile;
  o.knobs.network.enabled = true;
  o.knobs.network.reportDelayMs = 300;
  o.knobs.network.reportStatus = n.reportStatus;
  o.knobs.network.reportsLost = n.reportsLost;
  o.knobs.network.ownNumber = n.ownNumber;
  o.knobs.network.deliveryDelayMs = n.deliveryDelayMs;
  return o;
}

// The output's lines that begin with `prefix`, the prefix left on.
QList<QByteArray> linesStarting(const QByteArray& out, const QByteArray& prefix) {
  QList<QByteArray> found;
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith(prefix)) found << line;
  return found;
}

int countOf(const Strings& commands, const std::string& prefix) {
  return static_cast<int>(std::count_if(commands.begin(), commands.end(), [&](const std::string& c) {
    return c.compare(0, prefix.size(), prefix) == 0;
  }));
}

// PDU bodies the modem was given: each ends with Ctrl-Z.
int submissions(const Strings& commands) {
  return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                        [](const std::string& c) { return !c.empty() && c.back() == '\x1a'; }));
}

QJsonObject parsed(const QByteArray& out) { return QJsonDocument::fromJson(out).object(); }

// The PDU bodies the modem was given, read back.
std::vector<pdu::SubmitPdu> submitted(const Strings& commands) {
  std::vector<pdu::SubmitPdu> pdus;
  for (const std::string& c : commands) {
    if (c.empty() || c.back() != '\x1a') continue;
    pdu::SubmitPdu submit;
    if (pdu::DecodeSubmit(c.substr(0, c.size() - 1), submit).empty()) pdus.push_back(submit);
  }
  return pdus;
}

// A modem that signals a burst of stored codes right after the PDU and
// never answers a read of them. The body comes after its AT+CMGS=, which
// the modem answers as usual.
Options unreadableBurst(const char* code) {
  Options o = playing({"", 0, true});
  auto bodyNext = std::make_shared<bool>(false);
  o.responder = [code, bodyNext](const std::string& command, int) -> std::optional<modemsim::Reply> {
    const bool body = *bodyNext;
    *bodyNext = command.compare(0, 8, "AT+CMGS=") == 0 && command != "AT+CMGS=?";
    if (body) {
      std::string bytes = "\r\n+CMGS: 1\r\n\r\nOK\r\n";
      for (int index = 1; index <= 12; ++index) bytes += "\r\n" + std::string(code) + std::to_string(index) + "\r\n";
      return modemsim::Reply{bytes};
    }
    if (command.compare(0, 8, "AT+CMGR=") == 0) return modemsim::Reply{};  // never answered
    return std::nullopt;
  };
  return o;
}

// A modem that signals six stored reports at once after the PDU: five
// places hold nothing, the last holds the report, delivered.
Options reportBehindABurst() {
  Options o = playing({});
  auto bodyNext = std::make_shared<bool>(false);
  o.responder = [bodyNext](const std::string& command, int) -> std::optional<modemsim::Reply> {
    const bool body = *bodyNext;
    *bodyNext = command.compare(0, 8, "AT+CMGS=") == 0 && command != "AT+CMGS=?";
    if (body) {
      std::string bytes = "\r\n+CMGS: 1\r\n\r\nOK\r\n";
      for (int index = 11; index <= 16; ++index) bytes += "\r\n+CDSI: \"SR\"," + std::to_string(index) + "\r\n";
      return modemsim::Reply{bytes};
    }
    if (command == "AT+CMGR=16") {
      pdu::StatusReportFields f;
      f.messageReference = 1;
      f.recipient = "081299999";
      f.serviceCentreTime = f.dischargeTime = modemsim::networkTimeStamp(std::time(nullptr));
      const std::string report = pdu::BuildStatusReportPdu(f);
      const std::string length = std::to_string(modemsim::tpduOctets(report));
      return modemsim::Reply{"\r\n+CMGR: 0,," + length + "\r\n" + report + "\r\n\r\nOK\r\n"};
    }
    if (command.compare(0, 8, "AT+CMGR=") == 0) return modemsim::Reply{"\r\n+CMS ERROR: 321\r\n"};
    return std::nullopt;
  };
  return o;
}

// A modem whose AT+CNUM names the number given.
Options ownNumberSaid(const std::string& number) {
  Options o = playing({});
  o.responder = [number](const std::string& command, int) -> std::optional<modemsim::Reply> {
    if (command != "AT+CNUM") return std::nullopt;
    return modemsim::Reply{"\r\n+CNUM: \"\",\"" + number + "\",129\r\n\r\nOK\r\n"};
  };
  return o;
}

// The largest resident size of any child waited for so far, in kB.
long childrenPeakKb() {
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// The rows of the data-driven cases: the modem and the command line of each
// run, then what the case expects of it.
struct WaitReportCase {
  QString row;
  Options modem;
  QStringList arguments;
  int exitCode;
  QStringList deliveryLines;  // each line's beginning
  Strings readBack;           // the exchanges that read and deleted a stored report
};
std::vector<WaitReportCase> waitReportCases() {
  const QStringList item = {"com=4"};
  return {
      {"three parts delivered, passed on as +CDS", playing({}),
       QStringList{"--send", "081299999", kLongText, "--wait-report", "10"} + item, 0,
       QStringList{"Delivery: part 1 of 3, reference 1: delivered ", "Delivery: part 2 of 3, reference 2: delivered ",
                   "Delivery: part 3 of 3, reference 3: delivered "},
       Strings{}},
      {"stored and signalled (+CDSI), read back and deleted", playing({"SIEMENS"}),
       QStringList{"--send", "081299999", "--wait-report", "10", "com=4#modem=SIEMENS"}, 0,
       QStringList{"Delivery: part 1 of 1, reference 1: delivered "},
       Strings{"AT+CNMI=2,1,0,2,1\r", "AT+CMGR=1\r", "AT+CMGD=1\r"}},
      {"the report's place signalled behind five empty ones", reportBehindABurst(),
       QStringList{"--send", "081299999", "--wait-report", "10"} + item, 0,
       QStringList{"Delivery: part 1 of 1, reference 1: delivered "}, Strings{"AT+CMGR=15\r", "AT+CMGR=16\r"}},
      {"a short number written with +62 and blanks", playing({}),
       QStringList{"--send", "+62 812 345", "--wait-report", "10"} + item, 0,
       QStringList{"Delivery: part 1 of 1, reference 1: delivered "}, Strings{}},
      {"failed delivery", playing({"", 0x41}), QStringList{"--send", "081299999", "--wait-report", "10"} + item, 3,
       QStringList{"Delivery: part 1 of 1, reference 1: failed "}, Strings{}},
      {"still pending when the wait ends", playing({"", 0x20}),
       QStringList{"--send", "081299999", "--wait-report", "2"} + item, 3,
       QStringList{"Delivery: part 1 of 1, reference 1: pending at "}, Strings{}},
      {"a report that never comes", playing({"", 0, true}),
       QStringList{"--send", "081299999", "--wait-report", "2"} + item, 3,
       QStringList{"Delivery: part 1 of 1, reference 1: no report within 2 s"}, Strings{}},
      {"a modem that routes no reports", playing({"NOKCDMA_6235"}),
       QStringList{"--send", "081299999", "--wait-report", "2", "com=4#modem=NOKCDMA_6235"}, 3,
       QStringList{"Delivery: the modem took no AT+CNMI that passes status reports on",
                   "Delivery: part 1 of 1, reference 1: no report within 2 s"},
       Strings{}},
  };
}

struct LoopbackCase {
  QString row;
  Options modem;
  QStringList arguments;
  int exitCode;
  QByteArray firstLine;
  int deletions;
};
std::vector<LoopbackCase> loopbackCases() {
  Options selfTestFails = playing({});
  selfTestFails.errorCommands = {"AT+CMGL=?"};
  return {
      {"own number by AT+CNUM, three parts with escapes", playing({}),
       QStringList{"--loopback", "--wait", "10", "--text", kLongText, "com=4"}, 0,
       QByteArray("Loopback: OK, 3 parts from +6281234567 in "), 3},
      {"NUMBER given in its national form", playing({}),
       QStringList{"--loopback", "081234567", "--wait", "10", "com=4"}, 0,
       QByteArray("Loopback: OK, 1 part from +6281234567 in "), 1},
      {"a device whose AT+CNMI takes no reports", playing({"NOKCDMA_6235"}),
       QStringList{"--loopback", "--wait", "10", "com=4#modem=NOKCDMA_6235"}, 0,
       QByteArray("Loopback: OK, 1 part from +6281234567 in "), 1},
      {"no own number known", playing({"", 0, false, ""}), QStringList{"--loopback", "--wait", "10", "com=4"}, 3,
       QByteArray("Loopback: FAILED"), 0},
      {"sent elsewhere, nothing comes back", playing({}),
       QStringList{"--loopback", "081299999", "--wait", "2", "com=4"}, 3, QByteArray("Loopback: FAILED"), 0},
      {"self-test failed, nothing sent", selfTestFails, QStringList{"--loopback", "--wait", "2", "com=4"}, 1,
       QByteArray("Loopback: skipped"), 0},
  };
}

struct LoopbackFailureCase {
  QString row;
  Options modem;
  QStringList arguments;
  QString reason;
  bool sent;
};
std::vector<LoopbackFailureCase> loopbackFailureCases() {
  std::vector<LoopbackFailureCase> cases = {
      {"no own number", playing({"", 0, false, ""}), QStringList{"--loopback", "com=4"},
       "no NUMBER given and the modem's AT+CNUM gives no own number", false},
      {"never came back", playing({}), QStringList{"--loopback", "081299999", "--wait", "2", "com=4"},
       "the message did not come back within 2 s", true},
  };
  for (const char* number : {"112", "0", "012"})
    cases.push_back({QString("own number %1").arg(number), ownNumberSaid(number),
                     QStringList{"--loopback", "--wait", "2", "com=4"},
                     QString("the modem's AT+CNUM gives \"%1\", which is no subscriber number (too short: an emergency "
                             "or service code); give NUMBER")
                         .arg(number),
                     false});
  cases.push_back({"came back too late", playing({"", 0, false, kOwnNumber, 4000}),
                   QStringList{"--loopback", "--wait", "2", "com=4"}, "the message did not come back within 2 s",
                   true});
  return cases;
}

struct ItemsCase {
  QString row;
  Options modem;
  QString items;
};
std::vector<ItemsCase> loopbackAsksNoReportCases() {
  return {{"reports passed on", playing({}), "com=4"},
          {"reports only stored (Nokia 6235)", playing({"NOKCDMA_6235"}), "com=4#modem=NOKCDMA_6235"}};
}

struct ArgumentsCase {
  QString row;
  Options modem;
  QStringList arguments;
};
std::vector<ArgumentsCase> waitsKeepTheirSecondsCases() {
  return {{"--loopback, +CMTI", unreadableBurst("+CMTI: \"SM\","), QStringList{"--loopback", "--wait", "3", "com=4"}},
          {"--wait-report, +CDSI", unreadableBurst("+CDSI: \"SR\","),
           QStringList{"--send", "081299999", "--wait-report", "3", "com=4"}}};
}

// The name of a case's run: the function's, and the row's after it.
QString runOf(const char* function, const QString& row = QString()) {
  return row.isEmpty() ? QString(function) : QString(function) + ": " + row;
}

}  // namespace

class CheckProofsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckBench> bench;
  // Every case but the interruptions waits seconds of real time for the
  // network's delays and the program's own waits: their runs start
  // together in initTestCase, each on a modem of its own.
  CheckRuns runs;
  long peakBeforeFlood = 0;

  // The run of the case (and row) being tested.
  static QString thisRun() { return runOf(QTest::currentTestFunction(), QTest::currentDataTag()); }

 private slots:
  // The longest first.
  void initTestCase() {
    Network network;
    network.deliveryDelayMs = 0;  // the loopback is stored first, the customer's message beside it
    Options lateRead = playing(network);
    lateRead.knobs.network.foreignFlood = 1;
    lateRead.slowCommands = {{"AT+CMGR=1", 6000}};
    runs.startOnModem(runOf("loopbackLateReadDeletesNoOtherPlace"), lateRead,
                      {"--json", "--loopback", "--wait", "8", "com=4"});

    Options flood = playing({"", 0, false, kOwnNumber, 4000});
    flood.knobs.network.foreignFlood = 40000;
    flood.responder = [](const std::string& command, int) -> std::optional<modemsim::Reply> {
      if (command != "AT+CNMI=?") return std::nullopt;  // messages passed on only, as +CMT
      return modemsim::Reply{"\r\n+CNMI: (2),(2),(0),(1),(0)\r\n\r\nOK\r\n"};
    };
    peakBeforeFlood = childrenPeakKb();
    runs.startOnModem(runOf("floodStaysBounded"), flood, {"--json", "--loopback", "--wait", "60", "com=4"});

    for (const ArgumentsCase& c : waitsKeepTheirSecondsCases())
      runs.startOnModem(runOf("waitsKeepTheirSeconds", c.row), c.modem, c.arguments);
    runs.startOnModem(runOf("waitReportEndsAtItsBound"), playing({"", 0, true}),
                      {"--send", "081299999", "--wait-report", "3", "com=4"});
    for (const WaitReportCase& c : waitReportCases())
      runs.startOnModem(runOf("waitReport", c.row), c.modem, c.arguments);
    for (const LoopbackCase& c : loopbackCases()) runs.startOnModem(runOf("loopback", c.row), c.modem, c.arguments);
    for (const LoopbackFailureCase& c : loopbackFailureCases())
      runs.startOnModem(runOf("loopbackFailuresSayWhy", c.row), c.modem, QStringList{"--json"} + c.arguments);
    runs.startOnModem(runOf("waitReportJson"), playing({"", 0x41}),
                      {"--json", "--send", "081299999", "--wait-report", "10", "com=4"});

    Options stale = playing({});
    stale.knobs.network.leftoverPart = true;
    runs.startOnModem(runOf("loopbackLeavesAStalePart"), stale,
                      {"--json", "--loopback", "--wait", "10", "--text", kLongText, "com=4"});
    for (const ItemsCase& c : loopbackAsksNoReportCases())
      runs.startOnModem(runOf("loopbackAsksNoReport", c.row), c.modem,
                        {"--loopback", "--wait", "10", "--text", kLongText, c.items});
    runs.startOnModem(runOf("loopbackJson"), playing({}), {"--json", "--loopback", "--wait", "10", "com=4"});
  }
  void init() {
    bench = std::make_unique<CheckBench>();
    QVERIFY(bench->ready());
  }
  void cleanup() { bench.reset(); }

  // (The one case with a run of its own comes first, while the others' runs
  // go on.)
  // Ctrl-C while the loopback waits for its message, or while one of its
  // exchanges waits for a modem that does not answer: either wait ends at
  // once, the port closes, and the run exits 130.
  void interruptEndsTheWait_data() {
    QTest::addColumn<Options>("modem");
    QTest::addColumn<QString>("signalAfter");  // the command that must have arrived
    QTest::newRow("waiting for the message") << playing({}) << "PDU";
    Options unanswered = playing({});
    unanswered.responder = [](const std::string& command, int) -> std::optional<modemsim::Reply> {
      if (command == "AT+CNMI=?") return modemsim::Reply{};  // never answered
      return std::nullopt;
    };
    QTest::newRow("in an exchange") << unanswered << "AT+CNMI=?\r";
  }
  void interruptEndsTheWait() {
    QFETCH(Options, modem);
    QFETCH(QString, signalAfter);
    bench->plugIn(modem);
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    bench->start(process, {"--loopback", "081299999", "--wait", "60", "com=4"});
    QVERIFY(process.waitForStarted(5000));
    const auto arrived = [&] {
      const Strings commands = bench->commands();
      if (signalAfter == "PDU") return submissions(commands) == 1;
      return std::find(commands.begin(), commands.end(), signalAfter.toStdString()) != commands.end();
    };
    QTRY_VERIFY_WITH_TIMEOUT(arrived(), 20000);
    QTest::qWait(500);  // well into the wait
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const CheckOutcome o = bench->finish(process, clock, 20000);
    QVERIFY2(o.exitCode == 130, qPrintable(details(o)));
    QVERIFY2(sinceSignal.elapsed() < 2000, qPrintable(QString::number(sinceSignal.elapsed())));
  }

  // --wait-report: a line per part with what the network's report said,
  // exit 0 only when every part was delivered.
  void waitReport_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("deliveryLines");
    QTest::addColumn<Strings>("readBack");
    for (const WaitReportCase& c : waitReportCases())
      QTest::newRow(qPrintable(c.row)) << c.exitCode << c.deliveryLines << c.readBack;
  }
  void waitReport() {
    QFETCH(int, exitCode);
    QFETCH(QStringList, deliveryLines);
    QFETCH(Strings, readBack);
    const CheckOutcome o = runs.outcome(thisRun());
    QVERIFY2(o.exitCode == exitCode, qPrintable(details(o)));
    QVERIFY2(o.out.contains("\nTest send: OK\n"), qPrintable(details(o)));
    const QList<QByteArray> lines = linesStarting(o.out, "Delivery: ");
    QCOMPARE(lines.size(), deliveryLines.size());
    for (int i = 0; i < lines.size(); ++i)
      QVERIFY2(lines[i].startsWith(deliveryLines[i].toUtf8()), lines[i].constData());
    const Strings commands = runs.bench(thisRun()).commands();
    for (const std::string& command : readBack)
      QVERIFY2(std::find(commands.begin(), commands.end(), command) != commands.end(), command.c_str());
  }

  // A failed delivery names the status in words, and the JSON form carries
  // each part's state, status and discharge time.
  void waitReportJson() {
    const CheckOutcome o = runs.outcome(thisRun());
    QVERIFY2(o.exitCode == 3, qPrintable(details(o)));
    const QJsonObject delivery = parsed(o.out).value("delivery").toObject();
    QCOMPARE(delivery.value("routing").toString(), QString("AT+CNMI=2,1,0,1,0"));
    QCOMPARE(delivery.value("confirmed").toBool(true), false);
    const QJsonArray parts = delivery.value("parts").toArray();
    QCOMPARE(parts.size(), 1);
    const QJsonObject part = parts[0].toObject();
    QCOMPARE(part.value("state").toString(), QString("failed"));
    QCOMPARE(part.value("status").toInt(), 0x41);
    QCOMPARE(part.value("meaning").toString(), QString("failed (permanent error): incompatible destination"));
    QVERIFY(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d$")
                .match(part.value("dischargeTime").toString())
                .hasMatch());
  }

  // A report that never comes costs the wait and little more.
  void waitReportEndsAtItsBound() {
    const CheckOutcome o = runs.outcome(thisRun());
    QVERIFY2(o.exitCode == 3, qPrintable(details(o)));
#ifdef KALVORAN_SANITIZED
    const qint64 moreMs = 6000;  // the sanitizers' slowness beside the whole suite
#else
    const qint64 moreMs = 4000;
#endif
    QVERIFY2(o.ms >= 3000 && o.ms < 3000 + moreMs, qPrintable(QString::number(o.ms)));
  }

  // --loopback: the token comes back from the own number, its parts are
  // joined and checked, and exactly its store places are deleted.
  void loopback_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<int>("deletions");
    for (const LoopbackCase& c : loopbackCases())
      QTest::newRow(qPrintable(c.row)) << c.exitCode << c.firstLine << c.deletions;
  }
  void loopback() {
    QFETCH(int, exitCode);
    QFETCH(QByteArray, firstLine);
    QFETCH(int, deletions);
    const CheckOutcome o = runs.outcome(thisRun());
    QVERIFY2(o.exitCode == exitCode, qPrintable(details(o)));
    const QList<QByteArray> lines = linesStarting(o.out, "Loopback");
    QVERIFY2(!lines.isEmpty() && lines[0].startsWith(firstLine), qPrintable(details(o)));
    if (exitCode == 0) QVERIFY2(lines[0].endsWith(", text intact"), lines[0].constData());
    const Strings commands = runs.bench(thisRun()).commands();
    QCOMPARE(countOf(commands, "AT+CMGD="), deletions);
    if (exitCode == 0) QCOMPARE(linesStarting(o.out, "Loopback deleted:").size(), 1);
  }

  // Why a loopback failed, in both forms; a number nobody gave is not sent to.
  void loopbackFailuresSayWhy_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("sent");
    for (const LoopbackFailureCase& c : loopbackFailureCases()) QTest::newRow(qPrintable(c.row)) << c.reason << c.sent;
  }
  void loopbackFailuresSayWhy() {
    QFETCH(QString, reason);
    QFETCH(bool, sent);
    const CheckOutcome o = runs.outcome(thisRun());  // with --json
    QVERIFY2(o.exitCode == 3, qPrintable(details(o)));
    const QJsonObject loopback = parsed(o.out).value("loopback").toObject();
    QCOMPARE(loopback.value("returned").toBool(true), false);
    QCOMPARE(loopback.value("reason").toString(), reason);
    QVERIFY(loopback.value("roundTripMs").isNull());
    QCOMPARE(submissions(runs.bench(thisRun()).commands()) > 0, sent);
  }
  // A stale part 1 from the own number with the loopback's reference and
  // part count comes first: the message is joined from its own parts, and
  // only they are deleted; the stale part stays in the store.
  void loopbackLeavesAStalePart() {
    const CheckOutcome o = runs.outcome(thisRun());
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const Strings commands = runs.bench(thisRun()).commands();
    QVERIFY(std::find(commands.begin(), commands.end(), "AT+CMGD=1\r") == commands.end());
    const QJsonObject loopback = parsed(o.out).value("loopback").toObject();
    QCOMPARE(loopback.value("deleted").toArray(), (QJsonArray{2, 3, 4}));
    QCOMPARE(loopback.value("textIntact").toBool(), true);
    QCOMPARE(loopback.value("parts").toInt(), 3);
  }

  // A slow SIM answers the read of the loopback's place (1) only during the
  // read of the next place (2), which holds a customer's message: that
  // late answer is not taken as place 2's, so the customer's message stays
  // and only the loopback's own place, found again by the final listing, is
  // deleted.
  void loopbackLateReadDeletesNoOtherPlace() {
    const CheckOutcome o = runs.outcome(thisRun());  // its modem: initTestCase
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const Strings commands = runs.bench(thisRun()).commands();
    QVERIFY2(std::find(commands.begin(), commands.end(), "AT+CMGD=2\r") == commands.end(), qPrintable(details(o)));
    const QJsonObject loopback = parsed(o.out).value("loopback").toObject();
    QCOMPARE(loopback.value("returned").toBool(), true);
    QCOMPARE(loopback.value("deleted").toArray(), (QJsonArray{1}));
  }

  // The loopback asks for no status report, so a modem that stores every
  // report (its AT+CNMI takes ds 0 only) is not filled by the runs; the
  // concatenation reference is the sender's and the test send's others stay.
  void loopbackAsksNoReport_data() {
    QTest::addColumn<QString>("items");
    for (const ItemsCase& c : loopbackAsksNoReportCases()) QTest::newRow(qPrintable(c.row)) << c.items;
  }
  void loopbackAsksNoReport() {
    const CheckOutcome o = runs.outcome(thisRun());  // --loopback --wait 10 --text kLongText with the row's items
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const std::vector<pdu::SubmitPdu> pdus = submitted(runs.bench(thisRun()).commands());
    QCOMPARE(pdus.size(), size_t(3));
    for (const pdu::SubmitPdu& submit : pdus) {
      QVERIFY(!submit.statusReportRequest);
      QCOMPARE(submit.validityFormat, 2);  // the test send's other choices stay
      QVERIFY(submit.userData.concatenated);
      QCOMPARE(submit.userData.reference, pdus[0].userData.reference);
    }
  }

  // Twelve stored codes whose reads are never answered cost the wait and
  // one exchange, not twelve.
  void waitsKeepTheirSeconds_data() {
    QTest::addColumn<QStringList>("arguments");
    for (const ArgumentsCase& c : waitsKeepTheirSecondsCases()) QTest::newRow(qPrintable(c.row)) << c.arguments;
  }
  void waitsKeepTheirSeconds() {
    const CheckOutcome o = runs.outcome(thisRun());
    QVERIFY2(o.exitCode == 3, qPrintable(details(o)));
    qInfo("the run took %lld ms", static_cast<long long>(o.ms));
    // The self-test, the wait, one read cut at the wait's end, the last look at the store.
    QVERIFY2(o.ms >= 3000 && o.ms < 3000 + 10000, qPrintable(QString::number(o.ms)));
    QVERIFY(countOf(runs.bench(thisRun()).commands(), "AT+CMGR=") <= 4);
  }

  // A flood of messages from another number while the loopback waits: the
  // loopback still comes back, and what is kept of the flood stays small.
  void floodStaysBounded() {
    const long before = peakBeforeFlood;
    const CheckOutcome o = runs.outcome(thisRun());  // its modem: initTestCase
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    QCOMPARE(parsed(o.out).value("loopback").toObject().value("routing").toString(), QString("AT+CNMI=2,2,0,1,0"));
    const long peak = childrenPeakKb();
    qInfo("peak resident size of the check: %ld kB (earlier children: %ld kB)", peak, before);
    // Kept whole, the 40,000 parts took the check from some 30 MB to 95.
    // Under a sanitizer shadow memory makes the size meaningless: the flood
    // is still run through, the bound is not asserted.
#ifndef KALVORAN_SANITIZED
    QVERIFY2(peak < 60 * 1024, qPrintable(QString::number(peak)));
#endif
  }

  // The JSON form of a loopback that came back.
  void loopbackJson() {
    const CheckOutcome o = runs.outcome(thisRun());
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject loopback = parsed(o.out).value("loopback").toObject();
    QCOMPARE(loopback.value("number").toString(), QString(kOwnNumber));
    QCOMPARE(loopback.value("from").toString(), QString(kOwnNumber));
    QCOMPARE(loopback.value("returned").toBool(), true);
    QCOMPARE(loopback.value("textIntact").toBool(), true);
    QCOMPARE(loopback.value("parts").toInt(), 1);
    QVERIFY(QRegularExpression("^KLV[A-Z2-9]{10}$").match(loopback.value("token").toString()).hasMatch());
    const int roundTrip = loopback.value("roundTripMs").toInt(-1);
    QVERIFY2(roundTrip >= 300 && roundTrip < 5000, qPrintable(QString::number(roundTrip)));
    QCOMPARE(loopback.value("deleted").toArray().size(), 1);
  }
};

QTEST_GUILESS_MAIN(CheckProofsTest)
#include "test_check_proofs.moc"
