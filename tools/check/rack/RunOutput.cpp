/*
 * Renders the reports in the form the options pick and writes them to standard output or to
 * --output's file. Before the run, it checks that the file can be written.
 */
#include "tools/check/rack/RunOutput.h"

#include "platform/AtomicFile.h"
#include "tools/check/text/Console.h"
#include "tools/check/report/RackOutput.h"

namespace check {

namespace {

Layout layoutOf(const CheckOptions& options) {
  Layout layout;
  // --prometheus wins over --json, and with neither the report is text.
  layout.form = options.prometheus ? OutputForm::Prometheus : options.json ? OutputForm::Json : OutputForm::Text;
  // The one-port layout applies only to a single ITEMS, with no --ports, no --health and one
  // repeat.
  layout.onePort = options.allItems.size() == 1 && !options.ports && !options.health && options.repeat == 1;
  return layout;
}

}  // namespace

bool writeReport(const CheckOptions& options, const std::vector<PortReport>& reports) {
  const std::string report = rackOutput(reports, layoutOf(options));
  if (!options.output) {
    writeOut(stdout, report);
    return true;
  }
  // An empty failure text means the file was written.
  const std::string failure = writeFileAtomically(*options.output, report);
  if (failure.empty()) return true;
  writeOut(stderr, "kalvoran-check: --output: " + failure + "\n");
  return false;
}

std::optional<int> refusalOfOutput(const CheckOptions& options) {
  // Both the target and its folder are checked, and the first refusal is reported with
  // kReportNotWritten.
  if (options.output)
    for (const std::string& refusal : {refusalOfTarget(*options.output), refusalOfFolder(*options.output)})
      if (!refusal.empty()) {
        writeOut(stderr, "kalvoran-check: --output: " + refusal + "\n");
        return kReportNotWritten;
      }
  return std::nullopt;
}

}  // namespace check
