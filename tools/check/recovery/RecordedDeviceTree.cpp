// The device tree the tests under Wine give the USB steps: read from a
// fixture, every call written down in order, nothing done to any device.
//   # a comment
//   rights administrator            (or user: the process lacks them)
//   node ID PARENT [address=N] [port=COMn]   (PARENT "-" for a root)
//   storage ID NEW   (once ID is restarted, NEW stands at its hub port in
//                     its place, with nothing below it: a storage device)
// A restart is remembered for the rest of the process, so every tree read
// afterwards shows the device as it came back.
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "tools/check/recovery/DeviceTree.h"

namespace check::recovery {

namespace {

struct Node {
  std::string parent;
  int address = 0;
  std::string port;
};

std::mutex& restartsGuard() {
  static std::mutex guard;
  return guard;
}
std::set<std::string>& restartedNodes() {
  static std::set<std::string> nodes;
  return nodes;
}
bool wasRestarted(const std::string& id) {
  std::lock_guard<std::mutex> hold(restartsGuard());
  return restartedNodes().count(id) == 1;
}

class RecordedDeviceTree : public DeviceTree {
 public:
  RecordedDeviceTree(const std::string& fixture, std::string log) : FLog(std::move(log)) { read(fixture); }

  std::optional<std::string> nodeOfPort(const std::string& comPort) override {
    for (const auto& [id, node] : FNodes)
      if (node.port == comPort) return said("SetupDiGetClassDevs(Ports) PortName=" + comPort, id);
    return said("SetupDiGetClassDevs(Ports) PortName=" + comPort, std::nullopt);
  }
  std::optional<std::string> parentOf(const std::string& id) override {
    const auto found = FNodes.find(id);
    const bool has = found != FNodes.end() && found->second.parent != "-";
    return said("CM_Get_Parent " + id, has ? std::optional<std::string>(found->second.parent) : std::nullopt);
  }
  int addressOf(const std::string& id) override {
    const auto found = FNodes.find(id);
    const int address = found == FNodes.end() ? 0 : found->second.address;
    record("CM_Get_DevNode_Registry_Property " + id + " CM_DRP_ADDRESS -> " + std::to_string(address));
    return address;
  }
  bool isAdministrator() override {
    record(std::string("CheckTokenMembership Administrators -> ") + (FAdministrator ? "yes" : "no"));
    return FAdministrator;
  }
  std::vector<std::string> childrenOf(const std::string& id) override {
    std::vector<std::string> children;
    std::string listed;
    for (const auto& [child, node] : FNodes)
      if (node.parent == id) children.push_back(child), listed += " " + child;
    record("CM_Get_Child " + id + " ->" + (listed.empty() ? " none" : listed));
    return children;
  }
  bool isPort(const std::string& id) override {
    const auto found = FNodes.find(id);
    const std::string port = found == FNodes.end() ? std::string() : found->second.port;
    record("CM_Open_DevNode_Key " + id + " PortName -> " + (port.empty() ? "none" : port));
    return !port.empty();
  }
  TreeCall restart(const std::string& id) override {
    const TreeCall call =
        answered("CM_Query_And_Remove_SubTree+CM_Setup_DevNode " + id, FNodes.count(id) == 1, "no such node");
    if (call.kind == TreeCall::Done) {
      std::lock_guard<std::mutex> hold(restartsGuard());
      restartedNodes().insert(id);
    }
    comeBack();
    return call;
  }
  TreeCall cyclePort(const std::string& hub, int port) override {
    return answered("IOCTL_USB_HUB_CYCLE_PORT " + hub + " port " + std::to_string(port), FNodes.count(hub) == 1,
                    "no such hub");
  }

 private:
  void read(const std::string& fixture) {
    std::ifstream in(fixture);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line.substr(0, line.find('#')));
      std::string kind, id, parent, extra;
      words >> kind;
      if (kind == "rights") words >> extra, FAdministrator = extra == "administrator";
      if (kind == "storage" && words >> id >> extra) FStorage[id] = extra;
      if (kind != "node" || !(words >> id >> parent)) continue;
      Node node{parent, 0, {}};
      while (words >> extra) {
        if (extra.rfind("address=", 0) == 0) node.address = std::atoi(extra.c_str() + 8);
        if (extra.rfind("port=", 0) == 0) node.port = extra.substr(5);
      }
      FNodes[id] = node;
    }
    comeBack();
  }
  // Each restarted device with a storage line: gone with what hung below
  // it, its storage device at its hub port.
  void comeBack() {
    for (const auto& [id, storage] : FStorage) {
      const auto found = FNodes.find(id);
      if (found == FNodes.end() || !wasRestarted(id)) continue;
      const Node place{found->second.parent, found->second.address, {}};
      removeSubtree(id);
      FNodes[storage] = place;
    }
  }
  void removeSubtree(const std::string& id) {
    std::vector<std::string> below;
    for (const auto& [child, node] : FNodes)
      if (node.parent == id) below.push_back(child);
    for (const std::string& child : below) removeSubtree(child);
    FNodes.erase(id);
  }
  TreeCall answered(const std::string& call, bool known, const std::string& why) {
    TreeCall out;
    out.kind = !known ? TreeCall::Failed : FAdministrator ? TreeCall::Done : TreeCall::AccessDenied;
    out.why = known ? std::string() : why;
    record(call + " -> " + (out.kind == TreeCall::Done ? "done" : known ? "access denied" : why));
    return out;
  }
  std::optional<std::string> said(const std::string& call, std::optional<std::string> answer) {
    record(call + " -> " + answer.value_or("none"));
    return answer;
  }
  // Ladders of several ports write to one log: a line at a time.
  void record(const std::string& line) {
    static std::mutex guard;
    if (FLog.empty()) return;
    std::lock_guard<std::mutex> hold(guard);
    std::ofstream(FLog, std::ios::app) << line << "\n";
  }

  std::string FLog;
  std::map<std::string, Node> FNodes;
  std::map<std::string, std::string> FStorage;  // a device, and what it comes back as
  bool FAdministrator = false;
};

}  // namespace

std::unique_ptr<DeviceTree> recordedDeviceTree(const std::string& fixture, const std::string& log) {
  return std::make_unique<RecordedDeviceTree>(fixture, log);
}

}  // namespace check::recovery
