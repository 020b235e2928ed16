#include "platform/ByteWait.h"

#include <algorithm>

namespace platform {

WaitEnd waitForBytes(std::condition_variable& arrived, std::unique_lock<std::mutex>& lock, const ByteWait& wait,
                     const std::function<bool(SteadyTime now)>& over) {
  if (wait.pace == LookPace::OnTheTick) waitSteady(arrived, lock, wait.every);
  for (;;) {
    const SteadyTime now = steadyNow();
    if (over(now)) return {true, now};
    if (now >= wait.until) return {false, now};
    const std::chrono::nanoseconds left = wait.until - now;
    waitSteady(arrived, lock, wait.pace == LookPace::ToTheDeadline ? std::min(wait.every, left) : wait.every);
  }
}

}  // namespace platform
