// Prints the Prometheus text of a rack whose ports went through --recover
// (one mended by a reboot under a new name, one held as exhausted, one
// latched as flapping), for `promtool check metrics`.
#include <iostream>

#include "tools/check/report/Metrics.h"

using namespace check::recovery;

int main() {
  std::vector<check::PortReport> rack(3);
  rack[0].run.portText = "7";
  RecoveryReport moved;
  moved.faultClass = FaultClass::CommandWedged;
  for (Step step : {Step::Escape, Step::Reopen, Step::Radio, Step::Reboot})
    recordStep(moved.state, FaultClass::CommandWedged, step, step == Step::Reboot, 1766000000);
  moved.fixedBy = Step::Reboot;
  moved.movedFrom = "COM4";
  moved.movedTo = "COM7";
  rack[0].recovery = moved;
  rack[1].run.portText = "5";
  rack[1].code = check::kModemUnusable;
  RecoveryReport dead;
  dead.faultClass = FaultClass::Silent;
  dead.held = HeldReason::Exhausted;
  rack[1].recovery = dead;
  rack[2].run.portText = "6";
  RecoveryReport flapping;
  flapping.faultClass = FaultClass::Silent;
  flapping.held = HeldReason::Flapping;
  rack[2].recovery = flapping;
  std::cout << check::prometheusText(rack);
  return 0;
}
