// --health's way in: the readers of AT+CNMI?, AT+CPMS?, AT+CSMS? and
// AT+CMGF? on the forms real devices give, the rule that says ready or why
// not, and how the report writes it.
//
// Sources of the rows: 3GPP TS 27.005 (the forms +CNMI: <mode>,<mt>,<bm>,
// <ds>,<bfr>; +CPMS: <mem1>,<used1>,<total1>,<mem2>,...,<mem3>,...;
// +CSMS: <service>,<mt>,<mo>,<bm>; +CMGF: <mode>); faucamp/python-gsmmodem#60
// (SIM800L after ATZ: "+CNMI: 2,1,0,0,0"); warthog618/modem#8 (a device
// after reboot: "+CSMS: 0,1,1,1", "+CNMI: 0,0,0,0,1"); warthog618/modem#17
// (Quectel M26: "+CSMS: 0,1,1,1", "+CNMI: 2,1,0,0,0", "+CMGF: 0");
// gammu/gammu#1207 (Cinterion MC75i: "+CPMS: "ME",0,25,"ME",0,25,"SM",0,20");
// MineSunshineone/sms_forwarding#19 (ML307C: "+CNMI: 3,2,0,0,0"); the
// Huawei E1752 profile of tools/modemsim/profiles (two memories only).
#include <QtTest>
#include <string>

#include "tests/check/ReadingShown.h"
#include "tools/check/replies/InboundReplies.h"
#include "tools/check/report/InboundReport.h"
#include "tools/check/report/ReceiveReport.h"

// Tests the readers of the four inbound queries, and inboundVerdict, which turns their readings
// into ready, not ready or not known plus a reason. It also tests the text and JSON lines
// InboundReport writes, and ReceiveReport's sender masking and receive lines. Replies are built
// with framed, or with bare where the final OK is missing. modemWith fixes the service and format
// replies so a row varies only the routing and the stores. Readings become one string through
// describe, with "unparsed", "unanswered" or "busy/N" for replies that give no value. std::string
// is registered as a metatype for the reply columns.
Q_DECLARE_METATYPE(std::string)

namespace {

using namespace check;

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n\r\nOK\r\n"; }
std::string bare(const std::string& line) { return "\r\n" + line + "\r\n"; }

// Shows the five +CNMI fields. Fields the reply left out show as 0 (see "two fields").
QString routingShown(const MessageRouting& r) {
  return QString("%1,%2,%3,%4,%5").arg(r.mode).arg(r.mt).arg(r.bm).arg(r.ds).arg(r.bfr);
}
QString memoryShown(const StoreMemory& m) {
  return QString("%1 %2/%3").arg(QString::fromStdString(m.memory)).arg(m.used).arg(m.total);
}
// Shows the read store, then the receive store. The receive store is the last memory the reply
// names: for "ME",0,25,"ME",0,25,"SM",0,20 that is "ME 0/25 < SM 0/20". With two memories it is
// the second, and with one it is that memory for both.
QString placesShown(const StorePlaces& p) { return memoryShown(p.read) + " < " + memoryShown(p.receive); }

// Service 0 and PDU format (+CMGF: 0) are the defaults here, so only routing and stores change
// between calls.
Inbound modemWith(const std::string& cnmi, const std::string& cpms, const std::string& csms = "+CSMS: 0,1,1,1") {
  return parseInbound(framed(cnmi), framed(cpms), framed(csms), framed("+CMGF: 0"));
}

}  // namespace

class InboundRepliesTest : public QObject {
  Q_OBJECT

