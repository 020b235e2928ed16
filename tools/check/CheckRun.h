#pragma once
// One kalvoran-check run: the window's own START TEST, worker and test send
// on windows that are never shown, one window per port, all at once.
#include <chrono>

#include "tools/check/CheckOptions.h"

namespace check {

// The longest self-test is about 40 s of time-outs; this leaves room for a
// slow machine without letting a stuck run hang a script for ever. Each
// port's self-test has this bound of its own.
constexpr int kLongestRunMs = 120000;
// The whole run's bound, kept on a thread of its own, gives the window's
// thread this much longer than the ports' own bounds to come back with the
// report before it prints what it has and ends the process itself.
constexpr int kWatchdogGraceMs = 1000;
// A --health exchange's time-out, in the seconds SendATCommand counts.
constexpr int kHealthTimeOutSeconds = 3;

// Checks every port (the self-test, --repeat's further runs, --health and
// the test send when asked for), prints the report on standard output or
// into --output's file and returns the exit status. Needs the application
// object; `started` is what trace times count from.
int runCheck(const CheckOptions& options, std::chrono::steady_clock::time_point started);

}  // namespace check
