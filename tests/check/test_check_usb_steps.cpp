// The USB steps' rules without a device: the hub port a device hangs from,
// the sysfs files and usbfs node each step acts on (the kernel's
// Documentation/ABI: bus/usb/devices/DEV/authorized, the hub port's
// HUB-portN/disable below the hub's interface, usbfs's BBB/DDD), the
// --port-power-map file, which failures want rights and what a person with
// them would run, the roots a test may use, and the storage mode.
#include "tools/check/recovery/RecoverOptions.h"
#include "tools/check/recovery/UsbSteps.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fstream>

using namespace check::recovery;

// Registers std::string and std::optional<std::string> with Qt's meta-type system, so
// QTest::addColumn and QFETCH can carry them as columns of the data-driven tests below; the data
// rows would not build without it.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)

class TestCheckUsbSteps : public QObject {
  Q_OBJECT

 private slots:
  // The rows give the hub and port that hubPortOf must find. The part after the last dot is the
  // port, so "3-4.1.7" gives hub "3-4.1" and port 7. A name with no dot hangs from its bus's root
  // hub, so "12-10" gives "usb12" and port 10. An empty hub means nothing may be found; port is
  // then unused.
  void hubPorts_data() {
    QTest::addColumn<std::string>("device");
    QTest::addColumn<std::string>("hub");  // empty: none
    QTest::addColumn<int>("port");
    QTest::newRow("behind a hub") << std::string("1-1.2") << std::string("1-1") << 2;
    QTest::newRow("two hubs deep") << std::string("3-4.1.7") << std::string("3-4.1") << 7;
    QTest::newRow("a root port") << std::string("1-3") << std::string("usb1") << 3;
    QTest::newRow("bus 12, root port 10") << std::string("12-10") << std::string("usb12") << 10;
    QTest::newRow("a root hub has none") << std::string("usb1") << std::string() << 0;
    QTest::newRow("an interface is no device") << std::string("1-1.2:1.0") << std::string() << 0;
    QTest::newRow("a path is refused") << std::string("../1-1") << std::string() << 0;
    QTest::newRow("port 0 does not exist") << std::string("1-0") << std::string() << 0;
    QTest::newRow("empty") << std::string() << std::string() << 0;
  }
  // Only presence is compared against the expected hub being non-empty, so the early return keeps
  // the refused rows from dereferencing an empty optional.
  void hubPorts() {
    QFETCH(std::string, device);
    QFETCH(std::string, hub);
    QFETCH(int, port);
    const std::optional<HubPort> found = hubPortOf(device);
    QCOMPARE(found.has_value(), !hub.empty());
    if (!found) return;
    QCOMPARE(found->hub, hub);
    QCOMPARE(found->port, port);
  }

  // The given root is prefixed as it stands, so "/t" works as a fake tree. A hub port's disable
  // file sits under the hub's interface "HUB:1.0" as "HUB-portN", and a root hub "usb2" takes the
  // interface "2-0:1.0". usbfs nodes pad bus and device to three digits: bus 12, device 127 gives
  // "012/127".
  void paths() {
    QCOMPARE(authorizedPath("/sys", "1-1.2"), std::string("/sys/bus/usb/devices/1-1.2/authorized"));
    QCOMPARE(portDisablePath("/sys", {"1-1", 2}), std::string("/sys/bus/usb/devices/1-1/1-1:1.0/1-1-port2/disable"));
    QCOMPARE(portDisablePath("/t", {"usb2", 4}), std::string("/t/bus/usb/devices/usb2/2-0:1.0/usb2-port4/disable"));
    QCOMPARE(usbNodePath("/dev/bus/usb", 1, 4), std::string("/dev/bus/usb/001/004"));
    QCOMPARE(usbNodePath("/f", 12, 127), std::string("/f/012/127"));
  }

