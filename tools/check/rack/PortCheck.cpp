/*
 * Drives one port through its check as a small state machine polled on the window's thread. start
 * creates the window and, unless the window pressed START TEST itself, presses it. advance moves
 * the Step from SelfTest to Exchanges, Recovering or Done. A self-test that ends, or runs past
 * kLongestRunMs, is read into a SelfTest and handed to PortProgress, which says whether to press
 * again and which exchanges are due. The exchanges run on their own thread and set FExchangesDone,
 * and advance then joins that thread. finish hands the report to RunState, releases any pair
 * partner and closes the window.
 */
#include "tools/check/rack/PortCheck.h"

#include <algorithm>
#include <memory>

#include "tools/check/replies/AtReply.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/text/Console.h"
#include "tools/check/rack/PortExchanges.h"
#include "tools/check/rack/RunBound.h"

namespace check {

namespace {

// The self-test's reason, with what the modem said when it took no echo-off
// command because it was busy (just after AT+CFUN=1, say): it did answer.
std::string reasonWithBusy(const std::string& reason, modem::TFailure failure, const std::string& received) {
  // Only the failure to turn the echo off is reworded; any other failure keeps the self-test's own
  // reason.
  if (failure != modem::TFailure::NoEchoOff) return reason;
  const auto busy = at::busyAnswerIn(received);
  // With no busy answer among the received bytes, nothing explains the failure further, so the
  // reason stands.
  if (!busy) return reason;
  return "the modem answered busy (+CME ERROR: " + *busy + ") to the echo-off command (ATE0, tried twice)";
}

}  // namespace

PortCheck::PortCheck(const CheckOptions& options, int index, std::string items, UnhandledErrors& errors,
                     ConversationTrace* trace, RunState& state)
    : FOptions(options),
      FIndex(index),
      FItems(std::move(items)),
      FErrors(errors),
      FTrace(trace),
      FState(state),
      FProgress(options) {}

// A std::thread destroyed while still joinable ends the process, so close joins both threads
// first.
PortCheck::~PortCheck() { close(); }

void PortCheck::start(const std::string& tracePrefix) {
  // Any unhandled error raised while the window is created is put down to this port.
  ForPort current(FIndex);
  // FPortClock times the port's whole check, while FRunClock is restarted by each press and bounds
  // one self-test.
  FPortClock.start();
  FRunClock.start();
  FTracePrefix = tracePrefix;
  FWindow = std::make_unique<WindowLink>(FItems, portTap(tracePrefix));
  FStep = Step::SelfTest;
  if (!FWindow->startedByCommandLine()) press();
}

// What the port's bytes reach, on its event thread: the trace, the network
// listener when a proof waits for the network, and the bytes the exchanges read.
platform::TComPort::TraceHandler PortCheck::portTap(const std::string& tracePrefix) {
  // The listener is fed only when some exchange waits on the network: --wait-report, --loopback,
  // --receive or a pair.
  const bool paired = FOptions.pairsRing || !FOptions.pairs.empty();
  NetworkListener* listener =
      FOptions.waitReport || FOptions.loopback || FOptions.receive || paired ? &FListener : nullptr;
  // The tap runs on the port's event thread and captures members, not the PortCheck; FListener and
  // FPortBytes outlive the window, so they stay valid while it can still call.
  return [trace = FTrace, listener, port = &FPortBytes, tracePrefix](bool outgoing, const std::string& bytes) {
    if (trace) trace->record(tracePrefix, outgoing, bytes);
    if (listener && !outgoing) listener->feed(bytes);
    port->seen(outgoing, bytes);
  };
}

bool PortCheck::advance() {
  switch (FStep) {
    case Step::SelfTest: {
      ForPort current(FIndex);
      const bool ended = FWindow->waitForSequence(0);
      // The run ends when the window finished its sequence, or once FRunClock reaches 120000 ms;
      // in that second case ended is false.
      if (ended || FRunClock.elapsed() >= kLongestRunMs) endRun(ended);
      break;
    }
    case Step::Exchanges:
      if (FExchangesDone) {
        // The thread writes FFindings before it sets FExchangesDone, and the join makes that write
        // visible before it is moved out.
        FExchanges.join();
        FProgress.exchangesEnded(std::move(*FFindings));
        finish();
      }
      break;
    case Step::Recovering:
      if (FRecoveryDone) recoveryEnded();
      break;
    case Step::Idle:
    case Step::Done:
      break;
  }
  return FStep == Step::Done;
}

void PortCheck::close() {
  // Setting FStop first makes the running exchange end at its next check before the thread is
  // joined.
  FStop = true;
  if (FWindow && FExchanges.joinable()) FWindow->cutExchanges();
  if (FExchanges.joinable()) FExchanges.join();
  if (FRecoveryThread.joinable()) FRecoveryThread.join();
  // The window goes only after both threads are joined, since the exchange thread holds a
  // reference to it.
  FWindow.reset();
}

void PortCheck::press() {
  // Each press starts a fresh self-test, and forgetting the earlier received bytes means
  // reasonWithBusy reads only this run's bytes.
  FRunClock.restart();
  FPortBytes.forgetReceived();
  FWindow->pressStartTest();
}

SelfTest PortCheck::readRun(bool ended) {
  SelfTest run;
  run.ended = ended;
  // durationMs comes from FPortClock, so it counts from start across every repeated press.
  run.durationMs = FPortClock.elapsed();
  run.portText = FWindow->portText();
  run.modelText = FWindow->modelText();
  const modem::TOutcome outcome = FWindow->outcome();
  run.failure = outcome.selfTest.failure;
  run.setupReplies = outcome.setupReplies;
  std::copy(std::begin(outcome.verdicts), std::end(outcome.verdicts), std::begin(run.verdicts));
  run.unhandledError = FErrors.seen(FIndex);
  // A run that did not end gets didNotEnd() as its reason instead of the outcome's.
  run.reason = ended ? reasonWithBusy(outcome.selfTest.reason, run.failure, FPortBytes.received()) : didNotEnd();
  return run;
}

void PortCheck::endRun(bool ended) {
  const SelfTest run = readRun(ended);
  // PortProgress records the run first. A repeat it asks for comes before recovery and exchanges,
  // unless the port was stopped.
  const bool again = FProgress.selfTestEnded(run);
  if (!ended) writeOut(stderr, "kalvoran-check: port " + displayName(run.portText) + ": " + didNotEnd() + "\n");
  if (again && !FStop) return press();
  if (recoveryDue(run)) return startRecovery(run);
  const ExchangePlan plan = FProgress.exchangesDue();
  // With no exchange due, the port finishes straight from its self-test.
  if (!plan.any()) return finish();
  startExchanges(plan);
}

void PortCheck::startExchanges(const ExchangePlan& plan) {
  // Step changes before the thread starts, so the next advance already waits on FExchangesDone.
  FStep = Step::Exchanges;
  // plan is captured by value, because the caller's reference ends when endRun returns.
  FExchanges = std::thread([this, plan] {
    ForPort current(FIndex);
    WindowLink& window = *FWindow;
    AtExchanger at(
        [&window](const std::string& command, int timeOutSeconds) { window.writeCommand(command, timeOutSeconds); },
        FPortBytes, FStop);
    FFindings = std::make_unique<ExchangeFindings>(
        runExchanges(PortLine{window, at, FListener, FStop, FPairs, static_cast<size_t>(FIndex)}, FOptions, plan));
    // This flag is set last, after FFindings, so advance never reads findings that are not yet
    // there.
    FExchangesDone = true;
  });
}

void PortCheck::finish() {
  const long long portMs = FPortClock.elapsed();
  if (FWindow) FWindow->waitForSequence(0);  // the control changes handed over so far
  // Once the window has been closed for the recovery ladder, the AT field kept at that time is
  // used instead.
  PortReport report = FProgress.finish(portMs, FWindow ? FWindow->atFieldText() : FAtFieldKept);
  // A partner still waiting on this port waits no longer.
  if (FPairs)
    FPairs->giveUp(static_cast<size_t>(FIndex),
                   "ended its check without the pair (exit code " + std::to_string(report.code) + ")");
  report.recovery = FRecovery;
  // RunState stores the report under its lock, so the whole run's bound sees either the unfinished
  // report or this one.
  FState.finish(static_cast<size_t>(FIndex), report);
  FStep = Step::Done;
  // Any error raised while the window closes counts against this port.
  ForPort current(FIndex);
  FWindow.reset();  // the port closes now, not when the whole run ends
}

}  // namespace check
