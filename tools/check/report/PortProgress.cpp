/*
 * Builds one port's report step by step as the check proceeds. The intended order is selfTestEnded
 * once per run (again while it returns true), then exchangesDue, then exchangesEnded, then finish.
 * FReport.code carries the worst code seen so far, and exchangesDue reads it to choose the later
 * steps. FOptions is a reference, so the CheckOptions passed to the constructor must outlive this
 * object.
 */
#include "tools/check/report/PortProgress.h"

#include "tools/check/report/ModelHint.h"

namespace check {

namespace {

// A run that ran past its bound counts as not past echo-off, even when its failure is None.
bool pastEchoOff(const SelfTest& run) {
  return run.ended && run.failure != modem::TFailure::PortNotOpened && run.failure != modem::TFailure::NoEchoOff;
}

// A delivery that exists but is not confirmed marks the send failed even when it was sent. Without
// a send finding, the result is always false.
bool sendFailed(const ExchangeFindings& findings) {
  const bool unconfirmed = findings.delivery && !proofConfirmed(*findings.delivery);
  return findings.send && (!findings.send->sent || unconfirmed);
}

}  // namespace

PortProgress::PortProgress(const CheckOptions& options) : FOptions(options) {
  // The tally exists only for --repeat 2 or more. Otherwise selfTestEnded always returns false, so
  // only one run happens.
  if (options.repeat > 1) FReport.repeat = RepeatTally{};
}

bool PortProgress::selfTestEnded(const SelfTest& run) {
  FReport.run = run;
  FReport.code = worseOf(FReport.code, statusOf(run));
  if (!FReport.repeat) return false;
  tallyRun(*FReport.repeat, run);
  // tallyRun has already counted this run. With --repeat 3, runs 1 and 2 return true and run 3
  // returns false. A run that did not end stops the repeats early.
  return run.ended && FReport.repeat->runs < FOptions.repeat;
}

ExchangePlan PortProgress::exchangesDue() {
  ExchangePlan plan;
  // The code is the worst over all runs, so one failed run among the repeats blocks the send,
  // loopback, receive and pair steps.
  const bool passed = FReport.code == kAllSucceeded;
  plan.health = FOptions.health && pastEchoOff(FReport.run);
  plan.ussd = FOptions.ussd && pastEchoOff(FReport.run);
  plan.send = FOptions.send && passed;
  plan.loopback = FOptions.loopback && passed;
  plan.receive = FOptions.receive && passed;
  plan.pair = (FOptions.pairsRing || !FOptions.pairs.empty()) && passed;
  FReport.sendSkipped = FOptions.send && !plan.send;
  FReport.loopbackSkipped = FOptions.loopback && !plan.loopback;
  return plan;
}

void PortProgress::exchangesEnded(ExchangeFindings findings) {
  // Each finding is tested before it is moved into the report, because the moved-from contents
  // must not be relied on.
  if (sendFailed(findings)) FReport.code = worseOf(FReport.code, kSendFailed);
  if (findings.loopback && !findings.loopback->returned) FReport.code = worseOf(FReport.code, kSendFailed);
  FReport.health = std::move(findings.health);
  FReport.inbound = std::move(findings.inbound);
  if (findings.receive && !findings.receive->arrived) FReport.code = worseOf(FReport.code, kNothingReceived);
  FReport.receive = std::move(findings.receive);
  FReport.ussd = std::move(findings.ussd);
  FReport.send = std::move(findings.send);
  FReport.delivery = std::move(findings.delivery);
  FReport.loopback = std::move(findings.loopback);
  // A pair's failure counts on the end that failed.
  if ((findings.pairOut && pairSendFailed(*findings.pairOut)) ||
      (findings.pairIn && pairArrivalFailed(*findings.pairIn)))
    FReport.code = worseOf(FReport.code, kSendFailed);
  FReport.pairOut = std::move(findings.pairOut);
  FReport.pairIn = std::move(findings.pairIn);
}

// Only when health, send, loopback, USSD or a pair ran does durationMs become the whole port's
// time. In that case the self-test's own time moves to selfTestMs.
const PortReport& PortProgress::finish(long long portMs, const std::string& finalAtField) {
  // The port's whole check: self-test, health, send and proofs.
  if (FReport.health || FReport.send || FReport.loopback || FReport.ussd || FReport.pairOut || FReport.pairIn) {
    FReport.run.selfTestMs = FReport.run.durationMs;
    FReport.run.durationMs = portMs;
  }
  FReport.finalAtField = finalAtField;
  if (FReport.health && FReport.health->manufacturer.parsed())
    FReport.modelHint = modelHint(FReport.health->manufacturer.value, FReport.run.modelText, FReport.run.setupReplies);
  // The health rule may turn 0 or 3 into 4 here.
  FReport.code = settledCode(FReport);
  return FReport;
}

}  // namespace check
