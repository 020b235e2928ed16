// The way in against the virtual modem: --health reads each reason it is
// set up for, and a ready modem as ready, asking only the read forms;
// --receive sees an arrival by each of its three ways, acknowledges a
// routed message only where AT+CSMS? asks for it, masks the sender unless
// told otherwise, never reads, lists or deletes a message, and with no
// arrival ends in its seconds with exit 5.
//
// Each run waits seconds of real time, so all start together in
// initTestCase, each on a modem of its own. The modems take the NOKCDMA_6235
// set-up, which sends no AT+CNMI, so AT+CNMI? reads what the firmware set.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <string>
#include <vector>

#include "tests/support/CheckBench.h"
#include "tests/support/CheckRuns.h"
#include "tools/modemsim/Inbound.h"
#include "tools/modemsim/VirtualModem.h"

using modemsim::Options;

namespace {

// Runs the check tool against virtual modems to test its --health read of the way in for new
// messages and its --receive watch. Every run starts at once in initTestCase under a name,
// "health: " or "receive: " plus its row name. Each slot fetches its run's outcome by the same
// name built from the current data tag, so table rows and started runs must keep matching names.
// The JSON result is read from the last output line. The modem's received commands, test forms
// removed, show what the tool sent and never sent. Every run gets this one item, port 4 with the
// NOKCDMA_6235 set-up.
const QString kItem = "com=4#modem=NOKCDMA_6235";

// Turns on the modem's inbound side with the given AT+CNMI? answer; every other inbound knob keeps
// the modem's default.
Options inbound(const std::string& cnmi) {
  Options o;
  o.knobs.inbound.enabled = true;
  o.knobs.inbound.cnmi = cnmi;
  return o;
}

// One --health row: the modem's set-up, and the reason, route and store the JSON must report.
struct HealthCase {
  const char* row;
  Options modem;
  const char* reason;  // empty: ready
  const char* route;
  const char* store;
};

// Going by the reasons, the sm pair is the store's used and total count: 20 of 20 is full, and 18
// of 20 is exactly 90 %, the least that gives the nearly-full reason. The second CNMI value picks
// the route in these rows: 1 announced, 2 routed, 0 none.
std::vector<HealthCase> healthCases() {
  std::vector<HealthCase> out;
  Options ready = inbound("2,1,0,2,0");
  ready.knobs.inbound.sm = {3, 20};
  out.push_back({"ready", ready, "", "announced", "SM"});
  out.push_back({"nothing announced", inbound("0,0,0,0,0"),
                 "nothing announced nor routed (AT+CNMI mt 0): new messages pile up unseen", "none", "SM"});
  Options routed = inbound("2,2,0,0,0");
  routed.knobs.inbound.csmsService = 1;
  out.push_back({"routed needing AT+CNMA", routed,
                 "routed to the terminal on a modem that needs AT+CNMA (AT+CSMS service 1): unacknowledged, the "
                 "network sends each message again, then gives it up",
                 "routed", "SM"});
  Options full = inbound("2,1,0,2,0");
  full.knobs.inbound.sm = {20, 20};
  out.push_back({"store full", full, "the receiving store SM is full (20/20): the network's new messages are refused",
                 "announced", "SM"});
  Options elsewhere = inbound("2,1,0,2,0");
  elsewhere.knobs.inbound.receiveMemory = "ME";
  out.push_back({"announced in ME", elsewhere, "announced in ME, while a gateway reads SM: it never sees them",
                 "announced", "ME"});
  Options nearly = inbound("2,1,0,2,0");
  nearly.knobs.inbound.sm = {18, 20};
  out.push_back({"90 %", nearly, "the receiving store SM is 90 % or more full (18/20)", "announced", "SM"});
  return out;
}

// One --receive row: the arguments, the exit code, the way the arrival was seen, its store and
// index, the sender as printed and whether it was acknowledged.
struct ReceiveCase {
  const char* row;
  Options modem;
  QStringList arguments;
  int exitCode;
  const char* way;  // empty: nothing arrived
  const char* store;
  int index;  // -1: none
  const char* sender;
  bool acknowledged;
};

std::vector<ReceiveCase> receiveCases() {
  std::vector<ReceiveCase> out;
  const QStringList watch = {"--json", "--receive", "20"};
  Options announced = inbound("2,1,0,2,0");
  announced.knobs.inbound.arrivalMs = 1500;
  // With 4 of 20 used, the announced message takes index 5.
  announced.knobs.inbound.sm = {4, 20};
  out.push_back({"announced", announced, watch, 0, "announced", "SM", 5, "", false});
  Options meZero = announced;
  meZero.knobs.inbound.receiveMemory = "ME";
  // Announced in ME with indexing from 0, the first message is index 0.
  meZero.knobs.inbound.indexZero = true;
  out.push_back({"announced in ME from 0", meZero, watch, 0, "announced", "ME", 0, "", false});
  Options routed = inbound("2,2,0,0,0");
  routed.knobs.inbound.arrivalMs = 1500;
  // The masked sender keeps the "+" and the last four digits and puts an asterisk for each of the
  // nine digits between, keeping the shown number's length.
  out.push_back({"routed", routed, watch, 0, "routed", "", -1, "+*********4567", false});
  Options acked = routed;
  acked.knobs.inbound.csmsService = 1;
  // With AT+CSMS service 1, the routed message must be acknowledged by AT+CNMA.
  out.push_back({"routed, acknowledged", acked, watch, 0, "routed", "", -1, "+*********4567", true});
  out.push_back({"routed, sender shown",
                 routed,
                 {"--json", "--show-sender", "--receive", "20"},
                 0,
                 "routed",
                 "",
                 -1,
                 "+6285551234567",
                 false});
  Options silent = inbound("0,0,0,0,0");
  silent.knobs.inbound.arrivalMs = 1500;
  // With nothing announced or routed, the arrival is seen only as a rise in the store's count, so
  // it has no index.
  out.push_back({"counted in the store", silent, watch, 0, "store", "SM", -1, "", false});
  // A 3-second watch with no arrival set up must end with exit 5.
  out.push_back({"nothing", inbound("2,1,0,2,0"), {"--json", "--receive", "3"}, 5, "", "", -1, "", false});
  return out;
}

// Only the last line after trimming is parsed, and earlier lines are ignored; output with no JSON
// leaves an empty object.
QJsonObject lastObject(const QByteArray& out) {
  const QList<QByteArray> lines = out.trimmed().split('\n');
  return QJsonDocument::fromJson(lines.last()).object();
}

// The commands the modem got, one a line, without their test forms
// ("AT+CMGL=?" is the self-test's own): what must or must never be sent.
QString commandsOf(CheckRuns& runs, const QString& run) {
  // Uppercased so the checks match whatever case was sent; test forms end in "=?" followed by the
  // CR.
  QString all;
  for (const std::string& c : runs.bench(run).modem().commands()) {
    const QString command = QString::fromStdString(c).toUpper();
    if (!command.endsWith("=?\r")) all += command + "\n";
  }
  return all;
}

}  // namespace

