#include "tools/check/recovery/PortRecovery.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/PortNames.h"
#include "tools/check/replies/AtReply.h"
#include "tools/check/recovery/ModemIdentity.h"
#include "tools/check/recovery/ResetHook.h"
#include "tools/check/recovery/StateFile.h"
#include "tools/check/recovery/UsbHost.h"
#include "tools/check/recovery/UsbRecovery.h"

namespace check::recovery {

namespace {

using Clock = std::chrono::steady_clock;

constexpr milliseconds kAtWait{1000};
constexpr milliseconds kTestCommandWait{4000};
constexpr milliseconds kEscapeDrain{500};
constexpr milliseconds kLineDrop{100};
constexpr milliseconds kDataQuiet{1000};
constexpr milliseconds kRadioOffWait{3000};
constexpr milliseconds kRadioOnWait{5000};
constexpr milliseconds kRebootAnswerWait{3000};
constexpr milliseconds kFirstLook{1000};  // a rebooting modem is still there for a moment
constexpr milliseconds kLookEvery{500};
constexpr int kBusySeconds = 60;
constexpr int kEscapeTries = 3;

long long nowSeconds() { return static_cast<long long>(std::time(nullptr)); }

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool answeredOk(const std::optional<std::string>& reply, const std::string& command) {
  if (!reply) return false;
  const auto final = at::readReply(*reply, command).final;
  return final && final->kind == at::Final::Ok;
}

// +CREG: home (1) or roaming (5).
bool registeredIn(const std::optional<std::string>& reply) {
  return reply && (reply->find(",1") != std::string::npos || reply->find(",5") != std::string::npos);
}

// The self-test's command that failed, asked again to see whether a step mended it.
std::string failedCommand(const PortRecoveryInput& in) {
  if (in.verdicts[modem::kListTest] == modem::TVerdict::Failed) return "AT+CMGL=?";
  if (in.verdicts[modem::kSendTest] == modem::TVerdict::Failed) return "AT+CMGS=?";
  return "AT";
}

FaultEvidence evidenceOf(const PortRecoveryInput& in) {
  FaultEvidence e;
  readReceivedBytes(in.received, e);
  e.atAnswered = in.verdicts[modem::kAtTest] == modem::TVerdict::Success;
  e.atFailed = in.verdicts[modem::kAtTest] == modem::TVerdict::Failed || in.failure == modem::TFailure::NoEchoOff;
  const bool testFailed = in.verdicts[modem::kListTest] == modem::TVerdict::Failed ||
                          in.verdicts[modem::kSendTest] == modem::TVerdict::Failed;
  e.testCommandHung = e.atAnswered && testFailed && in.received.find("ERROR") == std::string::npos;
  e.writeFailed = in.failure == modem::TFailure::ExchangeError;
  if (in.failure == modem::TFailure::PortNotOpened) {
    const std::optional<std::string> path = platform::devicePathFor(in.portName);
    e.portMissing = !path || !platform::realDevicePath(*path);
  }
  return e;
}

// A step's result as the report says it: an AT that answers is not yet
// a mended modem when the command that hung still hangs.
std::string outcomeText(const std::string& result, bool fixed, FaultClass faultClass) {
  if (fixed) return result == "answered" ? "mended" : result;
  if (result != "answered") return result;
  return faultClass == FaultClass::CommandWedged ? "AT answers, the test command still hangs" : "not mended";
}

class Ladder {
 public:
  Ladder(const PortRecoveryInput& in, const std::atomic<bool>& stop) : FIn(in), FStop(stop), FPort(in.portName) {}

  PortRecoveryResult run();

 private:
  bool openLine(int baud = 115200);
  bool mended(FaultClass faultClass);
  std::string runStep(Step step, std::string& detail);
  std::string escape();
  std::string reopen();
  std::string dataEscape();
  std::string radio();
  std::string reboot(std::string& detail);
  std::string usbStep(Step step, std::string& detail);
  std::string findAgain();
  PlanFacts planFacts(Step upTo) const;
  void addNote(const std::string& text) { FResult.report.note += (FResult.report.note.empty() ? "" : "; ") + text; }
  bool hold(HeldReason reason, long long until = 0);
  void climb(FaultClass faultClass, const std::vector<Step>& plan);
  void waitWhileBusy();
  void readRegistration(FaultEvidence& evidence);
  void saveState();

