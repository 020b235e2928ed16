#pragma once
// What kalvoran-check prints for a run over one or many ports: the ports'
// reports in text, JSON (Lines) or Prometheus form. Pure, so the layout
// rules are checked with tables.
#include <string>
#include <vector>

#include "tools/check/report/PortReport.h"

namespace check {

enum class OutputForm { Text, Json, Prometheus };

struct Layout {
  OutputForm form = OutputForm::Text;
  // One ITEMS without --ports, --health or --repeat: the one-port forms,
  // no "Port: " line and no summary, the JSON object without exitCode and
  // opened.
  bool onePort = true;
};

// The whole report for the finished ports, in the order given.
std::string rackOutput(const std::vector<PortReport>& reports, const Layout& layout);

}  // namespace check
