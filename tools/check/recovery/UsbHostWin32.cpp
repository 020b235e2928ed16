// Windows has no sysfs: the USB steps are reported as not available there
// (the configuration manager's restart and the hub's cycle-port request
// are not built yet).
#include <cerrno>

#include "tools/check/recovery/UsbHost.h"

namespace check::recovery {

UsbRoots usbRoots() {
  UsbRoots roots;
  roots.refused = "not available on Windows yet";
  return roots;
}

std::optional<UsbTarget> usbTargetOf(const UsbRoots&, const std::string&) { return std::nullopt; }

UsbSeen usbSeenAt(const UsbRoots&, const std::string&) { return {}; }

int writeUsbFile(const std::string&, const std::string&) { return ENOSYS; }

int resetUsbNode(const std::string&) { return ENOSYS; }

}  // namespace check::recovery