class CheckReceiveTest : public QObject {
  Q_OBJECT
  CheckRuns runs;

 private slots:
  // All runs start here so their seconds of waiting overlap; the slots below only collect the
  // outcomes.
  void initTestCase() {
    for (const ReceiveCase& c : receiveCases())
      runs.startOnModem(QString("receive: ") + c.row, c.modem, c.arguments + QStringList{kItem});
    for (const HealthCase& c : healthCases())
      runs.startOnModem(QString("health: ") + c.row, c.modem, {"--json", "--health", kItem});
    Options ready = inbound("2,1,0,2,0");
    runs.startOnModem("health text", ready, {"--health", kItem});
    // Index 2 is the routed row needing AT+CNMA, which is not ready, so its metrics give ready 0
    // and route routed; reordering healthCases changes this run.
    runs.startOnModem("health metrics", healthCases()[2].modem, {"--prometheus", "--health", kItem});
  }

  void healthReadsTheWayIn_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("store");
    for (const HealthCase& c : healthCases())
      QTest::newRow(c.row) << QString(c.reason) << QString(c.route) << QString(c.store);
  }
  void healthReadsTheWayIn() {
    QFETCH(QString, reason);
    QFETCH(QString, route);
    QFETCH(QString, store);
    const QString run = QString("health: ") + QTest::currentDataTag();
    const CheckOutcome o = runs.outcome(run);
    // An empty inbound object means the run gave no usable JSON, so the details are printed.
    const QJsonObject in = lastObject(o.out).value("inbound").toObject();
    QVERIFY2(!in.isEmpty(), qPrintable(details(o)));
    QCOMPARE(in.value("ready").toBool(), reason.isEmpty());
    QCOMPARE(in.value("reason").toString(), reason);
    QCOMPARE(in.value("route").toString(), route);
    QCOMPARE(in.value("store").toString(), store);
    QCOMPARE(in.value("format").toString(), QString("pdu"));
    const QString sent = commandsOf(runs, run);
    // Each read form must have been sent, while no set form and no AT+CNMA may be.
    for (const char* ask : {"AT+CNMI?\r", "AT+CPMS?\r", "AT+CSMS?\r", "AT+CMGF?\r"}) QVERIFY2(sent.contains(ask), ask);
    for (const char* set : {"AT+CNMI=", "AT+CPMS=", "AT+CSMS=", "AT+CNMA"}) QVERIFY2(!sent.contains(set), set);
  }

  void healthTextAndMetrics() {
    const CheckOutcome text = runs.outcome("health text");
    // This ready run sets no store counts, so the expected SM 0/20 follows the modem's defaults.
    QVERIFY2(text.out.contains("Way in: ready (announced, SM 0/20)\n"), qPrintable(details(text)));
    const CheckOutcome metrics = runs.outcome("health metrics");
    QVERIFY2(metrics.out.contains("kalvoran_modem_inbound_ready{port=\"4\"} 0\n"), qPrintable(details(metrics)));
    QVERIFY2(metrics.out.contains("kalvoran_modem_inbound_info{port=\"4\",route=\"routed\",store=\"SM\"} 1\n"),
             qPrintable(details(metrics)));
  }

  void receiveSeesEachWay_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("store");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("acknowledged");
    for (const ReceiveCase& c : receiveCases())
      QTest::newRow(c.row) << c.exitCode << QString(c.way) << QString(c.store) << c.index << QString(c.sender)
                           << c.acknowledged;
  }
  void receiveSeesEachWay() {
    QFETCH(int, exitCode);
    QFETCH(QString, way);
    QFETCH(QString, store);
    QFETCH(int, index);
    QFETCH(QString, sender);
    QFETCH(bool, acknowledged);
    const QString run = QString("receive: ") + QTest::currentDataTag();
    const CheckOutcome o = runs.outcome(run);
    // The exit code is compared with the run's details so that a failed run shows its output.
    QVERIFY2(o.exitCode == exitCode, qPrintable(details(o)));
    const QJsonObject r = lastObject(o.out).value("receive").toObject();
    QCOMPARE(r.value("arrived").toBool(), !way.isEmpty());
    QCOMPARE(r.value("way").toString(), way);
    QCOMPARE(r.value("store").toString(), store);
    // An absent index reads as -1.
    QCOMPARE(r.value("index").toInt(-1), index);
    QCOMPARE(r.value("sender").toString(), sender);
    QCOMPARE(r.value("acknowledged").toBool(), acknowledged);
    const QString sent = commandsOf(runs, run);
    // AT+CNMA is sent exactly when the row expects an acknowledgement.
    QCOMPARE(sent.contains("AT+CNMA"), acknowledged);
    for (const char* never : {"AT+CMGR", "AT+CMGL", "AT+CMGD", "AT+CNMI="}) QVERIFY2(!sent.contains(never), never);
    if (way.isEmpty()) {
      QCOMPARE(r.value("reason").toString(), QString("nothing arrived within 3 s"));
      // The run must last at least the 3 s it was given.
      QVERIFY2(o.ms >= 3000, qPrintable(details(o)));
    } else {
      // The arrival comes 1.5 s after the first count; the count is read every 3 s.
      QVERIFY2(r.value("afterMs").toInt() >= 1400 && r.value("afterMs").toInt() < 15000, qPrintable(details(o)));
    }
  }
};

QTEST_GUILESS_MAIN(CheckReceiveTest)
#include "test_check_receive.moc"
