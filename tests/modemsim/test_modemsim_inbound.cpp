// The virtual modem's way in, without a pty: AT+CNMI as the firmware set it,
// the receiving store per memory and its fullness, announcements of index 0
// and of the ME store, and a routed +CMT that waits for AT+CNMA and comes
// again without it; with no inbound knob, every profile answers as before.
#include "DialectSteps.h"
#include "Printable.h"

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/Gsm7.h"
#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Inbound.h"
#include "tools/modemsim/Network.h"

#include <QtTest>

#include <string>

using namespace modemsim;
using modemsimtest::profileNamed;

namespace {

const std::string OK = "\r\nOK\r\n";

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n"; }

Knobs inbound(const std::string& cnmi) {
  Knobs k;
  k.inbound.enabled = true;
  k.inbound.cnmi = cnmi;
  return k;
}

DialectState startedWith(const Knobs& knobs) {
  DialectState state = startState(false);
  startInbound(knobs.inbound, state.network);
  return state;
}

// The default profile, or one that knows ATZ.
std::string ask(const Knobs& knobs, DialectState& state, const std::string& command,
                const std::string& profile = "default") {
  return answerCommand(profileNamed(profile), knobs, state, command).bytes;
}

const std::string kMessage = [] {
  pdu::DeliverFields f;
  f.originator = kArrivalSender;
  f.serviceCentreTime = networkTimeStamp(1781000000);
  return pdu::ComposeDeliverPdu(f, std::string(), pdu::TextToGsm7("hello"));
}();

const std::string kRouted = framed("+CMT: ," + std::to_string(tpduOctets(kMessage))) + kMessage + "\r\n";

// One message from the network, carried out: the code it gives.
std::string arrive(DialectState& state) {
  NetworkEvent event;
  event.kind = NetworkEvent::Deliver;
  event.pdu = kMessage;
  return deliverEvent(state.network, event);
}

// Takes the one planned event out of the state.
NetworkEvent takePlanned(DialectState& state) {
  if (state.network.planned.size() != 1) qFatal("%zu events planned, not one", state.network.planned.size());
  const NetworkEvent event = state.network.planned.front();
  state.network.planned.clear();
  return event;
}

}  // namespace

class InboundTest : public QObject {
  Q_OBJECT

 private slots:
  // What AT+CNMI? says: the firmware's setting, what a client set, and
  // the firmware's again after ATZ.
  void cnmiAsTheFirmwareSetIt_data() {
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("reads");
    QTest::newRow("announces in the store") << "2,1,0,2,0"
                                            << "+CNMI: 2,1,0,2,0";
    QTest::newRow("routes to the terminal") << "1,2,0,1,0"
                                            << "+CNMI: 1,2,0,1,0";
    QTest::newRow("none") << "0,0,0,0,0"
                          << "+CNMI: 0,0,0,0,0";
    QTest::newRow("left unset") << ""
                                << "+CNMI: 0,0,0,0,0";
    QTest::newRow("two fields only") << "2,1"
                                     << "+CNMI: 2,1,0,0,0";
  }
  void cnmiAsTheFirmwareSetIt() {
    QFETCH(QString, firmware);
    QFETCH(QString, reads);
    const Knobs knobs = inbound(firmware.toStdString());
    DialectState state = startedWith(knobs);
    QCOMPARE(ask(knobs, state, "AT+CNMI?"), framed(reads.toStdString()) + OK);
    QCOMPARE(ask(knobs, state, "AT+CNMI=2,2,0,1,0"), OK);
    QCOMPARE(ask(knobs, state, "AT+CNMI?"), framed("+CNMI: 2,2,0,1,0") + OK);
    QCOMPARE(ask(knobs, state, "ATZ", "HUAWEI_E1750"), OK);
    QCOMPARE(ask(knobs, state, "AT+CNMI?"), framed(reads.toStdString()) + OK);
  }

  // Where an arrival goes: the route, the memory and numbering of the store,
  // and a full store that takes nothing in.
  void arrivalsGoWhereTheModemSays_data() {
    QTest::addColumn<QString>("cnmi");
    QTest::addColumn<QString>("memory");
    QTest::addColumn<bool>("indexZero");
    QTest::addColumn<int>("used");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("stored");
    QTest::newRow("announced") << "2,1,0,2,0"
                               << "SM" << false << 0 << "+CMTI: \"SM\",1" << 1;
    QTest::newRow("after those there") << "2,1,0,2,0"
                                       << "SM" << false << 5 << "+CMTI: \"SM\",6" << 1;
    QTest::newRow("in ME") << "2,1,0,2,0"
                           << "ME" << false << 0 << "+CMTI: \"ME\",1" << 1;
    QTest::newRow("ME from 0") << "2,1,0,2,0"
                               << "ME" << true << 0 << "+CMTI: \"ME\",0" << 1;
    QTest::newRow("kept silently") << "0,0,0,0,0"
                                   << "SM" << false << 0 << "" << 1;
    QTest::newRow("full") << "2,1,0,2,0"
                          << "SM" << false << 20 << "" << 0;
    QTest::newRow("full, from 0") << "2,1,0,2,0"
                                  << "SM" << true << 20 << "" << 0;
  }
  void arrivalsGoWhereTheModemSays() {
    QFETCH(QString, cnmi);
    QFETCH(QString, memory);
    QFETCH(bool, indexZero);
    QFETCH(int, used);
    QFETCH(QString, code);
    QFETCH(int, stored);
    Knobs knobs = inbound(cnmi.toStdString());
    knobs.inbound.receiveMemory = memory.toStdString();
    knobs.inbound.indexZero = indexZero;
    (memory == "ME" ? knobs.inbound.me : knobs.inbound.sm) = StoreFill{used, 20};
    DialectState state = startedWith(knobs);
    const std::string got = arrive(state);
    QCOMPARE(got, code.isEmpty() ? std::string() : framed(code.toStdString()));
    QCOMPARE(int(state.network.store.size()), stored);
  }

