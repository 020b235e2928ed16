#pragma once
// What a modem's recoveries so far allow now: reboot and above at most once
// per 30 minutes and three times per 24 hours, the back-off that doubles
// from 15 minutes up to 6 hours, and the flapping latch that three
// recoveries within 6 hours set and a good day clears. Pure: the times are
// seconds since the epoch, given by the caller; the state is kept per
// identity (StateFile.h).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/check/recovery/FaultClass.h"
#include "tools/check/recovery/Ladder.h"

namespace check::recovery {

constexpr long long kMinute = 60;
constexpr long long kHour = 60 * kMinute;
constexpr long long kDay = 24 * kHour;
constexpr long long kHeavyGap = 30 * kMinute;  // reboot and above: at most once in this long
constexpr int kHeavyPerDay = 3;                // ... and this many times in 24 hours
constexpr long long kFirstBackoff = 15 * kMinute;
constexpr long long kLongestBackoff = 6 * kHour;
constexpr int kFlappingRecoveries = 3;            // this many recoveries ...
constexpr long long kFlappingWindow = 6 * kHour;  // ... within this long latch the identity as flapping
constexpr long long kGoodDay = kDay;              // a day without a recovery clears the latch
constexpr long long kRadioGapNoNetwork = kHour;   // no-network's radio cycle at most once an hour

enum class HeldReason { InUse, Backoff, Flapping, Exhausted, UpTo, Privilege };
std::string heldName(HeldReason reason);  // "in_use", "backoff", ...
std::optional<HeldReason> heldNamed(const std::string& name);

struct StepRecord {
  Step step = Step::Escape;
  long long at = 0;
  bool mended = false;
};

struct RecoveryState {
  std::optional<FaultClass> lastClass;
  std::vector<StepRecord> steps;  // the last day's
  long long backoffUntil = 0;
  long long backoffSeconds = 0;  // the back-off the last heavy step set; 0: none
  bool flapping = false;
  long long flappingSince = 0;
  std::vector<long long> recoveries;  // when a step mended, the last day's
  std::map<Step, long long> attempts;
  std::map<Step, long long> fixed;
  long long lastSuccess = 0;
  long long lastRadio = 0;
  bool radioForSimFault = false;    // sim-fault's one radio cycle was spent (until a recovery)
  long long unregisteredSince = 0;  // first seen unregistered with its SIM ready; 0: registered or never seen
};

struct Gate {
  std::optional<HeldReason> held;  // nothing: the step may run now
  long long until = 0;             // for a back-off: when it ends
};

// Whether the step may run now for this class. `inClimb`: a heavy step
// already ran in this same climb, which is one escalation: its next heavy
// steps (the USB steps after reboot) are not held back by the first, nor
// do they double the back-off again (recordStep).
Gate gateStep(const RecoveryState& state, Step step, long long now, bool inClimb = false);

// How long the modem has been unregistered, by the state: the first run
// that sees it so starts the count, a registered modem ends it.
long long unregisteredFor(RecoveryState& state, bool registered, long long now);

// Whether this class's radio cycle is allowed now (no-network: once an
// hour; sim-fault: once until a recovery).
bool radioAllowed(const RecoveryState& state, FaultClass faultClass, long long now);

// A step taken: the counters, the back-off after a heavy step, the latch.
void recordStep(RecoveryState& state, FaultClass faultClass, Step step, bool mended, long long now,
                bool inClimb = false);

// At the start of a run: forgets what is older than a day, clears the
// latch after a good day and the back-off after a day with no heavy step.
void settle(RecoveryState& state, long long now);

}  // namespace check::recovery
