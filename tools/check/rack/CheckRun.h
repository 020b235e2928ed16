#pragma once
// One kalvoran-check run: the window's own START TEST, worker and test send
// on windows that are never shown, one window per port, --jobs at once.
#include <chrono>
#include <functional>
#include <vector>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/report/PortReport.h"

namespace check {

// Checks every port (the self-test, --repeat's further runs, --health and
// the test send when asked for), prints the report on standard output or
// into --output's file and returns the exit status. Needs the application
// object; `started` is what trace times count from.
// `seen`, when given, is handed the finished reports before they are printed.
using ReportsSeen = std::function<void(const std::vector<PortReport>&)>;
int runCheck(const CheckOptions& options, std::chrono::steady_clock::time_point started, const ReportsSeen& seen = {});

}  // namespace check
