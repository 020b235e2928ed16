// Many ports at once: the --ports list, the exit codes and their worst, the
// summary line and the JSON Lines form of one port's result.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <string>
#include <vector>

#include "SampleRack.h"
#include "tools/check/options/PortList.h"
#include "tools/check/report/HealthReport.h"
#include "tools/check/report/PortJson.h"
#include "tools/check/report/PortText.h"

// Checks the rack helpers of the check tool with Qt Test: each `_data` slot fills a table of rows,
// and the slot of the same name without the suffix fetches one row at a time, calls one function
// in the check namespace and compares. The port list parser, the repeated-port finder and the
// per-port item builder come first. Then come exit codes, their worst and the summary line, and
// the code settled by the SIM state. Last come the JSON Lines and text forms of one port's report,
// parsed back with Qt's JSON reader except where key order is checked. The metatype declarations
// let std::string and Codes serve as table columns.
Q_DECLARE_METATYPE(std::string)
using Codes = std::vector<int>;
Q_DECLARE_METATYPE(Codes)

namespace {

// On a parse error this only warns with the error and the line, then returns the document's
// object, which is then empty, so the field comparisons that follow fail with the warning showing
// why.
QJsonObject parsedLine(const std::string& line) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  if (error.error != QJsonParseError::NoError) qWarning() << error.errorString() << line.c_str();
  return doc.object();
}

// Joins ports with single blanks so a whole list compares as one string; an empty vector gives an
// empty string, which QString's comparison treats as equal to the null QString() the refused rows
// expect.
QString joined(const std::vector<std::string>& ports) {
  QStringList out;
  for (const std::string& port : ports) out << QString::fromStdString(port);
  return out.join(' ');
}

}  // namespace

class RackReportTest : public QObject {
  Q_OBJECT

 private slots:
  // Accepted lists keep the given order and expand ranges inclusively, so "4-7" gives 4 5 6 7. A
  // port is a number from 1 to 9999 with no leading zero. An empty item, a reversed range or a
  // port named twice, also through overlapping ranges, refuses the whole list and yields no ports.
  void portList_data() {
    QTest::addColumn<std::string>("list");
    QTest::addColumn<QString>("ports");    // blank-separated; empty when refused
    QTest::addColumn<QString>("refusal");  // a word the refusal holds
    QTest::newRow("the issue's example") << std::string("4-7,9,12") << QString("4 5 6 7 9 12") << QString();
    QTest::newRow("single") << std::string("4") << QString("4") << QString();
    QTest::newRow("range of one") << std::string("4-4") << QString("4") << QString();
    QTest::newRow("order kept") << std::string("12,4-5") << QString("12 4 5") << QString();
    QTest::newRow("highest") << std::string("9999") << QString("9999") << QString();
    QTest::newRow("empty list") << std::string("") << QString() << QString("empty");
    QTest::newRow("trailing comma") << std::string("4,") << QString() << QString("empty");
    QTest::newRow("double comma") << std::string("4,,5") << QString() << QString("empty");
    QTest::newRow("reversed range") << std::string("7-4") << QString() << QString("backwards");
    QTest::newRow("named twice") << std::string("4,4") << QString() << QString("port 4 is named twice");
    QTest::newRow("inside a range") << std::string("4-7,6") << QString() << QString("port 6 is named twice");
    QTest::newRow("overlapping ranges") << std::string("1-3,3-5") << QString() << QString("port 3 is named twice");
    QTest::newRow("zero") << std::string("0") << QString() << QString("no port");
    QTest::newRow("leading zero") << std::string("04") << QString() << QString("no port");
    QTest::newRow("too high") << std::string("10000") << QString() << QString("no port");
    QTest::newRow("open range") << std::string("4-") << QString() << QString("no port");
    QTest::newRow("two dashes") << std::string("4-7-9") << QString() << QString("no port");
    QTest::newRow("negative") << std::string("-4") << QString() << QString("no port");
    QTest::newRow("blank") << std::string("4, 5") << QString() << QString("no port");
    QTest::newRow("COM name") << std::string("COM4") << QString() << QString("no port");
  }
  void portList() {
    QFETCH(std::string, list);
    QFETCH(QString, ports);
    QFETCH(QString, refusal);
    const check::PortList read = check::parsePortList(list);
    QCOMPARE(joined(read.ports), ports);
    // An empty refusal is contained in every string, so this check alone would pass any error on
    // rows expecting success; the next comparison demands no error there and an error on every
    // refused row.
    QVERIFY2(QString::fromStdString(read.error).contains(refusal), read.error.c_str());
    QCOMPARE(read.error.empty(), refusal.isEmpty());
  }

