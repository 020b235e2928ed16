#pragma once
// Every port's report in a kalvoran-check run, finished or not yet, shared
// with the whole run's bound, which prints them from its own thread.
#include <mutex>
#include <string>
#include <vector>

#include "tools/check/report/PortReport.h"

namespace check {

class RunState {
 public:
  explicit RunState(std::vector<PortReport> unfinished)
      : FReports(std::move(unfinished)), FFinished(FReports.size(), false) {}

  void finish(size_t port, const PortReport& report);
  std::vector<PortReport> all();
  // One port's report, without copying the others.
  PortReport report(size_t port);
  std::vector<PortReport> finishedOnly();
  std::vector<std::string> unfinishedPorts();

 private:
  std::mutex FLock;
  std::vector<PortReport> FReports;
  std::vector<bool> FFinished;
};

}  // namespace check
