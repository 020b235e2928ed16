/*
 * Reads Windows device instance IDs as plain text. It checks their shape, picks the modem's USB
 * device from the chain of nodes above its COM port, and pulls out the vendor and product IDs. It
 * also builds the Administrator command for a held step and decides whether a run uses the system
 * tree or a recorded one. deviceTreeFor's roots are what UsbHostWin32 hands to treeFor, which
 * picks the tree.
 */
#include "tools/check/recovery/WindowsUsb.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace check::recovery {

namespace {

// An enumerator, a device ID and an instance: letters, digits and the
// few marks Windows uses in them, never a space, a quote or a slash.
const std::regex kInstanceId("[A-Za-z0-9_]+\\\\[A-Za-z0-9_&.#-]+\\\\[A-Za-z0-9_&.#{}-]+");

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The four hex digits after KEY ("VID_") in the node's device ID, lower case.
std::string hexAfter(const std::string& node, const std::string& key) {
  // Only the text before the last backslash is searched, so the instance part can never supply the
  // IDs. Digits are copied from the original string at the offset found in the upper-cased copy;
  // both have the same length. "USB\VID_12D1&PID_1506\5&..." gives "12d1".
  const std::string id = upper(node.substr(0, node.rfind('\\')));
  const size_t at = id.find(key);
  // Fewer than four characters after the key gives an empty result, as do non-hex digits.
  if (at == std::string::npos || at + key.size() + 4 > id.size()) return {};
  std::string digits = node.substr(at + key.size(), 4);
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); })) return {};
  std::transform(digits.begin(), digits.end(), digits.begin(), [](unsigned char c) { return std::tolower(c); });
  return digits;
}

}  // namespace

bool isDeviceInstanceId(const std::string& text) { return std::regex_match(text, kInstanceId); }

std::optional<size_t> usbDeviceIn(const std::vector<std::string>& chain) {
  for (size_t at = 0; at < chain.size(); ++at) {
    const std::string id = upper(chain[at]);
    // The comparison ignores case; a node like "USB\VID_12D1&PID_1506&MI_00\..." is skipped as one
    // interface of a composite device.
    if (id.rfind("USB\\", 0) == 0 && id.find("&MI_") == std::string::npos) return at;
  }
  return std::nullopt;
}

std::string vendorIdOf(const std::string& node) { return hexAfter(node, "VID_"); }
std::string productIdOf(const std::string& node) { return hexAfter(node, "PID_"); }

std::string windowsGrantCommand(Step step, const UsbTarget& target, const std::optional<HubPort>& hubPort,
                                const std::string& portName, const std::string& portPowerMapFile) {
  // usb-reset without a device node, and port-power without a listed hub port, give an empty
  // command.
  if (step == Step::UsbReset && !target.device.empty()) return "pnputil /restart-device \"" + target.device + "\"";
  if (step == Step::PortPower && hubPort)
    return "kalvoran-check --recover --recover-up-to port-power --port-power-map \"" + portPowerMapFile + "\" " +
           portName;
  return {};
}

UsbRoots deviceTreeFor(const DeviceTreeSeen& seen) {
  UsbRoots roots;
  // An empty KALVORAN_CFGMGR counts as unset. With neither a recorded tree nor the test flag, the
  // roots stay empty and the system tree is used.
  const bool recorded = seen.recorded && !seen.recorded->empty();
  if (recorded && !seen.underTest)
    roots.refused = "KALVORAN_CFGMGR names a recorded device tree, which only the test suite may use";
  else if (!recorded && seen.underTest)
    roots.refused = "under the test suite the USB steps need KALVORAN_CFGMGR, a recorded device tree";
  else if (recorded) {
    roots.deviceTree = *seen.recorded;
    roots.deviceTreeLog = seen.log.value_or(std::string());
  }
  return roots;
}

}  // namespace check::recovery
