#include "tools/check/ScanRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "platform/PortNames.h"
#include "tools/check/ByteText.h"
#include "tools/check/MapRun.h"
#include "tools/check/ScanProbe.h"

#ifdef _WIN32
#include "platform/ComPortList.h"
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace check {

namespace {

#ifndef _WIN32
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
#endif

// The port names the probes open: COMn links in a private folder that
// KALVORAN_PORTS names for this process, so a probe opens (and locks) the
// device exactly as the window's port does.
class ProbeNames {
 public:
  ProbeNames() { qputenv("KALVORAN_PORTS", FFolder.path().toLocal8Bit()); }
  bool ready() const { return FFolder.isValid(); }
  std::string nameFor(size_t index, const std::string& realPath) {
    const QString name = "COM" + QString::number(index + 1);
    QFile::link(QString::fromStdString(realPath), FFolder.filePath(name));
    return name.toStdString();
  }
  // A port's reason in the user's words: the device as named for the
  // probe's link ("/tmp/Kalvoran-.../COM1") and its port name ("COM1").
  std::string inUserTerms(std::string reason, const std::string& name, const std::string& device) const {
    reason = replacedWhole(reason, FFolder.filePath(QString::fromStdString(name)).toStdString(), device);
    return replacedWhole(reason, name, device);
  }

 private:
  // Every `word` in `text` that no letter or digit goes on from.
  static std::string replacedWhole(const std::string& text, const std::string& word, const std::string& by) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) {
      const size_t end = at + word.size();
      if (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) continue;
      out += text.substr(from, at - from) + by;
      from = end;
    }
    return out + text.substr(from);
  }

  QTemporaryDir FFolder;
};

// The devices to scan when none are named.
std::vector<std::string> systemCandidates() {
#ifdef _WIN32
  return platform::systemComPorts();
#else
  return serial::defaultCandidates("/dev", sysfsRoot());
#endif
}

// What is known of a device before it is opened; false when it is not to be.
bool prepare(ScanResult& result) {
#ifdef _WIN32
  // A COM port is a name the system opens as it is; the open says whether
  // it is there, in use or no serial port.
  result.realPath = result.device;
  return true;
#else
  if (!worthOpening(result)) return false;
  result.usb = usbPlaceFor(result);
  return true;
#endif
}

void scanOne(ProbeNames& names, size_t index, ScanResult& result) {
#ifdef _WIN32
  (void)names;
  (void)index;
  probeDevice(result.device, result);
#else
  const std::string name = names.nameFor(index, result.realPath);
  probeDevice(name, result);
  result.reason = names.inUserTerms(result.reason, name, result.device);
  if (result.state == ScanState::InUse) result.holders = serial::holdersOf("/proc", result.realPath, ::getpid());
#endif
}

// For each result, the index of the first that is the same device (itself
// for the first): a device named twice is opened once, not found "in use"
// by the scan's own other probe.
std::vector<size_t> firstOfEach(const std::vector<ScanResult>& results) {
  std::map<std::string, size_t> first;
  std::vector<size_t> of;
  for (size_t i = 0; i < results.size(); ++i)
    of.push_back(results[i].realPath.empty() ? i : first.emplace(results[i].realPath, i).first->second);
  return of;
}

void scanAll(std::vector<ScanResult>& results, ProbeNames& names, int jobs) {
  std::vector<size_t> pending;
  for (size_t i = 0; i < results.size(); ++i)
    if (prepare(results[i])) pending.push_back(i);
  const std::vector<size_t> first = firstOfEach(results);
  pending.erase(std::remove_if(pending.begin(), pending.end(), [&](size_t i) { return first[i] != i; }), pending.end());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const size_t threads = std::min(pending.size(), static_cast<size_t>(jobs));
  for (size_t t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (size_t i = next++; i < pending.size(); i = next++) scanOne(names, pending[i], results[pending[i]]);
    });
  for (std::thread& worker : workers) worker.join();
  for (size_t i = 0; i < results.size(); ++i) {
    if (first[i] == i) continue;
    const std::string device = results[i].device;
    results[i] = results[first[i]];
    results[i].device = device;
  }
}

