#pragma once
// The recovery ladder's own line to a modem: opened, written and read
// outside the window, once the window's self-test has closed the port.
// Every wait is bounded; every command passes ladderMaySend first.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ComPort.h"

namespace check::recovery {

using std::chrono::milliseconds;

class RecoveryLine {
 public:
  RecoveryLine();
  ~RecoveryLine();
  RecoveryLine(const RecoveryLine&) = delete;
  RecoveryLine& operator=(const RecoveryLine&) = delete;

  // Opens `portName` (a COMn) at the speed; raises platform::EComPort.
  void open(const std::string& portName, int baud);
  void close();
  bool isOpen() const;

  // Writes the bytes as they are (ESC, "+++"); false when the port refused.
  bool sendRaw(const std::string& bytes);
  // Reads and forgets what comes within `quiet`.
  void drain(milliseconds quiet);
  // The command with "\r"; the reply once it holds a final result, nothing
  // after `wait` (or when the ladder may not send it).
  std::optional<std::string> ask(const std::string& command, milliseconds wait);

  // Drops the line as closing with DTR dropped does: on Linux the speed
  // set to B0 for `hold`. The port must be closed; false when it could not.
  static bool dropLine(const std::string& portName, milliseconds hold);

 private:
  std::mutex FLock;
  std::condition_variable FArrived;
  std::string FBytes;
  platform::TComPort FPort;
};

}  // namespace check::recovery
