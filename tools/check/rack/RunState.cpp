/*
 * Holds each port's report behind one lock. Ports write their final reports through finish, and
 * the run's bound reads from its own thread; every read returns a copy taken under the lock.
 */
#include "tools/check/rack/RunState.h"

namespace check {

void RunState::finish(size_t port, const PortReport& report) {
  std::lock_guard<std::mutex> hold(FLock);
  // The report and its finished mark change under the same lock, so a reader never sees one
  // without the other.
  FReports[port] = report;
  FFinished[port] = true;
}

std::vector<PortReport> RunState::all() {
  std::lock_guard<std::mutex> hold(FLock);
  return FReports;
}

PortReport RunState::report(size_t port) {
  std::lock_guard<std::mutex> hold(FLock);
  return FReports[port];
}

std::vector<PortReport> RunState::finishedOnly() {
  std::lock_guard<std::mutex> hold(FLock);
  std::vector<PortReport> out;
  for (size_t i = 0; i < FReports.size(); ++i)
    if (FFinished[i]) out.push_back(FReports[i]);
  return out;
}

std::vector<std::string> RunState::unfinishedPorts() {
  std::lock_guard<std::mutex> hold(FLock);
  std::vector<std::string> out;
  for (size_t i = 0; i < FReports.size(); ++i)
    if (!FFinished[i]) out.push_back(FReports[i].run.portText);
  return out;
}

}  // namespace check
