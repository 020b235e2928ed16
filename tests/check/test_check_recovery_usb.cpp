// kalvoran-check --recover's USB steps against a fake sysfs and usbfs (a
// writable copy of tests/fixtures/sysfs/hub-four, under KALVORAN_SYSFS and
// KALVORAN_USBFS), never this machine's own: a dead modem behind ttyACM0
// (1-1.1, hub 1-1 port 1) climbs past reboot to the USB steps, and a
// watcher here turns the writes into a replug, as the kernel would: the
// modem comes back and gets its whole check. A step without the rights is
// held as privilege with the command that has them. A modem back from a
// reboot or a USB step in mass-storage mode is reported so.
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "tests/support/CheckRuns.h"

using Kind = modemsim::HangOptions::Kind;

namespace {

namespace fs = std::filesystem;

constexpr int kBeforeListTest = 7;  // the self-test's commands up to AT: the hang begins with AT+CMGL=?
const QString kModemDevice = "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.1";
const QString kPort1Switch = "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/1-1-port1/disable";

QString firstLine(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed() : QString();
}

// One run's fake machine: the sysfs copy, the usbfs node of 1-1.1 (bus 1,
// device 3) and the tty name the port's link leads through.
struct FakeUsb {
  QTemporaryDir dir;
  QString sysfs() const { return dir.filePath("sys"); }
  QString usbfs() const { return dir.filePath("usb"); }
  QString tty() const { return dir.filePath("dev/ttyACM0"); }
  QString file(const QString& relative) const { return sysfs() + "/" + relative; }

  bool lay(QFile::Permissions nodeRights) {
    std::error_code error;
    fs::copy(KALVORAN_SYSFS_FIXTURES "/hub-four", sysfs().toStdString(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    fs::create_directories(usbfs().toStdString() + "/001", error);
    fs::create_directories(dir.filePath("dev").toStdString(), error);
    QFile node(usbfs() + "/001/003");
    if (error || !node.open(QIODevice::WriteOnly)) return false;
    node.close();
    return node.setPermissions(nodeRights);
  }
};

// Watches a sysfs file as the kernel would act on it: once it has held
// each of `values` in turn, `replug` runs (once).
class Watcher {
 public:
  Watcher(QString path, QStringList values, std::function<void()> replug)
      : FPath(std::move(path)), FValues(std::move(values)), FReplug(std::move(replug)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { look(); });
    FTimer.start(10);
  }
  QStringList seen() const { return FSeen; }
  bool fired() const { return FFired; }

 private:
  void look() {
    const QString now = firstLine(FPath);
    if (now.isEmpty()) return;  // caught between the writer's truncation and its write
    if (FSeen.isEmpty() || FSeen.back() != now) FSeen << now;
    if (FFired || FSeen.size() < FValues.size() || FSeen.mid(FSeen.size() - FValues.size()) != FValues) return;
    FFired = true;
    FReplug();
  }
  QString FPath;
  QStringList FValues;
  std::function<void()> FReplug;
  QTimer FTimer;
  QStringList FSeen;
  bool FFired = false;
};

modemsim::Options dead() {
  modemsim::Options o;
  o.hang.kind = Kind::Never;
  o.hang.after = kBeforeListTest;
  return o;
}

// What the kernel shows of a modem back as its own flash disk: the same
// USB path, another product, no tty.
void turnIntoStorage(const FakeUsb& usb) {
  QFile product(usb.file(kModemDevice + "/idProduct"));
  if (product.open(QIODevice::WriteOnly)) product.write("1f01\n");
  std::error_code error;
  fs::remove_all(usb.file(kModemDevice + "/1-1.1:1.0/tty").toStdString(), error);
}

// The modem on COM4 through a tty-named link, as a USB modem's ttyACM0.
void plugInBehindTty(CheckBench& bench, const FakeUsb& usb, modemsim::Options options) {
  auto& modem = bench.modems[4];
  modem.reset();
  modem = std::make_unique<modemsim::VirtualModem>(std::move(options));
  if (!modem->start(usb.tty().toStdString())) qFatal("virtual modem did not start: %s", modem->errorText().c_str());
  QFile::link(usb.tty(), bench.ports.filePath("COM4"));
}

QJsonObject recoveryOf(const QByteArray& out) {
  for (const QByteArray& line : out.split('\n')) {
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.value("port").toString() == "4") return object.value("recovery").toObject();
  }
  return {};
}

QStringList stepsOf(const QJsonObject& recovery) {
  QStringList steps;
  for (const QJsonValue& s : recovery.value("steps").toArray()) steps << s.toObject().value("step").toString();
  return steps;
}

QString resultOf(const QJsonObject& recovery, const QString& step) {
  for (const QJsonValue& s : recovery.value("steps").toArray())
    if (s.toObject().value("step").toString() == step) return s.toObject().value("result").toString();
  return {};
}

bool sentTo(CheckBench& bench, const std::string& command) {
  const std::vector<std::string> commands = bench.commands();
  return std::find(commands.begin(), commands.end(), command + "\r") != commands.end();
}

}  // namespace