  // The result is the port whose second naming comes earliest: in 4 5 6 5 4 the 5 repeats at the
  // fourth place, before 4 repeats at the fifth. Ports compare as text, so "4" and "04" differ,
  // and an empty list has no repeat.
  void repeatedPort() {
    QCOMPARE(check::firstRepeatedPort({"4", "5", "6"}), std::optional<std::string>());
    QCOMPARE(check::firstRepeatedPort({"4", "5", "6", "5", "4"}), std::optional<std::string>("5"));
    QCOMPARE(check::firstRepeatedPort({"4", "04"}), std::optional<std::string>());
    QCOMPARE(check::firstRepeatedPort({}), std::optional<std::string>());
  }

  // The port is appended as one more "#com=" item even when the items already name a com, so com=4
  // stays and com=9 comes last; with no items there is no leading "#".
  void itemsForPort() {
    QCOMPARE(check::itemsForPort("baudrate=115200#modem=WAVECOM", "7"),
             std::string("baudrate=115200#modem=WAVECOM#com=7"));
    QCOMPARE(check::itemsForPort("com=4#modem=SIEMENS", "9"), std::string("com=4#modem=SIEMENS#com=9"));
    QCOMPARE(check::itemsForPort("", "9"), std::string("com=9"));
  }

  // The worst code is the numerically largest, whatever the order: 64 beats 4, and an unlisted 70
  // beats 64; with no codes the worst is 0.
  void worstExitCode_data() {
    QTest::addColumn<Codes>("codes");
    QTest::addColumn<int>("worst");
    QTest::newRow("none") << Codes{} << 0;
    QTest::newRow("all work") << Codes{0, 0} << 0;
    QTest::newRow("1 over 0") << Codes{0, 1, 0} << 1;
    QTest::newRow("2 over 1") << Codes{1, 2} << 2;
    QTest::newRow("3 over 2") << Codes{2, 3, 2} << 3;
    QTest::newRow("4 over 3") << Codes{3, 4, 0} << 4;
    QTest::newRow("64 over 4") << Codes{4, 64, 1} << 64;
    QTest::newRow("order does not matter") << Codes{4, 0, 3, 1, 2} << 4;
    QTest::newRow("an unknown code is worst") << Codes{64, 70} << 70;
  }
  void worstExitCode() {
    QFETCH(Codes, codes);
    QFETCH(int, worst);
    QCOMPARE(check::worstExitCode(codes), worst);
  }

