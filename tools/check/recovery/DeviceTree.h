#pragma once
// The few questions and requests the USB steps put to Windows' device
// tree, behind one seam: DeviceTreeWin32.cpp asks SetupAPI and the
// configuration manager (cfgmgr32) and the hub's driver; RecordedDeviceTree
// answers from a small fixture file and writes down every call, for the
// tests under Wine, which must never act on a real device.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace check::recovery {

// How a request ended: done, refused for want of Administrator rights, or
// failed (`why` says how).
struct TreeCall {
  enum Kind { Done, AccessDenied, Failed } kind = Failed;
  std::string why;
};

class DeviceTree {
 public:
  virtual ~DeviceTree() = default;
  // The device instance ID of the node whose PortName is the COM port.
  virtual std::optional<std::string> nodeOfPort(const std::string& comPort) = 0;
  // The node's parent in the tree (CM_Get_Parent), by its instance ID.
  virtual std::optional<std::string> parentOf(const std::string& node) = 0;
  // The node's address (CM_DRP_ADDRESS): for a USB device, its hub port.
  virtual int addressOf(const std::string& node) = 0;
  // The node's children (CM_Get_Child, CM_Get_Sibling), by their instance IDs.
  virtual std::vector<std::string> childrenOf(const std::string& node) = 0;
  // Whether the node is a COM port: its device key holds a PortName.
  virtual bool isPort(const std::string& node) = 0;
  // Whether the process holds the Administrators group in its token.
  virtual bool isAdministrator() = 0;
  // Stops the node and its children and starts them again.
  virtual TreeCall restart(const std::string& node) = 0;
  // The hub's cycle-port request on one of its ports (from 1).
  virtual TreeCall cyclePort(const std::string& hub, int port) = 0;
};

// The recorded tree: answers from FIXTURE, appends one line per call to
// LOG (none when LOG is empty). A fixture that cannot be read answers nothing.
std::unique_ptr<DeviceTree> recordedDeviceTree(const std::string& fixture, const std::string& log);

}  // namespace check::recovery
