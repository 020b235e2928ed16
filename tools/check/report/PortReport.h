#pragma once
// What kalvoran-check found on one port, as one record: the runner fills it
// while the port is checked and settles its exit code when the port
// finishes; the text, the JSON and the metrics are views of it. Apart from
// the window, so the rules can be checked with tables.
#include <optional>
#include <string>
#include <vector>

#include "modem/Outcome.h"
#include "tools/check/replies/HealthReplies.h"
#include "tools/check/replies/NetworkProof.h"
#include "tools/check/replies/PairProof.h"
#include "tools/check/replies/UssdReplies.h"
#include "tools/check/replies/InboundReplies.h"
#include "tools/check/report/ReceiveReport.h"
#include "tools/check/recovery/RecoveryReport.h"

namespace check {

// The exit codes, of a port and of the whole run: the run's is the worst
// of its ports' (worstExitCode) or one of its own (64, 74, 128 + signal).
enum ExitCode {
  kAllSucceeded = 0,       // the modem works and can send
  kTestFailed = 1,         // a self-test's command failed
  kModemUnusable = 2,      // no usable modem: the port, the echo-off, no end, an unhandled error
  kSendFailed = 3,         // the test send or a proof failed
  kCannotSend = 4,         // the self-test passed, but the health says the modem cannot send now
  kNothingReceived = 5,    // --receive: no message arrived within its seconds
  kNoModemFound = 6,       // --ports scan: the scan found no modem, so nothing was checked
  kUsageError = 64,        // a wrong command line
  kReportNotWritten = 74,  // --output's file could not be written
};
// Interrupted by a signal: this plus the signal's number (130 for SIGINT).
constexpr int kInterruptedBase = 128;

// What the window recorded of the self-test, and its settings texts.
struct SelfTest {
  std::string portText;   // the port box's text ("4")
  std::string modelText;  // the model box's text ("WAVECOM")
  modem::TFailure failure = modem::TFailure::None;
  modem::TVerdict verdicts[modem::kTestCount] = {modem::TVerdict::NotRun, modem::TVerdict::NotRun,
                                                 modem::TVerdict::NotRun};
  bool ended = true;                    // false: still running when the wait ran out
  bool unhandledError = false;          // the general error report was raised
  long long durationMs = 0;             // the port's whole check: self-test, health, send and proofs
  std::optional<long long> selfTestMs;  // the self-test's own part, when more than it ran
  std::string reason;                   // why it could not test, as the window recorded it; empty: no such cause
  std::vector<modem::TSetupReply> setupReplies;  // the model's set-up, as the window recorded it
};

struct SendOutcome {
  std::string number;  // as given on the command line
  bool sent = false;   // SendSMS's result
  long long durationMs = 0;
  std::string reason;  // why nothing went out or the modem did not confirm
};

// Failures per test over --repeat N self-tests.
struct RepeatTally {
  int runs = 0;
  int atFailures = 0;
  int readingFailures = 0;
  int sendingFailures = 0;
};

// One port's check.
struct PortReport {
  SelfTest run;                         // the last self-test
  std::string finalAtField;             // the AT field once everything ran
  std::optional<SendOutcome> send;      // the test send, when it ran
  bool sendSkipped = false;             // --send asked for, the self-test did not succeed
  std::optional<Health> health;         // --health, once the self-test got past the echo-off step
  std::optional<Inbound> inbound;       // --health's reading of the way in
  std::optional<ReceiveProof> receive;  // --receive, when it ran
  std::optional<RepeatTally> repeat;
  std::optional<UssdResult> ussd;                    // --ussd, once the self-test got past the echo-off step
  std::optional<DeliveryProof> delivery;             // --wait-report, once the test send went out
  std::optional<LoopbackProof> loopback;             // --loopback, when it ran
  bool loopbackSkipped = false;                      // --loopback asked for, the self-test did not succeed
  std::optional<PairSend> pairOut;                   // --pair, --pairs: the token this port sent its partner
  std::optional<PairArrival> pairIn;                 // and the one its partner sent it
  std::optional<recovery::RecoveryReport> recovery;  // --recover, when the first self-test failed
  std::string modelHint;                             // the modem= item that fits (ModelHint.h); empty: none
  // The worst of its runs and 3 for a failed send while the port is
  // checked; once it finished, settledCode's.
  ExitCode code = kAllSucceeded;
};

// "SUCCESS" or "FAILED" for a test that ran; nothing for one that did not.
std::optional<std::string> verdictName(modem::TVerdict verdict);

// 2 when the run could not test (the port, the echo-off, no end, an
// unhandled error); else 0 when all three verdicts are SUCCESS; else 1.
ExitCode statusOf(const SelfTest& run);

// The code of a finished port, the health rule applied: a port whose
// self-test passed (0) or whose test send failed (3) but whose health says
// it cannot send now gets 4.
ExitCode settledCode(const PortReport& report);

// The worst of the codes: 64 > 4 > 5 > 3 > 2 > 1 > 0; 0 for none. A code
// outside these counts as worse than all of them.
int worstExitCode(const std::vector<int>& codes);
// The worse of two codes.
ExitCode worseOf(ExitCode a, ExitCode b);
// The worst code of the finished ports.
int worstCode(const std::vector<PortReport>& reports);

// A self-test tally: each test whose verdict is not SUCCESS counts as one
// failure of that test.
void tallyRun(RepeatTally& tally, const SelfTest& run);

// The reason a report gives: the test send's when it failed, else the
// self-test's; empty when there is none.
std::string reasonOf(const SelfTest& run, const std::optional<SendOutcome>& send);

}  // namespace check
