/*
 * Holds the exit-code rules. severity ranks a code by its position in a fixed list, and worseOf,
 * worstExitCode and worstCode all compare through it. statusOf turns a run into a code, and
 * settledCode applies the health rule when a port finishes.
 */
#include "tools/check/report/PortReport.h"

#include <algorithm>

namespace check {

namespace {

// Severity of a code for the worst-of rule; unknown codes are worst.
int severity(int code) {
  // Codes that are not listed, such as 5, 6 or 74, get index 6, the list's end. That ranks them
  // above every listed code, 64 included.
  static const int kOrder[] = {kAllSucceeded, kTestFailed, kModemUnusable, kSendFailed, kCannotSend, kUsageError};
  const auto at = std::find(std::begin(kOrder), std::end(kOrder), code);
  return static_cast<int>(at - std::begin(kOrder));
}

}  // namespace

// NotRun, and any value the switch does not name, gives nothing.
std::optional<std::string> verdictName(modem::TVerdict verdict) {
  switch (verdict) {
    case modem::TVerdict::Success:
      return std::string("SUCCESS");
    case modem::TVerdict::Failed:
      return std::string("FAILED");
    case modem::TVerdict::NotRun:
      break;
  }
  return std::nullopt;
}

ExitCode statusOf(const SelfTest& run) {
  const bool couldNotTest = run.failure == modem::TFailure::PortNotOpened || run.failure == modem::TFailure::NoEchoOff;
  // A run that did not end is 2 whatever its verdicts say. A verdict still NotRun makes the run 1.
  if (!run.ended || run.unhandledError || couldNotTest) return kModemUnusable;
  for (modem::TVerdict verdict : run.verdicts)
    if (verdict != modem::TVerdict::Success) return kTestFailed;
  return kAllSucceeded;
}

ExitCode settledCode(const PortReport& report) {
  // Only 0 and 3 can become 4. For example, a report at 1 with a health that cannot send stays 1.
  const bool selfTestPassed = report.code == kAllSucceeded || report.code == kSendFailed;
  if (selfTestPassed && report.health && cannotSendNow(*report.health)) return kCannotSend;
  return report.code;
}

int worstExitCode(const std::vector<int>& codes) {
  int worst = kAllSucceeded;
  // The comparison is strict, so of two codes with equal severity the earlier one stays. An empty
  // list gives 0.
  for (int code : codes)
    if (severity(code) > severity(worst)) worst = code;
  return worst;
}

ExitCode worseOf(ExitCode a, ExitCode b) { return severity(b) > severity(a) ? b : a; }

int worstCode(const std::vector<PortReport>& reports) {
  std::vector<int> codes;
  for (const PortReport& report : reports) codes.push_back(report.code);
  return worstExitCode(codes);
}

void tallyRun(RepeatTally& tally, const SelfTest& run) {
  ++tally.runs;
  // Each bool adds 0 or 1, so a NotRun verdict counts as a failure too.
  tally.atFailures += run.verdicts[modem::kAtTest] != modem::TVerdict::Success;
  tally.readingFailures += run.verdicts[modem::kListTest] != modem::TVerdict::Success;
  tally.sendingFailures += run.verdicts[modem::kSendTest] != modem::TVerdict::Success;
}

std::string reasonOf(const SelfTest& run, const std::optional<SendOutcome>& send) {
  // The send's reason is used only when the send exists, was not sent, and has a reason. A sent
  // but unconfirmed send falls back to the run's reason.
  if (send && !send->sent && !send->reason.empty()) return send->reason;
  return run.reason;
}

}  // namespace check
