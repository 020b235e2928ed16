/*
 * Turns kernel USB device names into hub ports and sysfs or usbfs paths, parses the
 * --port-power-map text, builds the shell line a person with root would run, and decides which
 * roots the USB steps may act under. It is all string work, with no file or device touched here.
 * parsePortPowerMap fills the map that powerPortOf later searches, and uses that same lookup to
 * reject a port listed twice. usbRootsFor's refusal text is what runUsbStep checks before any step
 * runs.
 */
#include "tools/check/recovery/UsbSteps.h"

#include "tools/check/recovery/WindowsUsb.h"

#include <cerrno>
#include <cstdio>
#include <regex>
#include <sstream>

namespace check::recovery {

namespace {

// Bus 1 to 999, a dash, root port 1 to 99, then up to six ".N" hub hops of 1 to 99; no part may
// start with 0, so "1-0" and "01-1" fail while "1-1.2" matches.
const std::regex kDeviceName("[1-9][0-9]{0,2}-[1-9][0-9]?(\\.[1-9][0-9]?){0,6}");
const std::regex kRootHubName("usb[1-9][0-9]{0,2}");
constexpr int kMostHubPorts = 31;  // a hub's port count is one byte; USB 2.0 hubs stop at 31 in practice

// The added slash keeps "/system" from counting as within "/sys"; "/sys" itself and "/sys/bus"
// both count.
bool within(const std::string& path, const std::string& top) { return path == top || path.rfind(top + "/", 0) == 0; }

std::optional<int> hubPortNumber(const std::string& text) {
  // At most two digits, all of them decimal, so stoi cannot throw or overflow and signs or spaces
  // are refused; "07" passes as 7, while "0" and "32" fail the range check below.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int port = std::stoi(text);
  if (port < 1 || port > kMostHubPorts) return std::nullopt;
  return port;
}

// "echo 0 | sudo tee PATH", the rights asked for by the command itself.
std::string sudoWrite(const std::string& value, const std::string& path) {
  return "echo " + value + " | sudo tee " + path + " >/dev/null";
}

}  // namespace

bool isUsbDeviceName(const std::string& name) { return std::regex_match(name, kDeviceName); }

bool isHubName(const std::string& name) { return isUsbDeviceName(name) || std::regex_match(name, kRootHubName); }

// The regex check comes first, which guarantees every stoi below gets one or two digits.
std::optional<HubPort> hubPortOf(const std::string& device) {
  if (!isUsbDeviceName(device)) return std::nullopt;
  // With a dot, the device hangs from the hub named by everything before the last dot; without
  // one, it sits on root port N of bus B, whose hub is "usbB".
  const size_t dot = device.rfind('.');
  if (dot != std::string::npos) return HubPort{device.substr(0, dot), std::stoi(device.substr(dot + 1))};
  const size_t dash = device.find('-');
  return HubPort{"usb" + device.substr(0, dash), std::stoi(device.substr(dash + 1))};
}

std::string usbDeviceDir(const std::string& sysfsRoot, const std::string& device) {
  return sysfsRoot + "/bus/usb/devices/" + device;
}

std::string authorizedPath(const std::string& sysfsRoot, const std::string& device) {
  return usbDeviceDir(sysfsRoot, device) + "/authorized";
}

std::string portDisablePath(const std::string& sysfsRoot, const HubPort& hubPort) {
  // Root hub "usb2", port 4 gives usb2/2-0:1.0/usb2-port4/disable; hub "1-1", port 2 gives
  // 1-1/1-1:1.0/1-1-port2/disable.
  const bool root = hubPort.hub.rfind("usb", 0) == 0;
  const std::string interface = root ? hubPort.hub.substr(3) + "-0:1.0" : hubPort.hub + ":1.0";
  return usbDeviceDir(sysfsRoot, hubPort.hub) + "/" + interface + "/" + hubPort.hub + "-port" +
         std::to_string(hubPort.port) + "/disable";
}

std::string usbNodePath(const std::string& nodeRoot, int bus, int number) {
  char name[16];
  // Each number is zero-padded to three digits: bus 1, device 4 gives "001/004".
  std::snprintf(name, sizeof name, "%03d/%03d", bus, number);
  return nodeRoot + "/" + name;
}

// Stops at the first bad line and returns its message; entries from earlier lines stay in the map.
// Line numbers count blank and comment-only lines too.
std::string parsePortPowerMap(const std::string& text, PortPowerMap& map) {
  static const std::regex comName("COM[1-9][0-9]{0,3}");
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // The comment is cut off before splitting, so a line holding only a comment or blanks has no
    // first word and is skipped.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string port, hub, hubPort, extra;
    if (!(words >> port)) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    // Exactly three words: fewer, or any fourth word, is an error.
    if (!(words >> hub >> hubPort) || (words >> extra)) return where + "want COMn, the hub and its port (COM4 1-1 2)";
    if (!std::regex_match(port, comName)) return where + "\"" + port + "\" is no COMn";
    // The hub may be a Linux name or a Windows instance ID on either platform; which one the host
    // can use is not checked here.
    if (!isHubName(hub) && !isDeviceInstanceId(hub)) return where + "\"" + hub + "\" is no USB hub's name (1-1, usb2)";
    const std::optional<int> n = hubPortNumber(hubPort);
    if (!n) return where + "the hub port is a number from 1 to " + std::to_string(kMostHubPorts);
    if (powerPortOf(map, port)) return where + port + " is listed twice";
    map.push_back({port, {hub, *n}});
  }
  return {};
}

