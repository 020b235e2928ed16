#include <map>

#include "platform/ComPortList.h"
#include "platform/DeviceNames.h"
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
// it is there, in use or no serial port. A name Windows opens as another
// device (NUL), or a port in the device namespace (\\.\COM9), is not
// opened: the open would call it missing, which it is not.
bool prepareScan(ScanResult& result) {
  result.realPath = result.device;
  if (const auto reason = platform::notAPortNameReason(result.device)) {
    result.state = ScanState::NotSerial;
    result.reason = *reason;
    return false;
  }
  return true;
}

void scanOne(const ProbeName&, ScanResult& result) { probeDevice(result.device, result); }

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

std::string mapTargetOf(const ScanResult& result) { return comNameOf(result); }

std::string resolvedTarget(const std::string& target) { return target; }

// The plan against the last scan's file: Windows gives the numbers, so the
// map follows them, and only its file is written.
MapPlan planFor(const ScanOptions&, const MapFileRead& old, const std::vector<ScanResult>& results, MapBy by,
                const std::set<int>& unscanned) {
  return planObservedMap(old.entries, modemsOf(results, comNameOf), by, unscanned);
}

std::vector<std::string> keepLinks(const ScanOptions&, const std::vector<MapEntry>&, const MapPlan&) { return {}; }

}  // namespace check
