// The air the virtual modems of one network share: the names of its files,
// the submission that goes into it, what a modem takes out of it, and how
// the receiver's AT+CNMI and store treat what arrives.
#include "DialectSteps.h"
#include "Printable.h"

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/Pdu.h"
#include "tools/modemsim/Air.h"
#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Network.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <string>
#include <vector>

using namespace modemsim;
using modemsimtest::deliverPlanned;
using modemsimtest::profileNamed;
using modemsimtest::submit;

namespace {

const std::string OK = "\r\nOK\r\n";
const std::string SENDER = "+6281111111";
constexpr long long kClock = 1781000000;

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n"; }

Knobs senderKnobs(const std::string& air) {
  Knobs k;
  k.network.enabled = true;
  k.network.ownNumber = SENDER;
  k.network.airDir = air;
  k.network.deliveryDelayMs = 300;
  return k;
}

std::string submitPdu(const std::string& number, const std::string& text) {
  int count = 0;
  return pdu::BuildSubmitPdu(number, text, 0, count).at(1);
}

// "AB" to +6282222222 in UCS2 (DCS 08), no validity period.
const char* const kUcs2Submit =
    "0001000A9126282222220008040041"
    "0042";

// What one submission from the sender plans.
std::vector<NetworkEvent> plannedFor(const Knobs& knobs, const std::string& pduHex) {
  DialectState state = startState(false);
  state.clock = kClock;
  submit(profileNamed("default"), knobs, state, pduHex);
  return state.network.planned;
}

void writeFile(const QString& path, const std::string& text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

}  // namespace

class AirTest : public QObject {
  Q_OBJECT

 private slots:
  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("destination");  // empty: no file of the air
    QTest::newRow("international") << QString::fromStdString(airFileName("+6282222222", 4242, 7)) << "+6282222222";
    QTest::newRow("national") << QString::fromStdString(airFileName("082222222", 1, 12)) << "082222222";
    QTest::newRow("still being written") << "." + QString::fromStdString(airFileName("+62822", 1, 1)) << "";
    QTest::newRow("another file") << "notes.txt"
                                  << "";
    QTest::newRow("no destination") << "_1_0000000001.sms"
                                    << "";
    QTest::newRow("letters in it") << "+62a22_1_0000000001.sms"
                                   << "";
    QTest::newRow("another ending") << "+6282222222_1_0000000001.sms.part"
                                    << "";
  }
  void names() {
    QFETCH(QString, name);
    QFETCH(QString, destination);
    const std::optional<std::string> got = airDestination(name.toStdString());
    QCOMPARE(got.has_value(), !destination.isEmpty());
    if (got) QCOMPARE(QString::fromStdString(*got), destination);
  }

  // The count is written wide enough that the names sort as they were sent.
  void namesSortAsSent() {
    QVERIFY(airFileName("+62822", 5, 9) < airFileName("+62822", 5, 10));
    QCOMPARE(airFileName("+62822", 5, 9), std::string("+62822_5_0000000009.sms"));
  }

