/*
 * Applies rate limits to recovery steps, using the history kept in RecoveryState. recordStep
 * appends each step and updates the back-off, radio and flapping fields. gateStep reads that
 * history to decide whether a heavy step may run now. settle, at the start of a run, drops records
 * older than a day and clears the latch and back-off once they have lapsed. Times are plain
 * seconds, compared numerically.
 */
#include "tools/check/recovery/Limits.h"

#include "tools/check/recovery/NameTable.h"

#include <algorithm>

namespace check::recovery {

namespace {

constexpr Named<HeldReason> kHeld[] = {{HeldReason::InUse, "in_use"},      {HeldReason::Backoff, "backoff"},
                                       {HeldReason::Flapping, "flapping"}, {HeldReason::Exhausted, "exhausted"},
                                       {HeldReason::UpTo, "up-to"},        {HeldReason::Privilege, "privilege"}};

// When the heavy climbs began: the heavy steps of one climb (reboot, then
// the USB steps) count once, and two climbs are at least kHeavyGap apart.
std::vector<long long> heavyTimes(const RecoveryState& state, long long since) {
  std::vector<long long> times;
  for (const StepRecord& r : state.steps)
    if (isHeavy(r.step) && r.at > since) times.push_back(r.at);
  std::sort(times.begin(), times.end());
  // Heavy steps closer than kHeavyGap to the last kept climb fold into it. With steps at 0, 600
  // and 2000 seconds, 600 folds into 0, while 2000 is measured from 0 rather than from 600 and
  // starts a second climb: {0, 2000}.
  std::vector<long long> climbs;
  for (long long at : times)
    if (climbs.empty() || at - climbs.back() >= kHeavyGap) climbs.push_back(at);
  return climbs;
}

}  // namespace

std::string heldName(HeldReason reason) { return nameIn(kHeld, reason); }

std::optional<HeldReason> heldNamed(const std::string& name) { return valueIn(kHeld, name); }

Gate gateStep(const RecoveryState& state, Step step, long long now, bool inClimb) {
  // Light steps always pass. Flapping holds every heavy step, even inside a climb, with until 0,
  // since only settle clears the latch.
  if (!isHeavy(step)) return {};
  if (state.flapping) return {HeldReason::Flapping, 0};
  if (inClimb) return {};
  const std::vector<long long> day = heavyTimes(state, now - kDay);
  long long until = state.backoffUntil;
  // `until` is the latest of the back-off, the last climb plus 30 minutes, and, with three climbs
  // in the day, the third-latest plus a day. Climbs at 1000, 5000 and 9000 with now at 20000 give
  // 87400, so the step is held for back-off.
  if (!day.empty()) until = std::max(until, day.back() + kHeavyGap);
  if (static_cast<int>(day.size()) >= kHeavyPerDay) until = std::max(until, day[day.size() - kHeavyPerDay] + kDay);
  if (until > now) return {HeldReason::Backoff, until};
  return {};
}

bool radioAllowed(const RecoveryState& state, FaultClass faultClass, long long now) {
  if (faultClass == FaultClass::NoNetwork) return state.lastRadio == 0 || now - state.lastRadio >= kRadioGapNoNetwork;
  if (faultClass == FaultClass::SimFault) return !state.radioForSimFault;
  return true;
}

long long unregisteredFor(RecoveryState& state, bool registered, long long now) {
  if (registered) {
    state.unregisteredSince = 0;
    return 0;
  }
  // A stored start later than now, as when the clock went back, restarts the count from now.
  if (state.unregisteredSince == 0 || state.unregisteredSince > now) state.unregisteredSince = now;
  return now - state.unregisteredSince;
}

void recordStep(RecoveryState& state, FaultClass faultClass, Step step, bool mended, long long now, bool inClimb) {
  state.lastClass = faultClass;
  state.steps.push_back({step, now, mended});
  ++state.attempts[step];
  // A heavy step outside a climb doubles the back-off: 900, 1800, 3600 seconds and so on, capped
  // at 21600.
  if (isHeavy(step) && !inClimb) {
    state.backoffSeconds =
        state.backoffSeconds == 0 ? kFirstBackoff : std::min(kLongestBackoff, 2 * state.backoffSeconds);
    state.backoffUntil = now + state.backoffSeconds;
  }
  if (step == Step::Radio) {
    state.lastRadio = now;
    if (faultClass == FaultClass::SimFault) state.radioForSimFault = true;
  }
  if (!mended) return;
  ++state.fixed[step];
  state.lastSuccess = now;
  state.radioForSimFault = false;
  if (faultClass == FaultClass::NoNetwork) state.unregisteredSince = 0;  // mended: registered again
  state.recoveries.push_back(now);
  const auto recent = std::count_if(state.recoveries.begin(), state.recoveries.end(),
                                    [&](long long at) { return at > now - kFlappingWindow; });
  // Three mends within six hours latch the identity as flapping. flappingSince is set only on the
  // first latch, not on later mends.
  if (recent >= kFlappingRecoveries && !state.flapping) {
    state.flapping = true;
    state.flappingSince = now;
  }
}

void settle(RecoveryState& state, long long now) {
  const long long dayAgo = now - kDay;
  state.steps.erase(
      std::remove_if(state.steps.begin(), state.steps.end(), [&](const StepRecord& r) { return r.at <= dayAgo; }),
      state.steps.end());
  state.recoveries.erase(
      std::remove_if(state.recoveries.begin(), state.recoveries.end(), [&](long long at) { return at <= dayAgo; }),
      state.recoveries.end());
  // The latch clears only once no recovery remains within the day and it was set at least a day
  // ago.
  if (state.flapping && state.recoveries.empty() && now - state.flappingSince >= kGoodDay) {
    state.flapping = false;
    state.flappingSince = 0;
  }
  // With no heavy climb in the last day and the back-off expired, the next heavy step starts again
  // from 15 minutes.
  if (heavyTimes(state, dayAgo).empty() && state.backoffUntil <= now) state.backoffSeconds = 0;
}

}  // namespace check::recovery
