// PortCheck's --recover: when the self-test failed, the window closes the
// port, the ladder runs on a thread of its own, and a mended modem (under
// its new name when it moved) gets the whole check again, afresh.
#include "tools/check/rack/PortCheck.h"
#include "tools/check/options/PortList.h"

namespace check {

namespace {

bool passed(const SelfTest& run) {
  if (run.failure != modem::TFailure::None || !run.ended) return false;
  for (modem::TVerdict verdict : run.verdicts)
    if (verdict != modem::TVerdict::Success) return false;
  return true;
}

}  // namespace

bool PortCheck::recoveryDue(const SelfTest& run) const {
  return FOptions.recover.enabled && !FRecovery && !FStop && !passed(run);
}

void PortCheck::startRecovery(const SelfTest& run) {
  recovery::PortRecoveryInput input;
  input.portName = "COM" + run.portText;
  input.received = FPortBytes.received();
  input.failure = run.failure;
  std::copy(std::begin(run.verdicts), std::end(run.verdicts), std::begin(input.verdicts));
  input.takenPorts = FTakenPorts;
  input.options = FOptions.recover;
  FWindow->waitForSequence(0);
  FAtFieldKept = FWindow->atFieldText();
  FWindow.reset();  // the port is the ladder's now
  FStep = Step::Recovering;
  FRecoveryThread = std::thread([this, input] {
    FRecoveryResult = recovery::recoverPort(input, FStop);
    FRecoveryDone = true;
  });
}

void PortCheck::recoveryEnded() {
  FRecoveryThread.join();
  FRecovery = FRecoveryResult.report;
  if (!FRecoveryResult.mended || FStop) return finish();
  // The mended modem's whole check, as asked, on the port it answers on now.
  const std::string com = FRecoveryResult.portName.substr(3);
  FItems = itemsForPort(FItems, com);
  FProgress.restart();
  FWindow = std::make_unique<WindowLink>(FItems, portTap(FTracePrefix));
  FStep = Step::SelfTest;
  if (!FWindow->startedByCommandLine()) press();
}

}  // namespace check
