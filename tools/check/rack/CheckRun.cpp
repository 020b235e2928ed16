#include "tools/check/rack/CheckRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "datamodule/umodul.h"
#include "platform/Interruption.h"
#include "platform/AtomicFile.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/text/Console.h"
#include "tools/check/rack/PairBoard.h"
#include "tools/check/rack/PortCheck.h"
#include "tools/check/rack/RunBound.h"
#include "tools/check/rack/RunOutput.h"
#include "tools/check/rack/RunPlan.h"
#include "tools/check/rack/Watchdog.h"

namespace check {

namespace {

// How often the window's thread looks at the ports between its events.
constexpr int kLookEveryMs = 20;

// Runs the window's events for a moment.
void serveEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The line is wrong, or --output's file cannot be written: why, as the
// error line says it, and the exit code; nothing when the run may start.
std::optional<int> refusalOf(const CheckOptions& options, const Plan& plan) {
  if (!plan.error.empty()) {
    writeOut(stderr, "kalvoran-check: " + plan.error + "\nTry 'kalvoran-check --help'.\n");
    return kUsageError;
  }
  return refusalOfOutput(options);
}

// The window's thread may be too swamped to notice the ports' own bounds:
// then the whole run's bound reports what finished, the rest as not
// ended, and ends the process.
void endOnTheBound(const CheckOptions& options, RunState& state) {
  for (const std::string& port : state.unfinishedPorts())
    writeOut(stderr, "kalvoran-check: port " + displayName(port) + ": " + didNotEnd() + "\n");
  const std::vector<PortReport> reports = state.all();
  std::_Exit(writeReport(options, reports) ? worstCode(reports) : kReportNotWritten);
}

// The COMn names of the run's ports but one's: --recover looks for a
// rebooted modem elsewhere.
std::vector<std::string> takenPorts(const Plan& plan, size_t except) {
  std::vector<std::string> ports;
  for (size_t i = 0; i < plan.portTexts.size(); ++i)
    if (i != except) ports.push_back("COM" + plan.portTexts[i]);
  return ports;
}

// Checks the ports, --jobs at once, until all finished or a signal came. A
// port's check exists from its start to its finish (its report stays in
// the run's state), so a long LIST costs the room of --jobs ports.
void checkPorts(const CheckOptions& options, const Plan& plan, RunState& state, UnhandledErrors& errors,
                ConversationTrace& trace, const platform::Interruption& interruption) {
  const size_t ports = plan.items.size();
  std::vector<std::unique_ptr<PortCheck>> checks(ports);
  PairBoard pairs(plan.portTexts, plan.pairs);  // outlives the checks, whose threads meet there
  const size_t jobs = jobsOf(options, ports);
  size_t next = 0, active = 0, done = 0;
  while (done < ports && !interruption.signal()) {
    for (; next < ports && active < jobs; ++next, ++active) {
      checks[next] = std::make_unique<PortCheck>(options, static_cast<int>(next), plan.items[next], errors,
                                                 options.trace ? &trace : nullptr, state);
      if (options.recover.enabled) checks[next]->setTakenPorts(takenPorts(plan, next));
      if (pairs.paired(next)) checks[next]->setPairs(&pairs);
      checks[next]->start(ports > 1 ? plan.portTexts[next] : std::string());
    }
    serveEvents(kLookEveryMs);
    for (size_t i = 0; i < next; ++i)
      if (checks[i] && checks[i]->advance()) {
        checks[i].reset();
        --active;
        ++done;
      }
  }
  for (auto& check : checks)
    if (check) check->close();
}

// The report once the ports are done or a signal came, and the exit code.
int reportAndCode(const CheckOptions& options, RunState& state, size_t ports, int signal, const ReportsSeen& seen) {
  const std::vector<PortReport> reports = signal ? state.finishedOnly() : state.all();
  if (seen) seen(reports);
  if (signal) {
    // A report of the finished ports alone would drop the others' series
    // from --output's file and resolve their alerts: the last whole report
    // stays.
    const std::string kept = options.output ? "; " + displayName(*options.output) + " left as it was" : "";
    writeOut(stderr, "kalvoran-check: interrupted; " + std::to_string(reports.size()) + " of " + std::to_string(ports) +
                         " ports finished" + kept + "\n");
    if (options.output) return kInterruptedBase + signal;
  }
  if (!writeReport(options, reports)) return kReportNotWritten;
  return signal ? kInterruptedBase + signal : worstCode(reports);
}

}  // namespace

int runCheck(const CheckOptions& options, std::chrono::steady_clock::time_point started, const ReportsSeen& seen) {
  if (!dtModul) dtModul = new TdtModul(qApp);
  const Plan plan = planOf(options);
  if (const auto refused = refusalOf(options, plan)) return *refused;
  const size_t ports = plan.items.size();
  const long long boundMs = wholeRunBoundMs(options, ports);
  RunState state(unfinishedReports(plan, boundMs));
  UnhandledErrors errors(ports);
  ConversationTrace trace(started);
  platform::Interruption interruption;
  {
    Watchdog bound(static_cast<int>(std::min<long long>(boundMs, 1LL << 30)),
                   [&options, &state] { endOnTheBound(options, state); });
    checkPorts(options, plan, state, errors, trace, interruption);
  }
  return reportAndCode(options, state, ports, interruption.signal(), seen);
}

}  // namespace check
