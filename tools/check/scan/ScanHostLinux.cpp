#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QByteArray>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PortNames.h"
#include "tools/check/scan/MapLinks.h"
#include "tools/check/scan/ScanHost.h"
#include "tools/check/scan/ScanProbe.h"

namespace check {

namespace {

// Where sysfs is; KALVORAN_SYSFS moves it, so that a test can lay a
// fixture tree under a scan of pseudo-terminals.
std::string sysfsRoot() {
  const QByteArray moved = qgetenv("KALVORAN_SYSFS");
  return moved.isEmpty() ? std::string("/sys") : moved.toStdString();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Whether the device may be opened at all: it exists, is a character
// device, and /proc/tty/drivers lists its numbers as a serial tty (or a
// pseudo-terminal's far end). Sets the skipped state otherwise.
bool worthOpening(ScanResult& result) {
  const auto real = platform::realDevicePath(result.device);
  if (!real) {
    result.state = ScanState::Missing;
    result.reason = "leads to no device";
    return false;
  }
  result.realPath = *real;
  struct stat info {};
  if (::stat(real->c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    result.state = ScanState::NotSerial;
    result.reason = "not a character device";
    return false;
  }
  const unsigned major = ::major(info.st_rdev), minor = ::minor(info.st_rdev);
  if (!serial::serialDriverOf(fileText("/proc/tty/drivers"), major, minor)) {
    result.state = ScanState::NotSerial;
    result.reason = "device " + std::to_string(major) + ":" + std::to_string(minor) + " is no serial tty";
    return false;
  }
  return true;
}

// The USB place of the device's own tty, or else of the name it was given
// by (a link named like a tty, as the tests lay them over ptys).
std::optional<serial::UsbPlace> usbPlaceFor(const ScanResult& result) {
  const std::string root = sysfsRoot();
  if (auto place = serial::usbPlaceOf(root, baseName(result.realPath))) return place;
  return serial::usbPlaceOf(root, baseName(result.device));
}

}  // namespace

std::vector<std::string> systemCandidates() { return serial::defaultCandidates("/dev", sysfsRoot()); }

void scanOne(const ProbeName& probeName, ScanResult& result) {
  if (!worthOpening(result)) return;
  result.usb = usbPlaceFor(result);
  probeDevice(probeName(result.realPath), result);
  if (result.state == ScanState::InUse) result.holders = serial::holdersOf("/proc", result.realPath, ::getpid());
}

// sysfs's places came with each probe.
void attachUsbIdentities(std::vector<ScanResult>&) {}

MapPlan planFor(const ScanOptions& options, const std::vector<MapEntry>& old, const std::vector<ScanResult>& results,
                MapBy by) {
  return planMap(old, modemsOf(results, stableNameOf), by, foreignComNumbers(options.mapDir, old));
}

std::vector<std::string> keepMap(const ScanOptions& options, const MapPlan& plan, MapBy by) {
  return applyMap(options.mapDir, plan, by);
}

}  // namespace check