  // The summary counts the ports, singular for one, then gives one group per exit code in
  // ascending code order, skipping absent codes. 0 works, 1 failed a test, 2 no modem, 3 failed
  // the test send, 4 cannot send, 64 not checked, and any other code "ended with N". In the
  // twelve-port row, ten 0s, one 1 and one 2 give "10 work, 1 failed a test, 1 no modem"; no ports
  // leave "0 ports:" alone.
  void summaryLine_data() {
    QTest::addColumn<Codes>("codes");
    QTest::addColumn<QString>("line");
    QTest::newRow("the issue's example") << Codes{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0}
                                         << QString("12 ports: 10 work, 1 failed a test, 1 no modem");
    QTest::newRow("one port") << Codes{0} << QString("1 port: 1 works");
    QTest::newRow("every kind") << Codes{4, 3, 2, 1, 0, 4}
                                << QString(
                                       "6 ports: 1 works, 1 failed a test, 1 no modem, 1 failed the test send, "
                                       "2 cannot send");
    QTest::newRow("none work") << Codes{2, 2} << QString("2 ports: 2 no modem");
    QTest::newRow("not checked") << Codes{64, 0} << QString("2 ports: 1 works, 1 not checked");
    QTest::newRow("unknown code") << Codes{0, 9} << QString("2 ports: 1 works, 1 ended with 9");
    QTest::newRow("no ports") << Codes{} << QString("0 ports:");
  }
  void summaryLine() {
    QFETCH(Codes, codes);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(check::summaryLine(codes)), line);
  }

  // The self-test code is settled against the SIM state read by --health: a SIM asking for its PIN
  // lifts 0 and 3 to 4, while 1 and 2 stand. A ready SIM, or no health read, leaves the code as it
  // was.
  void portExitCode_data() {
    QTest::addColumn<int>("selfTest");
    QTest::addColumn<QString>("cpin");  // empty: no --health
    QTest::addColumn<int>("code");
    QTest::newRow("works, no health") << 0 << QString() << 0;
    QTest::newRow("works, SIM ready") << 0 << QString("+CPIN: READY") << 0;
    QTest::newRow("works, SIM PIN") << 0 << QString("+CPIN: SIM PIN") << 4;
    QTest::newRow("send failed, SIM PIN") << 3 << QString("+CPIN: SIM PIN") << 4;
    QTest::newRow("send failed, SIM ready") << 3 << QString("+CPIN: READY") << 3;
    QTest::newRow("test failed keeps 1") << 1 << QString("+CPIN: SIM PIN") << 1;
    QTest::newRow("no modem keeps 2") << 2 << QString("+CPIN: SIM PIN") << 2;
  }
  void portExitCode() {
    QFETCH(int, selfTest);
    QFETCH(QString, cpin);
    QFETCH(int, code);
    check::PortReport result;
    result.code = static_cast<check::ExitCode>(selfTest);
    // Health is filled only when a +CPIN line is given, so the empty row checks a report with no
    // health at all; the line is wrapped in CR LF and a final OK as a whole modem reply.
    if (!cpin.isEmpty()) {
      result.health = check::Health{};
      result.health->sim = check::parseSim("\r\n" + cpin.toStdString() + "\r\n\r\nOK\r\n");
    }
    QCOMPARE(int(check::settledCode(result)), code);
  }

  // The single-port fields keep their names and values.
  void jsonKeepsTheSinglePortFields() {
    // The sample port gives port 4, the WAVECOM model, a successful AT verdict and the 1234 ms
    // duration checked below. The list verdict failed and the send verdict not run show up as
    // "reading" FAILED and a null "sending".
    check::PortReport result = racktest::port("4", 0, true, modem::TVerdict::Success);
    result.run.verdicts[modem::kListTest] = modem::TVerdict::Failed;
    result.run.verdicts[modem::kSendTest] = modem::TVerdict::NotRun;
    result.code = check::kTestFailed;
    result.finalAtField = "SUCCESS\r\n";
    result.send = check::SendOutcome{"0812345678", false, 77, {}};
    const std::string line = check::jsonLine(result);
    // A JSON Lines record is one line: it holds exactly one newline, and that is its last byte.
    QVERIFY(line.size() > 1 && line.back() == '\n' && line.find('\n') == line.size() - 1);
    const QJsonObject o = parsedLine(line);
    QCOMPARE(o["port"].toString(), QString("4"));
    QCOMPARE(o["model"].toString(), QString("WAVECOM"));
    QCOMPARE(o["at"].toString(), QString("SUCCESS"));
    QCOMPARE(o["reading"].toString(), QString("FAILED"));
    QVERIFY(o["sending"].isNull());
    // The AT field keeps its raw CR LF here, unlike the escaped text form.
    QCOMPARE(o["atField"].toString(), QString("SUCCESS\r\n"));
    QCOMPARE(o["durationMs"].toInt(), 1234);
    // exitCode mirrors result.code, kTestFailed, which is 1.
    QCOMPARE(o["exitCode"].toInt(), 1);
    QCOMPARE(o["opened"].toBool(), true);
    QCOMPARE(o["send"].toObject()["number"].toString(), QString("0812345678"));
    QCOMPARE(o["send"].toObject()["result"].toBool(), false);
    QCOMPARE(o["send"].toObject()["durationMs"].toInt(), 77);
    // A missing reason is written as an explicit null, while health and repeat are left out
    // entirely when not set.
    QVERIFY(o.contains("reason") && o["reason"].isNull());
    QVERIFY(!o.contains("health") && !o.contains("repeat"));
    // The single-port fields come in the single-port report's order.
    const char* order[] = {"\"port\"",    "\"model\"",  "\"at\"",         "\"reading\"", "\"sending\"",
                           "\"atField\"", "\"reason\"", "\"durationMs\"", "\"send\""};
    // Pair by pair, each key's first occurrence in the line must come before the next key's.
    for (size_t i = 1; i < std::size(order); ++i) QVERIFY2(line.find(order[i - 1]) < line.find(order[i]), order[i]);
  }

  void jsonHealthAndRepeat() {
    check::PortReport result = racktest::port("5", 0, true, modem::TVerdict::Success);
    result.run.reason = "the run did not end within 120 s";
    // The tally's 20 runs, 1 AT failure and 3 sending failures are read back under "repeat"; its
    // third value is not checked.
    result.repeat = check::RepeatTally{20, 1, 0, 3};
    // These three replies are the SIM, registration and signal answers; the manufacturer, model,
    // revision and IMEI checked below come from healthOf itself.
    result.health =
        racktest::healthOf("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", "\r\n+CREG: 2,5,\"0502\",\"0404736D\"\r\n\r\nOK\r\n",
                           "\r\n+CSQ: 99,99\r\n\r\nOK\r\n");
    result.health->imsi = check::parseImsi(std::string("\r\n+CME ERROR: 11\r\n"));
    // Cleared as after a query that timed out, which the JSON writes as a present null.
    result.health->serviceCentre = {};         // timed out
    // A SIM asking for its PIN settles code 0 to 4, as portExitCode checks, so exitCode reads 4.
    result.code = check::settledCode(result);  // as the port's finish leaves it
    const QJsonObject o = parsedLine(check::jsonLine(result));
    QCOMPARE(o["exitCode"].toInt(), 4);
    QCOMPARE(o["reason"].toString(), QString("the run did not end within 120 s"));
    QCOMPARE(o["repeat"].toObject()["runs"].toInt(), 20);
    QCOMPARE(o["repeat"].toObject()["failures"].toObject()["at"].toInt(), 1);
    QCOMPARE(o["repeat"].toObject()["failures"].toObject()["sending"].toInt(), 3);
    const QJsonObject h = o["health"].toObject();
    // Nine keys means every health field is written even when null: here serviceCentre and the
    // signal's dBm are null yet present.
    QCOMPARE(h.keys().size(), 9);
    QCOMPARE(h["manufacturer"].toString(), QString("WAVECOM MODEM"));
    QCOMPARE(h["model"].toString(), QString("MULTIBAND  900E  1800"));
    QCOMPARE(h["revision"].toString(), QString("657e09gg.Q2406B 1266500 070606 17:06"));
    QCOMPARE(h["imei"].toString(), QString("350744001234563"));
    QCOMPARE(h["sim"].toString(), QString("pin"));
    // An IMSI reply that is not understood is kept whole, CR LFs included, under "unparsed".
    QCOMPARE(h["imsi"].toObject()["unparsed"].toString(), QString("\r\n+CME ERROR: 11\r\n"));
    // Stat 5 reads as roaming, and the location area and cell id stay as their quoted hex text.
    QCOMPARE(h["registration"].toObject()["state"].toString(), QString("roaming"));
    QCOMPARE(h["registration"].toObject()["stat"].toInt(), 5);
    QCOMPARE(h["registration"].toObject()["lac"].toString(), QString("0502"));
    QCOMPARE(h["registration"].toObject()["ci"].toString(), QString("0404736D"));
    QCOMPARE(h["signal"].toObject()["csq"].toInt(), 99);
    // A csq of 99 is unknown, so dBm is null.
    QVERIFY(h["signal"].toObject()["dBm"].isNull());
    QVERIFY(h.contains("serviceCentre") && h["serviceCentre"].isNull());
  }

  void jsonSimOtherAndSignal() {
    check::Health health;
    // A +CPIN value outside the known states is written as an object holding the text under
    // "other", not as a plain string.
    health.sim = check::parseSim(std::string("\r\n+CPIN: PH-SIM PIN\r\n\r\nOK\r\n"));
    health.signal = check::parseSignal(std::string("\r\n+CSQ: 20,99\r\n\r\nOK\r\n"));
    const QJsonObject h = parsedLine(check::healthJson(health));
    QCOMPARE(h["sim"].toObject()["other"].toString(), QString("PH-SIM PIN"));
    // The expected -73 equals -113 + 2 × 20.
    QCOMPARE(h["signal"].toObject()["dBm"].toInt(), -73);
    // A field never read is null.
    QVERIFY(h["manufacturer"].isNull());
  }

  void healthText() {
    check::Health health = racktest::healthOf("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", "\r\n+CREG: 0,5\r\n\r\nOK\r\n",
                                              "\r\n+CSQ: 99,99\r\n\r\nOK\r\n");
    health.imsi = check::parseImsi(std::string("\r\n+CME ERROR: 11\r\n"));
    health.serviceCentre = {};
    // The text form gives one "Label: value" line per field: the SIM with its raw state in
    // brackets, registration with its stat, a csq of 99 as unknown and a timed-out service centre
    // as unanswered.
    QCOMPARE(QString::fromStdString(check::healthText(health)),
             QString("Manufacturer: WAVECOM MODEM\n"
                     "Model: MULTIBAND  900E  1800\n"
                     "Revision: 657e09gg.Q2406B 1266500 070606 17:06\n"
                     "IMEI: 350744001234563\n"
                     "SIM: pin (SIM PIN)\n"
                     "IMSI: not understood: \\r\\n+CME ERROR: 11\n"  // one CR LF off the end, as in the AT field
                     "Registration: roaming (5)\n"
                     "Signal: 99 (unknown)\n"
                     "Service centre: unanswered\n"));
    // With a readable csq only the Signal line changes, now showing dBm.
    health.signal = check::parseSignal(std::string("\r\n+CSQ: 20,99\r\n\r\nOK\r\n"));
    QVERIFY(check::healthText(health).find("Signal: 20 (-73 dBm)\n") != std::string::npos);
  }

  // A rack's lines, one object each, in the order given.
  void jsonLinesOfARack() {
    // The concatenated lines are split on newlines and the empty piece after the last one is
    // skipped, so each port yields exactly one object, read in the sample rack's order.
    std::string lines;
    for (const check::PortReport& result : racktest::sampleRack()) lines += check::jsonLine(result);
    QStringList ports;
    for (const QByteArray& line : QByteArray::fromStdString(lines).split('\n'))
      if (!line.isEmpty()) ports << parsedLine(line.toStdString())["port"].toString();
    QCOMPARE(ports.join(' '), QString("4 5 6 7 8 9 10"));
  }
};

QTEST_GUILESS_MAIN(RackReportTest)
#include "test_check_rack.moc"
