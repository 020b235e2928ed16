// The USB steps on Windows without a device: which node of the tree is the
// modem's USB device (a composite device's interface is not), its vendor
// and product, what a person with Administrator rights would run, which
// tree a run may act on, and the steps on the recorded tree of
// tests/fixtures/cfgmgr/modem-on-hub.txt, every call written down.
#include "tools/check/recovery/DeviceTree.h"
#include "tools/check/recovery/UsbTreeSteps.h"
#include "tools/check/recovery/WindowsUsb.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <sstream>

using namespace check::recovery;

// Registers std::vector<std::string> as well, for the node chains in usbDevices_data.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// These IDs must match the nodes in the recorded fixture, since theModemsUsbDevice compares its
// findings with them.
const std::string kHub = "USB\\ROOT_HUB30\\4&2A5F6D1&0&0";
const std::string kStick = "USB\\VID_12D1&PID_1001\\5&1B2C3D4E&0&2";
const std::string kSingle = "USB\\VID_1BC7&PID_0021\\5&1B2C3D4E&0&3";

// Reads a whole file into a string. It serves for fixtures and for the call logs the recorded tree
// writes.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

class TestCheckUsbWindows : public QObject {
  Q_OBJECT

 private slots:
  // The chain runs from the COM port's node toward the root. The expected index is the nearest
  // node that is a USB device with a vendor and product but no MI_ interface part, matched in any
  // letter case. A vendor's bus node below it is passed over. A chain with only interfaces, or
  // with no USB node at all, gives -1.
  void usbDevices_data() {
    QTest::addColumn<std::vector<std::string>>("chain");  // the COM port's node first
    QTest::addColumn<int>("device");                      // its index; -1: none
    using V = std::vector<std::string>;
    QTest::newRow("an interface of a composite device")
        << V{"USB\\VID_12D1&PID_1001&MI_00\\6&2B3C4D5E&0&0000", kStick, kHub} << 1;
    QTest::newRow("a single-function device") << V{kSingle, kHub} << 0;
    QTest::newRow("written in lower case")
        << V{"usb\\vid_12d1&pid_1001&mi_02\\6&1&0&0002", "usb\\vid_12d1&pid_1001\\5&1"} << 1;
    QTest::newRow("a vendor's bus below the USB device")
        << V{"FTDIBUS\\VID_0403+PID_6001+A1B2C3D4A\\0000", "USB\\VID_0403&PID_6001\\A1B2C3D4", kHub} << 1;
    QTest::newRow("a motherboard port, no USB") << V{"ACPI\\PNP0501\\1", "ACPI\\PNP0A08\\0"} << -1;
    QTest::newRow("only interfaces seen so far") << V{"USB\\VID_12D1&PID_1001&MI_00\\6&2B3C4D5E&0&0000"} << -1;
    QTest::newRow("nothing") << V{} << -1;
  }
  void usbDevices() {
    QFETCH(std::vector<std::string>, chain);
    QFETCH(int, device);
    const std::optional<size_t> found = usbDeviceIn(chain);
    // A missing result maps to -1 so it compares against the column.
    QCOMPARE(found ? int(*found) : -1, device);
  }

  // Vendor and product come from VID_ and PID_ in the middle part and are returned in lower case.
  // An interface yields its device's IDs. VID_ in the last part is not read, and digits that are
  // short or not hex give empty strings.
  void vendorAndProduct_data() {
    QTest::addColumn<std::string>("node");
    QTest::addColumn<std::string>("vendor");
    QTest::addColumn<std::string>("product");
    QTest::newRow("a device") << kStick << std::string("12d1") << std::string("1001");
    QTest::newRow("an interface") << std::string("USB\\VID_1BC7&PID_0021&MI_03\\6&1&0&3") << std::string("1bc7")
                                  << std::string("0021");
    QTest::newRow("the serial is not read")
        << std::string("USB\\ROOT_HUB30\\VID_1234&PID_5678") << std::string() << std::string();
    QTest::newRow("short digits") << std::string("USB\\VID_12&PID_1\\5") << std::string() << std::string();
    QTest::newRow("not hex") << std::string("USB\\VID_12G1&PID_10X1\\5") << std::string() << std::string();
  }
  void vendorAndProduct() {
    QFETCH(std::string, node);
    QFETCH(std::string, vendor);
    QFETCH(std::string, product);
    QCOMPARE(vendorIdOf(node), vendor);
    QCOMPARE(productIdOf(node), product);
  }

