// kalvoran-check --scan --map: the plan's rules on tables (numbers kept,
// given out, kept for a modem that is gone, moves by slot and by SIM, a
// foreign COMn never taken), the map file read back, and the program over
// four pty modems named like the ttys of the hub fixture, scanned, then
// scanned again with the replugged tree: links, file, change reports, and
// nothing else in the folder touched.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "tests/support/CheckBench.h"
#include "tools/check/report/PortMap.h"
#include "tools/check/scan/MapFile.h"
#include "tools/check/scan/MapFollow.h"
#include "tools/modemsim/VirtualModem.h"

using namespace check;

namespace {

MappedModem modem(const char* slot, const char* iccid, const char* target) { return {slot, iccid, target}; }

QString changesText(const std::vector<MapChange>& changes) {
  QStringList lines;
  for (const MapChange& change : changes) lines << QString::fromStdString(changeLine(change));
  return lines.join('\n');
}

QString entriesText(const std::vector<MapEntry>& entries) {
  QStringList lines;
  for (const MapEntry& e : entries)
    lines << QString("COM%1 %2 %3%4")
                 .arg(e.com)
                 .arg(QString::fromStdString(e.modem.slot), QString::fromStdString(e.modem.target),
                      e.present ? "" : " gone");
  return lines.join('\n');
}

const std::vector<MapEntry> kOld = {{2, modem("s1", "8901", "/t/a"), true}, {3, modem("s2", "8902", "/t/b"), true}};

}  // namespace

class TestCheckMap : public QObject {
  Q_OBJECT

  CheckBench bench;
  std::vector<std::unique_ptr<modemsim::VirtualModem>> modems;
  QTemporaryDir mapDir;

  CheckOutcome scan(const char* tree, const QStringList& options) {
    qputenv("KALVORAN_SYSFS", QByteArray(KALVORAN_SYSFS_FIXTURES "/") + tree);
    QStringList arguments = QStringList({"--scan", "--map", mapDir.path()}) + options;
    for (int n = 0; n < 4; ++n) arguments << bench.work.filePath("ttyACM" + QString::number(n));
    return bench.run(arguments, 60000);
  }

  QString linkOf(int com) { return QFileInfo(mapDir.filePath("COM" + QString::number(com))).symLinkTarget(); }
  QString acm(int n) { return bench.work.filePath("ttyACM" + QString::number(n)); }

 private slots:
  // A moved modem's present entry leads to its new device; the other
  // numbers, and a gone entry of the same number, stay as they were.
  void followsOnlyTheMovedNumber() {
    std::vector<MapEntry> entries{{2, {"slot-a", "-", "/dev/pts/3"}, true},
                                  {4, {"slot-b", "-", "/dev/pts/5"}, true},
                                  {6, {"slot-c", "-", "/dev/pts/7"}, false}};
    const std::vector<MapEntry> after = followMoves(entries, {{2, "/dev/pts/9"}, {6, "/dev/pts/10"}});
    QCOMPARE(after.size(), size_t(3));
    QCOMPARE(after[0].modem.target, std::string("/dev/pts/9"));
    QCOMPARE(after[0].modem.slot, std::string("slot-a"));
    QCOMPARE(after[1].modem.target, std::string("/dev/pts/5"));
    QCOMPARE(after[2].modem.target, std::string("/dev/pts/7"));
    QCOMPARE(followMoves(entries, {}).front().modem.target, std::string("/dev/pts/3"));
  }

