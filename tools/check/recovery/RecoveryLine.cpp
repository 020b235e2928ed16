/*
 * Wraps a platform TComPort for the recovery ladder with a byte buffer that the port's receive
 * callback fills under a mutex. ask clears the buffer, sends a command through sendRaw, then waits
 * on a condition variable until the buffered text parses as a reply with a final result, or the
 * wait runs out. Every write passes ladderMaySend first. dropLine is static and works on a closed
 * port; on POSIX it hangs up the line by setting its speed to B0 for a while.
 */
#include "tools/check/recovery/RecoveryLine.h"

#include <thread>

#include "platform/PortNames.h"
#include "tools/check/replies/AtReply.h"
#include "tools/check/recovery/Ladder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace check::recovery {

namespace {

// Any speed other than 9600, 57600 for example, is opened at 115200.
platform::TBaudRate rateOf(int baud) { return baud == 9600 ? platform::br9600 : platform::br115200; }

}  // namespace

RecoveryLine::RecoveryLine() {
  FPort.SetFlowControl([] {
    platform::TComFlowControl flow;
    flow.ControlDTR = platform::dtrEnable;
    flow.ControlRTS = platform::rtsEnable;
    return flow;
  }());
  // Runs from the port's receive callback. The bytes are read before the lock is taken, and only
  // the newest 4096 buffered bytes are kept, so a chatty modem cannot grow the buffer without
  // bound.
  FPort.OnRxChar = [this](int count) {
    const std::string bytes = FPort.ReadStr(count);
    std::lock_guard<std::mutex> lock(FLock);
    FBytes += bytes;
    if (FBytes.size() > 4096) FBytes.erase(0, FBytes.size() - 4096);
    FArrived.notify_all();
  };
}

RecoveryLine::~RecoveryLine() { close(); }

void RecoveryLine::open(const std::string& portName, int baud) {
  // Closing first lets the same object reopen under another port name.
  FPort.Close();
  FPort.SetPort(portName);
  FPort.SetBaudRate(rateOf(baud));
  FPort.Open();
}

void RecoveryLine::close() { FPort.Close(); }

bool RecoveryLine::isOpen() const { return FPort.Connected(); }

bool RecoveryLine::sendRaw(const std::string& bytes) {
  // When ladderMaySend refuses, nothing is written and the caller sees false, the same as a port
  // error.
  if (!ladderMaySend(bytes)) return false;
  try {
    FPort.WriteStr(bytes);
    return true;
  } catch (const platform::EComPort&) {
    return false;
  }
}

void RecoveryLine::drain(milliseconds quiet) {
  std::this_thread::sleep_for(quiet);
  std::lock_guard<std::mutex> lock(FLock);
  FBytes.clear();
}

std::optional<std::string> RecoveryLine::ask(const std::string& command, milliseconds wait) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Cleared before sending so that bytes from an earlier exchange cannot satisfy the wait below.
    FBytes.clear();
  }
  if (!sendRaw(command + "\r")) return std::nullopt;
  std::unique_lock<std::mutex> lock(FLock);
  // The predicate reparses the whole buffer on each wake-up, and the wait ends after `wait` even
  // if the modem keeps sending without a final result.
  const bool answered = FArrived.wait_for(lock, wait, [&] { return at::readReply(FBytes, command).final.has_value(); });
  if (!answered) return std::nullopt;
  // Returns everything buffered since the send, not just the final result line.
  return FBytes;
}

bool RecoveryLine::dropLine(const std::string& portName, milliseconds hold) {
#ifdef _WIN32
  (void)portName;
  std::this_thread::sleep_for(hold);  // closing the port dropped DTR already
  return true;
#else
  const std::optional<std::string> path = platform::devicePathFor(portName);
  if (!path) return false;
  // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps the open
  // from waiting on the modem's carrier.
  const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios saved{};
  bool dropped = false;
  if (::tcgetattr(fd, &saved) == 0) {
    termios zero = saved;
    ::cfsetospeed(&zero, B0);
    ::cfsetispeed(&zero, B0);
    // Output speed B0 tells the driver to hang up, which drops DTR. The saved settings are
    // restored after the hold either way, and the return value only says whether the drop was
    // applied.
    dropped = ::tcsetattr(fd, TCSANOW, &zero) == 0;
    std::this_thread::sleep_for(hold);
    ::tcsetattr(fd, TCSANOW, &saved);
  }
  ::close(fd);
  return dropped;
#endif
}

}  // namespace check::recovery