class TestCheckRecoveryUsb : public QObject {
  Q_OBJECT

  CheckRuns runs;
  FakeUsb FReauth, FPower, FDenied, FStorage, FRebootStorage;
  QTimer FRebootStorageLook;
  bool FRebootStorageTurned = false;
  std::unique_ptr<Watcher> FReauthWatch, FPowerWatch, FStorageWatch;
  QProcess FDeniedRun;
  QElapsedTimer FDeniedClock;
  CheckBench FDeniedBench;
  QTemporaryDir FMaps;

  void pointAt(const FakeUsb& usb) {
    qputenv("KALVORAN_SYSFS", usb.sysfs().toUtf8());
    qputenv("KALVORAN_USBFS", usb.usbfs().toUtf8());
  }

  // Dropping CAP_DAC_OVERRIDE makes root as bound by a file's mode as
  // anyone; as another user the mode alone does it.
  void startWithoutRights(CheckBench& bench, QProcess& process, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KALVORAN_PORTS", bench.ports.path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(bench.work.path());
    if (::geteuid() == 0)
      process.start("setpriv",
                    QStringList{"--bounding-set=-dac_override,-dac_read_search", "--", KALVORAN_CHECK_EXE} + arguments);
    else
      process.start(KALVORAN_CHECK_EXE, arguments);
  }

