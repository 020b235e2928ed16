// kalvoran-check --scan --map and what it leaves in its folder: only the
// links it made (and that still lead where its file says) are replaced or
// removed; the file is written before any link, and a run whose file
// cannot be written changes nothing; a scan of named devices changes only
// their entries; runs at once take turns; a device name with a tab or a
// newline is not mapped, nor two modems giving one ICCID; the command line is checked before anything is
// done; and the map under /proc mounted as the unit mounts it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "tests/support/CheckBench.h"
#include "tools/check/scan/MapFile.h"
#include "tools/check/scan/MapLinks.h"
#include "tools/modemsim/VirtualModem.h"

using namespace check;

namespace {

const char kSlot[] = "pci-0000:00:14.0-usb-0:1.";

QStringList folderList(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

class TestCheckMapFolder : public QObject {
  Q_OBJECT

  CheckBench bench;
  std::vector<std::unique_ptr<modemsim::VirtualModem>> modems;

  // ttyACM0..2 answer in hub ports 1 to 3; ttyACM3 leads to no device.
  QString acm(int n) { return bench.work.filePath("ttyACM" + QString::number(n)); }
  QStringList allFour() { return {acm(0), acm(1), acm(2), acm(3)}; }
  static QString linkOf(const QString& dir, int com) {
    return QFileInfo(dir + "/COM" + QString::number(com)).symLinkTarget();
  }

  QStringList arguments(const QString& dir, const QStringList& devices, const QStringList& options = {}) {
    return QStringList({"--scan", "--map", dir}) + options + devices;
  }
  CheckOutcome scan(const QString& dir, const QStringList& devices, const QStringList& options = {}) {
    return bench.run(arguments(dir, devices, options), 60000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(bench.ready());
    qputenv("KALVORAN_SYSFS", KALVORAN_SYSFS_FIXTURES "/hub-four");
    for (int n = 0; n < 3; ++n) {
      modemsim::Options options;
      options.profile = "HUAWEI_E1750";
      options.knobs.iccid = "896210000000000000" + std::to_string(n + 1);
      modems.push_back(std::make_unique<modemsim::VirtualModem>(options));
      QVERIFY(modems.back()->start(acm(n).toStdString()));
    }
  }

  // The user's regular file at a number of the map's, the user's own link
  // where the map's was, and the user's link at the number the map keeps
  // for a gone modem: all three left, and reported; the missing link of a
  // new modem made.
  void leavesWhatItDidNotMake() {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray map = "# by slot\nCOM1\t" + QByteArray(kSlot) + "1\t-\t" + acm(0).toUtf8() + "\tpresent\nCOM2\t" +
                           kSlot + "2\t-\t" + acm(1).toUtf8() + "\tpresent\nCOM5\t" + kSlot + "4\t-\t" +
                           acm(3).toUtf8() + "\tpresent\n";
    QVERIFY(writeText(d + "/kalvoran-ports.map", map));
    QVERIFY(writeText(d + "/COM1", "mine\n"));
    QVERIFY(QFile::link("/dev/null", d + "/COM2"));
    QVERIFY(QFile::link("/dev/user-own", d + "/COM5"));
    const CheckOutcome run = scan(d, allFour());
    QVERIFY(!QFileInfo(d + "/COM1").isSymLink());  // first: reading a link to a modem would wait for it
    QCOMPARE(fileText(d + "/COM1"), QByteArray("mine\n"));
    QCOMPARE(linkOf(d, 2), QString("/dev/null"));
    QCOMPARE(linkOf(d, 5), QString("/dev/user-own"));
    QCOMPARE(linkOf(d, 3), acm(2));
    QVERIFY2(run.err.contains(d.toUtf8() + "/COM1 is not a link the map made; left as it is"), run.err.constData());
    QVERIFY2(run.err.contains(d.toUtf8() + "/COM2 leads to /dev/null, not where the map left it"), run.err.constData());
    QVERIFY2(run.err.contains(d.toUtf8() + "/COM5 leads to /dev/user-own"), run.err.constData());
    QCOMPARE(run.exitCode, 1);  // two modems have no link
    // The file keeps each number's target for the next run's comparison.
    QVERIFY(fileText(d + "/kalvoran-ports.map")
                .contains("COM5\t" + QByteArray(kSlot) + "4\t-\t" + acm(3).toUtf8() + "\tgone"));
  }

  // A map file that cannot be replaced (a link in its place): the run
  // fails and the folder stays as it was, run after run.
  void failedFileChangesNothing() {
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(QFile::link("/dev/null", d + "/kalvoran-ports.map"));
    for (int run = 0; run < 2; ++run) {
      const CheckOutcome outcome = scan(d, allFour());
      QCOMPARE(outcome.exitCode, 1);
      QVERIFY2(outcome.err.contains("nothing changed in " + d.toUtf8()), outcome.err.constData());
      QVERIFY2(!outcome.out.contains("map: COM"), outcome.out.constData());
      QCOMPARE(folderList(d), QStringList({"kalvoran-ports.map", "kalvoran-ports.map.lock"}));
    }
  }

  // A scan of one named device changes its entry only; a gone modem's
  // link is removed once, and the runs after it are no failures.
  void namedAndGone() {
    QTemporaryDir dir;
    const QString d = dir.path();
    QCOMPARE(scan(d, allFour()).exitCode, 0);
    const CheckOutcome one = scan(d, {acm(1)});
    QVERIFY2(one.exitCode == 0, qPrintable(details(one)));
    QVERIFY2(!one.out.contains("gone"), one.out.constData());
    for (int n = 0; n < 3; ++n) QCOMPARE(linkOf(d, n + 1), acm(n));
    QCOMPARE(QString::fromUtf8(fileText(d + "/kalvoran-ports.map")).count("\tpresent\n"), 3);

    // By SIM now, with the modem in hub port 3 gone: its link goes once.
    const QString bySim = dir.filePath("sim");
    QVERIFY(QDir().mkdir(bySim));
    QCOMPARE(scan(bySim, allFour(), {"--map-by", "sim"}).exitCode, 0);
    QVERIFY(QFile::remove(acm(2)));  // what an unplugged modem's name leads to: nothing
    for (int run = 0; run < 2; ++run) {
      const CheckOutcome gone = scan(bySim, allFour(), {"--map-by", "sim"});
      QVERIFY2(gone.exitCode == 0 && !gone.err.contains("map:"), qPrintable(details(gone)));
      QCOMPARE(gone.out.contains("map: COM3 gone: "), run == 0);
      QVERIFY(!QFileInfo(bySim + "/COM3").isSymLink());
    }
    QVERIFY(QFile::link(QString::fromStdString(modems[2]->slavePath()), acm(2)));
  }

  // Four runs at once on one folder: each waits for the one before, so
  // every modem is new once, has one link, and the file lists those links.
  void runsTakeTurns() {
    QTemporaryDir dir;
    const QString d = dir.path();
    std::vector<std::unique_ptr<QProcess>> runs;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < 4; ++n) {
      runs.push_back(std::make_unique<QProcess>());
      bench.start(*runs.back(), arguments(d, allFour()));
    }
    QByteArray out;
    for (auto& run : runs) {
      const CheckOutcome outcome = bench.finish(*run, clock, 60000);
      QVERIFY2(outcome.exitCode == 0, qPrintable(details(outcome)));
      out += outcome.out;
    }
    QVERIFY2(QString::fromUtf8(out).count(" new: ") == 3, out.constData());
    QCOMPARE(folderList(d), QStringList({"COM1", "COM2", "COM3", "kalvoran-ports.map", "kalvoran-ports.map.lock"}));
    const MapFileRead read = parseMapFile(fileText(d + "/kalvoran-ports.map").toStdString());
    QCOMPARE(read.entries.size(), size_t(3));
    for (const MapEntry& entry : read.entries)
      QCOMPARE(linkOf(d, entry.com), QString::fromStdString(entry.modem.target));
  }

  // Another holder of the lock: the run waits for it to let go.
  void waitsForTheLock() {
    QTemporaryDir dir;
    const int fd =
        ::open(dir.filePath("kalvoran-ports.map.lock").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    bench.start(process, arguments(dir.path(), {acm(0)}));
    QTest::qWait(1500);
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(!QFileInfo(dir.filePath("COM1")).exists());
    ::close(fd);
    const CheckOutcome outcome = bench.finish(process, clock, 60000);
    QVERIFY2(outcome.exitCode == 0, qPrintable(details(outcome)));
    QCOMPARE(linkOf(dir.path(), 1), acm(0));
  }

  // A holder that does not let go within the bound: the run gives up,
  // naming the pid the holder wrote into the lock file.
  void lockGivesUp() {
    QTemporaryDir dir;
    const int fd = ::open(dir.filePath(kPortMapLockFile).toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(fd, "4242", 4) == 4);
    MapLock lock;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(QString::fromStdString(lock.take(dir.path().toStdString(), std::chrono::milliseconds(1000))),
             "another kalvoran-check (pid 4242) has been mapping " + dir.path() + " for 1 s");
    QVERIFY(clock.elapsed() >= 1000);
    ::close(fd);
    MapLock after;
    QCOMPARE(QString::fromStdString(after.take(dir.path().toStdString(), std::chrono::milliseconds(1000))), QString());
  }

  // A name holding a tab and a newline cannot become an entry of the file:
  // it is not mapped, and no entry is made up from it.
  void controlCharactersNotMapped() {
    QTemporaryDir dir;
    const QString evil = bench.work.filePath("x\nCOM7\tfake\t-\tfake-target\tpresent\ny");
    QVERIFY(QFile::link(acm(0), evil));
    const CheckOutcome run = scan(dir.path(), {evil});
    QVERIFY2(run.exitCode == 0, qPrintable(details(run)));
    QVERIFY2(run.out.contains("not mapped: its name holds a tab, a newline or another control character"),
             run.out.constData());
    const QByteArray file = fileText(dir.filePath("kalvoran-ports.map"));
    QVERIFY2(!file.contains("fake"), file.constData());
    QVERIFY(parseMapFile(file.toStdString()).entries.empty());
    QCOMPARE(folderList(dir.path()), QStringList({"kalvoran-ports.map", "kalvoran-ports.map.lock"}));
  }

  // Two modems giving one ICCID, by SIM: both reported, naming each other,
  // and neither has a link.
  void oneIccidTwice() {
    std::vector<std::unique_ptr<modemsim::VirtualModem>> twins;
    QStringList names;
    for (const char* name : {"twinA", "twinB"}) {
      modemsim::Options options;
      options.profile = "HUAWEI_E1750";
      options.knobs.iccid = "8962100000000000099";
      twins.push_back(std::make_unique<modemsim::VirtualModem>(options));
      names << bench.work.filePath(name);
      QVERIFY(twins.back()->start(names.back().toStdString()));
    }
    QTemporaryDir dir;
    const CheckOutcome run = scan(dir.path(), names, {"--map-by", "sim"});
    QVERIFY2(run.exitCode == 0, qPrintable(details(run)));
    for (int n = 0; n < 2; ++n)
      QVERIFY2(run.out.contains("map: " + names[n].toUtf8() + " not mapped: SIM 8962100000000000099 is also in " +
                                names[1 - n].toUtf8() + "; neither is mapped by SIM"),
               run.out.constData());
    QCOMPARE(folderList(dir.path()), QStringList({"kalvoran-ports.map", "kalvoran-ports.map.lock"}));
  }

  // Wrong command lines: the reason and what to write, before anything
  // is done (no scan line, no folder made).
  void commandLines_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    const QString nowhere = bench.work.filePath("no/such/folder");
    QTest::newRow("no DIR") << QStringList({"--scan", "--map"}) << 64 << "--map needs a folder, such as";
    QTest::newRow("empty DIR") << QStringList({"--scan", "--map", "", acm(0)}) << 64 << "--map needs a folder";
    QTest::newRow("option for DIR") << QStringList({"--scan", "--map", "--json", acm(0)}) << 64
                                    << "--map needs a folder";
    QTest::newRow("wrong key") << QStringList({"--scan", "--map", "/tmp", "--map-by", "foo"}) << 64
                               << "--map-by takes slot or sim, not foo";
    QTest::newRow("key without map") << QStringList({"--scan", "--map-by", "sim", acm(0)}) << 64
                                     << "--map-by goes with --map DIR, such as --scan --map DIR --map-by sim";
    QTest::newRow("map without scan") << QStringList({"--map", "/tmp", "--ports", "1", "modem=WAVECOM"}) << 64
                                      << "--map goes with --scan, such as kalvoran-check --scan --map DIR";
    QTest::newRow("missing folder") << QStringList({"--scan", "--map", nowhere, acm(0)}) << 1
                                    << "--map " + nowhere + ": there is no such folder; make it first (mkdir -p " +
                                           nowhere + ")";
  }
  void commandLines() {
    QFETCH(QStringList, arguments);
    const CheckOutcome run = bench.run(arguments, 30000);
    QTEST(run.exitCode, "exitCode");
    QFETCH(QString, says);
    QVERIFY2(QString::fromUtf8(run.err).contains(says), run.err.constData());
    QVERIFY2(run.out.isEmpty(), run.out.constData());
    QVERIFY(!QFileInfo::exists(bench.work.filePath("no")));
  }

  // /proc as the unit mounts it (ProcSubset=pid: no /proc/tty): the modems
  // are still serial ttys, and their links stay.
  void procSubsetPid() {
    if (::geteuid() != 0) QSKIP("mounting /proc with subset=pid in a mount namespace of its own needs root");
    if (QProcess::execute("unshare", {"-m", "sh", "-c", "mount -t proc -o subset=pid proc /proc"}) != 0)
      QSKIP("unshare -m with a /proc of subset=pid is not allowed here (a container without CAP_SYS_ADMIN?)");
    QTemporaryDir dir;
    QCOMPARE(scan(dir.path(), {acm(0), acm(1)}).exitCode, 0);
    const QString script = "mount -t proc -o subset=pid proc /proc && test ! -e /proc/tty/drivers && exec \"$@\"";
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(environment);
    process.start("unshare", QStringList({"-m", "sh", "-c", script, "sh", KALVORAN_CHECK_EXE}) +
                                 arguments(dir.path(), {acm(0), acm(1)}));
    const CheckOutcome run = bench.finish(process, clock, 60000);
    QVERIFY2(run.exitCode == 0, qPrintable(details(run)));
    QVERIFY2(run.out.contains(acm(0).toUtf8() + "  answers at 115200"), run.out.constData());
    QVERIFY2(!run.out.contains("map: "), run.out.constData());
    QCOMPARE(linkOf(dir.path(), 1), acm(0));
    QCOMPARE(linkOf(dir.path(), 2), acm(1));
  }
};

QTEST_GUILESS_MAIN(TestCheckMapFolder)
#include "test_check_map_folder.moc"
