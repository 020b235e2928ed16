#pragma once
// The clocks behind a seam. Exchanges fix their deadlines on the steady
// clock and read the fraction of the current second from the wall clock;
// log entries read their date and time from the wall clock.
//
// A test can make the wall clock read any moment (23:59:59.500, x.000),
// from then on running at real speed; or it can put both clocks into
// simulated time, where they stand still until the test moves them, so
// that a 20 s time-out runs in no time and ends at an exact moment.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

using WallTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;

WallTime wallNow();
SteadyTime steadyNow();

// A pause of a waiting loop: waits on `arrived` (its lock held) until it is
// notified or `pause` has passed. In simulated time it returns after a
// short real slice, so the loop reads the simulated clock again.
void waitSteady(std::condition_variable& arrived, std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds pause);
// Sleeps until `pause` has passed on the steady clock.
void sleepSteady(std::chrono::nanoseconds pause);

// From now on wallNow() reads `at`, advancing with real time.
void setWallClockForTest(WallTime at);
// Back to the real clocks, ending simulated time too.
void resetWallClock();

// Simulated time: both clocks stand still, the wall clock at `wallAt`,
// until advanceSimulatedTime moves both by the same step.
void startSimulatedTime(WallTime wallAt);
// Moves both clocks; returns how often the steady clock had been read
// until then, for simulatedClockReads.
unsigned long long advanceSimulatedTime(std::chrono::nanoseconds step);
// How often the simulated steady clock has been read: a waiting loop reads
// it at each check, so a count past the one advanceSimulatedTime returned
// shows that a check has seen the new time.
unsigned long long simulatedClockReads();

// How far `t` is past its whole second, in local time (0 up to 1 s).
std::chrono::nanoseconds pastWholeSecond(WallTime t);

}  // namespace platform
