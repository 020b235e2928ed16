#pragma once
// The USB steps' rules on Linux: which sysfs files and which device node
// usb-reset, usb-reauth and port-power act on, the --port-power-map file,
// which failures are a lack of rights and the command a person with them
// would run, the roots a test may point the steps at, and a device that
// came back as a storage device. Pure: the I/O is UsbHost's.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/recovery/Ladder.h"

namespace check::recovery {

// A USB device by its kernel name: "1-1.2" (bus 1, root port 1, hub port 2).
bool isUsbDeviceName(const std::string& name);
bool isHubName(const std::string& name);  // a device name, or a root hub's "usb1"

struct HubPort {
  std::string hub;  // "1-1", or "usb1" for a root port
  int port = 0;     // from 1
};

// The hub port a device hangs from: "1-1.2" -> {"1-1", 2}, "1-3" -> {"usb1", 3}.
std::optional<HubPort> hubPortOf(const std::string& device);

// Where the files are under a sysfs root ("/sys").
std::string usbDeviceDir(const std::string& sysfsRoot, const std::string& device);
std::string authorizedPath(const std::string& sysfsRoot, const std::string& device);
// The hub port's switch (Linux 6.0 and later): HUB/HUB:1.0/HUB-portN/disable,
// a root hub's interface being B-0:1.0.
std::string portDisablePath(const std::string& sysfsRoot, const HubPort& hubPort);
// The device node usbfs has for it ("/dev/bus/usb" "001/004").
std::string usbNodePath(const std::string& nodeRoot, int bus, int number);

// --port-power-map FILE: one line per switched port, "COM4 1-1 2" (the
// port, the hub's USB device name, the hub port feeding the modem), '#'
// starting a comment. Only hubs that switch each port's power alone
// belong in it; a port not listed is never power-cycled.
struct PortPowerEntry {
  std::string port;
  HubPort hubPort;
};
using PortPowerMap = std::vector<PortPowerEntry>;

// On Windows the hub is named by its device instance ID
// (USB\ROOT_HUB30\4&2A5F6D1&0&0), which Device Manager shows.
// Empty when the text is a map, else what is wrong ("line 3: ...").
std::string parsePortPowerMap(const std::string& text, PortPowerMap& map);
std::optional<HubPort> powerPortOf(const PortPowerMap& map, const std::string& port);

// The USB device a step acts on, as sysfs gave it before the step.
struct UsbTarget {
  std::string device;  // "1-1.2"
  int bus = 0;
  int number = 0;
  std::string vendorId;  // "12d1"
  std::string productId;
  std::string hub;  // Windows: the hub's instance ID (Linux tells it by the device's name)
};

// Whether a failed open, write or request was refused for want of rights
// (EACCES, EPERM, and EROFS where the unit made /sys read-only).
bool lacksRights(int error);

// The command a person with the rights would run for the step, one shell line.
std::string grantCommand(Step step, const std::string& sysfsRoot, const UsbTarget& target,
                         const std::optional<HubPort>& hubPort);

// The roots the USB steps act under. A test points them at a fake tree:
// once KALVORAN_SYSFS is set, or the program runs under the test suite
// (KALVORAN_UNDER_TEST), both roots must be given and lead outside the
// real /sys and /dev, else every USB step is refused.
struct UsbRootsSeen {
  bool underTest = false;
  std::optional<std::string> sysfs;  // KALVORAN_SYSFS, and where it leads with its links followed
  std::string sysfsResolved;
  std::optional<std::string> nodes;  // KALVORAN_USBFS (the usbfs nodes), likewise
  std::string nodesResolved;
};
struct UsbRoots {
  std::string sysfs = "/sys";
  std::string nodes = "/dev/bus/usb";
  std::string refused;        // why no USB step may run; empty when they may
  std::string deviceTree;     // Windows under test: the recorded tree's fixture (empty: the real one)
  std::string deviceTreeLog;  // and where its calls are written down
};
UsbRoots usbRootsFor(const UsbRootsSeen& seen);

// What sysfs shows at a USB path after a step.
struct UsbSeen {
  bool present = false;
  std::string vendorId;
  std::string productId;
  bool hasTty = false;
};

// Back on the same USB path under another vendor/product and with no tty:
// the modem came back as its own storage device (the flash disk with its
// drivers) and waits for a mode switch.
bool inStorageMode(const UsbTarget& before, const UsbSeen& now);
// "storage mode (12d1:1f01, no tty)"
std::string storageModeText(const UsbSeen& now);

}  // namespace check::recovery
