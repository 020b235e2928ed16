#include "tools/check/recovery/UsbRecovery.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "tools/check/recovery/UsbHost.h"

namespace check::recovery {

namespace {

constexpr std::chrono::milliseconds kUnauthorized{1000};  // the drivers let go and the device is gone
constexpr std::chrono::milliseconds kPowerOff{2000};      // the modem's capacitors drain

// One USB-level step at a time per hub: a hub whose ports are switched or
// reset together must not see two of them at once.
std::unique_lock<std::mutex> lockHub(const std::string& hub) {
  static std::mutex guard;
  static std::map<std::string, std::mutex> hubs;
  std::mutex* lock = nullptr;
  {
    std::lock_guard<std::mutex> hold(guard);
    lock = &hubs[hub];
  }
  return std::unique_lock<std::mutex>(*lock);
}

std::string failed(int error) { return std::string("failed: ") + std::strerror(error); }

// Writes `first`, waits, writes `second`: the device is cut off, then let back.
UsbStepOutcome cycle(const std::string& path, const char* first, const char* second, std::chrono::milliseconds gap,
                     UsbStepOutcome out) {
  if (const int error = writeUsbFile(path, first)) {
    out.privilege = lacksRights(error);
    out.result = out.privilege ? "held: privilege" : failed(error);
    return out;
  }
  std::this_thread::sleep_for(gap);
  out.acted = true;
  if (const int error = writeUsbFile(path, second)) {
    out.result = "cut off, but not let back (" + path + "): " + failed(error);
    return out;
  }
  out.result = "cut off and let back";
  return out;
}

}  // namespace

UsbStepOutcome runUsbStep(Step step, const UsbRoots& roots, const std::optional<UsbTarget>& target,
                          const std::optional<HubPort>& powerPort) {
  UsbStepOutcome out;
  if (!roots.refused.empty()) {
    out.result = "refused: " + roots.refused;
    return out;
  }
  if (step == Step::PortPower && !powerPort) {
    out.result = "not listed in --port-power-map";
    return out;
  }
  if (step != Step::PortPower && !target) {
    out.result = "no USB device behind the port";
    return out;
  }
  out.grant = grantCommand(step, roots.sysfs, target.value_or(UsbTarget{}), powerPort);
  if (step == Step::PortPower) {
    out.detail = "hub " + powerPort->hub + " port " + std::to_string(powerPort->port);
    const auto hold = lockHub(powerPort->hub);
    return cycle(portDisablePath(roots.sysfs, *powerPort), "1", "0", kPowerOff, out);
  }
  out.detail = target->device;
  const std::optional<HubPort> place = hubPortOf(target->device);
  const auto hold = lockHub(place ? place->hub : target->device);
  if (step == Step::UsbReauth) return cycle(authorizedPath(roots.sysfs, target->device), "0", "1", kUnauthorized, out);
  if (const int error = resetUsbNode(usbNodePath(roots.nodes, target->bus, target->number))) {
    out.privilege = lacksRights(error);
    out.result = out.privilege ? "held: privilege" : failed(error);
    return out;
  }
  out.acted = true;
  out.result = "reset";
  return out;
}

}  // namespace check::recovery
