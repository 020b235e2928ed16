// Modem to modem on one virtual network: --pairs ring over eight virtual
// modems proves every pair but the two ways in that cannot work, one store
// full and one firmware that announces nothing however AT+CNMI is set, and
// names exactly those two ports, each as the receiving end; --pair to a
// number of fewer than 7 digits is refused at the sending end. Only the
// run's own tokens are read and deleted.
//
// Each run waits seconds of real time, so both start together in
// initTestCase, each on a bench (and a network) of its own.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <string>
#include <vector>

#include "tests/support/CheckBench.h"
#include "tests/support/CheckRuns.h"
#include "tools/modemsim/VirtualModem.h"

using modemsim::Options;

namespace {

constexpr int kRingPorts = 8;
constexpr int kFullPort = 4;
constexpr int kSilentPort = 6;

std::string numberOf(int com) { return "+62855500000" + std::to_string(com); }

Options member(const QTemporaryDir& air, int com, const std::string& number) {
  Options o;
  o.knobs.network.enabled = true;
  o.knobs.network.ownNumber = number;
  o.knobs.network.airDir = air.path().toStdString();
  o.knobs.network.deliveryDelayMs = 200;
  if (com == kFullPort || com == kSilentPort) {
    o.knobs.inbound.enabled = true;
    o.knobs.inbound.cnmi = "0,0,0,0,0";
  }
  if (com == kFullPort) o.knobs.inbound.sm = {20, 20};
  if (com == kSilentPort) o.knobs.inbound.cnmiLocked = true;
  return o;
}

// The JSON Lines objects by port text.
std::map<QString, QJsonObject> byPort(const QByteArray& out) {
  std::map<QString, QJsonObject> ports;
  for (const QByteArray& line : out.trimmed().split('\n')) {
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.contains("port")) ports[object["port"].toString()] = object;
  }
  return ports;
}

}  // namespace

class PairsTest : public QObject {
  Q_OBJECT
  CheckRuns runs;
  QTemporaryDir ringAir, pairAir;

 private slots:
  void initTestCase() {
    QVERIFY(ringAir.isValid() && pairAir.isValid());
    CheckBench& ring = runs.bench("ring");
    for (int com = 1; com <= kRingPorts; ++com) ring.plugIn(member(ringAir, com, numberOf(com)), com);
    runs.start("ring", {"--json", "--ports", "1-8", "--pairs", "ring", "--wait", "4", "com=1"});
    CheckBench& pair = runs.bench("short number");
    pair.plugIn(member(pairAir, 1, numberOf(1)), 1);
    pair.plugIn(member(pairAir, 2, "12345"), 2);
    runs.start("short number", {"--json", "--ports", "1-2", "--pair", "1:2", "--wait", "2", "com=1"});
  }

  // Every port sent to the next; every way in but the two is proved, in
  // time, announced; the full store and the silent firmware are named at
  // the receiving end with their reasons, and their senders are not blamed.
  void ringNamesTheTwoWaysIn() {
    const CheckOutcome o = runs.outcome("ring");
    QVERIFY2(o.exitCode == 3, o.err.constData());
    const std::map<QString, QJsonObject> ports = byPort(o.out);
    QCOMPARE(int(ports.size()), kRingPorts);
    for (int com = 1; com <= kRingPorts; ++com) {
      const QJsonObject port = ports.at(QString::number(com));
      const QJsonObject out = port["pair"].toObject()["out"].toObject();
      const QJsonObject in = port["pair"].toObject()["in"].toObject();
      const int next = com % kRingPorts + 1, previous = (com + kRingPorts - 2) % kRingPorts + 1;
      const QByteArray shown = QJsonDocument(port).toJson(QJsonDocument::Compact);
      QVERIFY2(out["sent"].toBool(), shown.constData());
      QCOMPARE(out["to"].toString(), QString::number(next));
      QCOMPARE(out["number"].toString(), QString::fromStdString(numberOf(next)));
      QVERIFY2(out["reference"].isDouble(), shown.constData());
      QCOMPARE(in["from"].toString(), QString::number(previous));
      QVERIFY(in["partnerSent"].toBool());
      const bool blamed = com == kFullPort || com == kSilentPort;
      QCOMPARE(port["exitCode"].toInt(), blamed ? 3 : 0);
      QCOMPARE(in["failed"].toBool(), blamed);
      if (!blamed) {
        QCOMPARE(in["way"].toString(), QString("announced"));
        QVERIFY2(in["arrivalMs"].toInt() >= 200 && in["arrivalMs"].toInt() < 4000, shown.constData());
        QCOMPARE(in["deleted"].toArray().size(), 1);
      }
    }
    const QJsonObject full = ports.at(QString::number(kFullPort))["pair"].toObject()["in"].toObject();
    QCOMPARE(full["arrived"].toBool(), false);
    QCOMPARE(full["reason"].toString(),
             QString("the receiving store SM 20/20 is full: the network's new messages are refused"));
    const QJsonObject silent = ports.at(QString::number(kSilentPort))["pair"].toObject()["in"].toObject();
    QCOMPARE(silent["arrived"].toBool(), true);
    QCOMPARE(silent["way"].toString(), QString("listed"));
    QVERIFY2(silent["reason"].toString().startsWith("stored without a word: no +CMTI announced it"),
             qPrintable(silent["reason"].toString()));
    // Found by listing, the token is ours and goes; nothing else does.
    QCOMPARE(silent["deleted"].toArray(), QJsonArray({1}));
  }

  // The harm rules: a port reads only the places announced to it or
  // listed, deletes one place by index (never by flag), and only its token's.
  void ringDeletesOnlyItsTokens() {
    (void)runs.outcome("ring");
    CheckBench& ring = runs.bench("ring");
    for (int com = 1; com <= kRingPorts; ++com) {
      int deletes = 0;
      for (const std::string& command : ring.commands(com)) {
        if (command.rfind("AT+CMGD=", 0) != 0) continue;
        ++deletes;
        QVERIFY2(command.find(',') == std::string::npos, command.c_str());
      }
      QCOMPARE(deletes, com == kFullPort ? 0 : 1);
    }
  }

  // B's own number has 5 digits: A refuses to send there, and only A is blamed.
  void shortNumberIsRefusedAtTheSender() {
    const CheckOutcome o = runs.outcome("short number");
    QVERIFY2(o.exitCode == 3, o.err.constData());
    const std::map<QString, QJsonObject> ports = byPort(o.out);
    const QJsonObject a = ports.at("1"), b = ports.at("2");
    QCOMPARE(a["exitCode"].toInt(), 3);
    QCOMPARE(b["exitCode"].toInt(), 0);
    const QJsonObject out = a["pair"].toObject()["out"].toObject();
    QCOMPARE(out["sent"].toBool(), false);
    QVERIFY2(out["reason"].toString().contains("fewer than 7 digits"), qPrintable(out["reason"].toString()));
    const QJsonObject in = b["pair"].toObject()["in"].toObject();
    QCOMPARE(in["partnerSent"].toBool(), false);
    QCOMPARE(in["failed"].toBool(), false);
    for (const std::string& command : runs.bench("short number").commands(1))
      QVERIFY2(command.rfind("AT+CMGS=", 0) != 0 || command.rfind("AT+CMGS=?", 0) == 0, command.c_str());
  }
};

QTEST_GUILESS_MAIN(PairsTest)
#include "test_check_pairs.moc"
