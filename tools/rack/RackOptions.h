#pragma once
// The command line of kalvoran-rack, after Qt has taken its own options:
//   kalvoran-rack [--every MINUTES] [--map DIR] [kalvoran-check's options] [ITEMS...]
// Without --ports and ITEMS it is kalvoran-check's --ports scan (with
// --map DIR: --ports scan --map DIR) with the default settings
// (RackOptions.cpp's usage text says which).
// Every option means what it means to kalvoran-check (--ports, --health,
// --ussd, --jobs ...), whose parser reads them; --json, --prometheus,
// --output and --trace are the checker's outputs and have no place here.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/options/CheckOptions.h"

namespace rack {

// --every takes at most a day.
constexpr int kMaxEveryMinutes = 24 * 60;

struct RackOptions {
  check::CheckOptions check;
  int everyMinutes = 0;  // 0: only when asked
};

struct ParsedRackArguments {
  std::optional<RackOptions> options;  // nothing when the line is wrong
  std::string error;
};

ParsedRackArguments parseRackArguments(const std::vector<std::string>& arguments);

extern const char* const kRackUsage;

}  // namespace rack
