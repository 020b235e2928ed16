#pragma once
// --trace: every byte each port writes and reads, as trace lines on
// standard error. They come from the workers, the ports' event threads and
// the window's thread; the lock keeps lines whole and their times in order.
// With several ports each line names its port after the time.
#include <chrono>
#include <mutex>
#include <string>

namespace check {

class ConversationTrace {
 public:
  // Times count from `started`.
  explicit ConversationTrace(std::chrono::steady_clock::time_point started) : FStarted(started) {}

  // `port` empty: the run has one port, and its lines name none.
  void record(const std::string& port, bool outgoing, const std::string& bytes);

 private:
  std::mutex FLock;
  const std::chrono::steady_clock::time_point FStarted;
};

}  // namespace check
