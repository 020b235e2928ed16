#pragma once
// What one kalvoran-check run found, its exit status and its two forms of
// output. Apart from the window, so the rules can be checked with tables.
#include <optional>
#include <string>

#include "modem/Outcome.h"

namespace check {

enum ExitStatus {
  kAllSucceeded = 0,
  kTestFailed = 1,
  kModemUnusable = 2,
  kSendFailed = 3,
  kUsageError = 64,
  kReportNotWritten = 74,  // --output's file could not be written
};
// Interrupted by a signal: this plus the signal's number (130 for SIGINT).
constexpr int kInterruptedBase = 128;

// What the window recorded of the self-test, and its settings texts.
struct SelfTest {
  std::string portText;
  std::string modelText;
  modem::TFailure failure = modem::TFailure::None;
  modem::TVerdict verdicts[modem::kTestCount] = {modem::TVerdict::NotRun, modem::TVerdict::NotRun,
                                                 modem::TVerdict::NotRun};
  bool ended = true;                    // false: still running when the wait ran out
  bool unhandledError = false;          // the general error report was raised
  long long durationMs = 0;             // the port's whole check: self-test, health, send and proofs
  std::optional<long long> selfTestMs;  // the self-test's own part, when more than it ran
  std::string reason;                   // why it could not test, as the window recorded it; empty: no such cause
};

struct SendOutcome {
  std::string number;  // as given on the command line
  bool sent = false;   // SendSMS's result
  long long durationMs = 0;
  std::string reason;  // why nothing went out or the modem did not confirm
};

// "SUCCESS" or "FAILED" for a test that ran; nothing for one that did not.
std::optional<std::string> verdictName(modem::TVerdict verdict);

// 2 when the run could not test (the port, the echo-off, no end, an
// unhandled error); else 0 when all three verdicts are SUCCESS; else 1.
ExitStatus statusOf(const SelfTest& run);

// The text lines, each with its line feed. `finalAtField` is the AT field
// once everything ran (a failed test send may have changed it); `sendSkipped`
// says that --send was asked for but the self-test did not succeed.
std::string textReport(const SelfTest& run, const std::string& finalAtField, const std::optional<SendOutcome>& send,
                       bool sendSkipped);
// The reason a report gives: the test send's when it failed, else the
// self-test's; empty when there is none.
std::string reasonOf(const SelfTest& run, const std::optional<SendOutcome>& send);

// One JSON object and a line feed.
std::string jsonReport(const SelfTest& run, const std::string& finalAtField, const std::optional<SendOutcome>& send);

}  // namespace check
