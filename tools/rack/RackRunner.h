#pragma once
// The rack's checks, on kalvoran-check's own per-port engine (PortCheck),
// in this process: --jobs ports at once, each port at most once at a time.
// Everything runs on the window's thread one short step at a time between
// its events, as in kalvoran-check, one port started per turn of the event
// loop; the ports' exchanges run on threads of their own, so no step waits
// on a port. With --recover, a check never
// climbs the recovery ladder on its own: Recover asks for a check that does
// (kalvoran-check --recover's, whose ladder runs on the port's own thread).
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
  // `plan` is planOf(options) without an error; options.recover.enabled
  // offers Recover.
  RackRunner(const check::CheckOptions& options, check::Plan plan, QObject* parent = nullptr);
  ~RackRunner() override;

  size_t ports() const { return FPlan.items.size(); }
  const check::Plan& plan() const { return FPlan; }
  const check::CheckOptions& options() const { return FOptions; }
  // Waiting for its turn or being checked.
  bool busy(size_t port) const { return FBusy[port]; }
  // Whether Recover is offered (--recover), and whether the port's check in
  // line or under way is one.
  bool recoverable() const { return FRecoverOptions.recover.enabled; }
  bool recovering(size_t port) const { return FRecovering[port]; }
  // The port's last finished report (the unfinished form before its first).
  check::PortReport report(size_t port);

  // Puts the port in line, unless it is in line or being checked already.
  void check(size_t port);
  void checkAll();
  // Puts the port in line for a check that climbs the recovery ladder when
  // its self-test fails; nothing without --recover or while the port is busy.
  void recover(size_t port);

 signals:
  void started(int port);
  void finished(int port);

 private:
  void tick();
  void postStart();
  void startNext();
  void enqueue(size_t port, bool recover);
  std::vector<std::string> takenPorts(size_t except) const;

  const check::CheckOptions FRecoverOptions;  // as given
  const check::CheckOptions FOptions;         // as given, without the ladder
  const check::Plan FPlan;
  check::RunState FState;
  check::UnhandledErrors FErrors;
  std::vector<std::unique_ptr<check::PortCheck>> FChecks;
  std::vector<bool> FBusy;
  std::vector<bool> FRecovering;
  std::deque<size_t> FWaiting;
  size_t FActive = 0;
  const size_t FJobs;
  bool FTicking = false;  // in a look or a start, whose port steps serve events
  QTimer FTimer;
  QTimer FStart;  // the next start, one per turn
};

}  // namespace rack
