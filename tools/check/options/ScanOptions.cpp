#include "tools/check/options/ScanOptions.h"

#include <algorithm>
#include <cctype>

#include "tools/check/text/ByteText.h"

namespace check {

namespace {

bool parseJobs(const std::string& text, int& jobs) {
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  jobs = std::stoi(text);
  return jobs >= 1;
}

// The value after option `i`, nothing when there is none or it is another option.
const std::string* valueAfter(const std::vector<std::string>& arguments, size_t& i) {
  if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1][0] == '-') return nullptr;
  return &arguments[++i];
}

// --map and --map-by; false with the error when their values are wrong.
bool parseMapOption(const std::vector<std::string>& arguments, size_t& i, ScanOptions& options, std::string& error) {
  const std::string& option = arguments[i];
  const std::string* value = valueAfter(arguments, i);
  if (option == "--map") {
    if (!value) error = "--map needs a folder, such as --scan --map /var/lib/kalvoran/ports";
    if (value) options.mapDir = *value;
  } else if (!value) {
    error = "--map-by needs slot or sim, such as --map-by sim";
  } else if (*value != "slot" && *value != "sim") {
    error = "--map-by takes slot or sim, not " + displayText(*value);
  } else {
    options.mapBySim = *value == "sim";
  }
  return error.empty();
}

}  // namespace

bool parseScanArguments(const std::vector<std::string>& arguments, ScanOptions& options, std::string& error) {
  bool devicesOnly = false, mapBy = false;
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
    } else if (arg == "--map" || arg == "--map-by") {
      mapBy = mapBy || arg == "--map-by";
      if (!parseMapOption(arguments, i, options, error)) return false;
    } else if (arg == "--jobs") {
      if (i + 1 == arguments.size() || !parseJobs(arguments[++i], options.jobs)) {
        error = "--jobs takes a number from 1 to 9999";
        return false;
      }
    } else {
      error = "--scan does not go with " + displayText(arg);
      return false;
    }
  }
  if (mapBy && options.mapDir.empty()) error = "--map-by goes with --map DIR, such as --scan --map DIR --map-by sim";
  return error.empty();
}

}  // namespace check