 private slots:
  void initTestCase() {
    QVERIFY(FReauth.lay(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(FPower.lay(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(FDenied.lay(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(FStorage.lay(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(FRebootStorage.lay(QFile::ReadOwner | QFile::WriteOwner));
    const QStringList line{"--recover", "--json", "--reboot-wait", "4"};

    // usb-reauth: authorized 0, then 1, is a replug.
    CheckBench& reauth = runs.bench("reauth");
    plugInBehindTty(reauth, FReauth, dead());
    FReauthWatch = std::make_unique<Watcher>(FReauth.file(kModemDevice + "/authorized"), QStringList{"1", "0", "1"},
                                             [this, &reauth] { plugInBehindTty(reauth, FReauth, {}); });
    pointAt(FReauth);
    runs.start("reauth", line + QStringList{"--recover-up-to", "usb-reauth", "com=4"});

    // port-power: the device's own writes do nothing here; the hub port's
    // power off and on, as the map lists it, does.
    CheckBench& power = runs.bench("power");
    plugInBehindTty(power, FPower, dead());
    FPowerWatch = std::make_unique<Watcher>(FPower.file(kPort1Switch), QStringList{"0", "1", "0"},
                                            [this, &power] { plugInBehindTty(power, FPower, {}); });
    QFile map(FMaps.filePath("power-map"));
    QVERIFY(map.open(QIODevice::WriteOnly));
    map.write("# the hub in the rack's top\nCOM4 1-1 1\n");
    map.close();
    pointAt(FPower);
    runs.start("power",
               line + QStringList{"--recover-up-to", "port-power", "--port-power-map", map.fileName(), "com=4"});

    // Back as its own flash disk: the same USB path, another product, no tty.
    CheckBench& storage = runs.bench("storage");
    plugInBehindTty(storage, FStorage, dead());
    FStorageWatch = std::make_unique<Watcher>(FStorage.file(kModemDevice + "/authorized"), QStringList{"1", "0", "1"},
                                              [this, &storage] {
                                                storage.modems[4].reset();
                                                turnIntoStorage(FStorage);
                                              });
    pointAt(FStorage);
    runs.start("storage", line + QStringList{"--recover-up-to", "usb-reauth", "com=4"});

    // A reboot that brings the modem back in mass-storage mode (the virtual
    // modem's own): the tree follows the modem, as the kernel's would.
    CheckBench& rebooted = runs.bench("storage after reboot");
    modemsim::Options rebooting = dead();
    rebooting.hang.kind = Kind::Reset;
    rebooting.hang.storageModeMs = 500;
    plugInBehindTty(rebooted, FRebootStorage, rebooting);
    QObject::connect(&FRebootStorageLook, &QTimer::timeout, [this, &rebooted] {
      if (FRebootStorageTurned || !rebooted.modems[4]->inStorageMode()) return;
      FRebootStorageTurned = true;
      turnIntoStorage(FRebootStorage);
    });
    FRebootStorageLook.start(10);
    pointAt(FRebootStorage);
    runs.start("storage after reboot", line + QStringList{"com=4"});

    // Without the rights: the usbfs node is read-only.
    plugInBehindTty(FDeniedBench, FDenied, dead());
    pointAt(FDenied);
    FDeniedClock.start();
    startWithoutRights(FDeniedBench, FDeniedRun, line + QStringList{"--recover-up-to", "usb-reauth", "com=4"});
    qunsetenv("KALVORAN_SYSFS");
    qunsetenv("KALVORAN_USBFS");
  }

  void usbReauthBringsADeadModemBack() {
    const CheckOutcome o = runs.outcome("reauth");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject recovery = recoveryOf(o.out);
    QCOMPARE(recovery.value("class").toString(), QString("command-wedged"));
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio", "reboot", "usb-reset", "usb-reauth"}));
    QCOMPARE(recovery.value("fixedBy").toString(), QString("usb-reauth"));
    // The fake node is a plain file: the reset request is refused as the kernel refuses it on a non-USB file.
    QVERIFY2(resultOf(recovery, "usb-reset").startsWith("failed: "), qPrintable(resultOf(recovery, "usb-reset")));
    QVERIFY(FReauthWatch->fired());
    QCOMPARE(firstLine(FReauth.file(kModemDevice + "/authorized")), QString("1"));  // let back
    QCOMPARE(firstLine(FReauth.file(kPort1Switch)), QString("0"));                  // never switched
    // The modem that came back had the whole check.
    QVERIFY(sentTo(runs.bench("reauth"), "ATE0") && sentTo(runs.bench("reauth"), "AT+CMGS=?"));
  }

  void portPowerSwitchesTheListedHubPort() {
    const CheckOutcome o = runs.outcome("power");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject recovery = recoveryOf(o.out);
    QCOMPARE(stepsOf(recovery),
             (QStringList{"escape", "reopen", "radio", "reboot", "usb-reset", "usb-reauth", "port-power"}));
    QCOMPARE(recovery.value("fixedBy").toString(), QString("port-power"));
    QVERIFY(FPowerWatch->fired());
    QCOMPARE(FPowerWatch->seen(), (QStringList{"0", "1", "0"}));
    QCOMPARE(firstLine(FPower.file(kModemDevice + "/authorized")), QString("1"));
    // Only hub port 1 was switched.
    for (const char* other : {"2", "3", "4"})
      QCOMPARE(firstLine(FPower.file(QString(kPort1Switch).replace("port1", QString("port") + other))), QString("0"));
  }

  void aModemBackAsAStorageDeviceIsReportedSo() {
    const CheckOutcome o = runs.outcome("storage");
    QVERIFY2(o.exitCode > 0, qPrintable(details(o)));
    const QJsonObject recovery = recoveryOf(o.out);
    QVERIFY(FStorageWatch->fired());
    QVERIFY(recovery.value("fixedBy").isNull());
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("exhausted"));
    const QString reauth = resultOf(recovery, "usb-reauth");
    QVERIFY2(reauth.endsWith("storage mode (1bc7:1f01, no tty)"), qPrintable(reauth));
    QVERIFY2(recovery.value("note").toString().contains("storage device (1bc7:1f01)"), qPrintable(details(o)));
  }

  // Up to reboot: the reboot's search finds no tty and says why.
  void aRebootIntoStorageModeIsReportedSo() {
    const CheckOutcome o = runs.outcome("storage after reboot");
    QVERIFY2(o.exitCode > 0, qPrintable(details(o)));
    QVERIFY(FRebootStorageTurned);
    QCOMPARE(runs.bench("storage after reboot").modems[4]->reboots(), 1);
    const QJsonObject recovery = recoveryOf(o.out);
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio", "reboot"}));
    QVERIFY(recovery.value("fixedBy").isNull());
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("exhausted"));
    const QString reboot = resultOf(recovery, "reboot");
    QVERIFY2(reboot.endsWith("not found within 4 s: storage mode (1bc7:1f01, no tty)"), qPrintable(reboot));
    QVERIFY2(recovery.value("note").toString().contains("storage device (1bc7:1f01)"), qPrintable(details(o)));
  }

  void aStepWithoutRightsIsHeldWithTheCommandThatHasThem() {
    QVERIFY(QTest::qWaitFor([&] { return FDeniedRun.state() == QProcess::NotRunning; }, 90000));
    const CheckOutcome o = CheckBench::outcomeOf(FDeniedRun, FDeniedClock);
    if (o.err.contains("setpriv")) QSKIP("setpriv may not drop capabilities here");
    QVERIFY2(o.exitCode > 0, qPrintable(details(o)));
    const QJsonObject recovery = recoveryOf(o.out);
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio", "reboot", "usb-reset"}));
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("privilege"));
    QVERIFY(recovery.value("fixedBy").isNull());
    QVERIFY2(o.out.contains("sudo usbreset 001/003"), o.out.constData());
    QCOMPARE(firstLine(FDenied.file(kModemDevice + "/authorized")), QString("1"));  // usb-reauth never ran
  }
};

QTEST_GUILESS_MAIN(TestCheckRecoveryUsb)
#include "test_check_recovery_usb.moc"
