#pragma once
// The USB steps on a device tree (DeviceTree.h), apart from which tree it
// is: the modem's USB device found from its COM port, and usb-reset or
// port-power asked of the tree once the rights are there. Windows' host
// gives it the system's tree; the tests give it the recorded one.
#include <optional>
#include <string>

#include "tools/check/recovery/DeviceTree.h"
#include "tools/check/recovery/UsbRecovery.h"

namespace check::recovery {

// The USB device behind the COM port: its node, its vendor and product,
// its hub's node and the hub port it hangs from (its address).
std::optional<UsbTarget> usbTargetInTree(DeviceTree& tree, const std::string& portName);

// What hangs from the device's hub port now: present or not, its vendor
// and product, and whether a COM port is among its nodes. A modem that
// came back as its own storage device shows another product and no port.
UsbSeen usbSeenInTree(DeviceTree& tree, const UsbTarget& before);

// usb-reset restarts the device's node, port-power cycles the listed hub
// port; without Administrator rights neither is asked for and the step
// is held with the command to run. usb-reauth has no Windows counterpart.
UsbStepOutcome actOnTree(Step step, DeviceTree& tree, const UsbStepInput& in, UsbStepOutcome out);

}  // namespace check::recovery
