// The one wait for a port's bytes: it ends when the caller's rule says so
// or at its deadline, whatever wakes it meanwhile, and looks as its pace
// says. Each case runs a line of its own: a receiving side that appends
// bytes or closes the port (notifying, or silently as a port that goes
// away does), or notifies with nothing new.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/ByteWait.h"

namespace {

using platform::LookPace;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

enum class Event {
  None,
  WholeAtOnce,     // the reply is whole before the wait begins
  InTwoParts,      // "O" at `at`, "K\r\n" twice as late, each notified
  SpuriousWakes,   // notifications every 5 ms with nothing new
  ClosedNotified,  // the port closes at `at`, and the closing wakes the wait
  ClosedSilently,  // the port closes at `at` without a notification
};

struct WaitCase {
  const char* name;
  LookPace pace;
  milliseconds every;
  milliseconds until;  // after the start
  Event event;
  milliseconds at;
  bool over;             // the rule ended the wait (else the deadline)
  milliseconds atLeast;  // the wait lasted at least this long
  int looks;             // how often the rule was asked: at least, or
  bool exactly;          // exactly (where no pause comes before the end)
};

// Bounds below are what the wait promises; the upper bound only says it
// ended long before the 10 s of a deadline or a pause it must not wait out.
constexpr milliseconds kLong = 10s;
constexpr milliseconds kWellBefore = 5s;

const WaitCase kCases[] = {
    {"deadline passes, nothing comes", LookPace::ToTheDeadline, 20ms, 300ms, Event::None, 0ms, false, 300ms, 2, false},
    {"the last pause is cut at the deadline", LookPace::ToTheDeadline, kLong, 200ms, Event::None, 0ms, false, 200ms, 2,
     false},
    {"bytes arrive before the deadline, whole in two parts", LookPace::ToTheDeadline, kLong, kLong, Event::InTwoParts,
     60ms, true, 120ms, 3, false},
    {"whole at once: no pause", LookPace::ToTheDeadline, kLong, kLong, Event::WholeAtOnce, 0ms, true, 0ms, 1, true},
    {"spurious wake-ups neither end it nor put its deadline off", LookPace::ToTheDeadline, kLong, 300ms,
     Event::SpuriousWakes, 0ms, false, 300ms, 10, false},
    {"port closed while waiting, the closing notifies", LookPace::ToTheDeadline, kLong, kLong, Event::ClosedNotified,
     100ms, true, 100ms, 2, false},
    {"port closed silently: seen at the next look", LookPace::OnTheTick, 50ms, kLong, Event::ClosedSilently, 100ms,
     true, 100ms, 2, false},
    {"on the tick: a pause before the first look", LookPace::OnTheTick, 200ms, kLong, Event::WholeAtOnce, 0ms, true,
     200ms, 1, true},
    {"on the tick: a deadline is seen at the first look past it", LookPace::OnTheTick, 300ms, 0ms, Event::None, 0ms,
     false, 300ms, 1, true},
};

// One port's receiving side, as the window's handler and the trace hooks
// keep it: bytes and a closed flag under a lock, a notification per change.
struct Line {
  std::mutex lock;
  std::condition_variable arrived;
  std::string bytes;
  bool closed = false;

  void change(const std::function<void()>& what, bool notify = true) {
    {
      std::lock_guard<std::mutex> hold(lock);
      what();
    }
    if (notify) arrived.notify_all();
  }
};

void play(Line& line, const WaitCase& c, const std::atomic<bool>& ended) {
  switch (c.event) {
    case Event::None:
    case Event::WholeAtOnce:
      return;
    case Event::InTwoParts:
      std::this_thread::sleep_for(c.at);
      line.change([&] { line.bytes += "O"; });
      std::this_thread::sleep_for(c.at);
      line.change([&] { line.bytes += "K\r\n"; });
      return;
    case Event::SpuriousWakes:
      while (!ended) {
        line.arrived.notify_all();
        std::this_thread::sleep_for(5ms);
      }
      return;
    case Event::ClosedNotified:
    case Event::ClosedSilently:
      std::this_thread::sleep_for(c.at);
      line.change([&] { line.closed = true; }, c.event == Event::ClosedNotified);
      return;
  }
}

TEST(ByteWait, EndsByItsRuleOrItsDeadline) {
  for (const WaitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Line line;
    if (c.event == Event::WholeAtOnce) line.bytes = "OK\r\n";
    int looks = 0;
    std::atomic<bool> ended{false};
    const auto start = platform::steadyNow();
    std::thread side([&] { play(line, c, ended); });
    std::unique_lock<std::mutex> hold(line.lock);
    const platform::WaitEnd end =
        platform::waitForBytes(line.arrived, hold, {start + c.until, c.every, c.pace}, [&](platform::SteadyTime) {
          ++looks;
          return line.bytes == "OK\r\n" || line.closed;
        });
    hold.unlock();
    const auto lasted = platform::steadyNow() - start;
    ended = true;
    side.join();
    EXPECT_EQ(end.over, c.over);
    if (!c.over) {
      EXPECT_GE(end.at, start + c.until);
    }
    EXPECT_GE(end.at - start, c.atLeast);
    EXPECT_LT(lasted, kWellBefore);
    if (c.exactly) {
      EXPECT_EQ(looks, c.looks);
    } else {
      EXPECT_GE(looks, c.looks);
    }
  }
}

// A rule that throws (the window's refused write) ends the wait with it.
TEST(ByteWait, ARuleThatThrowsEndsTheWait) {
  Line line;
  std::unique_lock<std::mutex> hold(line.lock);
  const platform::ByteWait wait{platform::steadyNow() + kLong, 20ms};
  EXPECT_THROW(platform::waitForBytes(line.arrived, hold, wait,
                                      [](platform::SteadyTime) -> bool { throw std::runtime_error("refused"); }),
               std::runtime_error);
  EXPECT_TRUE(hold.owns_lock());
}

// On the simulated clock the deadline is exact: a wait to 1 s is still
// waiting at 999 ms and ends at 1 s, with the time of that look.
TEST(ByteWait, EndsAtItsDeadlineOnTheSimulatedClock) {
  for (const LookPace pace : {LookPace::ToTheDeadline, LookPace::OnTheTick}) {
    platform::startSimulatedTime(std::chrono::system_clock::now());
    Line line;
    const auto start = platform::steadyNow();
    std::atomic<bool> ended{false};
    platform::WaitEnd end;
    std::thread waiting([&] {
      std::unique_lock<std::mutex> hold(line.lock);
      end = platform::waitForBytes(line.arrived, hold, {start + 1s, 100ms, pace},
                                   [&](platform::SteadyTime) { return !line.bytes.empty(); });
      ended = true;
    });
    const auto seenAfter = [&ended](unsigned long long reads) {
      const auto real = std::chrono::steady_clock::now();
      while (platform::simulatedClockReads() < reads + 2 && !ended &&
             std::chrono::steady_clock::now() - real < kWellBefore)
        std::this_thread::sleep_for(200us);
    };
    seenAfter(platform::advanceSimulatedTime(999ms));
    EXPECT_FALSE(ended);
    seenAfter(platform::advanceSimulatedTime(1ms));
    waiting.join();
    platform::resetWallClock();
    EXPECT_FALSE(end.over);
    EXPECT_EQ(end.at, start + 1s);
  }
}

}  // namespace