  void plan_data() {
    QTest::addColumn<bool>("bySim");
    QTest::addColumn<int>("nowCase");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("changes");
    // 0: the same two; 1: s2 gone, a new modem in s3; 2: the SIMs swapped slots.
    QTest::newRow("slot, unchanged") << false << 0 << "COM2 s1 /t/a\nCOM3 s2 /t/b"
                                     << "";
    QTest::newRow("slot, gone and new")
        << false << 1 << "COM2 s1 /t/a\nCOM3 s2 /t/b gone\nCOM4 s3 /t/c"
        << "map: COM4 new: /t/c (slot s3, SIM 8903)\nmap: COM3 gone: /t/b (slot s2, SIM 8902); the number stays "
           "kept for it";
    QTest::newRow("slot, SIMs swapped")
        << false << 2 << "COM2 s1 /t/a\nCOM3 s2 /t/b"
        << "map: SIM 8902 moved from COM3 to COM2\nmap: SIM 8901 moved from COM2 to COM3";
    QTest::newRow("sim, SIMs swapped") << true << 2 << "COM2 s2 /t/b\nCOM3 s1 /t/a"
                                       << "map: SIM 8902 moved from slot s2 to slot s1; it stays COM3\nmap: SIM 8901 "
                                          "moved from slot s1 to slot s2; it stays COM2";
  }
  void plan() {
    QFETCH(bool, bySim);
    QFETCH(int, nowCase);
    const std::vector<std::vector<MappedModem>> now = {{modem("s1", "8901", "/t/a"), modem("s2", "8902", "/t/b")},
                                                       {modem("s1", "8901", "/t/a"), modem("s3", "8903", "/t/c")},
                                                       {modem("s1", "8902", "/t/a"), modem("s2", "8901", "/t/b")}};
    // COM1 is somebody else's link in the folder: never given out.
    const MapPlan plan = planMap(kOld, now[nowCase], bySim ? MapBy::Sim : MapBy::Slot, {1});
    QTEST(entriesText(plan.entries), "entries");
    QTEST(changesText(plan.changes), "changes");
  }

  void gaveNoIccid() {
    const MapPlan plan = planMap({}, {modem("s1", "", "/t/a")}, MapBy::Sim, {});
    QVERIFY(plan.entries.empty());
    QCOMPARE(changesText(plan.changes), QString("map: /t/a not mapped: it gave no ICCID"));
    QCOMPARE(planMap({}, {modem("s1", "", "/t/a")}, MapBy::Slot, {}).entries.size(), size_t(1));
  }

  // Windows: the system gives the numbers; the map follows them against
  // the last scan's file.
  void observed_data() {
    QTest::addColumn<bool>("bySim");
    QTest::addColumn<int>("nowCase");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("changes");
    // 0: the same two; 1: SIM 8901 at COM12 now; 2: 8901 gone, 8903 new at
    // its number; 3: 8902 gone and a new one; 4: slot s1 with another modem
    // and number.
    QTest::newRow("sim, unchanged") << true << 0 << "COM7 s1 COM7\nCOM9 s2 COM9"
                                    << "";
    QTest::newRow("sim, moved") << true << 1 << "COM9 s2 COM9\nCOM12 s3 COM12"
                                << "map: SIM 8901 moved from COM7 to COM12";
    QTest::newRow("sim, gone one's number given to another")
        << true << 2 << "COM7 s1 COM7\nCOM9 s2 COM9"
        << "map: COM7 new: COM7 (slot s1, SIM 8903)\nmap: COM7 gone: COM7 (slot s1, SIM 8901)";
    QTest::newRow("sim, gone and new") << true << 3 << "COM7 s1 COM7\nCOM8 s4 COM8\nCOM9 s2 COM9 gone"
                                       << "map: COM8 new: COM8 (slot s4, SIM 8904)\nmap: COM9 gone: COM9 (slot s2, "
                                          "SIM 8902)";
    QTest::newRow("slot, renumbered") << false << 4 << "COM9 s2 COM9\nCOM12 s1 COM12"
                                      << "map: slot s1 is now COM12, was COM7 (SIM 8905)";
    QTest::newRow("slot, SIM moved to another slot is no renumbering")
        << false << 1 << "COM7 s1 COM7 gone\nCOM9 s2 COM9\nCOM12 s3 COM12"
        << "map: COM12 new: COM12 (slot s3, SIM 8901)\nmap: COM7 gone: COM7 (slot s1, SIM 8901)";
  }
  void observed() {
    QFETCH(bool, bySim);
    QFETCH(int, nowCase);
    const std::vector<MapEntry> old = {{7, modem("s1", "8901", "COM7"), true}, {9, modem("s2", "8902", "COM9"), true}};
    const std::vector<std::vector<MappedModem>> now = {{modem("s1", "8901", "COM7"), modem("s2", "8902", "COM9")},
                                                       {modem("s3", "8901", "COM12"), modem("s2", "8902", "COM9")},
                                                       {modem("s1", "8903", "COM7"), modem("s2", "8902", "COM9")},
                                                       {modem("s1", "8901", "COM7"), modem("s4", "8904", "COM8")},
                                                       {modem("s1", "8905", "COM12"), modem("s2", "8902", "COM9")}};
    const MapPlan plan = planObservedMap(old, now[nowCase], bySim ? MapBy::Sim : MapBy::Slot);
    QTEST(entriesText(plan.entries), "entries");
    QTEST(changesText(plan.changes), "changes");
  }

