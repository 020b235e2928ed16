#pragma once
// Which ports a kalvoran-check run checks: the ITEMS of each port, in the
// order given, and the settings texts its window will show.
#include <string>
#include <vector>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/report/PortReport.h"

namespace check {

struct Plan {
  std::vector<std::string> items;
  std::vector<std::string> portTexts;
  std::vector<std::string> modelTexts;
  std::string error;            // the line is wrong: why
  std::vector<PairLink> pairs;  // --pair or --pairs ring: who sends to whom
};

// The plan of the command line: --ports' list, else each ITEMS given.
Plan planOf(const CheckOptions& options);

// What each port shows until it finishes: not ended within `boundMs`.
std::vector<PortReport> unfinishedReports(const Plan& plan, long long boundMs);

}  // namespace check
