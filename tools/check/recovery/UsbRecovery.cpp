#include "tools/check/recovery/UsbRecovery.h"

#include <map>
#include <mutex>

#include "tools/check/recovery/UsbHost.h"

namespace check::recovery {

namespace {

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

// The hub the step goes through: the listed one for port-power, else the
// device's own (Windows names it; Linux tells it by the device's name).
std::string hubOf(Step step, const UsbStepInput& in) {
  if (step == Step::PortPower) return in.powerPort->hub;
  if (!in.target->hub.empty()) return in.target->hub;
  const std::optional<HubPort> place = hubPortOf(in.target->device);
  return place ? place->hub : in.target->device;
}

}  // namespace

UsbStepOutcome runUsbStep(Step step, const UsbRoots& roots, const UsbStepInput& in) {
  UsbStepOutcome out;
  if (!roots.refused.empty()) {
    out.result = "refused: " + roots.refused;
    return out;
  }
  if (step == Step::PortPower && !in.powerPort) {
    out.result = "not listed in --port-power-map";
    return out;
  }
  if (step != Step::PortPower && !in.target) {
    out.result = "no USB device behind the port";
    return out;
  }
  out.detail = step == Step::PortPower ? "hub " + in.powerPort->hub + " port " + std::to_string(in.powerPort->port)
                                       : in.target->device;
  const auto hold = lockHub(hubOf(step, in));
  return actOnUsb(step, roots, in, out);
}

}  // namespace check::recovery
