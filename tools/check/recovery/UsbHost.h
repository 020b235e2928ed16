#pragma once
// What the USB steps ask of the system, one file per system (CMake
// chooses): UsbHostLinux.cpp reads and writes sysfs and sends the usbfs
// reset; UsbHostWin32.cpp has none of them yet. Every path is under the
// roots usbRoots() gives, which a test points at a fake tree.
#include <optional>
#include <string>

#include "tools/check/recovery/UsbSteps.h"

namespace check::recovery {

// The roots from KALVORAN_SYSFS, KALVORAN_USBFS and KALVORAN_UNDER_TEST.
UsbRoots usbRoots();

// The USB device behind the port (a COMn), as the scan's sysfs walk finds
// it for each name along the port's links; nothing when there is none.
std::optional<UsbTarget> usbTargetOf(const UsbRoots& roots, const std::string& portName);

// What sysfs shows at the device's path now.
UsbSeen usbSeenAt(const UsbRoots& roots, const std::string& device);

// Writes the value to a sysfs file: 0, or the errno of the failure.
int writeUsbFile(const std::string& path, const std::string& value);

// USBDEVFS_RESET on the device node: 0, or the errno of the failure.
int resetUsbNode(const std::string& nodePath);

}  // namespace check::recovery
