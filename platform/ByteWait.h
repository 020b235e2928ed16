#pragma once
// One way to wait for a port's bytes: on the condition variable its
// receiving side notifies, until the caller's rule says the wait is over
// (the reply is whole, the port closed, a stop was asked) or a deadline
// passes on the steady clock of platform/Clock.h, so tests in simulated
// time drive every such wait alike. The rule is asked with the caller's
// lock held and the time of the look; a wake-up that brings nothing (a
// spurious one, or bytes the rule finds not whole yet) is one more look. A
// rule that throws ends the wait with its exception.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/Clock.h"

namespace platform {

// When a wait looks at what has come.
enum class LookPace {
  // Looks at once, then on each notification and at least every `every`,
  // the last pause cut at the deadline, so the wait ends at it:
  // kalvoran-check's exchanges and the scan's probe.
  ToTheDeadline,
  // Pauses first (the caller has looked already), then looks on each
  // notification and every `every` in whole pauses, so a deadline is seen
  // at the first look past it: the window's exchange, on its 100 ms tick.
  OnTheTick,
};

struct ByteWait {
  SteadyTime until;
  std::chrono::nanoseconds every;
  LookPace pace = LookPace::ToTheDeadline;
};

struct WaitEnd {
  bool over = false;  // the rule said so; otherwise the deadline passed
  SteadyTime at;      // the time of the last look
};

// The rule is asked before the deadline at each look, so bytes that made
// the reply whole by the deadline's look count.
WaitEnd waitForBytes(std::condition_variable& arrived, std::unique_lock<std::mutex>& lock, const ByteWait& wait,
                     const std::function<bool(SteadyTime now)>& over);

}  // namespace platform
