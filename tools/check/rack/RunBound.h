#pragma once
// How long a kalvoran-check run may take: each port's self-test has a
// bound of its own, and the whole run one kept on a thread of its own.
#include <cstddef>
#include <string>

#include "tools/check/options/CheckOptions.h"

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

// Why a port that ran past its bound has no result.
std::string didNotEnd();

// How many ports are checked at once: --jobs, else kDefaultJobs.
size_t jobsOf(const CheckOptions& options, size_t ports);

// The whole run's bound: every round of --jobs ports, each with all its
// self-tests, health exchanges and test send at their longest.
long long wholeRunBoundMs(const CheckOptions& options, size_t ports);

}  // namespace check
