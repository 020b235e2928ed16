#pragma once
// One port's recovery, after its self-test failed and the window closed the
// port: the class from what the self-test met, the identity, the plan
// within the limits, then the steps one at a time until one mends what
// failed. Runs on a thread of its own; every wait is bounded.
#include <atomic>
#include <string>
#include <vector>

#include "modem/Outcome.h"
#include "tools/check/recovery/RecoverOptions.h"
#include "tools/check/recovery/RecoveryReport.h"

namespace check::recovery {

struct PortRecoveryInput {
  std::string portName;  // "COM4"
  std::string received;  // what the self-test read
  modem::TFailure failure = modem::TFailure::None;
  modem::TVerdict verdicts[modem::kTestCount] = {};
  std::vector<std::string> takenPorts;  // the COMn names the run's other ports check
  RecoverOptions options;
};

struct PortRecoveryResult {
  RecoveryReport report;
  bool mended = false;
  std::string portName;  // where the modem answers now
};

PortRecoveryResult recoverPort(const PortRecoveryInput& input, const std::atomic<bool>& stop);

}  // namespace check::recovery
