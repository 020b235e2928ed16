#include "platform/Clock.h"

#include <atomic>

namespace platform {
namespace {
// Offset added to the system clock, in nanoseconds; 0 when not in a test.
std::atomic<long long> g_offsetNs{0};
}

WallTime wallNow() {
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::nanoseconds(g_offsetNs.load()));
}

void setWallClockForTest(WallTime at) {
  const auto offset = at - std::chrono::system_clock::now();
  g_offsetNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(offset).count());
}

void resetWallClock() { g_offsetNs.store(0); }

std::chrono::nanoseconds pastWholeSecond(WallTime t) {
  // Time zones differ from UTC by whole minutes, so the fraction of the
  // second is the same in local time and in UTC.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  const long long r = ns % 1000000000LL;
  return std::chrono::nanoseconds(r < 0 ? r + 1000000000LL : r);
}

}  // namespace platform
