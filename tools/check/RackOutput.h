#pragma once
// What kalvoran-check prints for a run over one or many ports: each port's
// record as the runner leaves it, in text, JSON (Lines) or Prometheus form.
// Pure, so the layout rules are checked with tables.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/CheckReport.h"
#include "tools/check/NetworkProof.h"
#include "tools/check/RackReport.h"

namespace check {

// One port's finished check.
struct PortRecord {
  SelfTest run;                     // the last self-test
  std::string finalAtField;         // the AT field once everything ran
  std::optional<SendOutcome> send;  // the test send, when it ran
  bool sendSkipped = false;         // --send asked for, the self-test did not succeed
  std::optional<Health> health;
  std::optional<RepeatTally> repeat;
  std::optional<UssdResult> ussd;         // --ussd, once the self-test got past the echo-off step
  std::optional<DeliveryProof> delivery;  // --wait-report, once the test send went out
  std::optional<LoopbackProof> loopback;  // --loopback, when it ran
  bool loopbackSkipped = false;           // --loopback asked for, the self-test did not succeed
  int code = kPortWorks;  // the port's code before the health rule: the worst of its runs, 3 for a failed send
};

enum class OutputForm { Text, Json, Prometheus };

struct Layout {
  OutputForm form = OutputForm::Text;
  // One ITEMS without --ports, --health or --repeat: the one-port forms,
  // no "Port: " line and no summary, the JSON object without exitCode and
  // opened.
  bool onePort = true;
};

// A failed run's TVerdict and the rack's Verdict.
Verdict verdictOf(modem::TVerdict verdict);

// The rack's view of a record.
PortResult portResultOf(const PortRecord& record);

// The port's code with the health rule.
int recordExitCode(const PortRecord& record);

// The worst code of the records; 0 for none.
int worstRecordCode(const std::vector<PortRecord>& records);

// "Runs: 20, failed: AT 0, Reading SMS 0, Sending SMS 1" and its line feed.
std::string repeatText(const RepeatTally& tally);

// The whole report for the records, in the order given.
std::string rackOutput(const std::vector<PortRecord>& records, const Layout& layout);

// A self-test tally: each test whose verdict is not SUCCESS counts as one
// failure of that test.
void tallyRun(RepeatTally& tally, const SelfTest& run);

}  // namespace check
