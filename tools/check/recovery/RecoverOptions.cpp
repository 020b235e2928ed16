/*
 * Builds the table that parses the --recover family of options into a RecoverOptions, then checks
 * and bounds the result. Each setter validates its value and returns an error string, empty on
 * success. Every option but --recover goes through needingRecover, which sets anyGiven, so
 * recoverOptionsError, run once all options are read, can reject them when --recover is absent
 * whatever order they came in. Hook commands are split by commandWords, and the port power map
 * file is read and parsed during option parsing. ladderBoundMs turns the finished options into an
 * upper bound on one port's ladder time.
 */
#include "tools/check/recovery/RecoverOptions.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace check::recovery {

namespace {

// Upper limit for --reboot-wait; being four digits long, it also fixes the length cap in
// secondsValue.
constexpr int kMostRebootWaitSeconds = 3600;

std::optional<int> secondsValue(const std::string& text) {
  // Text longer than four characters is rejected before parsing, so "90000" fails here, while
  // "120" goes on to the 1 to 3600 range test.
  const std::optional<long long> value = text.size() > 4 ? std::nullopt : cli::decimal(text);
  if (!value || *value < 1 || *value > kMostRebootWaitSeconds) return std::nullopt;
  return static_cast<int>(*value);
}

// --port-power-map FILE, read now so that a wrong map stops the run before any port is touched.
std::string readPortPowerMap(const std::string* file, PortPowerMap& map) {
  // The pointer is null when the option came without a value.
  if (!file || file->empty()) return "--port-power-map needs a FILE";
  std::ifstream in(*file, std::ios::binary);
  if (!in) return "--port-power-map " + *file + ": cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  // Cleared before parsing so entries from an earlier --port-power-map never mix with the new
  // file's.
  map.clear();
  const std::string why = parsePortPowerMap(text.str(), map);
  // An empty reason passes through as success; any other reason gets the option and file name in
  // front.
  return why.empty() ? why : "--port-power-map " + *file + ": " + why;
}

}  // namespace

std::vector<std::string> commandWords(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  // Splits on runs of whitespace with no quoting, so "run \"a b\"" gives three words; an all-blank
  // command gives an empty vector.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

namespace {

using cli::Given;
using cli::Takes;

// An option of these but --recover itself: it needs --recover.
template <typename Set>
cli::Store<RecoverOptions> needingRecover(Set set) {
  // The flag is set before the setter runs, so an option whose value is rejected still counts as
  // given.
  return [set](RecoverOptions& options, const Given& given) {
    options.anyGiven = true;
    return set(options, given);
  };
}

std::string setRecover(RecoverOptions& options, const Given&) {
  options.enabled = true;
  return {};
}

std::string setDryRun(RecoverOptions& options, const Given&) {
  options.dryRun = true;
  return {};
}

std::string setStateDir(RecoverOptions& options, const Given& given) {
  // A missing or empty value is refused rather than stored as an empty directory.
  if (!given.value || given.value->empty()) return "--recover-state needs a DIR";
  options.stateDir = *given.value;
  return {};
}

std::string setUpTo(RecoverOptions& options, const Given& given) {
  // A missing value and an unknown step name both end in the same message.
  const std::optional<Step> step = given.value ? stepNamed(*given.value) : std::nullopt;
  if (!step)
    return "--recover-up-to needs a STEP: escape, reopen, data-escape, radio, reboot, usb-reset, "
           "usb-reauth or port-power";
  options.upTo = *step;
  return {};
}

std::string setRebootWait(RecoverOptions& options, const Given& given) {
  const std::optional<int> seconds = given.value ? secondsValue(*given.value) : std::nullopt;
  if (!seconds) return "--reboot-wait needs SECONDS from 1 to " + std::to_string(kMostRebootWaitSeconds);
  options.rebootWaitSeconds = *seconds;
  return {};
}

// --before-reset and --after-reset: CMD into `member`.
cli::Store<RecoverOptions> hook(std::vector<std::string> RecoverOptions::*member) {
  return needingRecover([member](RecoverOptions& options, const Given& given) {
    std::vector<std::string> words = given.value ? commandWords(*given.value) : std::vector<std::string>{};
    // given.name makes the message name whichever of --before-reset or --after-reset was used.
    if (words.empty()) return given.name + " needs a CMD";
    options.*member = std::move(words);
    return std::string();
  });
}

// --port-power-map FILE: read at once, so a wrong map stops the run before any port is touched.
std::string setPortPowerMap(RecoverOptions& options, const Given& given) {
  // The file name is kept even when reading fails, and is empty when no value came.
  options.portPowerMapFile = given.value.value_or(std::string());
  return readPortPowerMap(given.value ? &*given.value : nullptr, options.portPowerMap);
}

}  // namespace

const std::vector<cli::Option<RecoverOptions>>& recoverOptionTable() {
  // Built on first call and shared; --recover is the only entry not wrapped by needingRecover,
  // directly or through hook.
  static const std::vector<cli::Option<RecoverOptions>> options = {
      {"--recover", Takes::Nothing, setRecover},
      {"--recover-dry-run", Takes::Nothing, needingRecover(setDryRun)},
      {"--recover-up-to", Takes::Value, needingRecover(setUpTo)},
      {"--recover-state", Takes::Value, needingRecover(setStateDir)},
      {"--reboot-wait", Takes::Value, needingRecover(setRebootWait)},
      {"--before-reset", Takes::Value, hook(&RecoverOptions::beforeReset)},
      {"--after-reset", Takes::Value, hook(&RecoverOptions::afterReset)},
      {"--port-power-map", Takes::Value, needingRecover(setPortPowerMap)},
  };
  return options;
}

long long ladderBoundMs(const RecoverOptions& options) {
  // Without --recover there is no ladder, so no time is reserved for it.
  if (!options.enabled) return 0;
  constexpr long long kStepAtMostMs = 25000;  // a step's own waits and the check of what it mended
  constexpr long long kBusyMs = 60000;
  constexpr long long kHookMs = 60000;
  // Counts how many of the two hooks are set: 0, 1 or 2.
  const long long hooks = (options.beforeReset.empty() ? 0 : 1) + (options.afterReset.empty() ? 0 : 1);
  // Every step from reboot up, as far as --recover-up-to goes, looks for the modem again.
  const long long searches = std::count_if(allSteps().begin(), allSteps().end(), [&](Step step) {
    // Because this compares against the larger of upTo and Reboot, heavy steps up to Reboot are
    // counted even when --recover-up-to stops below it; this relies on Step's declared order.
    return isHeavy(step) && step <= std::max(options.upTo, Step::Reboot);
  });
  // Every step is charged kStepAtMostMs whatever upTo is. With eight steps, two counted searches,
  // the default 120 s wait and no hooks: 8×25000 + 2×120×1000 + 60000 = 500000 ms; each hook adds
  // 60000 ms per step that runsHooks accepts.
  return static_cast<long long>(allSteps().size()) * kStepAtMostMs + searches * options.rebootWaitSeconds * 1000LL +
         kBusyMs + std::count_if(allSteps().begin(), allSteps().end(), runsHooks) * hooks * kHookMs;
}

std::string recoverOptionsError(const RecoverOptions& options) {
  // Checked only after all options are parsed, since --recover may follow the options that need
  // it.
  if (options.anyGiven && !options.enabled)
    return "--recover-up-to, --recover-state, --recover-dry-run, --reboot-wait, --before-reset, --after-reset "
           "and --port-power-map need --recover";
  return {};
}

}  // namespace check::recovery
