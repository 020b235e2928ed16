#pragma once
// kalvoran-check's --recover options:
//   --recover [--recover-up-to STEP] [--recover-state DIR] [--recover-dry-run]
//   [--reboot-wait SECONDS] [--before-reset CMD] [--after-reset CMD]
//   [--port-power-map FILE]
#include <optional>
#include <string>
#include <vector>

#include "tools/check/recovery/Ladder.h"
#include "tools/check/recovery/UsbSteps.h"
#include "tools/cli/OptionTable.h"

namespace check::recovery {

constexpr int kDefaultRebootWaitSeconds = 120;

struct RecoverOptions {
  bool enabled = false;  // --recover
  Step upTo = kDefaultUpTo;
  std::optional<std::string> stateDir;
  bool dryRun = false;
  int rebootWaitSeconds = kDefaultRebootWaitSeconds;
  std::vector<std::string> beforeReset;  // a program and its arguments, split on spaces, never a shell line
  std::vector<std::string> afterReset;
  PortPowerMap portPowerMap;     // --port-power-map FILE, read when given
  std::string portPowerMapFile;  // and its name, for the command a person with the rights would run
  bool anyGiven = false;         // one of the options above but --recover itself
};

// These options' table, which kalvoran-check's holds (cli::within).
const std::vector<cli::Option<RecoverOptions>>& recoverOptionTable();

// What is wrong with the options together; empty when nothing.
std::string recoverOptionsError(const RecoverOptions& options);

// The longest a port's ladder can take with these options: every step's
// waits, the reboot's search, a busy modem's start and the hooks' bounds.
long long ladderBoundMs(const RecoverOptions& options);

// CMD as a program and its arguments: split on spaces, no shell, no quotes.
std::vector<std::string> commandWords(const std::string& command);

}  // namespace check::recovery