  // Only a message to another number, in the 7-bit alphabet, from a modem
  // with its own number and an air, goes out; it is the DELIVER the
  // receiver gets, from the sender's number, after the delivery delay.
  void submissionGoesIntoTheAir_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("air");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("out");
    QTest::newRow("another modem") << "+6282222222"
                                   << "/air" << QString::fromStdString(SENDER) << "hello B" << true;
    QTest::newRow("national form") << "082222222"
                                   << "/air" << QString::fromStdString(SENDER) << "hello B" << true;
    QTest::newRow("no air") << "+6282222222"
                            << "" << QString::fromStdString(SENDER) << "hello B" << false;
    QTest::newRow("no own number") << "+6282222222"
                                   << "/air"
                                   << ""
                                   << "hello B" << false;
    QTest::newRow("to itself comes back, not into the air")
        << "081111111"
        << "/air" << QString::fromStdString(SENDER) << "hello me" << false;
    QTest::newRow("not the 7-bit alphabet") << "+6282222222"
                                            << "/air" << QString::fromStdString(SENDER) << "" << false;
  }
  void submissionGoesIntoTheAir() {
    QFETCH(QString, to);
    QFETCH(QString, air);
    QFETCH(QString, own);
    QFETCH(QString, text);
    QFETCH(bool, out);
    Knobs knobs = senderKnobs(air.toStdString());
    knobs.network.ownNumber = own.toStdString();
    const std::string pduHex = text.isEmpty() ? kUcs2Submit : submitPdu(to.toStdString(), text.toStdString());
    const std::vector<NetworkEvent> events = plannedFor(knobs, pduHex);
    std::vector<NetworkEvent> outgoing;
    for (const NetworkEvent& e : events)
      if (e.kind == NetworkEvent::Outgoing) outgoing.push_back(e);
    QCOMPARE(outgoing.size(), size_t(out ? 1 : 0));
    if (!out) return;
    QCOMPARE(QString::fromStdString(outgoing[0].text), to);
    QCOMPARE(outgoing[0].delayMs, 300);
    pdu::DeliverPdu d;
    QCOMPARE(QString::fromStdString(pdu::DecodeDeliver(outgoing[0].pdu, d)), QString());
    QCOMPARE(d.originator.text, SENDER);
    QCOMPARE(QString::fromStdString(pdu::JoinParts({d}).at(0).text), text);
    QVERIFY(!events.empty());
    // The sender's own network gives nothing for it itself.
    NetworkState network;
    QCOMPARE(deliverEvent(network, outgoing[0]), std::string());
    QVERIFY(network.store.empty());
  }

  // A modem takes what is for its number in either form, in the order sent,
  // and leaves the rest: others' messages and files still being written.
  void takesOnlyItsOwn() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string air = dir.path().toStdString();
    std::string why;
    QVERIFY(postToAir(air, "+6282222222", "first", why));
    QVERIFY(postToAir(air, "+6283333333", "for C", why));
    QVERIFY(postToAir(air, "082222222", "second", why));
    writeFile(dir.filePath("." + QString::fromStdString(airFileName("+6282222222", 1, 1))), "half");
    QCOMPARE(takeFromAir(air, "+6282222222"), (std::vector<std::string>{"first", "second"}));
    QCOMPARE(takeFromAir(air, "+6282222222"), std::vector<std::string>());
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 2);
    QCOMPARE(takeFromAir(air, "+6283333333"), std::vector<std::string>{"for C"});
    QVERIFY(!postToAir(air + "/missing", "+6282222222", "lost", why));
    QVERIFY2(why.find("cannot write") != std::string::npos, why.c_str());
  }

  // What arrives is the receiver's like any message: announced per its
  // AT+CNMI, dropped by a full store, stored unannounced by a firmware that
  // keeps its own AT+CNMI however it is set.
  void receiverTreatsItAsItsOwn_data() {
    QTest::addColumn<QString>("fill");  // SM used/size
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("stored");
    QTest::newRow("announced") << "3/20" << false << "+CMTI: \"SM\",4" << 1;
    QTest::newRow("store full") << "20/20" << false << "" << 0;
    QTest::newRow("announcements off") << "0/20" << true << "" << 1;
  }
  void receiverTreatsItAsItsOwn() {
    QFETCH(QString, fill);
    QFETCH(bool, locked);
    QFETCH(QString, code);
    QFETCH(int, stored);
    const std::vector<NetworkEvent> events = plannedFor(senderKnobs("/air"), submitPdu("+6282222222", "to B"));
    Knobs receiver;
    receiver.network.enabled = true;
    receiver.network.ownNumber = "+6282222222";
    receiver.inbound.enabled = true;
    receiver.inbound.cnmi = "0,0,0,0,0";
    receiver.inbound.cnmiLocked = locked;
    receiver.inbound.sm = StoreFill{fill.section('/', 0, 0).toInt(), fill.section('/', 1, 1).toInt()};
    DialectState state = startState(false);
    startInbound(receiver.inbound, state.network);
    const Profile& p = profileNamed("default");
    QCOMPARE(answerCommand(p, receiver, state, "AT+CNMI=2,1,0,0,0").bytes, OK);
    QCOMPARE(answerCommand(p, receiver, state, "AT+CNMI?").bytes,
             framed(locked ? "+CNMI: 0,0,0,0,0" : "+CNMI: 2,1,0,0,0") + OK);
    NetworkEvent arrival = events.at(0);
    QCOMPARE(arrival.kind, NetworkEvent::Outgoing);
    arrival.kind = NetworkEvent::Deliver;  // as the receiving modem makes of it
    arrival.text.clear();
    state.network.planned = {arrival};
    QCOMPARE(QString::fromStdString(deliverPlanned(state).at(0)),
             code.isEmpty() ? QString() : QString::fromStdString(framed(code.toStdString())));
    QCOMPARE(int(state.network.store.size()), stored);
  }
};

QTEST_GUILESS_MAIN(AirTest)
#include "test_modemsim_air.moc"