  void portPowerMaps_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("error");   // empty: read
    QTest::addColumn<std::string>("listed");  // "COM5 1-1 2" for the last entry
    QTest::newRow("two ports, comments")
        << std::string("# hub in the rack's top\nCOM4 1-1 1\n\n  COM5\t1-1  2  # the left one\n") << std::string()
        << std::string("COM5 1-1 2");
    QTest::newRow("a root port") << std::string("COM9 usb3 4\n") << std::string() << std::string("COM9 usb3 4");
    QTest::newRow("empty") << std::string("") << std::string() << std::string();
    QTest::newRow("no hub port") << std::string("COM4 1-1\n") << std::string("line 1: want COMn, the hub and its port")
                                 << std::string();
    QTest::newRow("a word too many") << std::string("COM4 1-1 2 x\n")
                                     << std::string("line 1: want COMn, the hub and its port") << std::string();
    QTest::newRow("no COMn") << std::string("\nttyACM0 1-1 2\n") << std::string("line 2: \"ttyACM0\" is no COMn")
                             << std::string();
    QTest::newRow("a path for a hub") << std::string("COM4 ../../x 2\n") << std::string("line 1: \"../../x\" is no")
                                      << std::string();
    QTest::newRow("port 0") << std::string("COM4 1-1 0\n") << std::string("line 1: the hub port is a number")
                            << std::string();
    QTest::newRow("port 32") << std::string("COM4 1-1 32\n") << std::string("line 1: the hub port is a number")
                             << std::string();
    QTest::newRow("listed twice") << std::string("COM4 1-1 1\nCOM4 1-1 2\n")
                                  << std::string("line 2: COM4 is listed twice") << std::string();
  }
  // The error is only matched as a prefix, so a row like "is no" needs just the message's
  // beginning. Rows with no listed entry return before map.back(), which an empty map could not
  // give. powerPortOf must find the last port and must not find an unlisted one.
  void portPowerMaps() {
    QFETCH(std::string, text);
    QFETCH(std::string, error);
    QFETCH(std::string, listed);
    PortPowerMap map;
    const std::string why = parsePortPowerMap(text, map);
    QVERIFY2(error.empty() ? why.empty() : why.rfind(error, 0) == 0, why.c_str());
    if (listed.empty()) return;
    const PortPowerEntry& last = map.back();
    QCOMPARE(last.port + " " + last.hubPort.hub + " " + std::to_string(last.hubPort.port), listed);
    QVERIFY(powerPortOf(map, last.port).has_value());
    QVERIFY(!powerPortOf(map, "COM99").has_value());
  }

  // --port-power-map is read when given: a wrong file stops the run.
  void thePortPowerMapOption() {
    // Each std::ofstream is a temporary that flushes and closes at the end of its statement, so
    // both files are on disk before they are read; the directory and its files go away with dir.
    QTemporaryDir dir;
    const std::string good = dir.filePath("good").toStdString(), bad = dir.filePath("bad").toStdString();
    std::ofstream(good) << "COM4 1-1 3\n";
    std::ofstream(bad) << "COM4 1-1\n";
    RecoverOptions options;
    // The same options object takes every read, so later reads act on options already filled from
    // the good file.
    const auto read = [&options](const std::vector<std::string>& line) {
      return cli::readOptions(line, recoverOptionTable(), cli::Rules{}, options);
    };
    const cli::Reading taken = read({"--port-power-map", good});
    QCOMPARE(taken.error, std::string());
    QVERIFY(taken.operands.empty());  // the FILE was its value
    QCOMPARE(powerPortOf(options.portPowerMap, "COM4")->port, 3);
    // A port power map is refused until enabled is set, and the message names the option.
    QVERIFY(recoverOptionsError(options).find("--port-power-map") != std::string::npos);  // without --recover
    options.enabled = true;
    QCOMPARE(recoverOptionsError(options), std::string());
    // Both a malformed file and one never written ("none") must give an error that begins with the
    // option, the file and ": ".
    for (const std::string& file : {bad, dir.filePath("none").toStdString()})
      QVERIFY(read({"--port-power-map", file}).error.rfind("--port-power-map " + file + ": ", 0) == 0);
    QCOMPARE(read({"--port-power-map"}).error, std::string("--port-power-map needs a FILE"));
  }

  // The run's bound grows by each search for the modem: the reboot's and,
  // as far as --recover-up-to names them, each USB step's.
  void theLadderBoundCoversEverySearch() {
    // With a wait of 100 s, each search for the modem adds 100000 ms. toReboot is the bound when
    // no USB step is named.
    RecoverOptions options;
    options.enabled = true;
    options.rebootWaitSeconds = 100;
    const long long toReboot = ladderBoundMs(options);
    options.upTo = Step::Radio;
    QCOMPARE(ladderBoundMs(options), toReboot);  // the reboot's search still counted: a bound, not a plan
    // port-power counts three searches (3 × 100000 = 300000 ms), and usb-reset counts one.
    options.upTo = Step::PortPower;
    QCOMPARE(ladderBoundMs(options), toReboot + 3 * 100000);
    options.upTo = Step::UsbReset;
    QCOMPARE(ladderBoundMs(options), toReboot + 100000);
    // The hooks are checked only as a lower bound: 2 × 4 × 60000 = 480000 ms on top of the
    // usb-reset bound. The exact allowance per hook can change without failing the test.
    options.beforeReset = {"stop-gateway"};
    options.afterReset = {"start-gateway"};
    QVERIFY(ladderBoundMs(options) >= toReboot + 100000 + 2 * 4 * 60000);  // both hooks around each of radio and up
  }

  // lacksRights sorts errno values. EACCES, EPERM and EROFS mean the step wants rights, while
  // ENOENT, ENOTTY and 0 do not.
  void rights() {
    QVERIFY(lacksRights(EACCES));
    QVERIFY(lacksRights(EPERM));
    QVERIFY(lacksRights(EROFS));  // ProtectKernelTunables=yes
    QVERIFY(!lacksRights(ENOENT));
    QVERIFY(!lacksRights(ENOTTY));
    QVERIFY(!lacksRights(0));
  }

  // The step is stored as an int, since Step has no registered meta-type; grantCommands casts it
  // back. usb-reset names the usbfs node "001/004". usb-reauth writes 0 and then 1 to authorized,
  // 1 s apart. port-power writes 1 and then 0 to disable, 2 s apart. radio has no command.
  void grantCommands_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<std::string>("command");
    QTest::newRow("usb-reset") << int(Step::UsbReset) << std::string("sudo usbreset 001/004");
    QTest::newRow("usb-reauth") << int(Step::UsbReauth)
                                << std::string(
                                       "echo 0 | sudo tee /sys/bus/usb/devices/1-1.2/authorized >/dev/null; sleep 1; "
                                       "echo 1 | sudo tee /sys/bus/usb/devices/1-1.2/authorized >/dev/null");
    QTest::newRow("port-power") << int(Step::PortPower)
                                << std::string(
                                       "echo 1 | sudo tee /sys/bus/usb/devices/1-1/1-1:1.0/1-1-port2/disable "
                                       ">/dev/null; sleep 2; echo 0 | sudo tee "
                                       "/sys/bus/usb/devices/1-1/1-1:1.0/1-1-port2/disable >/dev/null");
    QTest::newRow("no command for radio") << int(Step::Radio) << std::string();
  }
  void grantCommands() {
    QFETCH(int, step);
    QFETCH(std::string, command);
    // The hub port is passed in separately as {"1-1", 2}, so the port-power command uses it and
    // not a port derived from "1-1.2".
    const UsbTarget target{"1-1.2", 1, 4, "1bc7", "0021", {}};
    QCOMPARE(grantCommand(static_cast<Step>(step), "/sys", target, HubPort{"1-1", 2}), command);
  }

  // The rows show the rules. Outside the tests, with no roots given, the system's roots are used.
  // Under the tests both roots must be given. A sysfs root without a node root is refused even
  // outside the tests. Roots that resolve to the real /sys or usbfs are refused, and so is a root
  // that resolves to nothing.
  void roots_data() {
    QTest::addColumn<bool>("underTest");
    QTest::addColumn<std::optional<std::string>>("sysfs");  // as given and as it resolves (the same here)
    QTest::addColumn<std::optional<std::string>>("nodes");
    QTest::addColumn<std::string>("refused");  // empty: the roots are used
    using O = std::optional<std::string>;
    QTest::newRow("the system's own") << false << O() << O() << std::string();
    QTest::newRow("a fake tree") << true << O("/tmp/t/sys") << O("/tmp/t/usb") << std::string();
    QTest::newRow("a test without a tree") << true << O() << O() << std::string("under the test suite");
    QTest::newRow("a tree without nodes") << false << O("/tmp/t/sys") << O() << std::string("with KALVORAN_SYSFS");
    QTest::newRow("the real /sys") << true << O("/sys") << O("/tmp/t/usb") << std::string("KALVORAN_SYSFS leads");
    QTest::newRow("inside the real /sys")
        << false << O("/sys/devices/..") << O("/tmp/u") << std::string("KALVORAN_SYSFS leads");
    QTest::newRow("the real usbfs") << true << O("/tmp/t/sys") << O("/dev/bus/usb")
                                    << std::string("KALVORAN_USBFS leads");
    QTest::newRow("a tree that is not there")
        << true << O("/tmp/none") << O("/tmp/u") << std::string("KALVORAN_SYSFS or KALVORAN_USBFS leads nowhere");
  }
  // The decision rests on the resolved paths, so "/sys/devices/.." is refused although its text
  // differs from "/sys". When the roots are accepted, an absent root falls back to "/sys" or
  // "/dev/bus/usb".
  void roots() {
    QFETCH(bool, underTest);
    QFETCH(std::optional<std::string>, sysfs);
    QFETCH(std::optional<std::string>, nodes);
    QFETCH(std::string, refused);
    UsbRootsSeen seen;
    seen.underTest = underTest;
    seen.sysfs = sysfs;
    seen.nodes = nodes;
    // Where they lead, as canonical() would say: "/sys/devices/.." is /sys; a missing tree leads nowhere.
    seen.sysfsResolved = !sysfs || *sysfs == "/tmp/none" ? "" : (sysfs->rfind("/sys", 0) == 0 ? "/sys" : *sysfs);
    // Node roots resolve to their given text, so "/dev/bus/usb" is recognised as given.
    seen.nodesResolved = nodes.value_or("");
    const UsbRoots roots = usbRootsFor(seen);
    QVERIFY2(refused.empty() ? roots.refused.empty() : roots.refused.rfind(refused, 0) == 0, roots.refused.c_str());
    if (!roots.refused.empty()) return;
    QCOMPARE(roots.sysfs, sysfs.value_or("/sys"));
    QCOMPARE(roots.nodes, nodes.value_or("/dev/bus/usb"));
  }

  // In the UsbSeen initialisers the fields run present, vendor, product, has-a-tty. Only a present
  // device with another product and no tty counts as storage mode; the same ids without a tty, a
  // tty, or absence do not.
  void storageMode() {
    const UsbTarget modem{"1-2", 1, 5, "12d1", "1506", {}};
    QVERIFY(inStorageMode(modem, {true, "12d1", "1f01", false}));   // a Huawei stick's disk mode
    QVERIFY(!inStorageMode(modem, {true, "12d1", "1506", false}));  // the modem, its tty not back yet
    QVERIFY(!inStorageMode(modem, {true, "12d1", "1f01", true}));   // another id, but a tty: a modem
    QVERIFY(!inStorageMode(modem, {false, "", "", false}));         // gone
    // The text shows the seen vendor:product and that no tty is there.
    QCOMPARE(storageModeText({true, "12d1", "1f01", false}), std::string("storage mode (12d1:1f01, no tty)"));
  }
};

// Builds main with a QCoreApplication and runs every private slot. The .moc include supplies the
// meta-object code for a Q_OBJECT class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCheckUsbSteps)
#include "test_check_usb_steps.moc"