  void observedBackAndJson() {
    // A SIM gone at the last scan that comes back at another number: new
    // again, and its move; the JSON names both numbers.
    const MapPlan plan =
        planObservedMap({{7, modem("s1", "8901", "COM7"), false}}, {modem("s3", "8901", "COM12")}, MapBy::Sim);
    QCOMPARE(entriesText(plan.entries), QString("COM12 s3 COM12"));
    QCOMPARE(changesText(plan.changes),
             QString("map: COM12 new: COM12 (slot s3, SIM 8901)\nmap: SIM 8901 moved from COM7 to COM12"));
    const QJsonObject moved = QJsonDocument::fromJson(QByteArray::fromStdString(changeJson(plan.changes[1]))).object();
    QCOMPARE(moved.value("change").toString(), QString("moved"));
    QCOMPARE(moved.value("com").toInt(), 12);
    QCOMPARE(moved.value("fromCom").toInt(), 7);
    // No ICCID by sim: not mapped, nothing kept; a name that is no COM port is left out.
    const MapPlan none =
        planObservedMap({}, {modem("s1", "", "COM3"), modem("s2", "8902", "/dev/ttyUSB0")}, MapBy::Sim);
    QVERIFY(none.entries.empty());
    QCOMPARE(changesText(none.changes), QString("map: COM3 not mapped: it gave no ICCID"));
  }

  void fileRoundTrip() {
    std::vector<MapEntry> entries = kOld;
    entries.push_back({7, modem("pci-0000:00:14.0-usb-0:1.4", "", "/dev/ttyACM3"), false});
    const std::string text = mapFileText(entries, MapBy::Slot);
    QVERIFY(text.rfind("# ", 0) == 0);
    QCOMPARE(entriesText(parseMapFile(text).entries), entriesText(entries));
    QCOMPARE(parseMapFile(text).entries[2].modem.iccid, std::string());
    // Lines that are not entries, and a number given twice, are skipped.
    QCOMPARE(parseMapFile("COM0\ta\tb\tc\tpresent\nCOM2\ta\tb\tc\tmaybe\nCOM2\ta\tb\tc\tpresent\nCOM2\tx\ty\tz\tgone\n")
                 .entries.size(),
             size_t(1));
  }

  // A tampered file: each line that is no entry is left out and noted by
  // its line number, the entries around it keep their numbers, and the
  // number a broken line names is given to no new modem.
  void malformedLines() {
    const MapFileRead read = parseMapFile(
        "# map\nCOM1\ts1\t-\t/t/a\tpresent\nCOM4\ts4\t-\t/t/d\nfake-target\tpresent\nCOM3\ts3\t-\t/t/c\tgone\n"
        "COM3\ts9\t-\t/t/z\tpresent\n\n");
    QCOMPARE(entriesText(read.entries), QString("COM1 s1 /t/a\nCOM3 s3 /t/c gone"));
    QCOMPARE(QString::fromStdString(read.notes.at(0)), QString("line 3 is no entry; left out"));
    QCOMPARE(QString::fromStdString(read.notes.at(1)), QString("line 4 is no entry; left out"));
    QCOMPARE(QString::fromStdString(read.notes.at(2)), QString("line 6 gives COM3 again; left out"));
    QCOMPARE(read.notes.size(), size_t(3));
    QCOMPARE(read.heldNumbers, std::set<int>({4}));
    // A modem's name with a control character never reaches the file.
    const MapPlan plan = planMap(read.entries, {modem("s5", "8905", "/t/x\nCOM9\ts\t-\tt\tpresent")}, MapBy::Slot, {4});
    QCOMPARE(
        changesText(plan.changes),
        QString(
            "map: /t/x\\nCOM9\\x09s\\x09-\\x09t\\x09present not mapped: its name holds a tab, a newline "
            "or another control character\nmap: COM1 gone: /t/a (slot s1, no ICCID); the number stays kept for it"));
    QCOMPARE(entriesText(plan.entries), QString("COM1 s1 /t/a gone\nCOM3 s3 /t/c gone"));
  }

