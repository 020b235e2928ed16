// The USB steps on Windows, on the device tree (DeviceTree.h, the steps
// themselves in UsbTreeSteps): usb-reset restarts the modem's USB device
// node (the COM port's parent, or the port's own node for a
// single-function device); port-power sends the hub's cycle-port request
// for the port --port-power-map lists. Both need Administrator rights,
// which are checked first and never asked for.
#include <cstdlib>

#include "tools/check/recovery/UsbHost.h"
#include "tools/check/recovery/UsbTreeSteps.h"
#include "tools/check/recovery/WindowsUsb.h"

namespace check::recovery {

std::unique_ptr<DeviceTree> systemDeviceTree();  // DeviceTreeWin32.cpp

namespace {

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::unique_ptr<DeviceTree> treeFor(const UsbRoots& roots) {
  return roots.deviceTree.empty() ? systemDeviceTree() : recordedDeviceTree(roots.deviceTree, roots.deviceTreeLog);
}

}  // namespace

UsbRoots usbRoots() {
  DeviceTreeSeen seen;
  const std::optional<std::string> underTest = environmentValue("KALVORAN_UNDER_TEST");
  seen.underTest = underTest && !underTest->empty();
  seen.recorded = environmentValue("KALVORAN_CFGMGR");
  seen.log = environmentValue("KALVORAN_CFGMGR_LOG");
  return deviceTreeFor(seen);
}

std::optional<UsbTarget> usbTargetOf(const UsbRoots& roots, const std::string& portName) {
  return usbTargetInTree(*treeFor(roots), portName);
}

UsbSeen usbSeenAt(const UsbRoots& roots, const UsbTarget& device) { return usbSeenInTree(*treeFor(roots), device); }

UsbStepOutcome actOnUsb(Step step, const UsbRoots& roots, const UsbStepInput& in, UsbStepOutcome out) {
  return actOnTree(step, *treeFor(roots), in, out);
}

}  // namespace check::recovery
