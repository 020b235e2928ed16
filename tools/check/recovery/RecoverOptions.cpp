#include "tools/check/recovery/RecoverOptions.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace check::recovery {

namespace {

constexpr int kMostRebootWaitSeconds = 3600;

std::optional<int> secondsValue(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::stoi(text);
  if (value < 1 || value > kMostRebootWaitSeconds) return std::nullopt;
  return value;
}

// --port-power-map FILE, read now so that a wrong map stops the run before any port is touched.
std::string readPortPowerMap(const std::string* file, PortPowerMap& map) {
  if (!file || file->empty()) return "--port-power-map needs a FILE";
  std::ifstream in(*file, std::ios::binary);
  if (!in) return "--port-power-map " + *file + ": cannot be read";
  std::ostringstream text;
  text << in.rdbuf();
  map.clear();
  const std::string why = parsePortPowerMap(text.str(), map);
  return why.empty() ? why : "--port-power-map " + *file + ": " + why;
}

}  // namespace

std::vector<std::string> commandWords(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::optional<std::string> parseRecoverOption(const std::vector<std::string>& arguments, size_t& i,
                                              RecoverOptions& options) {
  const std::string& option = arguments[i];
  auto value = [&]() -> const std::string* { return i + 1 < arguments.size() ? &arguments[++i] : nullptr; };
  if (option == "--recover") {
    options.enabled = true;
    return std::string();
  }
  if (option.rfind("--recover-", 0) != 0 && option != "--reboot-wait" && option != "--before-reset" &&
      option != "--after-reset" && option != "--port-power-map")
    return std::nullopt;
  options.anyGiven = true;
  if (option == "--recover-dry-run") {
    options.dryRun = true;
  } else if (option == "--recover-up-to") {
    const std::string* name = value();
    const std::optional<Step> step = name ? stepNamed(*name) : std::nullopt;
    if (!step)
      return std::string(
          "--recover-up-to needs a STEP: escape, reopen, data-escape, radio, reboot, usb-reset, "
          "usb-reauth or port-power");
    options.upTo = *step;
  } else if (option == "--recover-state") {
    const std::string* dir = value();
    if (!dir || dir->empty()) return std::string("--recover-state needs a DIR");
    options.stateDir = *dir;
  } else if (option == "--reboot-wait") {
    const std::string* text = value();
    const std::optional<int> seconds = text ? secondsValue(*text) : std::nullopt;
    if (!seconds) return "--reboot-wait needs SECONDS from 1 to " + std::to_string(kMostRebootWaitSeconds);
    options.rebootWaitSeconds = *seconds;
  } else if (option == "--before-reset" || option == "--after-reset") {
    const std::string* command = value();
    std::vector<std::string> words = command ? commandWords(*command) : std::vector<std::string>{};
    if (words.empty()) return option + " needs a CMD";
    (option == "--before-reset" ? options.beforeReset : options.afterReset) = std::move(words);
  } else if (option == "--port-power-map") {
    if (std::string why = readPortPowerMap(value(), options.portPowerMap); !why.empty()) return why;
  } else {
    return std::nullopt;
  }
  return std::string();
}

long long ladderBoundMs(const RecoverOptions& options) {
  if (!options.enabled) return 0;
  constexpr long long kStepAtMostMs = 25000;  // a step's own waits and the check of what it mended
  constexpr long long kBusyMs = 60000;
  constexpr long long kHookMs = 60000;
  const long long hooks = (options.beforeReset.empty() ? 0 : 1) + (options.afterReset.empty() ? 0 : 1);
  // Every step from reboot up, as far as --recover-up-to goes, looks for the modem again.
  const long long searches = std::count_if(allSteps().begin(), allSteps().end(), [&](Step step) {
    return isHeavy(step) && step <= std::max(options.upTo, Step::Reboot);
  });
  return static_cast<long long>(allSteps().size()) * kStepAtMostMs + searches * options.rebootWaitSeconds * 1000LL +
         kBusyMs + std::count_if(allSteps().begin(), allSteps().end(), runsHooks) * hooks * kHookMs;
}

std::string recoverOptionsError(const RecoverOptions& options) {
  if (options.anyGiven && !options.enabled)
    return "--recover-up-to, --recover-state, --recover-dry-run, --reboot-wait, --before-reset, --after-reset "
           "and --port-power-map need --recover";
  return {};
}

}  // namespace check::recovery
