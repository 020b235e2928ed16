// What the scan reads of the system without opening a device: the USB place
// of a tty in sysfs fixture trees copied from real layouts
// (tests/fixtures/sysfs/README.md), the real-UART rule for ttyS, the
// candidates in a /dev, the serial-tty rule of /proc/tty/drivers and the
// holders of a device in a /proc.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "tools/check/replies/SerialDevices.h"

using namespace check::serial;

namespace {

// Joins the fixture root the build defines with a tree name; "no-such-tree" gives a path that does
// not exist.
std::string tree(const char* name) { return std::string(KALVORAN_SYSFS_FIXTURES) + "/" + name; }

// /proc/tty/drivers of a PC with a USB serial adapter and a CDC ACM modem
// plugged in (the layout of drivers/tty/tty_io.c's proc_tty_drivers).
const char* const kDrivers =
    "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
    "/dev/console         /dev/console    5       1 system:console\n"
    "/dev/ptmx            /dev/ptmx       5       2 system\n"
    "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
    "acm                  /dev/ttyACM   166 0-255 serial\n"
    "option1              /dev/ttyUSB   188 0-511 serial\n"
    "serial               /dev/ttyS       4 64-111 serial\n"
    "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
    "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
    "unknown              /dev/tty        4 1-63 console\n";

// Creates an empty file. A failed open ends only this helper, but QVERIFY still marks the calling
// test failed.
void touch(const QString& path) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

class TestCheckDevices : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the USB device name in sysfs, the interface number, vendor:product, the serial
  // (empty when the device has none) and a path made of the PCI controller, the USB port chain and
  // configuration.interface.
  void usbPlace_data() {
    QTest::addColumn<QString>("treeName");
    QTest::addColumn<QString>("tty");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("interface");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("idPath");
    QTest::newRow("stick, first port") << "huawei-stick"
                                       << "ttyUSB0"
                                       << "1-2" << 0 << "12d1:1001"
                                       << ""
                                       << "pci-0000:00:14.0-usb-0:2:1.0";
    // Three ttys of one stick share the device, ids and serial; only the interface and the last
    // number of the path change.
    QTest::newRow("stick, third port") << "huawei-stick"
                                       << "ttyUSB2"
                                       << "1-2" << 2 << "12d1:1001"
                                       << ""
                                       << "pci-0000:00:14.0-usb-0:2:1.2";
    // Behind a hub the device name and the path carry the hub port, and each modem has its own
    // serial.
    QTest::newRow("hub, port 1") << "hub-four"
                                 << "ttyACM0"
                                 << "1-1.1" << 0 << "1bc7:0021"
                                 << "HE910-1"
                                 << "pci-0000:00:14.0-usb-0:1.1:1.0";
    QTest::newRow("hub, port 4") << "hub-four"
                                 << "ttyACM3"
                                 << "1-1.4" << 0 << "1bc7:0021"
                                 << "HE910-4"
                                 << "pci-0000:00:14.0-usb-0:1.4:1.0";
  }
  void usbPlace() {
    QFETCH(QString, treeName);
    QFETCH(QString, tty);
    // Returns an optional place: it is empty when there is no USB ancestor, no tty entry or no
    // tree.
    const auto place = usbPlaceOf(tree(treeName.toUtf8().constData()), tty.toStdString());
    // Returns before the dereferences below if no place was found.
    QVERIFY(place);
    QTEST(QString::fromStdString(place->device), "device");
    QTEST(place->interface, "interface");
    QTEST(QString::fromStdString(place->vendorId + ":" + place->productId), "ids");
    QTEST(QString::fromStdString(place->serial), "serialNumber");
    QTEST(QString::fromStdString(place->idPath), "idPath");
  }

  // A built-in UART, a placeholder, a tty the tree does not have and a
  // tree that is not there have no USB place.
  void noUsbPlace_data() {
    QTest::addColumn<QString>("treeName");
    QTest::addColumn<QString>("tty");
    QTest::newRow("pnp uart") << "builtin-uart"
                              << "ttyS0";
    QTest::newRow("placeholder") << "builtin-uart"
                                 << "ttyS1";
    QTest::newRow("not in the tree") << "huawei-stick"
                                     << "ttyUSB3";
    QTest::newRow("no tree") << "no-such-tree"
                             << "ttyUSB0";
  }
  void noUsbPlace() {
    QFETCH(QString, treeName);
    QFETCH(QString, tty);
    QVERIFY(!usbPlaceOf(tree(treeName.toUtf8().constData()), tty.toStdString()));
  }