  const PortRecoveryInput& FIn;
  const std::atomic<bool>& FStop;
  std::string FPort;  // where the modem is now
  RecoveryLine FLine;
  ModemIdentity FIdentity;
  RecoveryState FState;
  std::string FKey;
  PortRecoveryResult FResult;
  bool FInUse = false;
  bool FPrivilege = false;  // a USB step was refused for want of rights
  UsbRoots FUsbRoots;
  std::optional<UsbTarget> FUsb;  // the USB device behind the port, read before any step
};

bool Ladder::openLine(int baud) {
  try {
    FLine.open(FPort, baud);
    return true;
  } catch (const platform::EComPort& failure) {
    if (failure.Kind() == platform::TPortFailure::InUse) FInUse = true;
    return false;
  }
}

bool Ladder::hold(HeldReason reason, long long until) {
  FResult.report.held = reason;
  FResult.report.heldUntil = until;
  return false;
}

// What failed answers as it should now, and it is the same modem.
bool Ladder::mended(FaultClass faultClass) {
  if (!FLine.isOpen() || !answeredOk(FLine.ask("AT", kAtWait), "AT")) return false;
  switch (faultClass) {
    case FaultClass::CommandWedged: {
      const std::string command = failedCommand(FIn);
      if (!answeredOk(FLine.ask(command, kTestCommandWait), command)) return false;
      break;
    }
    case FaultClass::NoNetwork: {
      if (!registeredIn(FLine.ask("AT+CREG?", kAtWait))) return false;
      break;
    }
    case FaultClass::SimFault: {
      const auto reply = FLine.ask("AT+CPIN?", kAtWait);
      if (!reply || reply->find("READY") == std::string::npos) return false;
      break;
    }
    default:
      break;
  }
  return !FIdentity.known() || sameModem(FLine, FIdentity);
}

std::string Ladder::escape() {
  if (!FLine.isOpen() && !openLine()) return FInUse ? "in use" : "cannot open";
  FLine.sendRaw("\x1b\r");
  FLine.drain(kEscapeDrain);
  for (int i = 0; i < kEscapeTries; ++i)
    if (answeredOk(FLine.ask("AT", kAtWait), "AT")) return "answered";
  return "no answer";
}

std::string Ladder::reopen() {
  FLine.close();
  const bool dropped = RecoveryLine::dropLine(FPort, kLineDrop);
  for (int baud : {115200, 9600}) {
    if (!openLine(baud)) return FInUse ? "in use" : "cannot open";
    if (answeredOk(FLine.ask("AT", kAtWait), "AT")) return baud == 115200 ? "answered" : "answered at 9600";
    FLine.close();
  }
  openLine();
  return dropped ? "no answer" : "no answer (the line could not be dropped)";
}

std::string Ladder::dataEscape() {
  if (!FLine.isOpen() && !openLine()) return "cannot open";
  FLine.drain(kDataQuiet);
  FLine.sendRaw("+++");
  FLine.drain(kDataQuiet);
  return answeredOk(FLine.ask("ATH", kAtWait), "ATH") ? "answered" : "no answer";
}

std::string Ladder::radio() {
  if (!FLine.isOpen() && !openLine()) return "cannot open";
  const std::vector<std::string> commands = radioCommands(radioBlocksLineFor(FIdentity.manufacturer, FIdentity.model));
  const bool off = answeredOk(FLine.ask(commands[0], kRadioOffWait), commands[0]);
  const bool on = answeredOk(FLine.ask(commands[1], kRadioOnWait), commands[1]);
  return off && on ? "answered" : "no answer";
}

std::string Ladder::reboot(std::string& detail) {
  detail = rebootCommandFor(FIdentity.manufacturer, FIdentity.model);
  if (!FLine.isOpen()) openLine();
  FLine.ask(detail, kRebootAnswerWait);
  FLine.close();
  return findAgain();
}

// After a reboot or a USB step: the modem by its identity among the
// candidates, up to --reboot-wait; one that came back on its USB path as
// a storage device is said to be so.
std::string Ladder::findAgain() {
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(FIn.options.rebootWaitSeconds);
  std::this_thread::sleep_for(kFirstLook);
  while (Clock::now() < deadline && !FStop) {
    for (const std::string& port : candidatePorts(FIn.portName, FIdentity.known(), FIn.takenPorts)) {
      FPort = port;
      // A candidate some other program (or another port's ladder of this
      // run) holds is passed over: it is not this port held.
      const bool inUseBefore = FInUse;
      if (!openLine()) {
        FInUse = inUseBefore;
        continue;
      }
      if (answeredOk(FLine.ask("AT", kAtWait), "AT") && (!FIdentity.known() || sameModem(FLine, FIdentity))) {
        const std::string after = "answered after " + std::to_string(msSince(start) / 1000) + " s";
        if (port == FIn.portName) return after;
        FResult.report.movedFrom = FIn.portName;
        FResult.report.movedTo = port;
        return after + " as " + port + ", same " + (FIdentity.imei.empty() ? "ICCID" : "IMEI");
      }
      FLine.close();
    }
    std::this_thread::sleep_for(kLookEvery);
  }
  FPort = FIn.portName;
  const std::string missing = "not found within " + std::to_string(FIn.options.rebootWaitSeconds) + " s";
  if (!FUsb) return missing;
  const UsbSeen seen = usbSeenAt(FUsbRoots, *FUsb);
  if (!inStorageMode(*FUsb, seen)) return missing;
  addNote("came back on its USB path as a storage device (" + seen.vendorId + ":" + seen.productId +
          "): it needs its mode switched (usb_modeswitch)");
  return missing + ": " + storageModeText(seen);
}

std::string Ladder::usbStep(Step step, std::string& detail) {
  FLine.close();
  const UsbStepOutcome out = runUsbStep(
      step, FUsbRoots,
      {FUsb, powerPortOf(FIn.options.portPowerMap, FIn.portName), FIn.portName, FIn.options.portPowerMapFile});
  detail = out.detail;
  if (out.privilege) {
    FPrivilege = true;
    addNote(stepName(step) + " needs " + out.rights + ", which kalvoran-check never takes itself: " + out.grant);
  }
  if (!out.acted) {
    if (!openLine()) FLine.close();
    return out.result;
  }
  return out.result + "; " + findAgain();
}

std::string Ladder::runStep(Step step, std::string& detail) {
  switch (step) {
    case Step::Escape:
      return escape();
    case Step::Reopen:
      return reopen();
    case Step::DataEscape:
      return dataEscape();
    case Step::Radio:
      return radio();
    case Step::Reboot:
      return reboot(detail);
    case Step::UsbReset:
    case Step::UsbReauth:
    case Step::PortPower:
      return usbStep(step, detail);
  }
  return "not available in this build";
}

void Ladder::climb(FaultClass faultClass, const std::vector<Step>& plan) {
  bool heavyTaken = false;  // this climb's reboot (or first USB step) already ran
  for (Step step : plan) {
    if (FStop) return;
    const Gate gate = gateStep(FState, step, nowSeconds(), heavyTaken);
    if (gate.held) {
      hold(*gate.held, gate.until);
      return;
    }
    if (runsHooks(step))
      if (const std::string why = runResetHook(FIn.options.beforeReset, FPort, FIdentity.imei, FIdentity.iccid);
          !why.empty()) {
        // The gateway it was to stop may still hold the modem: the step is
        // held as for a port another program holds, the hook's failure its
        // note. One cut short may have stopped part of it: it is started again.
        FResult.report.steps.push_back({step, "held: --before-reset: " + why, 0, {}});
        FResult.report.note = "--before-reset failed: " + why;
        runResetHook(FIn.options.afterReset, FPort, FIdentity.imei, FIdentity.iccid);
        hold(HeldReason::InUse);
        return;
      }
    const auto start = Clock::now();
    std::string detail;
    const std::string result = runStep(step, detail);
    const bool fixed = !FInUse && !FPrivilege && mended(faultClass);
    // The gateway --before-reset stopped is started again, whatever the step did.
    if (runsHooks(step)) runResetHook(FIn.options.afterReset, FPort, FIdentity.imei, FIdentity.iccid);
    if (FInUse || FPrivilege) {
      if (FPrivilege) FResult.report.steps.push_back({step, result, msSince(start), detail});
      hold(FInUse ? HeldReason::InUse : HeldReason::Privilege);
      return;
    }
    recordStep(FState, faultClass, step, fixed, nowSeconds(), heavyTaken);
    heavyTaken = heavyTaken || isHeavy(step);
    FResult.report.steps.push_back({step, outcomeText(result, fixed, faultClass), msSince(start), detail});
    if (fixed) {
      FResult.report.fixedBy = step;
      FResult.mended = true;
      return;
    }
  }
  // Held by --recover-up-to only where the usual ladder goes higher; the
  // USB steps, never climbed unless named, leave a ladder exhausted.
  const PlanFacts all = planFacts(std::max(kDefaultUpTo, FIn.options.upTo));
  hold(planFor(faultClass, all).size() > plan.size() ? HeldReason::UpTo : HeldReason::Exhausted);
}

PlanFacts Ladder::planFacts(Step upTo) const {
  PlanFacts facts;
  facts.upTo = upTo;
  facts.radioAllowed = radioAllowed(FState, *FResult.report.faultClass, nowSeconds());
  facts.portPowerListed = powerPortOf(FIn.options.portPowerMap, FIn.portName).has_value();
  return facts;
}

// A modem that is starting is given time before anything is done to it.
void Ladder::waitWhileBusy() {
  const auto deadline = Clock::now() + std::chrono::seconds(kBusySeconds);
  if (!openLine()) return;
  while (Clock::now() < deadline && !FStop) {
    if (answeredOk(FLine.ask(failedCommand(FIn), kTestCommandWait), failedCommand(FIn))) {
      FResult.mended = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  hold(HeldReason::Exhausted);
}

// Refused for want of a network: the SIM's state and the registration,
// asked now, and since when it is unregistered, by the identity's state.
void Ladder::readRegistration(FaultEvidence& e) {
  const auto pin = FLine.ask("AT+CPIN?", kAtWait);
  e.simReady = pin && pin->find("+CPIN: READY") != std::string::npos;
  e.registered = registeredIn(FLine.ask("AT+CREG?", kAtWait));
  e.unregisteredSeconds = unregisteredFor(FState, e.registered, nowSeconds());
}

void Ladder::saveState() {
  if (FKey.empty() || !FIn.options.stateDir) return;
  if (const std::string why = writeStateFile(*FIn.options.stateDir, FKey, FState); !why.empty())
    FResult.report.note += (FResult.report.note.empty() ? "" : "; ") + ("state not written: " + why);
}

PortRecoveryResult Ladder::run() {
  RecoveryReport& report = FResult.report;
  report.dryRun = FIn.options.dryRun;
  FaultEvidence evidence = evidenceOf(FIn);
  std::optional<FaultClass> faultClass = classify(evidence);
  FResult.portName = FIn.portName;
  if (!faultClass && !refusedForNetwork(evidence)) return FResult;
  const bool answersAt = evidence.atAnswered;
  if (!report.dryRun) {
    if (!openLine()) {
      if (FInUse) hold(HeldReason::InUse);
      if (FInUse) return FResult;
    } else if (answersAt) {
      FIdentity = readIdentity(FLine);
    }
  }
  FKey = identityKey(FIdentity.imei, FIdentity.iccid);
  if (FIn.options.stateDir && !FKey.empty()) FState = readStateFile(*FIn.options.stateDir, FKey);
  settle(FState, nowSeconds());
  // No network: known only by asking (never in a dry run), and only once it
  // has lasted past the threshold; until then the count is kept.
  if (!faultClass && FLine.isOpen()) {
    readRegistration(evidence);
    faultClass = classify(evidence);
  }
  report.faultClass = faultClass;
  if (!faultClass) {
    if (evidence.simReady && !evidence.registered)
      report.note = "not registered for " + std::to_string(evidence.unregisteredSeconds) + " s; no-network after " +
                    std::to_string(kNoNetworkAfterSeconds) + " s";
    FLine.close();
    saveState();
    return FResult;
  }
  if (!FIdentity.known()) report.note = "no identity read: looked for under its own name only";
  if (*faultClass == FaultClass::SimLocked) {
    report.note = "PIN or PUK asked for: reported only, never entered";
    return FResult;
  }
  const std::vector<Step> plan = planFor(*faultClass, planFacts(FIn.options.upTo));
  // The USB device behind the port, while it is still there (a storage
  // mode after a reboot is told by it, too); nothing where the roots are refused.
  FUsbRoots = usbRoots();
  if (FUsbRoots.refused.empty()) FUsb = usbTargetOf(FUsbRoots, FIn.portName);
  if (report.dryRun) {
    for (Step step : plan) {
      const Gate gate = gateStep(FState, step, nowSeconds());
      report.steps.push_back({step, gate.held ? "would be held: " + heldName(*gate.held) : "planned", 0, {}});
    }
    return FResult;
  }
  if (*faultClass == FaultClass::Busy)
    waitWhileBusy();
  else
    climb(*faultClass, plan);
  FLine.close();
  FResult.portName = FPort;
  report.state = FState;
  saveState();
  return FResult;
}

}  // namespace

PortRecoveryResult recoverPort(const PortRecoveryInput& input, const std::atomic<bool>& stop) {
  return Ladder(input, stop).run();
}

}  // namespace check::recovery
