// kalvoran-check --scan over pseudo-terminal modems, run as a child
// process: one that answers (named like a tty of the Huawei stick fixture,
// so its USB place shows), one silent, one streaming garbage, one that
// answers only at 9600, one held open by another program, and names that
// are no serial port. What each line says, and what each modem was sent.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QtTest>

#include "tests/support/CheckBench.h"
#include "tests/support/CheckRuns.h"
#include "tools/modemsim/VirtualModem.h"

namespace {

const std::vector<std::string> kTwoAts = {"AT\r", "AT\r"};

QMap<QString, QJsonObject> byDevice(const QByteArray& out) {
  QMap<QString, QJsonObject> objects;
  for (const QByteArray& line : out.split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    objects.insert(object.value("device").toString(), object);
  }
  return objects;
}

// The devices one scan is run over: the modems, linked by name in its
// bench's working folder, the holder of the one in use, and the names that
// are no serial port.
struct ScanRack {
  std::map<QString, std::unique_ptr<modemsim::VirtualModem>> modems;
  QSerialPort holder;
  QStringList devices;
};

}  // namespace

class TestCheckScan : public QObject {
  Q_OBJECT

  // The JSON scan and the text scan run at once, each over a rack of its
  // own with the same devices: each waits for the silent ones' time-outs.
  CheckRuns runs;
  ScanRack jsonRack, textRack;
  CheckOutcome json, text;
  // The run "words": one modem under two names, and a pseudo-terminal
  // whose far end may not be opened yet (never unlocked).
  ScanRack wordsRack;
  CheckOutcome words;
  int lockedMaster = -1;
  // --ports scan over a ports folder of modems, a silent one, a link to
  // nothing and a second name of a modem; and over a folder whose one port
  // is silent, with --output holding a last run's metrics.
  CheckOutcome scanned, noModem, mapped;
  ScanRack mapRack;
  ScanRack followRack;  // --recover with --map: a modem a reboot moves
  QString lastMetrics;

  static QString plugIn(ScanRack& rack, CheckBench& bench, const QString& name, modemsim::Options options) {
    auto& modem = rack.modems[name];
    modem = std::make_unique<modemsim::VirtualModem>(std::move(options));
    const QString link = bench.work.filePath(name);
    if (!modem->start(link.toStdString())) qFatal("virtual modem did not start: %s", modem->errorText().c_str());
    rack.devices << link;
    return link;
  }

  QJsonObject result(const QString& name) { return byDevice(json.out).value(runs.bench("json").work.filePath(name)); }

  // The devices of the scan `run`.
  void setUp(ScanRack& rack, const QString& run) {
    CheckBench& bench = runs.bench(run);
    modemsim::Options huawei;
    huawei.profile = "HUAWEI_E1750";
    huawei.knobs.iccid = "8962100000000000034";
    plugIn(rack, bench, "ttyUSB2", huawei);
    modemsim::Options silent;
    silent.silent = true;
    plugIn(rack, bench, "silent", silent);
    modemsim::Options garbage;
    garbage.floodAlways = true;  // and no AT reply among it, as a GPS port streaming NMEA
    garbage.silent = true;
    plugIn(rack, bench, "garbage", garbage);
    modemsim::Options slow;
    slow.profile = "SIMCOM_SIM800C";
    slow.onlyAtBaud = 9600;
    plugIn(rack, bench, "at9600", slow);
    plugIn(rack, bench, "inuse", modemsim::Options());
    rack.holder.setPortName(QString::fromStdString(rack.modems["inuse"]->slavePath()));
    QVERIFY2(rack.holder.open(QIODevice::ReadWrite), qPrintable(rack.holder.errorString()));
    rack.devices << "/dev/null" << bench.work.filePath("nothing-here");
  }

  // The runs of --ports scan, started with the scans.
  void startPortsByScan() {
    CheckBench& bench = runs.bench("ports");
    modemsim::Options silent;
    silent.silent = true;
    bench.plugIn(modemsim::Options(), 3);
    bench.plugIn(silent, 5);
    bench.plugIn(modemsim::Options(), 7);
    QVERIFY(QFile::link(bench.work.filePath("nothing-here"), bench.ports.filePath("COM9")));
    QVERIFY(QFile::link(bench.ports.filePath("COM3"), bench.ports.filePath("COM11")));
    runs.start("ports", {"--json", "--ports", "scan", "baudrate=115200#handshake=2#modem=WAVECOM"}, 60000);
    CheckBench& none = runs.bench("no modem");
    none.plugIn(silent, 2);
    lastMetrics = none.work.filePath("kalvoran.prom");
    QFile last(lastMetrics);
    QVERIFY(last.open(QIODevice::WriteOnly) && last.write("kalvoran_modem_working{port=\"2\"} 1\n") > 0);
    last.close();
    runs.start("no modem", {"--prometheus", "--output", lastMetrics, "--ports", "scan", "modem=WAVECOM"}, 60000);
    startMapPorts();
    startMapFollow();
  }

