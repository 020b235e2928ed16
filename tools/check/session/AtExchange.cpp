#include "tools/check/session/AtExchange.h"

#include <algorithm>

#include "platform/ByteWait.h"

namespace check {

namespace {

using Clock = PortBytes::Clock;

// How often a wait looks again without an arrival: quiet times are counted
// and a stop is seen at this pace.
constexpr auto kLookEvery = std::chrono::milliseconds(20);
// How long the line must stay quiet after the AT's own OK before the next
// command goes: a late OK still on its way would otherwise end that one.
constexpr auto kSettle = std::chrono::milliseconds(300);

}  // namespace

void PortBytes::seen(bool outgoing, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(FLock);
  if (outgoing) {
    if (FArmed && !FSent && bytes.compare(0, FCommand.size(), FCommand) == 0) FSent = true;
    return;
  }
  FAll.feed(bytes);
  if (!FSent) return;  // read before the armed command went out: no exchange's
  FWatch->feed(bytes);
  FLastArrival = platform::steadyNow();
  FArrived.notify_all();
}

void PortBytes::arm(const std::string& command) {
  std::lock_guard<std::mutex> hold(FLock);
  FCommand = command;
  FArmed = true;
  FSent = false;
  FWatch.emplace(command);
  FLastArrival = platform::steadyNow();
}

PortBytes::Snapshot PortBytes::snapshotLocked() const {
  Snapshot snapshot;
  snapshot.sent = FSent;
  snapshot.lastArrival = FLastArrival;
  if (!FWatch) return snapshot;
  snapshot.bytes = FWatch->bytes();
  snapshot.final = FWatch->final();
  snapshot.answered = FWatch->answered();
  return snapshot;
}

PortBytes::Snapshot PortBytes::waitUntil(const std::function<bool(const Snapshot&, Clock::time_point)>& done,
                                         Clock::time_point until, const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> hold(FLock);
  Snapshot snapshot;
  platform::waitForBytes(FArrived, hold, {until, kLookEvery}, [&](Clock::time_point now) {
    snapshot = snapshotLocked();
    return done(snapshot, now) || stop;
  });
  return snapshot;
}

std::string PortBytes::received() {
  std::lock_guard<std::mutex> hold(FLock);
  return FAll.bytes();
}

void PortBytes::forgetReceived() {
  std::lock_guard<std::mutex> hold(FLock);
  FAll = ReplyWatch("");
}

PortBytes::Snapshot AtExchanger::send(const std::string& command, std::chrono::milliseconds timeOut,
                                      const std::function<bool(const PortBytes::Snapshot&, Clock::time_point)>& done) {
  const Clock::time_point deadline = platform::steadyNow() + timeOut;
  FPort.arm(command);
  // The writer returns once the command went out (the window's exchange:
  // at the first line end, or its own deadline); the rest of the wait is
  // ours. The window's deadline ends at a whole second of the wall clock, up
  // to a second past the seconds it is given: a second less keeps it inside ours.
  const int timeOutSeconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(timeOut).count());
  FWrite(command, std::max(0, timeOutSeconds - 1));
  const std::atomic<bool> never{false};
  const PortBytes::Snapshot written = FPort.waitUntil([](const auto&, auto) { return true; }, deadline, never);
  if (!written.sent) return written;  // the port is closed or refused the write
  return FPort.waitUntil(done, deadline, FStop);
}

Exchanged AtExchanger::ask(const std::string& command, std::chrono::milliseconds timeOut) {
  if (!FInStep && !FStop) getBackInStep();
  const bool beganInStep = FInStep;
  const auto whole = [](const PortBytes::Snapshot& got, Clock::time_point now) {
    return got.final || (got.answered && now - got.lastArrival >= kQuietAfterAnswer);
  };
  const PortBytes::Snapshot got = send(command, timeOut, whole);
  Exchanged out;
  out.sent = got.sent;
  out.bytes = got.bytes;
  out.final = got.final;
  out.answered = got.sent && !got.final && got.answered;
  out.timedOut = got.sent && !got.final && !got.answered;
  out.inStep = beganInStep && got.final.has_value();
  // A reply cut short by a stop or a time-out may still come, as may the
  // OK after an answer that came without one.
  if (got.sent && !got.final) FInStep = false;
  return out;
}

Exchanged AtExchanger::askThenAwait(const std::string& command, int timeOutSeconds,
                                    const std::function<bool(const std::string&, std::chrono::milliseconds)>& arrived) {
  const Clock::time_point deadline = platform::steadyNow() + std::chrono::seconds(timeOutSeconds);
  Exchanged out = ask(command, timeOutSeconds);
  if (!out.sent || !out.final || out.final->kind != at::Final::Ok || arrived(out.bytes, {})) return out;
  const auto later = [&arrived](const PortBytes::Snapshot& got, Clock::time_point now) {
    return arrived(got.bytes, std::chrono::duration_cast<std::chrono::milliseconds>(now - got.lastArrival));
  };
  out.bytes = FPort.waitUntil(later, deadline, FStop).bytes;
  return out;
}

void AtExchanger::getBackInStep() {
  const auto ownOk = [](const PortBytes::Snapshot& got, Clock::time_point now) {
    return endsInOwnOk(got.bytes) && now - got.lastArrival >= kSettle;
  };
  for (int attempt = 0; attempt < kInStepTries && !FStop; ++attempt) {
    const PortBytes::Snapshot got = send("AT", FInStepWait, ownOk);
    if (!got.sent) return;
    if (endsInOwnOk(got.bytes)) {
      FInStep = true;
      return;
    }
  }
}

}  // namespace check
