#include "platform/Clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {
// Offset added to the system clock, in nanoseconds; 0 when not in a test.
std::atomic<long long> g_offsetNs{0};

// Simulated time; `on` is read without the lock on every clock reading, so
// the real clocks cost nothing more than before.
struct SimulatedTime {
  std::atomic<bool> on{false};
  std::mutex lock;
  std::condition_variable moved;
  SteadyTime steady;
  WallTime wall;
  unsigned long long reads = 0;
};
SimulatedTime g_simulated;

constexpr std::chrono::milliseconds kSimulatedSlice{1};
}  // namespace

WallTime wallNow() {
  if (g_simulated.on) {
    std::lock_guard<std::mutex> hold(g_simulated.lock);
    return g_simulated.wall;
  }
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(g_offsetNs.load()));
}

SteadyTime steadyNow() {
  if (g_simulated.on) {
    std::lock_guard<std::mutex> hold(g_simulated.lock);
    ++g_simulated.reads;
    return g_simulated.steady;
  }
  return std::chrono::steady_clock::now();
}

void waitSteady(std::condition_variable& arrived, std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds pause) {
  arrived.wait_for(lock, g_simulated.on ? std::chrono::nanoseconds(kSimulatedSlice) : pause);
}

void sleepSteady(std::chrono::nanoseconds pause) {
  if (!g_simulated.on) {
    std::this_thread::sleep_for(pause);
    return;
  }
  std::unique_lock<std::mutex> hold(g_simulated.lock);
  const SteadyTime end = g_simulated.steady + pause;
  g_simulated.moved.wait(hold, [end] { return !g_simulated.on || g_simulated.steady >= end; });
}

void setWallClockForTest(WallTime at) {
  const auto offset = at - std::chrono::system_clock::now();
  g_offsetNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(offset).count());
}

void resetWallClock() {
  g_offsetNs.store(0);
  std::lock_guard<std::mutex> hold(g_simulated.lock);
  g_simulated.on = false;
  g_simulated.moved.notify_all();
}

void startSimulatedTime(WallTime wallAt) {
  std::lock_guard<std::mutex> hold(g_simulated.lock);
  g_simulated.steady = std::chrono::steady_clock::now();
  g_simulated.wall = wallAt;
  g_simulated.reads = 0;
  g_simulated.on = true;
}

unsigned long long advanceSimulatedTime(std::chrono::nanoseconds step) {
  std::lock_guard<std::mutex> hold(g_simulated.lock);
  g_simulated.steady += step;
  g_simulated.wall += std::chrono::duration_cast<WallTime::duration>(step);
  g_simulated.moved.notify_all();
  return g_simulated.reads;
}

unsigned long long simulatedClockReads() {
  std::lock_guard<std::mutex> hold(g_simulated.lock);
  return g_simulated.reads;
}

std::chrono::nanoseconds pastWholeSecond(WallTime t) {
  // Time zones differ from UTC by whole minutes, so the fraction of the
  // second is the same in local time and in UTC.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  const long long r = ns % 1000000000LL;
  return std::chrono::nanoseconds(r < 0 ? r + 1000000000LL : r);
}

}  // namespace platform
