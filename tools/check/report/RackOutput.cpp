/*
 * Chooses the whole run's output from the reports and the layout: JSON, Prometheus metrics or
 * text. In text, every port gets its port line and the summary follows. onePort with exactly one
 * report drops both the port line and the summary.
 */
#include "tools/check/report/RackOutput.h"

#include "tools/check/report/Metrics.h"
#include "tools/check/report/PortJson.h"
#include "tools/check/report/PortText.h"

namespace check {

namespace {

std::string textOutput(const std::vector<PortReport>& reports, bool onePort) {
  // onePort with several reports still gets the rack layout.
  if (onePort && reports.size() == 1) return textReport(reports.front());
  std::string out;
  std::vector<int> codes;
  for (const PortReport& report : reports) {
    out += textReport(report, true);
    codes.push_back(report.code);
  }
  return out + summaryLine(codes) + "\n";
}

std::string jsonOutput(const std::vector<PortReport>& reports, bool onePort) {
  if (onePort && reports.size() == 1) return jsonReport(reports.front());
  std::string out;
  // Each port gets its own JSON line, with no summary line after them.
  for (const PortReport& report : reports) out += jsonLine(report);
  return out;
}

}  // namespace

// Text, or any form the switch does not name, falls through to the text output. Prometheus ignores
// onePort.
std::string rackOutput(const std::vector<PortReport>& reports, const Layout& layout) {
  switch (layout.form) {
    case OutputForm::Json:
      return jsonOutput(reports, layout.onePort);
    case OutputForm::Prometheus:
      return prometheusText(reports);
    case OutputForm::Text:
      break;
  }
  return textOutput(reports, layout.onePort);
}

}  // namespace check