#ifdef _WIN32
// What the system knows of each port's USB device, as the Linux lines carry
// sysfs's; the location path (it stays with the socket) stands for ID_PATH.
void attachUsbIdentities(std::vector<ScanResult>& results) {
  const std::map<std::string, platform::UsbIdentity> identities = platform::comPortUsbIdentities();
  for (ScanResult& result : results) {
    const auto found = identities.find(result.device);
    if (found == identities.end()) continue;
    const platform::UsbIdentity& usb = found->second;
    result.usb = serial::UsbPlace{usb.device, usb.interface, usb.vendorId, usb.productId, usb.serial, usb.location};
  }
}

#endif

bool parseJobs(const std::string& text, int& jobs) {
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  jobs = std::stoi(text);
  return jobs >= 1;
}

// The value after option `i`, nothing when there is none or it is another option.
const std::string* valueAfter(const std::vector<std::string>& arguments, size_t& i) {
  if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1][0] == '-') return nullptr;
  return &arguments[++i];
}

// --map and --map-by; false with the error when their values are wrong.
bool parseMapOption(const std::vector<std::string>& arguments, size_t& i, ScanOptions& options, std::string& error) {
  const std::string& option = arguments[i];
  const std::string* value = valueAfter(arguments, i);
  if (option == "--map") {
    if (!value) error = "--map needs a folder, such as --scan --map /var/lib/kalvoran/ports";
    if (value) options.mapDir = *value;
  } else if (!value) {
    error = "--map-by needs slot or sim, such as --map-by sim";
  } else if (*value != "slot" && *value != "sim") {
    error = "--map-by takes slot or sim, not " + displayText(*value);
  } else {
    options.mapBySim = *value == "sim";
  }
  return error.empty();
}

}  // namespace

bool parseScanArguments(const std::vector<std::string>& arguments, ScanOptions& options, std::string& error) {
  bool devicesOnly = false, mapBy = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (devicesOnly || arg.empty() || arg[0] != '-') {
      options.devices.push_back(arg);
    } else if (arg == "--") {
      devicesOnly = true;
    } else if (arg == "--scan") {
      continue;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--map" || arg == "--map-by") {
      mapBy = mapBy || arg == "--map-by";
      if (!parseMapOption(arguments, i, options, error)) return false;
    } else if (arg == "--jobs") {
      if (i + 1 == arguments.size() || !parseJobs(arguments[++i], options.jobs)) {
        error = "--jobs takes a number from 1 to 9999";
        return false;
      }
    } else {
      error = "--scan does not go with " + displayText(arg);
      return false;
    }
  }
  if (mapBy && options.mapDir.empty()) error = "--map-by goes with --map DIR, such as --scan --map DIR --map-by sim";
  return error.empty();
}

int runScan(const ScanOptions& options) {
  MapRun map;
  if (!options.mapDir.empty() && !map.open(options.mapDir)) return 1;
  std::vector<ScanResult> results;
  const std::vector<std::string> devices = options.devices.empty() ? systemCandidates() : options.devices;
  for (const std::string& device : devices) {
    results.emplace_back();
    results.back().device = device;
  }
  ProbeNames names;
  if (!names.ready()) {
    std::fputs("kalvoran-check: no folder for the probes' port names\n", stderr);
    return 1;
  }
  scanAll(results, names, options.jobs);
#ifdef _WIN32
  attachUsbIdentities(results);
#endif
  for (const ScanResult& result : results)
    std::printf("%s\n", (options.json ? scanJson(result) : scanLine(result)).c_str());
  if (!options.mapDir.empty()) return map.finish(options, results);
  std::fflush(stdout);
  return 0;
}

}  // namespace check
