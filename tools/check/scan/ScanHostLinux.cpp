#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QByteArray>
#include <filesystem>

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

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Whether the device may be opened at all: it exists, is a character
// device, and sysfs has its numbers as a tty with a device behind it (or
// they are a pseudo-terminal's far end). Sets the skipped state otherwise.
// Not /proc/tty/drivers: under a unit's ProcSubset=pid there is none.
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
  if (!serial::isSerialTty(sysfsRoot(), major, minor)) {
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

bool prepareScan(ScanResult& result) {
  if (!worthOpening(result)) return false;
  result.usb = usbPlaceFor(result);
  return true;
}

void scanOne(const ProbeName& probeName, ScanResult& result) {
  probeDevice(probeName(result.realPath), result);
  if (result.state == ScanState::InUse) result.holders = serial::holdersOf("/proc", result.realPath, ::getpid());
}

// sysfs's places came with each probe.
void attachUsbIdentities(std::vector<ScanResult>&) {}

std::string mapTargetOf(const ScanResult& result) { return stableNameOf(result); }

std::string resolvedTarget(const std::string& target) {
  return platform::realDevicePath(target).value_or(std::string());
}

MapPlan planFor(const ScanOptions& options, const MapFileRead& old, const std::vector<ScanResult>& results, MapBy by,
                const std::set<int>& unscanned) {
  std::set<int> taken = foreignComNumbers(options.mapDir, old.entries);
  taken.insert(old.heldNumbers.begin(), old.heldNumbers.end());
  return planMap(old.entries, modemsOf(results, stableNameOf), by, taken, unscanned);
}

std::vector<std::string> keepLinks(const ScanOptions& options, const std::vector<MapEntry>& old, const MapPlan& plan) {
  return applyLinks(options.mapDir, old, plan);
}

}  // namespace check
