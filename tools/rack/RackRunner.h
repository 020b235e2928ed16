#pragma once
// The rack's checks, on kalvoran-check's own per-port engine (PortCheck),
// in this process: --jobs ports at once, each port at most once at a time.
// Everything runs on the window's thread one short step at a time between
// its events, as in kalvoran-check; the ports' exchanges run on threads of
// their own, so no step waits on a port.
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/rack/PortErrors.h"
#include "tools/check/report/PortReport.h"
#include "tools/check/rack/RunPlan.h"
#include "tools/check/rack/RunState.h"

namespace check {
class PortCheck;
}

namespace rack {

class RackRunner : public QObject {
  Q_OBJECT

 public:
  // `plan` is planOf(options) without an error.
  RackRunner(const check::CheckOptions& options, check::Plan plan, QObject* parent = nullptr);
  ~RackRunner() override;

  size_t ports() const { return FPlan.items.size(); }
  const check::Plan& plan() const { return FPlan; }
  const check::CheckOptions& options() const { return FOptions; }
  // Waiting for its turn or being checked.
  bool busy(size_t port) const { return FBusy[port]; }
  // The port's last finished report (the unfinished form before its first).
  check::PortReport report(size_t port);

  // Puts the port in line, unless it is in line or being checked already.
  void check(size_t port);
  void checkAll();

 signals:
  void started(int port);
  void finished(int port);

 private:
  void tick();
  void startWaiting();

  const check::CheckOptions FOptions;
  const check::Plan FPlan;
  check::RunState FState;
  check::UnhandledErrors FErrors;
  std::vector<std::unique_ptr<check::PortCheck>> FChecks;
  std::vector<bool> FBusy;
  std::deque<size_t> FWaiting;
  size_t FActive = 0;
  const size_t FJobs;
  bool FTicking = false;
  QTimer FTimer;
};

}  // namespace rack
