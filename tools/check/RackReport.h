#pragma once
// The results of one run over many ports: each port's result as the runner
// fills it, the run's exit code, the summary line and the JSON Lines form.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/HealthReplies.h"
#include "tools/check/Ussd.h"

namespace check {

// A port's exit code: 0 works, 1 a test failed, 2 no usable modem, 3 the
// test send failed, 4 the self-test passed but the modem cannot send now,
// 64 a wrong command line.
enum PortCode {
  kPortWorks = 0,
  kPortTestFailed = 1,
  kPortNoModem = 2,
  kPortSendFailed = 3,
  kPortCannotSend = 4,
  kPortUsageError = 64
};

enum class Verdict { None, Success, Failed };

struct PortSend {
  std::string number;  // as given on the command line
  bool sent = false;
  long long durationMs = 0;
};

// Failures per test over --repeat N self-tests.
struct RepeatTally {
  int runs = 0;
  int atFailures = 0;
  int readingFailures = 0;
  int sendingFailures = 0;
};

struct PortResult {
  std::string portText;   // the port box's text ("4")
  std::string modelText;  // the model box's text ("WAVECOM")
  bool opened = false;    // the port opened (START TEST got past "Error Access com")
  Verdict at = Verdict::None;
  Verdict reading = Verdict::None;
  Verdict sending = Verdict::None;
  std::string atField;  // the AT field once everything ran
  long long durationMs = 0;
  std::optional<long long> selfTestMs;  // with --health, --send or a proof: the self-test's part of durationMs
  std::string reason;                   // reasonOf(run, send): why it could not test or the send failed; empty: nothing
  std::optional<PortSend> send;
  std::optional<Health> health;  // with --health, once the self-test got past the echo-off step
  std::optional<RepeatTally> repeat;
  std::optional<UssdResult> ussd;         // with --ussd, once the self-test got past the echo-off step
  std::optional<bool> deliveryConfirmed;  // with --wait-report, once the send went out: every part delivered
  std::optional<bool> loopbackReturned;   // with --loopback, once it ran: the token came back
  long long loopbackRoundTripMs = 0;      // when it came back
  int exitCode = kPortWorks;              // the port's code before the health rule (0, 1, 2, 3)
};

// The port's code with the health rule: a port whose self-test passed (0)
// or whose test send failed (3) but whose health says it cannot send now
// gets 4.
int portExitCode(const PortResult& result);

// The worst of the ports' codes: 64 > 4 > 3 > 2 > 1 > 0; 0 for no ports.
// A code outside these counts as worse than all of them.
int worstExitCode(const std::vector<int>& codes);

// "12 ports: 10 work, 1 failed a test, 1 no modem", from the ports' codes
// (the health rule applied), categories in the order of the codes, the empty
// ones left out; no line feed.
std::string summaryLine(const std::vector<int>& codes);

// One JSON object and its line feed. The fields of a single port's object
// (port, model, at, reading, sending, atField, reason, durationMs, send) keep
// their names and order; added are exitCode, opened, selfTestMs (when more
// than the self-test ran), repeat (with --repeat) and health (with --health).
std::string jsonLine(const PortResult& result);

// The "health" object alone: one field per reply, null where unanswered, a
// parsed value as a string, number or small object, {"unparsed": TEXT}
// where the reply did not read and {"busy": CODE} where the modem answered
// +CME ERROR 515 or 14.
std::string healthJson(const Health& health);

// The text form's health lines, each with its line feed, in the order the
// commands are asked: "Manufacturer: huawei", "SIM: pin (SIM PIN)",
// "Registration: roaming (5)", "Signal: 20 (-73 dBm)", "Service centre: ...";
// "unanswered" where the reply timed out and "not understood: TEXT" (TEXT as
// displayText shows it) where it did not parse, "busy (+CME ERROR: 515)"
// where the modem answered busy.
std::string healthText(const Health& health);

// One text reading as the health lines and the JSON show it: the value, or
// "unanswered", "not understood: TEXT", "busy (...)"; its JSON value.
std::string textReadingValue(const Reading<std::string>& reading);
std::string textReadingJson(const Reading<std::string>& reading);

}  // namespace check
