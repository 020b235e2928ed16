#pragma once
// What --recover did on one port: the class, each step with its result and
// time, the step that mended it, where the modem went, and why the ladder
// was held. Its text line and its JSON object (RecoveryJson.cpp) are views.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/recovery/FaultClass.h"
#include "tools/check/recovery/Ladder.h"
#include "tools/check/recovery/Limits.h"

namespace check::recovery {

struct StepOutcome {
  Step step = Step::Escape;
  std::string result;  // "mended", "no answer", "planned", "held: backoff", ...
  long long ms = 0;
  std::string detail;  // the command where it names one: "AT^RESET"
};

struct RecoveryReport {
  std::optional<FaultClass> faultClass;  // nothing: no class the ladder knows
  std::vector<StepOutcome> steps;
  std::optional<Step> fixedBy;
  std::string movedFrom;  // the port texts, when the modem came back under another name
  std::string movedTo;
  std::optional<HeldReason> held;
  long long heldUntil = 0;  // seconds since the epoch; 0: no end known
  std::string note;         // what a person must know: the command a privileged one would run, no identity read
  bool dryRun = false;
  // For the metrics: the identity's counters as the state holds them.
  RecoveryState state;
};

// "COM4 recovery: silent; escape: no answer; reopen: no answer; reboot
// (AT^RESET): answered after 31 s as COM7, same IMEI", one line, no newline.
std::string recoveryLine(const std::string& portName, const RecoveryReport& report);

}  // namespace check::recovery
