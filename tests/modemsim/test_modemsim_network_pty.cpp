// The network the virtual modem plays, through its pty as a serial program
// meets it: status reports as +CDS after their delay or stored behind
// +CDSI, a failed delivery, a report that never comes, and a long message to
// the modem's own number that comes back as +CMTI and is read, listed and
// deleted in PDU mode.
#include "DialectSteps.h"
#include "Printable.h"
#include "PtyClient.h"

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/Pdu.h"
#include "datamodule/pdu/StatusReport.h"
#include "tools/modemsim/VirtualModem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using modemsim::Options;
using modemsim::VirtualModem;
using modemsimtest::pduAfter;
using ptyclient::Client;
using ptyclient::Clock;
using ptyclient::msSince;

namespace {

const std::string OK = "\r\nOK\r\n";
const std::string OWN = "+6281234567";
constexpr int kReportDelayMs = 400;
constexpr int kSlackMs = 1500;  // a busy two-core machine
constexpr int kReplyMs = 3000;

// Our encoder's PDUs of a text: each asks for a status report.
std::vector<std::string> submitPdus(const std::string& number, const std::string& text) {
  int count = 0;
  const std::vector<std::string> all = pdu::BuildSubmitPdu(number, text, 33, count);
  return std::vector<std::string>(all.begin() + 1, all.begin() + 1 + count);
}

Options networkOptions(const std::string& profile, int status = 0) {
  Options o;
  o.echo = false;
  o.profile = profile;
  o.knobs.network.enabled = true;
  o.knobs.network.ownNumber = OWN;
  o.knobs.network.reportDelayMs = kReportDelayMs;
  o.knobs.network.deliveryDelayMs = 200;
  o.knobs.network.reportStatus = status;
  return o;
}

std::string command(Client& client, const std::string& text, const std::string& marker = OK) {
  if (!client.write(text)) return "<write failed>";
  return client.readUntil(marker, kReplyMs);
}

// Submits one PDU; returns what the modem answered to it.
std::string submitOne(Client& client, const std::string& pduHex) {
  const std::string prompt = command(client, "AT+CMGS=" + std::to_string(modemsim::tpduOctets(pduHex)) + "\r", "> ");
  if (prompt.find("> ") == std::string::npos) return "no prompt: " + prompt;
  return command(client, pduHex + "\x1a");
}

// Reads until `count` codes beginning with head have come with their PDU
// lines, or the time runs out.
std::string readCodes(Client& client, const std::string& head, int count, int timeoutMs) {
  std::string got;
  const auto start = Clock::now();
  for (;;) {
    size_t at = 0;
    int complete = 0;
    while ((at = got.find(head, at)) != std::string::npos && !pduAfter(got, head, at).empty()) {
      ++complete;
      at += head.size();
    }
    const int left = timeoutMs - msSince(start);
    if (complete >= count || left <= 0) return got;
    got += client.readUntil("\r\n", left);
  }
}

const std::string kLongText =
    "Loopback {with} [escapes] ~and~ \x80uro|signs^ and back\\slashes, long enough for "
    "two parts: the network gives each part back on its own, with the concatenation "
    "header the sender wrote, and the receiver joins them again.";

}  // namespace

class NetworkPtyTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  std::unique_ptr<VirtualModem> plugIn(const Options& options, const char* name) {
    auto modem = std::make_unique<VirtualModem>(options);
    if (!modem->start(dir.filePath(name).toStdString()))
      qFatal("virtual modem did not start: %s", modem->errorText().c_str());
    return modem;
  }

 private slots:
  void initTestCase() { QVERIFY(dir.isValid()); }

  // +CDS after the delay, and it reads back to the reference and number.
  void reportArrivesAsCds_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");
    QTest::newRow("default, delivered") << "default" << 0 << int(pdu::DeliveryState::Delivered);
    QTest::newRow("E1750, delivered") << "HUAWEI_E1750" << 0 << int(pdu::DeliveryState::Delivered);
    QTest::newRow("WAVECOM, incompatible destination") << "WAVECOM" << 0x41 << int(pdu::DeliveryState::FailedPermanent);
    QTest::newRow("SIEMENS, congestion given up") << "SIEMENS" << 0x60 << int(pdu::DeliveryState::FailedTemporary);
  }
  void reportArrivesAsCds() {
    QFETCH(QString, profile);
    QFETCH(int, status);
    QFETCH(int, state);
    auto modem = plugIn(networkOptions(profile.toStdString(), status), "cds");
    Client client(modem->linkPath());
    QVERIFY(client.isOpen());
    QCOMPARE(command(client, "AT+CNMI=2,1,0,1,0\r"), OK);
    QCOMPARE(submitOne(client, submitPdus("0812345678", "first")[0]), "\r\n+CMGS: 1\r\n" + OK);
    const std::string pduHex = submitPdus("0812345678", "second")[0];
    QCOMPARE(submitOne(client, pduHex), "\r\n+CMGS: 2\r\n" + OK);
    // The first report may be on its way already; the second comes after it.
    const auto sent = Clock::now();
    const std::string got = readCodes(client, "+CDS: ", 2, kReportDelayMs + kSlackMs);
    const int waited = msSince(sent);
    const size_t second = got.find("+CDS: ", got.find("+CDS: ") + 1);
    QVERIFY2(second != std::string::npos, modemsimtest::escaped(got).c_str());
    QVERIFY2(waited >= kReportDelayMs - 100 && waited <= kReportDelayMs + kSlackMs,
             qPrintable(QString::number(waited)));
    const std::string report = pduAfter(got, "+CDS: ", second);
    const std::string head = "\r\n+CDS: " + std::to_string(modemsim::tpduOctets(report)) + "\r\n";
    QCOMPARE(got.substr(second - 2, head.size()), head);
    QCOMPARE(got.substr(second - 2 + head.size() + report.size()), std::string("\r\n"));
    pdu::StatusReport r;
    const std::string why = pdu::DecodeStatusReport(report, r);
    QVERIFY2(why.empty(), why.c_str());
    QCOMPARE(r.messageReference, 2);
    QCOMPARE(r.recipient.text, std::string("0812345678"));
    QCOMPARE(r.status, status);
    QCOMPARE(int(r.state), state);
  }

  // ds=2: the report is stored and signalled, then read by AT+CMGR.
  void cdsiThenCmgr() {
    auto modem = plugIn(networkOptions("HUAWEI_E1750"), "cdsi");
    Client client(modem->linkPath());
    QCOMPARE(command(client, "AT+CNMI=2,1,0,2,0\r"), OK);
    QCOMPARE(submitOne(client, submitPdus("+491701234567", "stored report")[0]), "\r\n+CMGS: 1\r\n" + OK);
    const std::string signal = client.readUntil("\",1\r\n", kReportDelayMs + kSlackMs);
    QCOMPARE(signal, std::string("\r\n+CDSI: \"SR\",1\r\n"));
    const std::string read = command(client, "AT+CMGR=1\r");
    pdu::StatusReport r;
    const std::string why = pdu::DecodeStatusReport(pduAfter(read, "+CMGR: 0,,"), r);
    QVERIFY2(why.empty(), (why + " in " + modemsimtest::escaped(read)).c_str());
    QCOMPARE(r.messageReference, 1);
    QCOMPARE(r.recipient.text, std::string("+491701234567"));
    QCOMPARE(int(r.state), int(pdu::DeliveryState::Delivered));
    QCOMPARE(command(client, "AT+CMGD=1\r"), OK);
    QCOMPARE(command(client, "AT+CMGR=1\r", "\r\n+CMS ERROR: 321\r\n"), std::string("\r\n+CMS ERROR: 321\r\n"));
  }

  void reportNeverComes() {
    Options options = networkOptions("WAVECOM");
    options.knobs.network.reportsLost = true;
    auto modem = plugIn(options, "lost");
    Client client(modem->linkPath());
    QCOMPARE(command(client, "AT+CNMI=2,1,0,1,0\r"), OK);
    QCOMPARE(submitOne(client, submitPdus("0812345678", "into the void")[0]), "\r\n+CMGS: 1\r\n" + OK);
    QCOMPARE(client.readFor(kReportDelayMs * 3), std::string());
    QCOMPARE(command(client, "AT+CMGL=4\r"), OK);
  }

  // A report due while a command is half typed waits until it is answered,
  // as a modem holds its unsolicited codes back.
  void reportWaitsForTheCommandLine() {
    Options options = networkOptions("default");
    options.knobs.network.reportDelayMs = 100;
    auto modem = plugIn(options, "typing");
    Client client(modem->linkPath());
    QCOMPARE(command(client, "AT+CNMI=2,1,0,1,0\r"), OK);
    const std::string pduHex = submitPdus("0812345678", "wait")[0];
    QCOMPARE(command(client, "AT+CMGS=" + std::to_string(modemsim::tpduOctets(pduHex)) + "\r", "> "),
             std::string("\r\n> "));
    QVERIFY(client.write(pduHex + "\x1a" + "A"));  // the next command begins before the report is due
    QCOMPARE(client.readFor(400), "\r\n+CMGS: 1\r\n" + OK);
    QVERIFY(client.write("T\r"));
    const std::string got = readCodes(client, "+CDS: ", 1, kSlackMs);
    QVERIFY2(got.find(OK + "\r\n+CDS: ") == 0, modemsimtest::escaped(got).c_str());
  }

  // A long text with escapes to the own number, in its national form as
  // Kalvoran writes it: each part comes back as +CMTI and reads back with
  // AT+CMGR; AT+CMGL lists them, AT+CMGD removes one.
  void ownNumberLoopback() {
    Options options = networkOptions("SIEMENS");
    options.knobs.network.reportsLost = true;  // the messages alone in the store
    auto modem = plugIn(options, "loop");
    Client client(modem->linkPath());
    QCOMPARE(command(client, "AT+CNUM\r"), "\r\n+CNUM: \"\",\"" + OWN + "\",145\r\n" + OK);
    QCOMPARE(command(client, "AT+CNMI = 1,1,0,2\r"), OK);
    const std::vector<std::string> parts = submitPdus("081234567", kLongText);
    QCOMPARE(parts.size(), size_t(2));
    const auto sent = Clock::now();
    for (size_t i = 0; i < parts.size(); ++i)
      QCOMPARE(submitOne(client, parts[i]), "\r\n+CMGS: " + std::to_string(i + 1) + "\r\n" + OK);
    const std::string indications = client.readUntil("\"SM\",2\r\n", 200 + kSlackMs);
    QCOMPARE(indications, std::string("\r\n+CMTI: \"SM\",1\r\n\r\n+CMTI: \"SM\",2\r\n"));
    QVERIFY(msSince(sent) <= 200 + kSlackMs);
    std::vector<pdu::DeliverPdu> delivered;
    for (int index = 1; index <= 2; ++index) {
      const std::string read = command(client, "AT+CMGR=" + std::to_string(index) + "\r");
      pdu::DeliverPdu d;
      const std::string why = pdu::DecodeDeliver(pduAfter(read, "+CMGR: 0,,"), d);
      QVERIFY2(why.empty(), (why + " in " + modemsimtest::escaped(read)).c_str());
      QCOMPARE(d.originator.text, OWN);
      delivered.push_back(d);
    }
    const std::vector<pdu::JoinedMessage> joined = pdu::JoinParts(delivered);
    QCOMPARE(joined.size(), size_t(1));
    QVERIFY(joined[0].complete);
    QCOMPARE(joined[0].text, kLongText);

    const std::string listed = command(client, "AT+CMGL=4\r");
    QCOMPARE(pduAfter(listed, "+CMGL: 1,1,,"), pduAfter(command(client, "AT+CMGR=1\r"), "+CMGR: 1,,"));
    QVERIFY2(listed.find("+CMGL: 2,1,,") != std::string::npos, listed.c_str());
    QCOMPARE(command(client, "AT+CMGD=1\r"), OK);
    const std::string left = command(client, "AT+CMGL=4\r");
    QVERIFY2(left.find("+CMGL: 1,") == std::string::npos && left.find("+CMGL: 2,1,,") != std::string::npos,
             left.c_str());
  }

  // Four modems of one network share its air: what A sends to B's number
  // arrives at B as B's AT+CNMI says; C's full store drops it; D, whose
  // firmware keeps announcing nothing however AT+CNMI is set, stores it
  // without a word, and only its listing shows it, from A.
  void airCarriesBetweenModems() {
    QTemporaryDir air;
    QVERIFY(air.isValid());
    const auto member = [&](const std::string& number, const char* name, const std::string& fill, bool locked) {
      Options o = networkOptions("default");
      o.knobs.network.ownNumber = number;
      o.knobs.network.airDir = air.path().toStdString();
      o.knobs.inbound.enabled = true;
      o.knobs.inbound.cnmi = "0,0,0,0,0";
      o.knobs.inbound.cnmiLocked = locked;
      o.knobs.inbound.sm = {std::atoi(fill.c_str()), 20};
      return plugIn(o, name);
    };
    auto a = member(OWN, "air-a", "0", false);
    auto b = member("+6282222222", "air-b", "2", false);
    auto c = member("+6283333333", "air-c", "20", false);
    auto d = member("+6284444444", "air-d", "0", true);
    Client ca(a->linkPath()), cb(b->linkPath()), cc(c->linkPath()), cd(d->linkPath());
    QVERIFY(ca.isOpen() && cb.isOpen() && cc.isOpen() && cd.isOpen());
    for (Client* r : {&cb, &cc, &cd}) QCOMPARE(command(*r, "AT+CNMI=2,1,0,0,0\r"), OK);
    QCOMPARE(submitOne(ca, submitPdus("082222222", "to B")[0]), "\r\n+CMGS: 1\r\n" + OK);
    QCOMPARE(submitOne(ca, submitPdus("+6283333333", "to C")[0]), "\r\n+CMGS: 2\r\n" + OK);
    QCOMPARE(submitOne(ca, submitPdus("+6284444444", "to D")[0]), "\r\n+CMGS: 3\r\n" + OK);
    const std::string code = "\r\n+CMTI: \"SM\",3\r\n";
    QCOMPARE(cb.readUntil(code, 200 + kSlackMs), code);
    const std::string read = command(cb, "AT+CMGR=3\r");
    pdu::DeliverPdu got;
    QCOMPARE(QString::fromStdString(pdu::DecodeDeliver(pduAfter(read, "+CMGR: 0,,"), got)), QString());
    QCOMPARE(got.originator.text, OWN);
    // By now C and D had theirs long enough: neither said a word.
    QCOMPARE(modemsimtest::escaped(cc.readFor(300)), modemsimtest::escaped(""));
    QCOMPARE(modemsimtest::escaped(cd.readFor(1)), modemsimtest::escaped(""));
    QVERIFY(command(cc, "AT+CMGL=4\r") == OK);
    const std::string listed = command(cd, "AT+CMGL=4\r");
    QVERIFY2(listed.find("+CMGL: 1,0,,") != std::string::npos, modemsimtest::escaped(listed).c_str());
    QCOMPARE(pdu::DecodeDeliver(pduAfter(listed, "+CMGL: 1,"), got), std::string());
    QCOMPARE(got.originator.text, OWN);
    // The air keeps nothing that was taken.
    QCOMPARE(QDir(air.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  }
};

QTEST_GUILESS_MAIN(NetworkPtyTest)
#include "test_modemsim_network_pty.moc"
