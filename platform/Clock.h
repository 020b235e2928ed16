#pragma once
// The wall clock behind a seam: exchanges read the fraction of the current
// second from it, and log entries their date and time. A test can make it
// read any moment (23:59:59.500, x.000) without waiting for the real clock;
// from then on it runs at the speed of the steady clock.
#include <chrono>

namespace platform {

using WallTime = std::chrono::system_clock::time_point;

WallTime wallNow();
// From now on wallNow() reads `at`, advancing with real time.
void setWallClockForTest(WallTime at);
void resetWallClock();

// How far `t` is past its whole second, in local time (0 up to 1 s).
std::chrono::nanoseconds pastWholeSecond(WallTime t);

}  // namespace platform