  // --recover --ports scan --map DIR: the map's COM2 wedges in its self-test
  // and, rebooted, comes back as DIR/COM7, a link the map did not make.
  void startMapFollow() {
    CheckBench& bench = runs.bench("map follows");
    const QString dir = bench.work.filePath("map");
    QVERIFY(QDir().mkpath(dir));
    modemsim::Options reboots;
    reboots.hang.kind = modemsim::HangOptions::Kind::Reset;
    // The probe's nine (AT, the identity, the four ICCID reads the default
    // profile refuses), then the self-test's seven before its reading test.
    reboots.hang.after = 9 + 7;
    reboots.hang.imei = "356938035643809";
    reboots.hang.rebootMs = 1500;
    reboots.hang.reappearAs = (dir + "/COM7").toStdString();
    const QString modem = plugIn(followRack, bench, "rebooting", reboots);
    QVERIFY(QFile::link(modem, dir + "/COM2"));
    QFile file(dir + "/kalvoran-ports.map");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString("# kalvoran-check --scan --map, by slot\nCOM2\t%1\t-\t%1\tpresent\n").arg(modem).toUtf8());
    file.close();
    runs.start("map follows",
               {"--json", "--recover", "--reboot-wait", "10", "--ports", "scan", "--map", dir,
                "baudrate=115200#handshake=2#modem=WAVECOM"},
               90000);
  }

  // --ports scan --map DIR: a map (its file as --scan --map writes it, its
  // links) with a modem at COM2, a silent device at COM3 and a gone COM5;
  // the bench's own KALVORAN_PORTS folder has a modem at COM4 that is not
  // the map's.
  void startMapPorts() {
    CheckBench& bench = runs.bench("map");
    bench.plugIn(modemsim::Options(), 4);
    modemsim::Options silent;
    silent.silent = true;
    ScanRack& rack = mapRack;
    const QString modem = plugIn(rack, bench, "mapped-modem", modemsim::Options());
    const QString quiet = plugIn(rack, bench, "mapped-silent", silent);
    const QString dir = bench.work.filePath("map");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::link(modem, dir + "/COM2") && QFile::link(quiet, dir + "/COM3"));
    QFile file(dir + "/kalvoran-ports.map");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString("# kalvoran-check --scan --map, by slot\nCOM2\t%1\t-\t%1\tpresent\nCOM3\t%2\t-\t%2\tpresent\n"
                       "COM5\tgone-slot\t-\t/dev/gone\tgone\n")
                   .arg(modem, quiet)
                   .toUtf8());
    file.close();
    runs.start("map", {"--json", "--ports", "scan", "--map", dir, "baudrate=115200#handshake=2#modem=WAVECOM"}, 60000);
  }

 private slots:
  void initTestCase() {
    qputenv("KALVORAN_SYSFS", KALVORAN_SYSFS_FIXTURES "/huawei-stick");
    setUp(jsonRack, "json");
    setUp(textRack, "text");
    if (QTest::currentTestFailed()) return;
    CheckBench& wordsBench = runs.bench("words");
    const QString once = plugIn(wordsRack, wordsBench, "twice", modemsim::Options());
    QVERIFY(QFile::link(once, wordsBench.work.filePath("again")));
    lockedMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(lockedMaster >= 0 && ::grantpt(lockedMaster) == 0);
    QVERIFY(QFile::link(::ptsname(lockedMaster), wordsBench.work.filePath("locked")));
    wordsRack.devices << wordsBench.work.filePath("again") << wordsBench.work.filePath("locked");
    startPortsByScan();
    runs.start("words", QStringList({"--scan", "--json"}) + wordsRack.devices, 60000);
    runs.start("json", QStringList({"--scan", "--json"}) + jsonRack.devices, 60000);
    runs.start("text", QStringList({"--scan"}) + textRack.devices, 60000);
    json = runs.outcome("json");
    QVERIFY2(json.exitCode == 0, qPrintable(details(json)));
    text = runs.outcome("text");
    QVERIFY2(text.exitCode == 0, qPrintable(details(text)));
    words = runs.outcome("words");
    QVERIFY2(words.exitCode == 0, qPrintable(details(words)));
  }

  void cleanupTestCase() {
    if (lockedMaster >= 0) ::close(lockedMaster);
  }

  // A device named twice is probed once, not found "in use" by the scan's
  // own other probe; a reason names the device as the user named it, not
  // the scan's own port name for it.
  void wordsOfTheUser() {
    const QMap<QString, QJsonObject> objects = byDevice(words.out);
    const CheckBench& bench = runs.bench("words");
    for (const char* name : {"twice", "again"})
      QCOMPARE(objects.value(bench.work.filePath(name)).value("state").toString(), QString("answers"));
    const std::vector<std::string> sent = wordsRack.modems["twice"]->commands();
    QCOMPARE(std::count(sent.begin(), sent.end(), std::string("AT+CGMI\r")), 1);
    const QJsonObject locked = objects.value(bench.work.filePath("locked"));
    QCOMPARE(locked.value("state").toString(), QString("open failed"));
    const QString reason = locked.value("reason").toString();
    QVERIFY2(reason.contains(bench.work.filePath("locked")), qPrintable(reason));
    QVERIFY2(!reason.contains("COM") && !reason.contains("Kalvoran-"), qPrintable(reason));
  }

  // Only the ports a modem answers on are checked: not the silent one, not
  // the link to nothing, and a modem under two names once.
  void portsByScan() {
    scanned = runs.outcome("ports");
    QVERIFY2(scanned.exitCode == 0, qPrintable(details(scanned)));
    QStringList ports;
    for (const QByteArray& line : scanned.out.split('\n'))
      if (!line.isEmpty()) ports << QJsonDocument::fromJson(line).object().value("port").toString();
    QCOMPARE(ports, QStringList({"3", "7"}));
    CheckBench& bench = runs.bench("ports");
    for (int com : {3, 7}) {
      const std::vector<std::string> sent = bench.commands(com);
      QVERIFY2(std::count(sent.begin(), sent.end(), std::string("ATE0\r")) >= 1, qPrintable(QString::number(com)));
    }
    const std::vector<std::string> silent = bench.commands(5);
    QVERIFY2(std::count(silent.begin(), silent.end(), std::string("ATE0\r")) == 0, qPrintable(details(scanned)));
  }

  // With a map, its present modems are the ports, opened by its links;
  // not the KALVORAN_PORTS folder's.
  void portsOfTheMap() {
    mapped = runs.outcome("map");
    QVERIFY2(mapped.exitCode == 0, qPrintable(details(mapped)));
    QStringList ports;
    for (const QByteArray& line : mapped.out.split('\n'))
      if (!line.isEmpty()) ports << QJsonDocument::fromJson(line).object().value("port").toString();
    QCOMPARE(ports, QStringList({"2"}));
    const std::vector<std::string> sent = mapRack.modems["mapped-modem"]->commands();
    QVERIFY2(std::count(sent.begin(), sent.end(), std::string("ATE0\r")) >= 1, qPrintable(details(mapped)));
    const std::vector<std::string> other = runs.bench("map").commands(4);
    QVERIFY2(other.empty(), qPrintable(details(mapped)));
  }

  // The rebooted modem is found again as COM7 by its IMEI, and the map's
  // COM2 follows it: its entry and its link lead to the new device.
  void theMapFollowsAMovedModem() {
    const CheckOutcome o = runs.outcome("map follows");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject port = QJsonDocument::fromJson(o.out.split('\n').front()).object();
    QCOMPARE(port.value("recovery").toObject().value("movedFrom").toString(), QString("COM2"));
    QCOMPARE(port.value("recovery").toObject().value("movedTo").toString(), QString("COM7"));
    const QString dir = runs.bench("map follows").work.filePath("map");
    const QString now = QFileInfo(dir + "/COM7").canonicalFilePath();
    QVERIFY(!now.isEmpty());
    QCOMPARE(QFileInfo(dir + "/COM2").symLinkTarget(), now);
    QFile file(dir + "/kalvoran-ports.map");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray map = file.readAll();
    QVERIFY2(map.contains("COM2\t" + followRack.devices.front().toUtf8() + "\t-\t" + now.toUtf8() + "\tpresent\n"),
             map.constData());
    QVERIFY2(o.err.contains("COM2 follows its modem to " + now.toUtf8()), qPrintable(details(o)));
  }

  // A scan that finds no modem is no rack that works: its own exit status
  // and words, and the last run's metrics are not left standing.
  void portsByScanFindsNothing() {
    noModem = runs.outcome("no modem");
    QVERIFY2(noModem.exitCode == 6, qPrintable(details(noModem)));
    QVERIFY2(noModem.err.contains("--ports scan: no modem answers on any of the 1 ports scanned"),
             qPrintable(details(noModem)));
    QFile metrics(lastMetrics);
    QVERIFY(metrics.open(QIODevice::ReadOnly));
    QCOMPARE(metrics.readAll(), QByteArray());
  }

  void oneObjectPerDevice() {
    QCOMPARE(byDevice(json.out).keys().size(), jsonRack.devices.size());
    QCOMPARE(json.out.count('\n'), jsonRack.devices.size());
  }

  void states_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("baud");  // 0: null
    QTest::newRow("answering") << "ttyUSB2"
                               << "answers" << 115200;
    QTest::newRow("silent") << "silent"
                            << "silent" << 0;
    QTest::newRow("garbage") << "garbage"
                             << "garbage" << 0;
    QTest::newRow("only at 9600") << "at9600"
                                  << "answers" << 9600;
    QTest::newRow("in use") << "inuse"
                            << "in use" << 0;
    QTest::newRow("missing") << "nothing-here"
                             << "missing" << 0;
  }
  void states() {
    QFETCH(QString, name);
    const QJsonObject object = result(name);
    QVERIFY2(!object.isEmpty(), json.out.constData());
    QTEST(object.value("state").toString(), "state");
    QTEST(object.value("baud").toInt(0), "baud");
  }

  void notSerial() {
    const QJsonObject object = byDevice(json.out).value("/dev/null");
    QCOMPARE(object.value("state").toString(), QString("not serial"));
    QVERIFY(object.value("reason").toString().contains("1:3"));
  }

  // The health readers' values, and the USB place of the fixture tty the
  // link is named after.
  void identityAndPlace() {
    const QJsonObject object = result("ttyUSB2");
    QCOMPARE(object.value("manufacturer").toString(), QString("huawei"));
    QCOMPARE(object.value("model").toString(), QString("E1750"));
    QCOMPARE(object.value("imei").toString(), QString("353443041234561"));
    QCOMPARE(object.value("imsi").toString(), QString("510101234567890"));
    QCOMPARE(object.value("iccid").toString(), QString("8962100000000000034"));
    QCOMPARE(object.value("modemItem").toString(), QString("modem=NOKCDMA_6235"));
    QVERIFY(!result("at9600").contains("modemItem"));  // a SIMCOM: no model recorded for its maker
    const QJsonObject usb = object.value("usb").toObject();
    QCOMPARE(usb.value("device").toString(), QString("1-2"));
    QCOMPARE(usb.value("interface").toInt(-1), 2);
    QCOMPARE(usb.value("vendorId").toString(), QString("12d1"));
    QVERIFY(result("silent").value("usb").isNull());
  }

  void holderNamed() {
    const QJsonArray holders = result("inuse").value("holders").toArray();
    QVERIFY(!holders.isEmpty());
    bool us = false;
    for (const QJsonValue& h : holders) us = us || h.toObject().value("pid").toInt() == int(::getpid());
    QVERIFY2(us, QJsonDocument(holders).toJson().constData());
    QCOMPARE(result("garbage").value("otherBytes").toInt() > 0, true);
  }

  // One AT per speed to a device that answers neither, nothing at all to
  // one in use; the 9600 modem heard the 115200 AT, then answered (in the
  // text scan).
  void whatWasWritten() {
    auto& modems = textRack.modems;
    QCOMPARE(modems["silent"]->commands(), kTwoAts);
    QCOMPARE(modems["garbage"]->commands(), kTwoAts);
    QVERIFY(modems["inuse"]->transcript().empty());
    const std::vector<std::string> at9600 = modems["at9600"]->commands();
    QVERIFY(at9600.size() > 2);
    QCOMPARE(std::vector<std::string>(at9600.begin(), at9600.begin() + 2), kTwoAts);
    QCOMPARE(QString::fromStdString(at9600[2]), QString("AT+CGMI\r"));
  }

  void textLines_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says");
    QTest::newRow("answering")
        << "ttyUSB2"
        << "answers at 115200  usb 1-2 interface 2 (12d1:1001)  manufacturer huawei, model "
           "E1750, IMEI 353443041234561, IMSI 510101234567890, ICCID 8962100000000000034  modem=NOKCDMA_6235";
    QTest::newRow("silent") << "silent"
                            << "silent (no answer to AT at 115200 or 9600)";
    QTest::newRow("in use") << "inuse"
                            << "in use by ";
    QTest::newRow("missing") << "nothing-here"
                             << "skipped: missing (leads to no device)";
  }
  void textLines() {
    QFETCH(QString, name);
    QFETCH(QString, says);
    const QStringList lines = QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts);
    const QStringList& devices = textRack.devices;
    const QString device = runs.bench("text").work.filePath(name);
    QCOMPARE(lines.size(), devices.size());
    const QString line = lines.value(devices.indexOf(device));
    QVERIFY2(line.startsWith(device + "  " + says), qPrintable(line));
  }
};

QTEST_GUILESS_MAIN(TestCheckScan)
#include "test_check_scan.moc"
