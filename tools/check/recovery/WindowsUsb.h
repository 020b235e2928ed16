#pragma once
// The USB steps' rules on Windows: which node of the device tree is the
// modem's USB device, its vendor and product, the command a person with
// Administrator rights would run, and which tree a run may act on. Pure:
// the device tree itself is DeviceTree's.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/recovery/Ladder.h"
#include "tools/check/recovery/UsbSteps.h"

namespace check::recovery {

// A device instance ID as Windows writes it: "USB\VID_12D1&PID_1506\5&1B2C3D4E&0&2".
bool isDeviceInstanceId(const std::string& text);

// The modem's USB device among the nodes from its COM port up to the
// root (the COM port's node first): the first USB node that is not one
// interface of a composite device (no "&MI_"). A single-function device
// is its own COM port's node.
std::optional<size_t> usbDeviceIn(const std::vector<std::string>& chain);

// "12d1" and "1506" from "USB\VID_12D1&PID_1506&MI_00\...", lower case; empty when absent.
std::string vendorIdOf(const std::string& node);
std::string productIdOf(const std::string& node);

// The command to run from an Administrator prompt: pnputil's restart of
// the node for usb-reset (Windows 10 2004 and later); for port-power, which
// Windows has no command for, this program's own line for that port.
std::string windowsGrantCommand(Step step, const UsbTarget& target, const std::optional<HubPort>& hubPort,
                                const std::string& portName, const std::string& portPowerMapFile);

// Which device tree a run acts on. Under the test suite (KALVORAN_UNDER_TEST)
// only the recorded one named by KALVORAN_CFGMGR, and that one only there.
struct DeviceTreeSeen {
  bool underTest = false;
  std::optional<std::string> recorded;  // KALVORAN_CFGMGR
  std::optional<std::string> log;       // KALVORAN_CFGMGR_LOG
};
UsbRoots deviceTreeFor(const DeviceTreeSeen& seen);

}  // namespace check::recovery