  // The type rule applies only to ttyS: ttyUSB0 counts as real without a type entry, and a ttyS
  // missing from the tree does not.
  void realUart_data() {
    QTest::addColumn<QString>("treeName");
    QTest::addColumn<QString>("tty");
    QTest::addColumn<bool>("real");
    QTest::newRow("pnp, by type") << "builtin-uart"
                                  << "ttyS0" << true;
    QTest::newRow("placeholder 1, by type") << "builtin-uart"
                                            << "ttyS1" << false;
    QTest::newRow("placeholder 3, by type") << "builtin-uart"
                                            << "ttyS3" << false;
    QTest::newRow("absent") << "builtin-uart"
                            << "ttyS9" << false;
    // A tree with the serial-base driver layout must give the same answers as the type files.
    QTest::newRow("pnp, serial-base driver") << "serial-base"
                                             << "ttyS0" << true;
    QTest::newRow("placeholder, serial-base driver") << "serial-base"
                                                     << "ttyS1" << false;
    QTest::newRow("usb tty without a type") << "huawei-stick"
                                            << "ttyUSB0" << true;
  }
  void realUart() {
    QFETCH(QString, treeName);
    QFETCH(QString, tty);
    QTEST(hasRealUart(tree(treeName.toUtf8().constData()), tty.toStdString()), "real");
  }

  // USB and ACM ttys always, ttyS only with a real UART, nothing else; in
  // name order with numbers as numbers.
  void candidates() {
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    // The names test each rule: ttyS1 and ttyS3 are placeholders in builtin-uart, ttyUSB9 and
    // ttyUSB10 test number order, and tty0, null and ttyprintk must be left out.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS3", "ttyUSB10", "ttyUSB9", "ttyACM0", "tty0", "null", "ttyprintk"})
      touch(dev.filePath(name));
    const std::vector<std::string> found = defaultCandidates(dev.path().toStdString(), tree("builtin-uart"));
    QStringList names;
    for (const std::string& path : found) names << QFileInfo(QString::fromStdString(path)).fileName();
    // ttyUSB9 comes before ttyUSB10 because the numbers compare as numbers; the prefixes come in
    // name order.
    QCOMPARE(names, QStringList({"ttyACM0", "ttyS0", "ttyUSB9", "ttyUSB10"}));
    // Candidates are full paths under the given dev folder, not bare names.
    QCOMPARE(QString::fromStdString(found.front()), dev.filePath("ttyACM0"));
  }

  // Each major and minor is looked up in kDrivers's ranges. In these rows serial lines and
  // pty_slave give their driver, while console, system and pty master lines do not.
  void serialDriver_data() {
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<QString>("driver");  // empty: no serial tty
    QTest::newRow("ttyUSB0") << 188u << 0u << "option1";
    QTest::newRow("ttyUSB511") << 188u << 511u << "option1";
    // Minor 512 lies just past option1's 0-511 range, and no other line covers it.
    QTest::newRow("past the range") << 188u << 512u << "";
    QTest::newRow("ttyACM3") << 166u << 3u << "acm";
    QTest::newRow("ttyS0") << 4u << 64u << "serial";
    // Minor 1 of major 4 falls in the console line's 1-63, not in serial's 64-111.
    QTest::newRow("tty1, a console") << 4u << 1u << "";
    QTest::newRow("pty slave") << 136u << 7u << "pty_slave";
    QTest::newRow("pty master") << 128u << 7u << "";
    QTest::newRow("/dev/tty") << 5u << 0u << "";
    QTest::newRow("/dev/null") << 1u << 3u << "";
  }
  void serialDriver() {
    QFETCH(uint, major);
    QFETCH(uint, minor);
    const auto driver = serialDriverOf(kDrivers, major, minor);
    // value_or("") turns "no serial tty" into the empty driver the rows expect.
    QTEST(QString::fromStdString(driver.value_or("")), "driver");
  }

  // Processes with the device open, named by their comm; our own and
  // descriptors of other files left out; a process whose fd folder cannot
  // be read is skipped.
  void holders() {
    QTemporaryDir proc;
    QVERIFY(proc.isValid());
    // Makes a fake /proc/<pid> with a comm file ending in a newline and an fd folder, where fd N
    // is a symlink to targets[N].
    const auto process = [&](int pid, const char* comm, const QStringList& targets) {
      const QString dir = proc.filePath(QString::number(pid));
      QVERIFY(QDir().mkpath(dir + "/fd"));
      QFile file(dir + "/comm");
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(comm) + "\n");
      for (int fd = 0; fd < targets.size(); ++fd) QVERIFY(QFile::link(targets[fd], dir + "/fd/" + QString::number(fd)));
    };
    process(120, "gammu-smsd", {"/dev/null", "/dev/ttyUSB2"});
    process(77, "minicom", {"/dev/ttyUSB2"});
    // Pid 300 is passed below as our own pid, so it must be left out even though it holds the
    // device.
    process(300, "self", {"/dev/ttyUSB2"});
    // This process holds another tty only and must not be listed.
    process(301, "other", {"/dev/ttyUSB1"});
    // A folder that is not a pid must not be taken for a process.
    QVERIFY(QDir().mkpath(proc.filePath("sys")));
    // The holders come back in pid order: 77 before 120, even though 120 was made first.
    const std::vector<Holder> found = holdersOf(proc.path().toStdString(), "/dev/ttyUSB2", 300);
    QCOMPARE(found.size(), size_t(2));
    QCOMPARE(found[0].pid, 77);
    QCOMPARE(QString::fromStdString(found[0].name), QString("minicom"));
    QCOMPARE(found[1].pid, 120);
    QCOMPARE(QString::fromStdString(found[1].name), QString("gammu-smsd"));
  }
};

QTEST_GUILESS_MAIN(TestCheckDevices)
#include "test_check_devices.moc"