std::optional<HubPort> powerPortOf(const PortPowerMap& map, const std::string& port) {
  for (const PortPowerEntry& entry : map)
    if (entry.port == port) return entry.hubPort;
  return std::nullopt;
}

bool lacksRights(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// usb-reset names the device by bus and address; usb-reauth writes 0 then 1 to authorized;
// port-power writes 1 to disable, then 0 two seconds later. Port-power without a listed hub port,
// and every other step, gives an empty string.
std::string grantCommand(Step step, const std::string& sysfsRoot, const UsbTarget& target,
                         const std::optional<HubPort>& hubPort) {
  switch (step) {
    case Step::UsbReset: {
      char place[16];
      std::snprintf(place, sizeof place, "%03d/%03d", target.bus, target.number);
      return std::string("sudo usbreset ") + place;
    }
    case Step::UsbReauth: {
      const std::string path = authorizedPath(sysfsRoot, target.device);
      return sudoWrite("0", path) + "; sleep 1; " + sudoWrite("1", path);
    }
    case Step::PortPower:
      if (!hubPort) break;
      return sudoWrite("1", portDisablePath(sysfsRoot, *hubPort)) + "; sleep 2; " +
             sudoWrite("0", portDisablePath(sysfsRoot, *hubPort));
    default:
      break;
  }
  return {};
}

UsbRoots usbRootsFor(const UsbRootsSeen& seen) {
  UsbRoots roots;
  // With neither the test flag nor KALVORAN_SYSFS present, the real /sys and /dev/bus/usb are used
  // and nothing is refused. A KALVORAN_SYSFS that is set but empty still leads into the checks.
  if (!seen.underTest && !seen.sysfs) return roots;
  // Checks run in order and only the first failing one is reported, so a missing KALVORAN_USBFS is
  // named before any resolved path is looked at.
  if (!seen.sysfs || seen.sysfs->empty())
    roots.refused = "under the test suite the USB steps need KALVORAN_SYSFS, a fake tree";
  else if (!seen.nodes || seen.nodes->empty())
    roots.refused = "with KALVORAN_SYSFS the USB steps need KALVORAN_USBFS, a fake usbfs";
  else if (seen.sysfsResolved.empty() || seen.nodesResolved.empty())
    roots.refused = "KALVORAN_SYSFS or KALVORAN_USBFS leads nowhere";
  else if (within(seen.sysfsResolved, "/sys"))
    roots.refused = "KALVORAN_SYSFS leads to the real /sys";
  else if (within(seen.nodesResolved, "/dev"))
    roots.refused = "KALVORAN_USBFS leads into the real /dev";
  // On refusal the default real roots remain in the struct; callers must go by the refused text,
  // not by the paths.
  if (!roots.refused.empty()) return roots;
  roots.sysfs = seen.sysfsResolved;
  roots.nodes = seen.nodesResolved;
  return roots;
}

bool inStorageMode(const UsbTarget& before, const UsbSeen& now) {
  // Unchanged IDs with no tty do not count: only a device that is present, has no tty, and shows a
  // different vendor or product does.
  return now.present && !now.hasTty && (now.vendorId != before.vendorId || now.productId != before.productId);
}

std::string storageModeText(const UsbSeen& now) {
  return "storage mode (" + now.vendorId + ":" + now.productId + ", no tty)";
}

}  // namespace check::recovery
