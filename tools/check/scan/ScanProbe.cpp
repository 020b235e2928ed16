#include "tools/check/scan/ScanProbe.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/ByteWait.h"
#include "platform/ComPort.h"
#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/ReplyWatch.h"
#include "tools/check/replies/SimReplies.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;  // read with platform::steadyNow

// How long the line must stay quiet after an answer line without its OK,
// and after the AT that gets back in step, as kalvoran-check's exchanges wait.
constexpr auto kQuietAfterAnswer = std::chrono::milliseconds(400);
constexpr auto kSettle = std::chrono::milliseconds(300);
// How often a wait looks again without an arrival, for the quiet times.
constexpr auto kLookEvery = std::chrono::milliseconds(20);

// The final result lines among whole lines of bytes.
size_t finalsIn(const std::string& bytes) {
  size_t count = 0;
  for (const std::string& line : at::lines(bytes))
    if (at::finalResultOf(line)) ++count;
  return count;
}

// What the port received since the last command went out: the last few
// kilobytes of it (a device streaming garbage costs no more), read by the
// one reply reader's watch, when the last byte came, and how much came in all.
class Received {
 public:
  static constexpr size_t kKept = 4096;

  void add(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(FLock);
    FBytes += bytes;
    if (FBytes.size() > kKept) FBytes.erase(0, FBytes.size() - kKept);
    FWatch.feed(bytes);
    FTotal += bytes.size();
    FLastArrival = platform::steadyNow();
    FArrived.notify_all();
  }

  void expect(const std::string& command) {
    std::lock_guard<std::mutex> lock(FLock);
    FBytes.clear();
    FWatch = ReplyWatch(command);
    FLastArrival = platform::steadyNow();
  }

  struct Heard {
    std::string bytes;
    bool done = false;  // `done` said so before the wait was over
    bool busy = false;  // bytes were still coming as it ended: a reply with no end
  };
  // Waits until `done` says so of what has come (looked at on each arrival
  // and every few milliseconds, for the rules that count quiet time) or
  // until `until`.
  Heard await(const std::function<bool(const ReplyWatch&, const std::string&, Clock::duration quiet)>& done,
              Clock::time_point until) {
    std::unique_lock<std::mutex> lock(FLock);
    const platform::WaitEnd end =
        platform::waitForBytes(FArrived, lock, {until, kLookEvery},
                               [&](Clock::time_point now) { return done(FWatch, FBytes, now - FLastArrival); });
    if (end.over) return {FBytes, true, false};
    return {FBytes, false, end.at - FLastArrival < kQuietAfterAnswer};
  }

  size_t total() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTotal;
  }

 private:
  std::mutex FLock;
  std::condition_variable FArrived;
  std::string FBytes;
  ReplyWatch FWatch{""};
  size_t FTotal = 0;
  Clock::time_point FLastArrival{};
};

// The probe's line. Each identity read waits for its own reply, whole by
// the one reader's rules (its final result line, or its own answer line
// and then quiet), or gives up on that field alone. A reply that came late
// may still be on its way, so the next read first gets back in step: an
// AT whose own OK has come after every reply still owed (a modem answers
// one command at a time, in order) and then a quiet moment. A reply with
// no end (bytes still streaming when its wait is over), or a line that
// does not get back in step, ends the reading: nothing more is asked. No
// wait runs past the probe's own bound.
class ProbeLine {
 public:
  explicit ProbeLine(const std::string& portName) : FDeadline(platform::steadyNow() + kProbeBound) {
    FPort.SetPort(portName);
    FPort.SetFlowControl([] {
      platform::TComFlowControl flow;
      flow.ControlDTR = platform::dtrEnable;
      flow.ControlRTS = platform::rtsEnable;
      return flow;
    }());
    FPort.OnRxChar = [this](int count) { FReceived.add(FPort.ReadStr(count)); };
  }
  ~ProbeLine() { FPort.Close(); }

  // A reply owed at another speed reads as garbage at this one: nothing is owed here.
  void open(platform::TBaudRate rate) {
    FPort.SetBaudRate(rate);
    FPort.Open();
    FOwed = 0;
  }