  // Accepted IDs have three backslash-separated parts. The rows refuse a Linux hub name, a ".."
  // path, a space, a double quote, and an ID with only two parts.
  void instanceIds_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("id");
    QTest::newRow("a root hub") << kHub << true;
    QTest::newRow("an external hub") << std::string("USB\\VID_05E3&PID_0608\\5&3753427A&0&1") << true;
    QTest::newRow("a Linux hub's name") << std::string("1-1") << false;
    QTest::newRow("a path") << std::string("..\\..\\x") << false;
    QTest::newRow("a space") << std::string("USB\\ROOT_HUB30\\4&2A5F6D1 0") << false;
    QTest::newRow("a quote") << std::string("USB\\ROOT_HUB30\\4\"&calc") << false;
    QTest::newRow("one part short") << std::string("USB\\ROOT_HUB30") << false;
  }
  void instanceIds() {
    QFETCH(std::string, text);
    QFETCH(bool, id);
    QCOMPARE(isDeviceInstanceId(text), id);
  }

  // The map names a Windows hub by its instance ID.
  void aWindowsPortPowerMap() {
    PortPowerMap map;
    QCOMPARE(parsePortPowerMap("COM4 " + kHub + " 2\n", map), std::string());
    QCOMPARE(powerPortOf(map, "COM4")->hub, kHub);
    QCOMPARE(powerPortOf(map, "COM4")->port, 2);
    QVERIFY(parsePortPowerMap("COM5 USB\\ROOT_HUB30\\\"x 2\n", map).rfind("line 1: ", 0) == 0);
  }

  // usb-reset runs pnputil on the device's instance ID in double quotes. port-power reruns the
  // tool limited to port-power, with the quoted map file and the COM port. usb-reauth and reboot
  // have no command.
  void grantCommands_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<std::string>("command");
    QTest::newRow("usb-reset") << int(Step::UsbReset) << "pnputil /restart-device \"" + kStick + "\"";
    QTest::newRow("port-power") << int(Step::PortPower)
                                << std::string(
                                       "kalvoran-check --recover --recover-up-to port-power --port-power-map "
                                       "\"C:\\Kalvoran\\ports.map\" COM4");
    QTest::newRow("no command for usb-reauth") << int(Step::UsbReauth) << std::string();
    QTest::newRow("no command for reboot") << int(Step::Reboot) << std::string();
  }
  void grantCommands() {
    QFETCH(int, step);
    QFETCH(std::string, command);
    // The third field is the device's number on the hub (2), and the last is its hub, matching
    // HubPort{kHub, 2}.
    const UsbTarget target{kStick, 0, 2, "12d1", "1001", kHub};
    QCOMPARE(windowsGrantCommand(static_cast<Step>(step), target, HubPort{kHub, 2}, "COM4", "C:\\Kalvoran\\ports.map"),
             command);
  }

  // A recorded tree is used only under the tests, and its call log is set only then. Under the
  // tests, an absent or empty recording is refused, and a recording outside the tests is refused.
  void trees_data() {
    QTest::addColumn<bool>("underTest");
    QTest::addColumn<std::optional<std::string>>("recorded");
    QTest::addColumn<std::string>("tree");     // the recorded fixture used; empty: the system's
    QTest::addColumn<std::string>("refused");  // empty: the steps may run
    using O = std::optional<std::string>;
    QTest::newRow("the system's own") << false << O() << std::string() << std::string();
    QTest::newRow("the recorded one under test")
        << true << O("C:\\t\\tree.txt") << std::string("C:\\t\\tree.txt") << std::string();
    QTest::newRow("a test without one") << true << O() << std::string() << std::string("under the test suite");
    QTest::newRow("a test with an empty one") << true << O("") << std::string() << std::string("under the test suite");
    QTest::newRow("recorded outside the tests")
        << false << O("C:\\t\\tree.txt") << std::string() << std::string("KALVORAN_CFGMGR names");
  }
  void trees() {
    QFETCH(bool, underTest);
    QFETCH(std::optional<std::string>, recorded);
    QFETCH(std::string, tree);
    QFETCH(std::string, refused);
    // The third field is the call log's path, taken only when a recorded tree is chosen.
    const UsbRoots roots = deviceTreeFor({underTest, recorded, std::string("C:\\t\\calls.txt")});
    QVERIFY2(refused.empty() ? roots.refused.empty() : roots.refused.rfind(refused, 0) == 0, roots.refused.c_str());
    QCOMPARE(roots.deviceTree, tree);
    QCOMPARE(roots.deviceTreeLog, std::string(tree.empty() ? "" : "C:\\t\\calls.txt"));
  }

  // COM4's USB device is the composite stick, not its interface; COM6 is
  // its own device, on the next hub port.
  void theModemsUsbDevice() {
    // Every call is appended to log. The exact text checks the sequence: the port found by name,
    // then the interface's parent (the stick), then the stick's parent (the hub), then the stick's
    // address, which gives number 2.
    QTemporaryDir dir;
    const std::string log = dir.filePath("calls.txt").toStdString();
    const std::unique_ptr<DeviceTree> tree = recordedDeviceTree(KALVORAN_CFGMGR_FIXTURE, log);
    const std::optional<UsbTarget> stick = usbTargetInTree(*tree, "COM4");
    QVERIFY(stick.has_value());
    QCOMPARE(stick->device, kStick);
    QCOMPARE(stick->hub, kHub);
    QCOMPARE(stick->number, 2);
    QCOMPARE(stick->vendorId + ":" + stick->productId, std::string("12d1:1001"));
    QCOMPARE(fileText(log),
             "SetupDiGetClassDevs(Ports) PortName=COM4 -> USB\\VID_12D1&PID_1001&MI_00\\6&2B3C4D5E&0&0000\n"
             "CM_Get_Parent USB\\VID_12D1&PID_1001&MI_00\\6&2B3C4D5E&0&0000 -> " +
                 kStick + "\nCM_Get_Parent " + kStick + " -> " + kHub + "\nCM_Get_DevNode_Registry_Property " + kStick +
                 " CM_DRP_ADDRESS -> 2\n");
    // COM6's node is itself the USB device, and its address gives number 3. An unknown COM9 gives
    // nothing.
    const std::optional<UsbTarget> single = usbTargetInTree(*tree, "COM6");
    QVERIFY(single.has_value());
    QCOMPARE(single->device, kSingle);
    QCOMPARE(single->number, 3);
    QVERIFY(!usbTargetInTree(*tree, "COM9").has_value());
  }

  // The steps ask the tree for exactly the modem's node and listed port,
  // and nothing at all without the rights.
  void stepsOnTheTree_data() {
    // lastCall must be the log's last line. With rights, two lines are logged: the membership
    // check and then the one request. Without rights, only the check is logged. usb-reauth logs
    // nothing.
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<std::string>("result");
    QTest::addColumn<std::string>("lastCall");  // the log's last line
    QTest::newRow("usb-reset") << int(Step::UsbReset) << true << std::string("restarted")
                               << "CM_Query_And_Remove_SubTree+CM_Setup_DevNode " + kStick + " -> done";
    QTest::newRow("port-power") << int(Step::PortPower) << true << std::string("port cycled")
                                << "IOCTL_USB_HUB_CYCLE_PORT " + kHub + " port 2 -> done";
    QTest::newRow("usb-reset without the rights") << int(Step::UsbReset) << false << std::string("held: privilege")
                                                  << std::string("CheckTokenMembership Administrators -> no");
    QTest::newRow("port-power without the rights") << int(Step::PortPower) << false << std::string("held: privilege")
                                                   << std::string("CheckTokenMembership Administrators -> no");
    QTest::newRow("usb-reauth asks nothing")
        << int(Step::UsbReauth) << true << std::string("not on Windows (usb-reset restarts the device node)")
        << std::string();
  }
  void stepsOnTheTree() {
    QFETCH(int, step);
    QFETCH(bool, administrator);
    QFETCH(std::string, result);
    QFETCH(std::string, lastCall);
    // The fixture is copied into a temporary directory, so changing its rights line leaves the
    // shared fixture untouched.
    QTemporaryDir dir;
    const std::string fixture = dir.filePath("tree.txt").toStdString(), log = dir.filePath("calls.txt").toStdString();
    std::string tree = fileText(KALVORAN_CFGMGR_FIXTURE);
    // 21 is the length of "\nrights administrator" (1 + 6 + 1 + 13), so the whole word is swapped
    // for "user". The leading newline means that line must not be the fixture's first.
    if (!administrator) tree.replace(tree.find("\nrights administrator"), 21, "\nrights user");
    std::ofstream(fixture) << tree;
    const std::unique_ptr<DeviceTree> recorded = recordedDeviceTree(fixture, log);
    const UsbStepInput in{UsbTarget{kStick, 0, 2, "12d1", "1001", kHub}, HubPort{kHub, 2}, "COM4", "C:\\ports.map"};
    // The outcome goes in empty and comes back filled with the result, acted, privilege and grant.
    const UsbStepOutcome out = actOnTree(static_cast<Step>(step), *recorded, in, UsbStepOutcome{});
    QCOMPARE(out.result, result);
    // acted holds only with rights and a step that applies here; privilege is set exactly when
    // rights are lacking.
    QCOMPARE(out.acted, administrator && static_cast<Step>(step) != Step::UsbReauth);
    QCOMPARE(out.privilege, !administrator);
    // A grant command is filled even when the step ran with rights; only usb-reauth leaves it
    // empty.
    QCOMPARE(out.grant.empty(), static_cast<Step>(step) == Step::UsbReauth);
    const std::string calls = fileText(log);
    // Each line ends in '\n', so counting newlines counts calls.
    const size_t lines = std::count(calls.begin(), calls.end(), '\n');
    QCOMPARE(lines, size_t(lastCall.empty() ? 0 : administrator ? 2 : 1));  // the rights, then at most one request
    // lastCall must end the log. For a log "A\nB\n" and "B", the size is 4 and rfind("B\n") is 2,
    // which equals 4 - 1 - 1.
    if (!lastCall.empty())
      QVERIFY2(calls.size() > lastCall.size() && calls.rfind(lastCall + "\n") == calls.size() - lastCall.size() - 1,
               calls.c_str());
  }

  // What hangs from the device's hub port after usb-reset: the stick that
  // came back as its storage device (another product, no COM port below
  // it) is told apart from a modem that is back and from an empty port.
  void whatCameBack() {
    QTemporaryDir dir;
    const std::string fixture = dir.filePath("tree.txt").toStdString();
    const std::string hub = "USB\\ROOT_HUB30\\4&2A5F6D1&0&0", stick = "USB\\VID_12D1&PID_1001\\7&0&0&2";
    // Each node line holds the ID, the parent ("-" for none) and attributes. The storage line
    // gives the ID the stick takes after a restart.
    std::ofstream(fixture) << "rights administrator\nnode " << hub << " -\nnode " << stick << " " << hub
                           << " address=2\nnode USB\\VID_12D1&PID_1001&MI_00\\8&0&0&0000 " << stick
                           << " port=COM4\nnode USB\\VID_1BC7&PID_0021\\7&0&0&3 " << hub
                           << " address=3 port=COM6\nstorage " << stick << " USB\\VID_12D1&PID_1F01\\7&0&0&2\n";
    // The file is read again on each call, so it reflects the tree as it is at that moment.
    const auto seenNow = [&](const std::string& port) {
      const std::unique_ptr<DeviceTree> tree = recordedDeviceTree(fixture, "");
      const std::optional<UsbTarget> target = usbTargetInTree(*tree, port);
      return target ? usbSeenInTree(*tree, *target) : UsbSeen{};
    };
    const std::unique_ptr<DeviceTree> before = recordedDeviceTree(fixture, "");
    const UsbTarget stickTarget = usbTargetInTree(*before, "COM4").value();
    const UsbTarget singleTarget = usbTargetInTree(*before, "COM6").value();
    for (const UsbTarget& target : {stickTarget, singleTarget}) {
      const UsbSeen seen = usbSeenInTree(*before, target);
      QVERIFY(seen.present && seen.hasTty);
      QVERIFY(!inStorageMode(target, seen));
    }
    QVERIFY(seenNow("COM6").hasTty);
    // No node sits at address 5 on the hub, so this copy stands for an empty port.
    UsbTarget empty = stickTarget;
    empty.number = 5;
    QVERIFY(!usbSeenInTree(*before, empty).present);

    // No hub port and no map are given, since usb-reset acts on the device node alone.
    const UsbStepInput in{stickTarget, std::nullopt, "COM4", ""};
    QCOMPARE(actOnTree(Step::UsbReset, *before, in, UsbStepOutcome{}).result, std::string("restarted"));
    // Reading the file again shows the restart's effect, so the recorded tree keeps the change in
    // the fixture file.
    const std::unique_ptr<DeviceTree> after = recordedDeviceTree(fixture, "");
    QVERIFY(!usbTargetInTree(*after, "COM4").has_value());  // its COM port is gone
    const UsbSeen storage = usbSeenInTree(*after, stickTarget);
    QVERIFY(storage.present && !storage.hasTty);
    QVERIFY(inStorageMode(stickTarget, storage));
    QCOMPARE(storageModeText(storage), std::string("storage mode (12d1:1f01, no tty)"));
    QVERIFY(!inStorageMode(singleTarget, usbSeenInTree(*after, singleTarget)));  // the other modem is untouched
  }

  // A node or hub the tree does not hold fails, and says so.
  void unknownNodesFail() {
    QTemporaryDir dir;
    const std::unique_ptr<DeviceTree> tree = recordedDeviceTree(KALVORAN_CFGMGR_FIXTURE, "");
    // A restart of an unknown node fails, a port cycle on an unknown hub says "no such hub", and
    // an ID outside the tree has no parent.
    QCOMPARE(tree->restart("USB\\VID_0000&PID_0000\\1").kind, TreeCall::Failed);
    QCOMPARE(tree->cyclePort("USB\\ROOT_HUB30\\9", 1).why, std::string("no such hub"));
    QVERIFY(!tree->parentOf("PCI\\VEN_8086&DEV_A36D&SUBSYS_85F01043&REV_10\\3&11583659&0&A0").has_value());
  }
};

// Builds main with a QCoreApplication. The .moc include supplies the meta-object code for this
// file's Q_OBJECT class.
QTEST_GUILESS_MAIN(TestCheckUsbWindows)
#include "test_check_usb_windows.moc"
