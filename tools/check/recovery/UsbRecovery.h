#pragma once
// The ladder's USB steps on one port: usb-reset, usb-reauth and port-power
// through UsbHost, one at a time per hub. Looking for the modem afterwards
// is the ladder's, as after a reboot.
#include <optional>
#include <string>

#include "tools/check/recovery/UsbSteps.h"

namespace check::recovery {

struct UsbStepOutcome {
  std::string result;      // "reset", "refused: ...", "failed: ...", "no USB device behind the port"
  std::string detail;      // what it acted on: "1-1.2", "hub 1-1 port 2"
  bool acted = false;      // the device was reset or cut off: it is to be looked for again
  bool privilege = false;  // refused for want of rights; `grant` is what a person with them would run
  std::string grant;
  std::string rights = "root";  // which rights: root, or Administrator rights on Windows
};

// The step's input: the device behind the port before the fault (nothing
// when it has none), the hub port --port-power-map lists, and the port and
// map file by name, for the command a person with the rights would run.
struct UsbStepInput {
  std::optional<UsbTarget> target;
  std::optional<HubPort> powerPort;
  std::string portName;
  std::string portPowerMapFile;
};
UsbStepOutcome runUsbStep(Step step, const UsbRoots& roots, const UsbStepInput& in);

}  // namespace check::recovery