  // Two modems giving one ICCID by SIM: both reported, neither mapped, and
  // the ICCID's entry left as it was (no "gone", no new number).
  void duplicateIccid() {
    const std::vector<MappedModem> now = {modem("s1", "8901", "/t/a"), modem("s5", "8901", "/t/e"),
                                          modem("s2", "8902", "/t/b")};
    const MapPlan plan = planMap(kOld, now, MapBy::Sim, {});
    QCOMPARE(entriesText(plan.entries), QString("COM2 s1 /t/a\nCOM3 s2 /t/b"));
    QCOMPARE(changesText(plan.changes),
             QString("map: /t/a not mapped: SIM 8901 is also in /t/e; neither is mapped by SIM\nmap: /t/e not mapped: "
                     "SIM 8901 is also in /t/a; neither is mapped by SIM"));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(changeJson(plan.changes[0]))).object();
    QCOMPARE(json.value("reason").toString(), QString("SIM 8901 is also in /t/e; neither is mapped by SIM"));
    // Windows: the same, against the last scan's file.
    const MapPlan observed = planObservedMap({{7, modem("s1", "8901", "COM7"), true}},
                                             {modem("s1", "8901", "COM7"), modem("s2", "8901", "COM9")}, MapBy::Sim);
    QCOMPARE(entriesText(observed.entries), QString("COM7 s1 COM7"));
    QCOMPARE(QString(changesText(observed.changes)).count("not mapped: SIM 8901 is also in"), 2);
  }

  // Entries past the bound: the whole file refused, with its reason; at the
  // bound all read (a file of 200,000 lines took 38 s to read when each
  // line was compared with all before it).
  void entryBound() {
    std::string text;
    for (size_t n = 1; n <= kMaxMapEntries; ++n) text += "COM" + std::to_string(n) + "\ts\t-\t/t\tgone\n";
    QCOMPARE(parseMapFile(text).entries.size(), kMaxMapEntries);
    QVERIFY(parseMapFile(text).refusal.empty());
    text += "COM99999\ts\t-\t/t\tgone\n";
    const MapFileRead past = parseMapFile(text);
    QVERIFY(past.entries.empty());
    QCOMPARE(QString::fromStdString(past.refusal),
             QString("holds more than 4096 entries, more than a map keeps (one per modem its rack has had)"));
  }

  void replug() {
    QVERIFY(bench.ready() && mapDir.isValid());
    for (int n = 0; n < 4; ++n) {
      modemsim::Options options;
      options.profile = "HUAWEI_E1750";
      options.knobs.iccid = "896210000000000000" + std::to_string(n + 1);
      modems.push_back(std::make_unique<modemsim::VirtualModem>(options));
      QVERIFY(modems.back()->start(acm(n).toStdString()));
    }
    // Somebody else's link and file: left alone, and COM1 never given out.
    QVERIFY(QFile::link("/dev/null", mapDir.filePath("COM1")));
    QFile notes(mapDir.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("mine\n") == 5);
    notes.close();

    const CheckOutcome first = scan("hub-four", {});
    QVERIFY2(first.exitCode == 0, qPrintable(details(first)));
    for (int n = 0; n < 4; ++n) QCOMPARE(linkOf(n + 2), acm(n));
    QCOMPARE(QString::fromUtf8(first.out).count(" new: "), 4);
    QVERIFY(first.out.contains("map: COM2 new: " + acm(0).toUtf8() +
                               " (slot pci-0000:00:14.0-usb-0:1.1, SIM 8962100000000000001)"));

    // Replugged: the slot keeps its number, so COM2 (hub port 1) now leads
    // to the modem with SIM ...2, which moved there from COM3.
    const CheckOutcome second = scan("hub-four-replugged", {"--json"});
    QVERIFY2(second.exitCode == 0, qPrintable(details(second)));
    QCOMPARE(linkOf(2), acm(1));
    QCOMPARE(linkOf(3), acm(2));
    QCOMPARE(linkOf(4), acm(0));
    QCOMPARE(linkOf(5), acm(3));
    QStringList moves;
    for (const QByteArray& line : second.out.split('\n')) {
      const QJsonObject object = QJsonDocument::fromJson(line).object();
      if (object.value("change").toString() == "moved")
        moves << QString("%1:%2->%3")
                     .arg(object.value("iccid").toString().right(1))
                     .arg(object.value("fromCom").toInt())
                     .arg(object.value("com").toInt());
    }
    moves.sort();
    QCOMPARE(moves, QStringList({"1:2->4", "2:3->2", "3:4->3"}));

    QCOMPARE(QFileInfo(mapDir.filePath("COM1")).symLinkTarget(), QString("/dev/null"));
    QCOMPARE(QDir(mapDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "kalvoran-ports.map", "kalvoran-ports.map.lock",
                          "notes.txt"}));
    QFile file(mapDir.filePath("kalvoran-ports.map"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("COM2\tpci-0000:00:14.0-usb-0:1.1\t8962100000000000002\t" + acm(1).toUtf8() +
                                    "\tpresent"));
  }

  // By SIM, the number stays with the ICCID: after the replug the links
  // lead to the same modems, and each SIM that changed slots is reported.
  void replugBySim() {
    QVERIFY(modems.size() == 4);
    for (const QString& name :
         QDir(mapDir.path()).entryList({"COM*", "kalvoran-ports.map"}, QDir::AllEntries | QDir::System))
      if (name != "COM1") QVERIFY(QFile::remove(mapDir.filePath(name)));
    QVERIFY(scan("hub-four", {"--map-by", "sim"}).exitCode == 0);
    const CheckOutcome second = scan("hub-four-replugged", {"--map-by", "sim"});
    QVERIFY2(second.exitCode == 0, qPrintable(details(second)));
    for (int n = 0; n < 4; ++n) QCOMPARE(linkOf(n + 2), acm(n));
    QVERIFY2(second.out.contains("map: SIM 8962100000000000001 moved from slot pci-0000:00:14.0-usb-0:1.1 to slot "
                                 "pci-0000:00:14.0-usb-0:1.3; it stays COM2"),
             second.out.constData());
    QCOMPARE(QString::fromUtf8(second.out).count(" moved from slot "), 3);  // the modem in port 4 stayed

    // Unplugged: its link goes, its number stays kept; back, it takes it again.
    modems[3]->unplug();
    const CheckOutcome gone = scan("hub-four-replugged", {"--map-by", "sim"});
    QVERIFY(gone.out.contains("map: COM5 gone: "));
    QVERIFY(!QFileInfo(mapDir.filePath("COM5")).isSymLink());
    // Gone is a state: the next run finds no link to remove, and that is no failure.
    const CheckOutcome after = scan("hub-four-replugged", {"--map-by", "sim"});
    QVERIFY2(after.exitCode == 0 && !after.err.contains("map:"), qPrintable(details(after)));
    QVERIFY(!after.out.contains("map: COM5"));
  }

  // A device named relative to the working directory: its link leads to
  // it from DIR too, so it is written absolute, and the map's entry names it
  // so.
  void relativeDevice() {
    QVERIFY(bench.ready());
    modemsim::Options options;
    options.profile = "HUAWEI_E1750";
    modems.push_back(std::make_unique<modemsim::VirtualModem>(options));
    const QString device = bench.work.filePath("ttyUSB7");
    QVERIFY(modems.back()->start(device.toStdString()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("KALVORAN_SYSFS", bench.work.filePath("no-sysfs").toUtf8());  // no USB place: the name as given
    const CheckOutcome run = bench.run({"--scan", "--map", dir.path(), "ttyUSB7"}, 60000);
    QVERIFY2(run.exitCode == 0, qPrintable(details(run)));
    const QStringList links = QDir(dir.path()).entryList({"COM*"}, QDir::AllEntries | QDir::System);
    QCOMPARE(links.size(), 1);
    const QFileInfo link(dir.filePath(links.front()));
    QCOMPARE(link.symLinkTarget(), device);
    QVERIFY(link.exists());  // it resolves: the pseudo-terminal behind the device
    QCOMPARE(link.canonicalFilePath(), QFileInfo(device).canonicalFilePath());
    QVERIFY2(run.out.contains(" new: " + device.toUtf8()), run.out.constData());
  }
};

QTEST_GUILESS_MAIN(TestCheckMap)
#include "test_check_map.moc"
