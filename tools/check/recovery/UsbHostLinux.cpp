// The USB steps on Linux: sysfs under KALVORAN_SYSFS (else /sys), the
// usbfs nodes under KALVORAN_USBFS (else /dev/bus/usb).
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/PortNames.h"
#include "tools/check/recovery/UsbHost.h"
#include "tools/check/replies/SerialDevices.h"

namespace check::recovery {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kUnauthorized{1000};  // the drivers let go and the device is gone
constexpr std::chrono::milliseconds kPowerOff{2000};      // the modem's capacitors drain

// Keeps an unset variable apart from one set to an empty string; usbRoots passes both on as they
// are.
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string resolved(const std::optional<std::string>& path) {
  std::error_code error;
  // canonical needs an existing path; an unset, empty or missing path gives an empty string.
  const fs::path real = path && !path->empty() ? fs::canonical(*path, error) : fs::path();
  return error ? std::string() : real.string();
}

std::string firstLine(const fs::path& path) {
  // A missing or unreadable file gives an empty line.
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// atoi gives 0 for a missing file or text that is not a number.
int numberIn(const fs::path& path) { return std::atoi(firstLine(path).c_str()); }

// The names along the port's links, the COMn link first and the device
// last: the scan's tests lay a link named like a tty over a pty.
std::vector<std::string> namesAlong(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  fs::path at = path;
  // At most 16 links are followed, so a link loop cannot hang the walk. A relative target is
  // resolved against the link's own directory: a link ttyCOM4 pointing at ttyUSB0 gives ttyCOM4,
  // then ttyUSB0.
  for (int hops = 0; hops < 16 && fs::is_symlink(at, error); ++hops) {
    names.push_back(at.filename().string());
    const fs::path target = fs::read_symlink(at, error);
    if (error) break;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  names.push_back(at.filename().string());
  return names;
}

bool hasTtyBelow(const fs::path& device) {
  std::error_code error;
  for (const fs::directory_entry& interface : fs::directory_iterator(device, error)) {
    // Only entries whose names contain a colon are searched; other entries under the device are
    // skipped.
    if (interface.path().filename().string().find(':') == std::string::npos) continue;
    std::error_code inner;
    for (const fs::directory_entry& entry : fs::directory_iterator(interface.path(), inner)) {
      const std::string name = entry.path().filename().string();
      // Matches a directory named "tty" or any entry whose name starts with "ttyUSB".
      if (name == "tty" || name.rfind("ttyUSB", 0) == 0) return true;
    }
  }
  return false;
}

// Writes the value to a sysfs file: 0, or the errno of the failure.
int writeUsbFile(const std::string& path, const std::string& value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return errno;
  const std::string line = value + "\n";
  const ssize_t written = ::write(fd, line.data(), line.size());
  // A short write is reported as EIO, since errno is not set for it.
  const int error = written == static_cast<ssize_t>(line.size()) ? 0 : (written < 0 ? errno : EIO);
  ::close(fd);
  return error;
}

// USBDEVFS_RESET on the device node: 0, or the errno of the failure.
int resetUsbNode(const std::string& nodePath) {
  const int fd = ::open(nodePath.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The reset request carries no argument; any ioctl failure returns its errno.
  const int error = ::ioctl(fd, USBDEVFS_RESET, 0) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

std::string failed(int error) { return std::string("failed: ") + std::strerror(error); }

// Writes `first`, waits, writes `second`: the device is cut off, then let back.
UsbStepOutcome cycle(const std::string& path, const char* first, const char* second, std::chrono::milliseconds gap,
                     UsbStepOutcome out) {
  // If the first write fails, acted stays false because nothing was changed, and the errno decides
  // between a privilege hold and a plain failure.
  if (const int error = writeUsbFile(path, first)) {
    out.privilege = lacksRights(error);
    out.result = out.privilege ? "held: privilege" : failed(error);
    return out;
  }
  std::this_thread::sleep_for(gap);
  // acted is set before the second write, so a failed let-back still reports that the device was
  // cut off and names the path left in that state.
  out.acted = true;
  if (const int error = writeUsbFile(path, second)) {
    out.result = "cut off, but not let back (" + path + "): " + failed(error);
    return out;
  }
  out.result = "cut off and let back";
  return out;
}

}  // namespace

UsbRoots usbRoots() {
  UsbRootsSeen seen;
  const std::optional<std::string> underTest = environmentValue("KALVORAN_UNDER_TEST");
  // A KALVORAN_UNDER_TEST set to an empty string counts as unset.
  seen.underTest = underTest && !underTest->empty();
  seen.sysfs = environmentValue("KALVORAN_SYSFS");
  seen.sysfsResolved = resolved(seen.sysfs);
  seen.nodes = environmentValue("KALVORAN_USBFS");
  seen.nodesResolved = resolved(seen.nodes);
  return usbRootsFor(seen);
}

std::optional<UsbTarget> usbTargetOf(const UsbRoots& roots, const std::string& portName) {
  const std::optional<std::string> path = platform::devicePathFor(portName);
  if (!path) return std::nullopt;
  // The first name along the links that usbPlaceOf maps to a USB device name wins. Bus and device
  // numbers come from busnum and devnum, 0 if unreadable.
  for (const std::string& name : namesAlong(*path)) {
    const std::optional<serial::UsbPlace> place = serial::usbPlaceOf(roots.sysfs, name);
    if (!place || !isUsbDeviceName(place->device)) continue;
    const fs::path dir = usbDeviceDir(roots.sysfs, place->device);
    return UsbTarget{place->device,   numberIn(dir / "busnum"), numberIn(dir / "devnum"),
                     place->vendorId, place->productId,         {}};
  }
  return std::nullopt;
}

UsbSeen usbSeenAt(const UsbRoots& roots, const UsbTarget& device) {
  UsbSeen seen;
  const fs::path dir = usbDeviceDir(roots.sysfs, device.device);
  std::error_code error;
  // Presence is judged by the idVendor file alone; when it is absent, the other fields keep their
  // defaults.
  seen.present = fs::exists(dir / "idVendor", error);
  if (!seen.present) return seen;
  seen.vendorId = firstLine(dir / "idVendor");
  seen.productId = firstLine(dir / "idProduct");
  seen.hasTty = hasTtyBelow(dir);
  return seen;
}

UsbStepOutcome actOnUsb(Step step, const UsbRoots& roots, const UsbStepInput& in, UsbStepOutcome out) {
  // The grant command is filled in before acting, so it is in every outcome, including privilege
  // holds.
  out.grant = grantCommand(step, roots.sysfs, in.target.value_or(UsbTarget{}), in.powerPort);
  // Relies on the caller having supplied powerPort. Writing 1 to the disable file cuts power, and
  // 0 after two seconds restores it.
  if (step == Step::PortPower) return cycle(portDisablePath(roots.sysfs, *in.powerPort), "1", "0", kPowerOff, out);
  const UsbTarget& target = *in.target;
  // Writing 0 to authorized makes the drivers let go; 1 after a second lets the device back.
  if (step == Step::UsbReauth) return cycle(authorizedPath(roots.sysfs, target.device), "0", "1", kUnauthorized, out);
  // Every other step resets the device through its usbfs node, found by bus and device number.
  if (const int error = resetUsbNode(usbNodePath(roots.nodes, target.bus, target.number))) {
    out.privilege = lacksRights(error);
    out.result = out.privilege ? "held: privilege" : failed(error);
    return out;
  }
  out.acted = true;
  out.result = "reset";
  return out;
}

}  // namespace check::recovery
