/*
 * Turns a finished port's check report into one tile state and a short reason, and maps each state
 * to its word and colour. verdictOf looks at the exit code first. On success, only the health
 * readings can lower the verdict to degraded. On failure, failedVerdict checks in order: held, a
 * SIM or registration reason, any other non-test failure, and finally the self-test verdicts. The
 * remaining functions pull out the single readings the view shows: signal, operator, balance and
 * the recovery outcome.
 */
#include "tools/rack/TileState.h"

#include "modem/Outcome.h"
#include "tools/rack/TileView.h"
#include "tools/check/replies/SimReplies.h"

namespace rack {

namespace {

using check::PortReport;

// The window's own words for a port another program holds, without the
// detail in brackets that names the device.
bool heldByAnother(const check::SelfTest& run) {
  if (run.failure != modem::TFailure::PortNotOpened) return false;
  // The in-use reason, built with an empty detail, is the pattern matched against the start of the
  // stored reason.
  const std::string inUse = modem::portNotOpenedReason(platform::TPortFailure::InUse, "");
  const std::string prefix = inUse.substr(0, inUse.size() - 1);  // up to and with the "("
  return run.reason.compare(0, prefix.size(), prefix) == 0;
}

// Why the health rule says the modem cannot send now: its SIM, then its
// registration.
std::string cannotSendReason(const check::Health& health) {
  // Only a parsed SIM reading that is not ready is blamed; otherwise the registration state names
  // the cause.
  if (health.sim.parsed() && health.sim.value.state != check::SimState::Ready) {
    switch (health.sim.value.state) {
      case check::SimState::PinNeeded:
        return "SIM needs PIN";
      case check::SimState::PukNeeded:
        return "SIM needs PUK";
      case check::SimState::NotInserted:
        return "SIM not inserted";
      default:
        // Any other SIM state shows its raw code.
        return "SIM: " + health.sim.value.code;
    }
  }
  return check::registrationName(health.registration.value.state);
}

// The first self-test that did not pass, as the text report names it.
std::string failedTest(const check::SelfTest& run) {
  static const char* const kNames[modem::kTestCount] = {"AT", "Reading SMS", "Sending SMS"};
  for (int i = 0; i < modem::kTestCount; ++i)
    if (run.verdicts[i] != modem::TVerdict::Success) return std::string(kNames[i]) + ": FAILED";
  return std::string();
}

// A working modem that will not work for long: its store all but full, its
// signal weak. Empty when neither.
std::string degradedReason(const PortReport& report) {
  if (!report.health) return std::string();
  const auto& store = report.health->store;
  // The store is checked before the signal, and the first nearly full memory gives "store" with
  // its used and total counts.
  if (store && store->parsed())
    for (const check::StoreMemory& memory : store->value)
      if (memory.nearlyFull()) return "store " + std::to_string(memory.used) + "/" + std::to_string(memory.total);
  const auto& signal = report.health->signal;
  // A weak signal counts only when there is a dBm value and a CSQ of 9 or less; the unknown
  // reading 99 is above the limit and never counts.
  if (signal.parsed() && signal.value.dBm && signal.value.csq <= kWeakCsq)
    return "weak signal (" + std::to_string(*signal.value.dBm) + " dBm)";
  return std::string();
}

TileVerdict failedVerdict(const PortReport& report) {
  const check::SelfTest& run = report.run;
  const std::string reason = check::reasonOf(run, report.send);
  // Held is checked before the exit code, so a port held by another program shows as held,
  // whatever its code.
  if (heldByAnother(run)) return {TileState::Held, "in use"};
  if (report.code == check::kCannotSend && report.health)
    return {TileState::CannotSend, cannotSendReason(*report.health)};
  // Every exit code other than a failed test means the port cannot send, and the checker's reason
  // is shown.
  if (report.code != check::kTestFailed) return {TileState::CannotSend, reason};
  // A failed test where AT and sending both passed can only be the reading test, so the port still
  // sends and counts as degraded.
  const bool sends = run.verdicts[modem::kAtTest] == modem::TVerdict::Success &&
                     run.verdicts[modem::kSendTest] == modem::TVerdict::Success;
  // Without a checker reason, the first failed test is named instead.
  return {sends ? TileState::Degraded : TileState::CannotSend, reason.empty() ? failedTest(run) : reason};
}

}  // namespace

const char* stateWord(TileState state) {
  switch (state) {
    case TileState::Ready:
      return "ready";
    case TileState::Degraded:
      return "degraded";
    case TileState::CannotSend:
      return "cannot send";
    case TileState::Checking:
      return "checking";
    case TileState::Recovering:
      return "recovering";
    case TileState::Held:
      // Held, and any value outside the enumeration, falls through to "held".
      break;
  }
  return "held";
}

const char* stateColour(TileState state) {
  switch (state) {
    case TileState::Ready:
      return "#2e7d32";
    case TileState::Degraded:
      return "#f9a825";
    case TileState::CannotSend:
      return "#c62828";
    case TileState::Checking:
      return "#1565c0";
    case TileState::Recovering:
      return "#00695c";
    case TileState::Held:
      // As in stateWord, Held and any unlisted value get the last colour.
      break;
  }
  return "#6a1b9a";
}

TileVerdict verdictOf(const PortReport& report) {
  // Any exit code other than full success goes to the failure rules.
  if (report.code != check::kAllSucceeded) return failedVerdict(report);
  const std::string degraded = degradedReason(report);
  return {degraded.empty() ? TileState::Ready : TileState::Degraded, degraded};
}

int signalBars(int csq) {
  // Readings of 0, 1 and anything over 31 (such as 99) give no bars; 2 to 9 give 1, 10 to 14 give
  // 2, 15 to 19 give 3, and 20 to 31 give 4.
  if (csq < 2 || csq > 31) return 0;
  if (csq <= kWeakCsq) return 1;
  if (csq <= 14) return 2;
  if (csq <= 19) return 3;
  return 4;
}

std::string recoveryReason(const check::recovery::RecoveryReport& recovery) {
  namespace r = check::recovery;
  // Outcomes are checked in this order: fixed, held, dry run, then not recovered, with the fault
  // class when it is known.
  if (recovery.fixedBy)
    return "recovered by " + r::stepName(*recovery.fixedBy) +
           (recovery.movedTo.empty() ? std::string() : " as " + portName(recovery.movedTo));
  if (recovery.held) return "recovery held: " + r::heldName(*recovery.held);
  if (recovery.dryRun) return "recovery planned (dry run)";
  return "not recovered" + (recovery.faultClass ? " (" + r::className(*recovery.faultClass) + ")" : std::string());
}

std::optional<int> signalDbm(const PortReport& report) {
  if (!report.health || !report.health->signal.parsed()) return std::nullopt;
  return report.health->signal.value.dBm;
}

std::string operatorName(const PortReport& report) {
  if (!report.health || !report.health->operatorInfo || !report.health->operatorInfo->parsed()) return std::string();
  const check::Operator& op = report.health->operatorInfo->value;
  // An operator with no name falls back to its MCC and MNC code.
  return op.name.empty() ? op.mccMnc : op.name;
}

std::string balanceText(const PortReport& report) {
  if (!report.ussd || !report.ussd->balance) return std::string();
  const check::Balance& balance = *report.ussd->balance;
  // When there is a currency, it goes in front with a space.
  return balance.currency.empty() ? balance.amount : balance.currency + " " + balance.amount;
}

}  // namespace rack
