#include <map>

#include "platform/ComPortList.h"
#include "tools/check/scan/MapFile.h"
#include "tools/check/scan/ScanHost.h"
#include "tools/check/scan/ScanProbe.h"

namespace check {

namespace {

// A COM port keeps the name the system gave it: that is its map entry's target.
std::string comNameOf(const ScanResult& result) { return result.device; }

}  // namespace

std::vector<std::string> systemCandidates() { return platform::systemComPorts(); }

// A COM port is a name the system opens as it is; the open says whether
// it is there, in use or no serial port.
void scanOne(const ProbeName&, ScanResult& result) {
  result.realPath = result.device;
  probeDevice(result.device, result);
}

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

// The plan against the last scan's file: Windows gives the numbers, so the
// map follows them, and only its file is written.
MapPlan planFor(const ScanOptions&, const std::vector<MapEntry>& old, const std::vector<ScanResult>& results,
                MapBy by) {
  return planObservedMap(old, modemsOf(results, comNameOf), by);
}

std::vector<std::string> keepMap(const ScanOptions& options, const MapPlan& plan, MapBy by) {
  const std::string failure = writeMapFile(options.mapDir, plan.entries, by);
  return failure.empty() ? std::vector<std::string>() : std::vector<std::string>{failure};
}

}  // namespace check
