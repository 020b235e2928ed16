#pragma once
// A time bound kept on a thread of its own: whatever keeps the thread that
// armed it busy (a port that floods the window's thread with work), the
// call comes on time unless the bound is disarmed first, by destroying it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace check {

class Watchdog {
 public:
  Watchdog(int ms, std::function<void()> onTimeOut)
      : FThread([this, ms, onTimeOut = std::move(onTimeOut)] {
          std::unique_lock<std::mutex> hold(FLock);
          if (!FDisarmed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return FDone; })) onTimeOut();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(FLock);
      FDone = true;
    }
    FDisarmed.notify_all();
    FThread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex FLock;
  std::condition_variable FDisarmed;
  bool FDone = false;
  std::thread FThread;  // last: it starts once the rest is in place
};

}  // namespace check