 private slots:
  void routing_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("reading");
    QTest::newRow("27.005") << framed("+CNMI: 2,1,0,2,0") << "2,1,0,2,0";
    QTest::newRow("SIM800L after ATZ") << framed("+CNMI: 2,1,0,0,0") << "2,1,0,0,0";
    QTest::newRow("after a reboot") << framed("+CNMI: 0,0,0,0,1") << "0,0,0,0,1";
    QTest::newRow("ML307C routed") << framed("+CNMI: 3,2,0,0,0") << "3,2,0,0,0";
    QTest::newRow("blanks") << framed("+CNMI:  1, 1, 0, 0, 0") << "1,1,0,0,0";
    // The echo, ending in a bare CR, is skipped.
    QTest::newRow("echo first") << "AT+CNMI?\r" + framed("+CNMI: 2,1,0,2,0") << "2,1,0,2,0";
    QTest::newRow("two fields") << framed("+CNMI: 2,1") << "2,1,0,0,0";
    // mt 7 is out of range, and a quoted field is not read as a number.
    QTest::newRow("a value too high") << framed("+CNMI: 2,7,0,0,0") << "unparsed";
    QTest::newRow("quoted") << framed("+CNMI: \"2\",1,0,0,0") << "unparsed";
    QTest::newRow("refused") << bare("ERROR") << "unparsed";
    QTest::newRow("busy") << bare("+CME ERROR: 515") << "busy/515";
    QTest::newRow("no OK") << bare("+CNMI: 2,1,0,2,0") << "unparsed";
  }
  void routing() {
    QFETCH(std::string, reply);
    QFETCH(QString, reading);
    QCOMPARE(describe(parseRouting(reply), routingShown), reading);
    // Each row also checks that a default Reply reads as unanswered.
    QCOMPARE(describe(parseRouting(Reply()), routingShown), QString("unanswered"));
  }

  void storePlaces_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("reading");
    QTest::newRow("27.005, one memory") << framed("+CPMS: \"SM\",3,20,\"SM\",3,20,\"SM\",3,20") << "SM 3/20 < SM 3/20";
    QTest::newRow("MC75i, read ME, receive SM")
        << framed("+CPMS: \"ME\",0,25,\"ME\",0,25,\"SM\",0,20") << "ME 0/25 < SM 0/20";
    QTest::newRow("E1752, two memories") << framed("+CPMS: \"SM\",0,25,\"SM\",0,25") << "SM 0/25 < SM 0/25";
    QTest::newRow("one memory") << framed("+CPMS: \"MT\",0,30") << "MT 0/30 < MT 0/30";
    // Memory names are shown in upper case.
    QTest::newRow("lower case") << framed("+CPMS: \"sm\",1,20,\"sm\",1,20,\"me\",2,100") << "SM 1/20 < ME 2/100";
    // Used above total, unquoted memory names and a memory without its total all leave the reply
    // unparsed.
    QTest::newRow("used above size") << framed("+CPMS: \"SM\",21,20,\"SM\",21,20,\"SM\",21,20") << "unparsed";
    QTest::newRow("no memory names") << framed("+CPMS: 0,255,0,255,0,255") << "unparsed";
    QTest::newRow("a field short") << framed("+CPMS: \"SM\",1,20,\"SM\",1") << "unparsed";
    QTest::newRow("SIM not ready") << bare("+CMS ERROR: 310") << "unparsed";
  }
  void storePlaces() {
    QFETCH(std::string, reply);
    QFETCH(QString, reading);
    QCOMPARE(describe(parseStorePlaces(reply), placesShown), reading);
  }

  void serviceAndFormat_data() {
    QTest::addColumn<std::string>("csms");
    QTest::addColumn<std::string>("cmgf");
    QTest::addColumn<QString>("reading");
    QTest::newRow("Quectel M26") << framed("+CSMS: 0,1,1,1") << framed("+CMGF: 0") << "0/0";
    QTest::newRow("phase 2+, text") << framed("+CSMS: 1,1,1,1") << framed("+CMGF: 1") << "1/1";
    // A manufacturer-specific service such as 128 is kept as given.
    QTest::newRow("manufacturer's") << framed("+CSMS: 128,1,1,1") << framed("+CMGF:0") << "128/0";
    // A one-field +CSMS and a format of 2 are both unparsed.
    QTest::newRow("short, bad mode") << framed("+CSMS: 0") << framed("+CMGF: 2") << "unparsed/unparsed";
    QTest::newRow("refused") << bare("ERROR") << bare("+CMS ERROR: 500") << "unparsed/unparsed";
  }
  void serviceAndFormat() {
    QFETCH(std::string, csms);
    QFETCH(std::string, cmgf);
    QFETCH(QString, reading);
    const QString service =
        describe(parseService(csms), [](const MessageService& s) { return QString::number(s.service); });
    const QString format = describe(parseFormat(cmgf), [](int f) { return QString::number(f); });
    QCOMPARE(service + "/" + format, reading);
  }

  // The rule, first reason first.
  void verdict_data() {
    // ready is compared as "true", "false" or "null", the last when the verdict is not known.
    // reason is empty when ready.
    QTest::addColumn<QString>("cnmi");
    QTest::addColumn<QString>("cpms");
    QTest::addColumn<QString>("csms");
    QTest::addColumn<QString>("ready");
    QTest::addColumn<QString>("reason");
    const QString sm = "+CPMS: \"SM\",3,20,\"SM\",3,20,\"SM\",3,20";
    const QString phase2 = "+CSMS: 1,1,1,1";
    QTest::newRow("announced") << "+CNMI: 2,1,0,2,0" << sm << "+CSMS: 0,1,1,1"
                               << "true"
                               << "";
    // Routing with mt 2 is ready on service 0, which needs no AT+CNMA. The same routing on service
    // 1, two rows down, is not.
    QTest::newRow("routed, no acknowledgement needed") << "+CNMI: 3,2,0,0,0" << sm << "+CSMS: 0,1,1,1"
                                                       << "true"
                                                       << "";
    QTest::newRow("nothing") << "+CNMI: 0,0,0,0,1" << sm << "+CSMS: 0,1,1,1"
                             << "false"
                             << "nothing announced nor routed (AT+CNMI mt 0): new messages pile up unseen";
    // mt 0 is not ready whatever the mode field says.
    QTest::newRow("mt 0") << "+CNMI: 2,0,0,2,0" << sm << "+CSMS: 0,1,1,1"
                          << "false"
                          << "nothing announced nor routed (AT+CNMI mt 0): new messages pile up unseen";
    // The window's own set-up for most models: stored, and held for a
    // gateway that reads the store.
    QTest::newRow("held in the modem, stored") << "+CNMI: 0,1,0,0,0" << sm << "+CSMS: 0,1,1,1"
                                               << "true"
                                               << "";
    QTest::newRow("routed, needs AT+CNMA")
        << "+CNMI: 2,2,0,0,0" << sm << phase2 << "false"
        << "routed to the terminal on a modem that needs AT+CNMA (AT+CSMS service 1): unacknowledged, the network "
           "sends each message again, then gives it up";
    QTest::newRow("announced, phase 2+") << "+CNMI: 2,1,0,2,0" << sm << phase2 << "true"
                                         << "";
    QTest::newRow("full") << "+CNMI: 2,1,0,2,0"
                          << "+CPMS: \"SM\",20,20,\"SM\",20,20,\"SM\",20,20" << phase2 << "false"
                          << "the receiving store SM is full (20/20): the network's new messages are refused";
    QTest::newRow("announced in another store") << "+CNMI: 2,1,0,2,0"
                                                << "+CPMS: \"SM\",0,20,\"SM\",0,20,\"ME\",0,100" << phase2 << "false"
                                                << "announced in ME, while a gateway reads SM: it never sees them";
    // The announced store is the receive store (the third memory, SM). The gateway reads the first
    // (ME), so the two differ.
    QTest::newRow("MC75i") << "+CNMI: 2,1,0,2,1"
                           << "+CPMS: \"ME\",0,25,\"ME\",0,25,\"SM\",0,20" << phase2 << "false"
                           << "announced in SM, while a gateway reads ME: it never sees them";
    // When messages are routed, the store mismatch is not checked.
    QTest::newRow("routed: the other store is no matter") << "+CNMI: 2,2,0,0,0"
                                                          << "+CPMS: \"SM\",0,20,\"SM\",0,20,\"ME\",0,100"
                                                          << "+CSMS: 0,1,1,1"
                                                          << "true"
                                                          << "";
    // 18/20 is exactly 90 % and already fails. 89/100, in the next row, passes.
    QTest::newRow("90 %") << "+CNMI: 2,1,0,2,0"
                          << "+CPMS: \"SM\",18,20,\"SM\",18,20,\"SM\",18,20" << phase2 << "false"
                          << "the receiving store SM is 90 % or more full (18/20)";
    QTest::newRow("89 %") << "+CNMI: 2,1,0,2,0"
                          << "+CPMS: \"ME\",89,100,\"ME\",89,100,\"ME\",89,100" << phase2 << "true"
                          << "";
    QTest::newRow("full before elsewhere")
        << "+CNMI: 2,1,0,2,0"
        << "+CPMS: \"SM\",0,20,\"SM\",0,20,\"ME\",100,100" << phase2 << "false"
        << "the receiving store ME is full (100/100): the network's new messages are refused";
    // An unread AT+CNMI? makes the verdict unknown. An unread AT+CPMS? does the same, unless mt 0
    // has already decided it.
    QTest::newRow("no AT+CNMI?") << "ERROR" << sm << phase2 << "null"
                                 << "not known: AT+CNMI? did not read";
    QTest::newRow("no AT+CPMS?") << "+CNMI: 2,1,0,2,0"
                                 << "ERROR" << phase2 << "null"
                                 << "not known: AT+CPMS? did not read";
    QTest::newRow("no AT+CPMS?, nothing announced")
        << "+CNMI: 0,0,0,0,0"
        << "ERROR" << phase2 << "false"
        << "nothing announced nor routed (AT+CNMI mt 0): new messages pile up unseen";
  }
  void verdict() {
    QFETCH(QString, cnmi);
    QFETCH(QString, cpms);
    QFETCH(QString, csms);
    QFETCH(QString, ready);
    QFETCH(QString, reason);
    const auto reply = [](const QString& line) {
      // Only the literal "ERROR" is sent bare; every other line is framed with its OK.
      return line == "ERROR" ? bare(line.toStdString()) : framed(line.toStdString());
    };
    const Inbound inbound = parseInbound(reply(cnmi), reply(cpms), reply(csms), framed("+CMGF: 0"));
    const InboundVerdict v = inboundVerdict(inbound);
    QCOMPARE(v.ready ? QString(*v.ready ? "true" : "false") : QString("null"), ready);
    QCOMPARE(QString::fromStdString(v.reason), reason);
  }

  void routeAndStoreNames() {
    // mt 1 is announced and mt 2 or 3 is routed; mt 0 is none. With nothing read, both names are
    // "unknown".
    QCOMPARE(std::string(routeName(modemWith("+CNMI: 2,1,0,2,0", "+CPMS: \"SM\",0,20"))), std::string("announced"));
    QCOMPARE(std::string(routeName(modemWith("+CNMI: 2,3,0,2,0", "+CPMS: \"SM\",0,20"))), std::string("routed"));
    QCOMPARE(std::string(routeName(modemWith("+CNMI: 2,0,0,0,0", "+CPMS: \"SM\",0,20"))), std::string("none"));
    const Inbound unread = parseInbound(Reply(), Reply(), Reply(), Reply());
    QCOMPARE(std::string(routeName(unread)), std::string("unknown"));
    QCOMPARE(receivingStoreName(unread), std::string("unknown"));
  }

  void reportForms() {
    const Inbound ready = modemWith("+CNMI: 2,1,0,2,0", "+CPMS: \"SM\",3,20,\"SM\",3,20,\"SM\",3,20");
    // The text line names the route and the receive store with its count. JSON shows format "pdu"
    // for +CMGF: 0.
    QCOMPARE(inboundText(ready), std::string("Way in: ready (announced, SM 3/20)\n"));
    QCOMPARE(inboundJson(ready),
             std::string("{\"ready\": true, \"reason\": null, \"route\": \"announced\", \"store\": \"SM\", "
                         "\"readStore\": \"SM\", \"cnmi\": \"2,1,0,2,0\", \"csmsService\": 0, \"format\": \"pdu\"}"));
    const Inbound elsewhere = modemWith("+CNMI: 2,1,0,2,0", "+CPMS: \"SM\",0,20,\"SM\",0,20,\"ME\",0,100");
    QCOMPARE(inboundText(elsewhere),
             std::string("Way in: not ready: announced in ME, while a gateway reads SM: it never sees them\n"));
    const Inbound unread = parseInbound(Reply(), Reply(), Reply(), Reply());
    QCOMPARE(inboundText(unread), std::string("Way in: not known: AT+CNMI? did not read\n"));
    // With nothing read, every field but the reason is null in the JSON.
    QCOMPARE(inboundJson(unread),
             std::string("{\"ready\": null, \"reason\": \"not known: AT+CNMI? did not read\", \"route\": \"unknown\", "
                         "\"store\": null, \"readStore\": null, \"cnmi\": null, \"csmsService\": null, \"format\": "
                         "null}"));
  }

  // --receive's sender: the last four kept, a leading + kept.
  void maskedSenders_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("masked");
    // Everything but the last four characters becomes a star, and a leading plus is kept: 13
    // digits give nine stars then 4567. Four characters or fewer are kept whole, and an empty
    // sender stays empty.
    QTest::newRow("international") << "+6285551234567"
                                   << "+*********4567";
    QTest::newRow("national") << "085551234567"
                              << "********4567";
    QTest::newRow("a name") << "TELKOMSEL"
                            << "*****MSEL";
    QTest::newRow("four digits") << "1234"
                                 << "1234";
    QTest::newRow("short code") << "+123"
                                << "+123";
    QTest::newRow("none") << ""
                          << "";
  }
  void maskedSenders() {
    QFETCH(QString, sender);
    QFETCH(QString, masked);
    QCOMPARE(QString::fromStdString(maskedSender(sender.toStdString())), masked);
  }

  void receiveLines() {
    // Builds a proof of a message that arrived, with only the arrival fields set.
    const auto arrival = [](long long ms, const char* way, const char* store, std::optional<int> index) {
      ReceiveProof proof;
      proof.seconds = 60;
      proof.arrived = true;
      proof.afterMs = ms;
      proof.way = way;
      proof.kind = "message";
      proof.store = store;
      proof.index = index;
      return proof;
    };
    // afterMs is shown in seconds to one decimal: 1600 gives 1.6 s and 1440 gives 1.4 s. A store
    // and index add "in ME at 0".
    QCOMPARE(receiveText(arrival(1600, "announced", "ME", 0)),
             std::string("Receive: OK, a message announced in ME at 0 after 1.6 s\n"));
    // A routed proof has no store or index. The sender and the AT+CNMA acknowledgement are added
    // to its line instead.
    ReceiveProof routed = arrival(1440, "routed", "", std::nullopt);
    routed.sender = "+*********4567";
    routed.acknowledged = true;
    QCOMPARE(receiveText(routed), std::string("Receive: OK, a message routed after 1.4 s from +*********4567, "
                                              "acknowledged with AT+CNMA\n"));
    // A default proof has not arrived, so the line reads FAILED with the reason. In JSON every
    // field not set is null, while acknowledged stays false.
    ReceiveProof none;
    none.seconds = 3;
    none.reason = "nothing arrived within 3 s";
    QCOMPARE(receiveText(none), std::string("Receive: FAILED, nothing arrived within 3 s\n"));
    QCOMPARE(receiveJson(none),
             std::string("{\"arrived\": false, \"seconds\": 3, \"afterMs\": null, \"way\": null, \"kind\": null, "
                         "\"store\": null, \"index\": null, \"sender\": null, \"acknowledged\": false, \"reason\": "
                         "\"nothing arrived within 3 s\"}"));
  }
};

// This test needs no application object, unlike the health test's GUILESS main.
QTEST_APPLESS_MAIN(InboundRepliesTest)
#include "test_check_inbound.moc"
