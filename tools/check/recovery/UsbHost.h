#pragma once
// What the USB steps ask of the system, one file per system (CMake
// chooses): UsbHostLinux.cpp reads and writes sysfs and sends the usbfs
// reset; UsbHostWin32.cpp asks Windows' device tree (DeviceTree.h). Every
// path is under the roots usbRoots() gives, which a test points at a fake
// tree (on Windows, a recorded one).
#include <optional>
#include <string>

#include "tools/check/recovery/UsbRecovery.h"
#include "tools/check/recovery/UsbSteps.h"

namespace check::recovery {

// The roots from KALVORAN_SYSFS, KALVORAN_USBFS and KALVORAN_UNDER_TEST.
UsbRoots usbRoots();

// The USB device behind the port (a COMn), as the scan's sysfs walk finds
// it for each name along the port's links; nothing when there is none.
std::optional<UsbTarget> usbTargetOf(const UsbRoots& roots, const std::string& portName);

// What is at the device's USB path now (Linux: its sysfs path; Windows:
// its hub port).
UsbSeen usbSeenAt(const UsbRoots& roots, const UsbTarget& device);

// The step itself, once UsbRecovery has checked it may run and holds the
// hub: `out` comes filled with what is known, the result is added.
UsbStepOutcome actOnUsb(Step step, const UsbRoots& roots, const UsbStepInput& in, UsbStepOutcome out);

}  // namespace check::recovery
