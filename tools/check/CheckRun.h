#pragma once
// One kalvoran-check run: the window's own START TEST, worker and test send
// on a window that is never shown.
#include <chrono>

#include "tools/check/CheckOptions.h"

namespace check {

// The longest self-test is about 40 s of time-outs; this leaves room for a
// slow machine without letting a stuck run hang a script for ever.
constexpr int kLongestRunMs = 120000;
// The bound's own thread gives the window's thread this much longer to
// come back with the report before it ends the process itself.
constexpr int kWatchdogGraceMs = 1000;

// Runs the self-test (and the test send when asked for), prints the report
// on standard output and returns the exit status. Needs the application
// object; `started` is what trace times count from.
int runCheck(const CheckOptions& options, std::chrono::steady_clock::time_point started);

}  // namespace check