  // A routed message goes out at once and is not stored.
  void routedToTheTerminal() {
    const Knobs knobs = inbound("2,2,0,0,0");
    DialectState state = startedWith(knobs);
    const std::string got = arrive(state);
    QCOMPARE(got, kRouted);
    QVERIFY(state.network.store.empty());
    QVERIFY(state.network.planned.empty());  // AT+CSMS service 0: no acknowledgement awaited
    QCOMPARE(ask(knobs, state, "AT+CSMS?"), framed("+CSMS: 0,1,1,1") + OK);
    QCOMPARE(ask(knobs, state, "AT+CNMA"), framed("+CMS ERROR: 340"));
  }

  // AT+CPMS?: the read memory twice, then the receiving one, each counting
  // what arrived in it.
  void storeCountsPerMemory_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("receive");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("one memory") << "SM"
                                << "SM"
                                << "\"SM\",3,20,\"SM\",3,20,\"SM\",3,20"
                                << "\"SM\",4,20,\"SM\",4,20,\"SM\",4,20";
    QTest::newRow("received in ME") << "SM"
                                    << "ME"
                                    << "\"SM\",3,20,\"SM\",3,20,\"ME\",1,100"
                                    << "\"SM\",3,20,\"SM\",3,20,\"ME\",2,100";
    QTest::newRow("read in ME") << "ME"
                                << "SM"
                                << "\"ME\",1,100,\"ME\",1,100,\"SM\",3,20"
                                << "\"ME\",1,100,\"ME\",1,100,\"SM\",4,20";
  }
  void storeCountsPerMemory() {
    QFETCH(QString, read);
    QFETCH(QString, receive);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Knobs knobs = inbound("2,1,0,2,0");
    knobs.inbound.readMemory = read.toStdString();
    knobs.inbound.receiveMemory = receive.toStdString();
    knobs.inbound.sm = StoreFill{3, 20};
    knobs.inbound.me = StoreFill{1, 100};
    DialectState state = startedWith(knobs);
    QCOMPARE(ask(knobs, state, "AT+CPMS?"), framed("+CPMS: " + before.toStdString()) + OK);
    arrive(state);
    QCOMPARE(ask(knobs, state, "AT+CPMS?"), framed("+CPMS: " + after.toStdString()) + OK);
  }

  // With AT+CSMS service 1, a +CMT waits for AT+CNMA: acknowledged, it
  // does not come again.
  void acknowledgedOnce() {
    Knobs knobs = inbound("2,2,0,0,0");
    knobs.inbound.csmsService = 1;
    knobs.inbound.ackWaitMs = 700;
    DialectState state = startedWith(knobs);
    QCOMPARE(ask(knobs, state, "AT+CSMS?"), framed("+CSMS: 1,1,1,1") + OK);
    QCOMPARE(arrive(state), kRouted);
    const NetworkEvent again = takePlanned(state);
    QCOMPARE(again.delayMs, 700);
    QCOMPARE(ask(knobs, state, "AT+CNMA"), OK);
    QCOMPARE(deliverEvent(state.network, again), std::string());
    QVERIFY(state.network.planned.empty());
    QCOMPARE(ask(knobs, state, "AT+CNMA"), framed("+CMS ERROR: 340"));
  }

  // Without AT+CNMA the network sends it again, twice, then gives it up.
  void sentAgainWithoutAcknowledgement() {
    Knobs knobs = inbound("2,2,0,0,0");
    knobs.inbound.csmsService = 1;
    DialectState state = startedWith(knobs);
    const std::string first = arrive(state);
    QCOMPARE(first, kRouted);
    int sends = 1;
    while (!state.network.planned.empty()) {
      const NetworkEvent again = takePlanned(state);
      QCOMPARE(deliverEvent(state.network, again), first);
      ++sends;
    }
    QCOMPARE(sends, 3);
  }

  // The arrival comes after the first reading of the store, once.
  void arrivalAfterTheFirstStoreReading() {
    Knobs knobs = inbound("2,1,0,2,0");
    knobs.inbound.arrivalMs = 1500;
    DialectState state = startedWith(knobs);
    ask(knobs, state, "AT+CNMI?");
    QVERIFY(state.network.planned.empty());
    ask(knobs, state, "AT+CPMS?");
    const NetworkEvent arrival = takePlanned(state);
    QCOMPARE(arrival.kind, NetworkEvent::Deliver);
    QCOMPARE(arrival.delayMs, 1500);
    pdu::DeliverPdu d;
    QVERIFY(pdu::DecodeDeliver(arrival.pdu, d).empty());
    QCOMPARE(d.originator.text, std::string(kArrivalSender));
    ask(knobs, state, "AT+CPMS?");
    QVERIFY(state.network.planned.empty());
  }

  // No inbound knob: the default profile knows none of these, as before.
  void offWithoutAKnob() {
    const Knobs knobs;
    DialectState state = startState(false);
    for (const char* command : {"AT+CNMI?", "AT+CPMS?", "AT+CSMS?", "AT+CMGF?", "AT+CNMA"})
      QCOMPARE(ask(knobs, state, command), framed("ERROR"));
  }
};

QTEST_APPLESS_MAIN(InboundTest)
#include "test_modemsim_inbound.moc"
