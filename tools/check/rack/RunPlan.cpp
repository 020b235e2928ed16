/*
 * Turns the command line into the ports to check: each port's ITEMS, from --ports or as given,
 * with the port and model texts its window will show. It also builds the pair links, and an error
 * when the line cannot be run.
 */
#include "tools/check/rack/RunPlan.h"

#include "tools/check/session/WindowLink.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/options/PortList.h"
#include "tools/check/rack/RunBound.h"

namespace check {

Plan planOf(const CheckOptions& options) {
  Plan plan;
  if (options.ports) {
    const PortList list = parsePortList(*options.ports);
    // A bad --ports list returns at once, carrying only its error.
    if (!list.error.empty()) return Plan{{}, {}, {}, list.error, {}};
    for (const std::string& port : list.ports) plan.items.push_back(itemsForPort(options.items, port));
  } else {
    plan.items = options.allItems;
  }
  for (const std::string& items : plan.items) {
    const PlannedBoxes boxes = boxesOf(items);
    plan.portTexts.push_back(boxes.port);
    plan.modelTexts.push_back(boxes.model);
  }
  // A port named twice is refused, and the pairs are built only when no earlier error was set.
  if (const auto twice = firstRepeatedPort(plan.portTexts))
    plan.error = "port " + displayName(*twice) + " is named twice";
  if (plan.error.empty() && (options.pairsRing || !options.pairs.empty())) {
    plan.pairs = pairLinks(plan.portTexts, options.pairs, options.pairsRing, plan.error);
    // Both ends of a pair are checked at once, or one waits for the other in vain.
    if (plan.error.empty() && jobsOf(options, plan.items.size()) < plan.items.size())
      plan.error = "--pair and --pairs check every port at once: --jobs " + std::to_string(options.jobs) +
                   " is fewer than the " + std::to_string(plan.items.size()) + " ports";
  }
  return plan;
}

// Every port starts as not ended within boundMs, with kModemUnusable, so the whole run's bound
// prints that for any port that has not finished.
std::vector<PortReport> unfinishedReports(const Plan& plan, long long boundMs) {
  std::vector<PortReport> reports(plan.items.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    reports[i].run.portText = plan.portTexts[i];
    reports[i].run.modelText = plan.modelTexts[i];
    reports[i].run.ended = false;
    reports[i].run.durationMs = boundMs;
    reports[i].run.reason = didNotEnd();
    reports[i].code = kModemUnusable;
  }
  return reports;
}

}  // namespace check
