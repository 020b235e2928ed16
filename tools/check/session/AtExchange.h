#pragma once
// kalvoran-check's own AT exchanges (--health, the network proofs): the
// command goes out through the window's port, but the wait is ours, on the
// bytes the port's trace hook sees, and it lasts until the reply is whole
// (ReplyWatch): a final result line complete with its code, or the
// command's own answer line and then a quiet moment for a modem that sends
// no OK after it. The window's self-test keeps its own marker rule.
//
// An exchange that timed out may still be answered later, inside the next
// one, which would then read the wrong reply (a late AT+CGMI read as the
// model; a late AT+CMGR=5 read as place 6's). So after a time-out the next
// exchange first gets back in step: it sends AT and waits until an OK of
// its own (one that follows no answer lines) has come and the line has
// stayed quiet a moment. An exchange is in step only when it began so and
// ended with its own final line.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "tools/check/replies/ReplyWatch.h"

namespace check {

// Writes a command (without its "\r") to the port, returning once it went
// out or `timeOutSeconds` passed: the window's exchange, or a test's fake.
using CommandWriter = std::function<void(const std::string& command, int timeOutSeconds)>;

// The bytes the port sees, from its trace hook (the port's event thread).
// An exchange arms it with its command; bytes read before that command has
// gone out belong to no exchange and are dropped.
class PortBytes {
 public:
  // Its times are read with platform::steadyNow, on this clock.
  using Clock = std::chrono::steady_clock;

  void seen(bool outgoing, const std::string& bytes);
  // A new exchange of `command` (without its "\r").
  void arm(const std::string& command);
  struct Snapshot {
    bool sent = false;  // the armed command went out
    std::string bytes;  // read since then
    std::optional<at::FinalResult> final;
    bool answered = false;
    Clock::time_point lastArrival;  // of any byte; the arming time before one came
  };
  // Waits until `done` says so of what has come (looked at on each arrival
  // and every few milliseconds, for rules that count quiet time), `until`
  // has passed or `stop` is set; what was received.
  Snapshot waitUntil(const std::function<bool(const Snapshot&, Clock::time_point now)>& done, Clock::time_point until,
                     const std::atomic<bool>& stop);
  // The bytes read since the port opened or since forgetReceived (the
  // self-test's conversation), at most ReplyWatch's bound.
  std::string received();
  void forgetReceived();

 private:
  Snapshot snapshotLocked() const;

  std::mutex FLock;
  std::condition_variable FArrived;
  std::string FCommand;
  bool FArmed = false;
  bool FSent = false;
  std::optional<ReplyWatch> FWatch;
  ReplyWatch FAll{""};  // everything read, for what the self-test met
  Clock::time_point FLastArrival{};
};

struct Exchanged {
  bool sent = false;      // the command went out
  bool timedOut = false;  // neither a final line nor a quiet after its own answer
  bool answered = false;  // its own answer line came, then quiet, without a final line
  bool inStep = false;    // began in step and ended with its own final line
  std::string bytes;      // the reply as received (bounded)
  std::optional<at::FinalResult> final;
};

class AtExchanger {
 public:
  // How long the line must stay quiet after an answer line without its OK.
  static constexpr std::chrono::milliseconds kQuietAfterAnswer{400};
  // How long the AT that gets back in step waits, and for how many tries.
  static constexpr int kInStepSeconds = 2;
  static constexpr int kInStepTries = 2;

  // `inStepWait` is the AT's wait when getting back in step: kInStepSeconds
  // on a port; a test's fake modem, which answers at once, may give less.
  AtExchanger(CommandWriter write, PortBytes& port, const std::atomic<bool>& stop,
              std::chrono::milliseconds inStepWait = std::chrono::seconds(kInStepSeconds))
      : FWrite(std::move(write)), FPort(port), FStop(stop), FInStepWait(inStepWait) {}

  Exchanged ask(const std::string& command, int timeOutSeconds) {
    return ask(command, std::chrono::seconds(timeOutSeconds));
  }
  Exchanged ask(const std::string& command, std::chrono::milliseconds timeOut);
  // As ask, and after an OK waits on, within the same time-out, until
  // `arrived` says so of the bytes (an answer the network sends after the
  // modem's OK, as +CUSD); the bytes then hold what came after the OK too.
  // `arrived` is also told how long the line has been quiet.
  Exchanged askThenAwait(const std::string& command, int timeOutSeconds,
                         const std::function<bool(const std::string& bytes, std::chrono::milliseconds quiet)>& arrived);
  bool inStep() const { return FInStep; }

 private:
  // Arms the port, writes the command and waits as
  // `done` says, up to the time-out.
  PortBytes::Snapshot send(const std::string& command, std::chrono::milliseconds timeOut,
                           const std::function<bool(const PortBytes::Snapshot&, PortBytes::Clock::time_point)>& done);
  void getBackInStep();

  CommandWriter FWrite;
  PortBytes& FPort;
  const std::atomic<bool>& FStop;
  std::chrono::milliseconds FInStepWait;
  bool FInStep = true;
};

}  // namespace check