  // One speed's AT: any final result ends it, and one that did not come
  // in time is still owed.
  bool answersAt(std::chrono::milliseconds wait) {
    const Received::Heard heard =
        exchange("AT", wait, [](const ReplyWatch& watch, const std::string&, auto) { return watch.ended(); });
    if (!heard.done) ++FOwed;
    return heard.done;
  }

  Reply ask(const std::string& command, std::chrono::milliseconds wait) {
    if (FDone || (FOwed > 0 && !getBackInStep())) {
      FDone = true;
      return std::nullopt;
    }
    const Received::Heard heard = exchange(command, wait, [](const ReplyWatch& watch, const std::string&, auto quiet) {
      return watch.ended() || (watch.answered() && quiet >= kQuietAfterAnswer);
    });
    if (heard.done) return heard.bytes;
    ++FOwed;
    FDone = heard.busy;
    return std::nullopt;
  }

  size_t received() { return FReceived.total(); }

 private:
  Received::Heard exchange(const std::string& command, std::chrono::milliseconds wait,
                           const std::function<bool(const ReplyWatch&, const std::string&, Clock::duration)>& done) {
    FReceived.expect(command);
    FPort.WriteStr(command + "\r");
    return FReceived.await(done, std::min(platform::steadyNow() + wait, FDeadline));
  }

  // Each reply owed may take an identity read's whole wait to come.
  bool getBackInStep() {
    const size_t finals = FOwed + 1;
    const auto wait = kIdentityWait * static_cast<int>(finals) + kSettle;
    const Received::Heard heard = exchange("AT", std::chrono::duration_cast<std::chrono::milliseconds>(wait),
                                           [finals](const ReplyWatch&, const std::string& bytes, auto quiet) {
                                             return finalsIn(bytes) >= finals && endsInOwnOk(bytes) && quiet >= kSettle;
                                           });
    // A reply owed that never comes (a command the device ignored) leaves
    // its own OK last, and quiet, when the wait is over.
    if (!heard.done && !(endsInOwnOk(heard.bytes) && !heard.busy)) return false;
    FOwed = 0;
    return true;
  }

  Received FReceived;
  platform::TComPort FPort;
  const Clock::time_point FDeadline;
  size_t FOwed = 0;    // replies the device still owes for commands that timed out
  bool FDone = false;  // nothing more is asked
};

ScanState stateOfFailure(platform::TPortFailure kind) {
  switch (kind) {
    case platform::TPortFailure::InUse:
      return ScanState::InUse;
    case platform::TPortFailure::NotSerialDevice:
      return ScanState::NotSerial;
    case platform::TPortFailure::NoSuchPort:
      return ScanState::Missing;
    case platform::TPortFailure::Other:
      break;
  }
  return ScanState::OpenFailed;
}

void readIdentity(ProbeLine& line, ScanResult& result) {
  result.manufacturer = parseIdentity(line.ask("AT+CGMI", kIdentityWait), "AT+CGMI");
  result.model = parseIdentity(line.ask("AT+CGMM", kIdentityWait), "AT+CGMM");
  result.imei = parseImei(line.ask("AT+CGSN", kIdentityWait));
  result.imsi = parseImsi(line.ask("AT+CIMI", kIdentityWait));
  // The ICCID forms in turn, up to the first that reads; a time-out ends
  // the chain, as a modem that does not answer one answers no other sooner.
  for (const char* command : kIccidCommands) {
    const Reply reply = line.ask(command, kIdentityWait);
    result.iccid = parseIccid(reply, command);
    if (!reply || result.iccid.parsed()) break;
  }
}

}  // namespace

void probeDevice(const std::string& portName, ScanResult& result) {
  try {
    ProbeLine line(portName);
    for (const auto& [rate, baud] : {std::pair{platform::br115200, 115200}, std::pair{platform::br9600, 9600}}) {
      line.open(rate);
      if (line.answersAt(kAtWait)) {
        result.state = ScanState::Answers;
        result.baud = baud;
        readIdentity(line, result);
        return;
      }
    }
    result.otherBytes = line.received();
    result.state = result.otherBytes == 0 ? ScanState::Silent : ScanState::Garbage;
  } catch (const platform::EComPort& failure) {
    result.state = stateOfFailure(failure.Kind());
    result.reason = failure.what();
  }
}

}  // namespace check
