#include "tools/rack/RackRunner.h"

#include "tools/check/rack/PortCheck.h"
#include "tools/check/rack/RunBound.h"

namespace rack {

namespace {

// How often the window's thread looks at the ports between its events, as
// kalvoran-check does.
constexpr int kLookEveryMs = 20;

check::CheckOptions withoutLadder(check::CheckOptions options) {
  options.recover.enabled = false;
  return options;
}

}  // namespace

RackRunner::RackRunner(const check::CheckOptions& options, check::Plan plan, QObject* parent)
    : QObject(parent),
      FRecoverOptions(options),
      FOptions(withoutLadder(options)),
      FPlan(std::move(plan)),
      FState(check::unfinishedReports(FPlan, 0)),
      FErrors(FPlan.items.size()),
      FChecks(FPlan.items.size()),
      FBusy(FPlan.items.size(), false),
      FRecovering(FPlan.items.size(), false),
      FJobs(check::jobsOf(FOptions, FPlan.items.size())) {
  FTimer.setInterval(kLookEveryMs);
  connect(&FTimer, &QTimer::timeout, this, &RackRunner::tick);
  FStart.setSingleShot(true);
  FStart.setInterval(0);
  connect(&FStart, &QTimer::timeout, this, &RackRunner::startNext);
}

RackRunner::~RackRunner() {
  for (auto& each : FChecks)
    if (each) each->close();
}

check::PortReport RackRunner::report(size_t port) { return FState.report(port); }

void RackRunner::check(size_t port) { enqueue(port, false); }

void RackRunner::recover(size_t port) {
  if (recoverable()) enqueue(port, true);
}

void RackRunner::enqueue(size_t port, bool recover) {
  if (port >= ports() || FBusy[port]) return;
  FBusy[port] = true;
  FRecovering[port] = recover;
  FWaiting.push_back(port);
  FTimer.start();
  postStart();
}

void RackRunner::checkAll() {
  for (size_t port = 0; port < ports(); ++port) check(port);
}

// One port is started per turn of the event loop, --jobs at once: each
// start builds the port's window and opens its port on this thread, several
// milliseconds (tens on a loaded machine), so starts in a row would hold
// the window that long. Never inside a port's step: a start posted while a
// step serves events is dropped, and the step's tick posts it again.
// The start is a timer of its own, not a posted call: timers run after the
// posted events (the window's paint among them) and in the order they fell
// due, so a start never joins a paint or a look in one turn.
void RackRunner::postStart() {
  if (FStart.isActive() || FWaiting.empty() || FActive >= FJobs) return;
  FStart.start();
}

void RackRunner::startNext() {
  if (FTicking || FWaiting.empty() || FActive >= FJobs) return;
  FTicking = true;
  const size_t port = FWaiting.front();
  FWaiting.pop_front();
  FChecks[port] =
      std::make_unique<check::PortCheck>(FRecovering[port] ? FRecoverOptions : FOptions, static_cast<int>(port),
                                         FPlan.items[port], FErrors, nullptr, FState);
  // A rebooted modem is not looked for on the rack's other ports.
  if (FRecovering[port]) FChecks[port]->setTakenPorts(takenPorts(port));
  ++FActive;
  emit started(static_cast<int>(port));
  FChecks[port]->start(ports() > 1 ? FPlan.portTexts[port] : std::string());
  FTicking = false;
  postStart();
}

// The COMn names of the rack's other ports, as kalvoran-check's run names them.
std::vector<std::string> RackRunner::takenPorts(size_t except) const {
  std::vector<std::string> taken;
  for (size_t i = 0; i < ports(); ++i)
    if (i != except) taken.push_back("COM" + FPlan.portTexts[i]);
  return taken;
}

void RackRunner::tick() {
  if (FTicking) return;  // a port's step serves events, this timer's among them
  FTicking = true;
  for (size_t port = 0; port < ports(); ++port) {
    if (!FChecks[port] || !FChecks[port]->advance()) continue;
    FChecks[port].reset();
    FBusy[port] = false;
    FRecovering[port] = false;
    --FActive;
    emit finished(static_cast<int>(port));
  }
  if (FActive == 0 && FWaiting.empty()) FTimer.stop();
  FTicking = false;
  postStart();
}

}  // namespace rack
