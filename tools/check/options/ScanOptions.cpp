#include "tools/check/options/ScanOptions.h"

#include <algorithm>
#include <cctype>

namespace check {

namespace {

bool parseJobs(const std::string& text, int& jobs) {
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  jobs = std::stoi(text);
  return jobs >= 1;
}

}  // namespace

bool parseScanArguments(const std::vector<std::string>& arguments, ScanOptions& options, std::string& error) {
  bool devicesOnly = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (devicesOnly || arg.empty() || arg[0] != '-') {
      options.devices.push_back(arg);
    } else if (arg == "--") {
      devicesOnly = true;
    } else if (arg == "--scan") {
      continue;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--map" && i + 1 < arguments.size() && !arguments[i + 1].empty()) {
      options.mapDir = arguments[++i];
    } else if (arg == "--map-by" && i + 1 < arguments.size() &&
               (arguments[i + 1] == "slot" || arguments[i + 1] == "sim")) {
      options.mapBySim = arguments[++i] == "sim";
    } else if (arg == "--jobs") {
      if (i + 1 == arguments.size() || !parseJobs(arguments[++i], options.jobs)) {
        error = "--jobs takes a number from 1 to 9999";
        return false;
      }
    } else {
      error = "--scan does not go with " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace check
