#pragma once
// Simulated time for serial tests: both clocks stand still until the test
// moves them, so a time-out runs in no time and ends at an exact moment.
// Bytes still cross the pseudo-terminal in real time; a test that expects a
// reply waits for it (in real time) before it moves the clock past a deadline.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "shell/percobaan.h"

class SimulatedClock {
 public:
  // Starts at `millisIntoSecond` past a whole second of the present time.
  explicit SimulatedClock(int millisIntoSecond = 0) {
    using namespace std::chrono;
    platform::startSimulatedTime(floor<seconds>(system_clock::now()) + milliseconds(millisIntoSecond));
  }
  explicit SimulatedClock(platform::WallTime at) { platform::startSimulatedTime(at); }
  ~SimulatedClock() { platform::resetWallClock(); }
  SimulatedClock(const SimulatedClock&) = delete;
  SimulatedClock& operator=(const SimulatedClock&) = delete;

  // Moves both clocks by `step`, then waits (in real time, at most
  // `realCapMs`) until a waiting loop has read the clock `checks` times
  // since, or `settled` holds; so what the loop decides at the new time has
  // been decided when this returns. Window events are processed meanwhile.
  void advance(std::chrono::milliseconds step, const std::function<bool()>& settled = {}, int checks = 2,
               int realCapMs = 2000) {
    const unsigned long long readsBefore = platform::advanceSimulatedTime(step);
    FElapsed += step;
    QElapsedTimer real;
    real.start();
    while (platform::simulatedClockReads() < readsBefore + checks && !(settled && settled()) &&
           real.elapsed() < realCapMs) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // Moves the clock to `at` after the start.
  void advanceTo(std::chrono::milliseconds at, const std::function<bool()>& settled = {}) {
    if (at > FElapsed) advance(at - FElapsed, settled);
  }

  // Moves the clock in steps until `done` holds (checked with window events
  // processed) or `limit` has passed; each step lets at least `realFloorMs`
  // of real time pass, so replies of the modem keep up. Returns whether done.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(120),
                std::chrono::milliseconds step = std::chrono::milliseconds(100), int realFloorMs = 5) {
    while (FElapsed < limit) {
      QCoreApplication::processEvents();
      if (done()) return true;
      QElapsedTimer real;
      real.start();
      advance(step, done, 2, 50);
      while (real.elapsed() < realFloorMs && !done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QCoreApplication::processEvents();
    return done();
  }

  // Simulated time since the start.
  std::chrono::milliseconds elapsed() const { return FElapsed; }

 private:
  std::chrono::milliseconds FElapsed{0};
};

// One exchange on a thread of its own, as the worker runs it, while the
// test moves the clock.
class BackgroundExchange {
 public:
  BackgroundExchange(TFRMain& form, std::string command, int timeOut, std::string ok = "OK\r\n",
                     std::string error = "ERROR")
      : FReply("<unset>") {
    const unsigned long long readsBefore = platform::simulatedClockReads();
    FThread = std::thread([this, &form, command, timeOut, ok, error] {
      form.SendATCommand(command, timeOut, ok, error, FReply);
      FFinished = true;
    });
    // Its deadlines are fixed and its wait has checked the clock once
    // before the test moves the clock.
    QElapsedTimer real;
    real.start();
    while (platform::simulatedClockReads() < readsBefore + 2 && !FFinished && real.elapsed() < 5000)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // An exchange a failed test left waiting is ended by moving simulated
  // time past any deadline, so the test reports instead of hanging.
  ~BackgroundExchange() {
    if (!FFinished) platform::advanceSimulatedTime(std::chrono::hours(1));
    join();
  }
  BackgroundExchange(const BackgroundExchange&) = delete;
  BackgroundExchange& operator=(const BackgroundExchange&) = delete;

  bool finished() const { return FFinished; }
  std::function<bool()> finishedTest() const {
    return [this] { return finished(); };
  }
  // The reply, once finished.
  std::string reply() {
    join();
    return FReply;
  }

 private:
  void join() {
    if (FThread.joinable()) FThread.join();
  }
  std::string FReply;
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

// START TEST through the window with the command line, run to its end in
// simulated time. `realFloorMs` of real time pass per 100 ms step, so a
// modem that answers keeps up; 0 for a silent one.
inline std::unique_ptr<TFRMain> runSelfTestSimulated(SimulatedClock& clock, const std::string& argument,
                                                     int realFloorMs = 10) {
  auto form = std::make_unique<TFRMain>(argument);
  if (!clock.runUntil([&] { return form->WaitForSequence(0); }, std::chrono::seconds(120),
                      std::chrono::milliseconds(100), realFloorMs))
    qWarning("self-test did not end in simulated time");
  return form;
}
