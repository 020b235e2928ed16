/*
 * Finds the modem's USB node by walking up from its COM port's node, then later looks under that
 * target's hub for the child with the same address to see what came back. It also asks the tree to
 * restart the node or cycle the hub port. The hub and address that usbTargetInTree stores are
 * exactly what usbSeenInTree needs. actOnTree checks Administrator rights before making any
 * request.
 */
#include "tools/check/recovery/UsbTreeSteps.h"

#include <vector>

#include "tools/check/recovery/WindowsUsb.h"

namespace check::recovery {

namespace {

// Bounds the upward walk and the downward search alike, so a looping or very deep tree still ends.
constexpr size_t kDeepestTree = 16;  // a COM port sits a few nodes below its root hub

TreeCall requestFor(Step step, DeviceTree& tree, const UsbStepInput& in) {
  // Expects runUsbStep's earlier checks: port-power always has a powerPort here, and the other
  // steps always have a target.
  if (step == Step::PortPower) return tree.cyclePort(in.powerPort->hub, in.powerPort->port);
  return tree.restart(in.target->device);
}

bool holdsPort(DeviceTree& tree, const std::string& node, size_t depth) {
  if (tree.isPort(node)) return true;
  if (depth >= kDeepestTree) return false;
  for (const std::string& child : tree.childrenOf(node))
    if (holdsPort(tree, child, depth + 1)) return true;
  return false;
}

}  // namespace

UsbSeen usbSeenInTree(DeviceTree& tree, const UsbTarget& before) {
  UsbSeen seen;
  // A target with no hub, such as an empty one, is reported as absent.
  if (before.hub.empty()) return seen;
  for (const std::string& child : tree.childrenOf(before.hub)) {
    // The device is matched by its address under the hub, not by its instance ID, so a device that
    // returns with another ID is still found; the first child that matches wins.
    if (tree.addressOf(child) != before.number) continue;
    seen.present = true;
    seen.vendorId = vendorIdOf(child);
    seen.productId = productIdOf(child);
    seen.hasTty = holdsPort(tree, child, 0);
    break;
  }
  return seen;
}

std::optional<UsbTarget> usbTargetInTree(DeviceTree& tree, const std::string& portName) {
  std::vector<std::string> chain;
  for (std::optional<std::string> node = tree.nodeOfPort(portName); node && chain.size() < kDeepestTree;
       node = tree.parentOf(*node)) {
    chain.push_back(*node);
    // The whole chain is rescanned as it grows, so the first USB node that is not an interface,
    // counted from the COM port upward, is the one taken.
    const std::optional<size_t> device = usbDeviceIn(chain);
    if (!device) continue;
    const std::string& id = chain[*device];
    const std::optional<std::string> hub = tree.parentOf(id);
    if (!hub) return std::nullopt;
    // The bus stays 0, because Windows addresses the device by its node and hub.
    return UsbTarget{id, 0, tree.addressOf(id), vendorIdOf(id), productIdOf(id), *hub};
  }
  return std::nullopt;
}

UsbStepOutcome actOnTree(Step step, DeviceTree& tree, const UsbStepInput& in, UsbStepOutcome out) {
  if (step == Step::UsbReauth) {
    out.result = "not on Windows (usb-reset restarts the device node)";
    return out;
  }
  out.rights = "Administrator rights";
  // The grant command is filled in even when the step succeeds; with no target, usb-reset's
  // command comes out empty.
  out.grant =
      windowsGrantCommand(step, in.target.value_or(UsbTarget{}), in.powerPort, in.portName, in.portPowerMapFile);
  // Without Administrator rights no request is made at all; the step is treated as access denied,
  // so it ends up held rather than failed.
  const TreeCall call = tree.isAdministrator() ? requestFor(step, tree, in) : TreeCall{TreeCall::AccessDenied, {}};
  out.privilege = call.kind == TreeCall::AccessDenied;
  out.acted = call.kind == TreeCall::Done;
  if (out.privilege)
    out.result = "held: privilege";
  else if (out.acted)
    out.result = step == Step::PortPower ? "port cycled" : "restarted";
  else
    out.result = "failed: " + call.why;
  return out;
}

}  // namespace check::recovery
