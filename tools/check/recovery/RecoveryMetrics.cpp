/*
 * Turns each port's RecoveryReport into Prometheus text. A fixed list of families pairs each
 * metric name, type and help text with a function that derives samples from one report.
 * recoveryMetricsText walks the families in order and, within each, the ports in the given order,
 * so one family's lines sit together under a single HELP and TYPE header. A family where no port
 * yields a sample is left out entirely.
 */
#include "tools/check/recovery/RecoveryMetrics.h"

#include <functional>

namespace check::recovery {

namespace {

// One series' extra labels beyond port, and its value already formatted as text.
struct Sample {
  std::vector<std::pair<std::string, std::string>> labels;
  std::string value;
};

struct Family {
  const char* name;
  const char* type;
  const char* help;
  std::function<std::vector<Sample>(const RecoveryReport&)> samples;
};

// Gives one sample per step in allSteps order, with 0 for steps missing from the map, so every
// step has a series even before it is first tried.
std::vector<Sample> perStep(const std::map<Step, long long>& counts) {
  std::vector<Sample> out;
  for (Step step : allSteps()) {
    const auto found = counts.find(step);
    out.push_back({{{"step", stepName(step)}}, std::to_string(found == counts.end() ? 0 : found->second)});
  }
  return out;
}

const std::vector<Family>& families() {
  static const std::vector<Family> kFamilies = {
      {"kalvoran_modem_recovery_attempts_total", "counter",
       "Recovery steps taken on the modem, by step (kept in --recover-state).",
       [](const RecoveryReport& r) { return perStep(r.state.attempts); }},
      {"kalvoran_modem_recovery_fixed_total", "counter", "Recovery steps that mended the modem, by step.",
       [](const RecoveryReport& r) { return perStep(r.state.fixed); }},
      {"kalvoran_modem_fault_class", "gauge", "The class of the fault the self-test met: 1 for it, 0 for the others.",
       [](const RecoveryReport& r) {
         std::vector<Sample> out;
         // A report with no class compares unequal to every class, so all its samples are 0.
         for (FaultClass c : allClasses()) out.push_back({{{"class", className(c)}}, r.faultClass == c ? "1" : "0"});
         return out;
       }},
      {"kalvoran_modem_recovery_held", "gauge",
       "Why the recovery ladder was held: 1 for the reason, 0 for the others (all 0: not held).",
       [](const RecoveryReport& r) {
         std::vector<Sample> out;
         // All six reasons are listed explicitly; a report that is not held gives 0 for each.
         for (HeldReason h : {HeldReason::InUse, HeldReason::Backoff, HeldReason::Flapping, HeldReason::Exhausted,
                              HeldReason::UpTo, HeldReason::Privilege})
           out.push_back({{{"reason", heldName(h)}}, r.held == h ? "1" : "0"});
         return out;
       }},
      {"kalvoran_modem_recovery_last_success_timestamp_seconds", "gauge",
       "When a recovery step last mended the modem, in seconds since the epoch.",
       [](const RecoveryReport& r) {
         // A lastSuccess of 0 gives no sample at all rather than a zero timestamp.
         return r.state.lastSuccess > 0 ? std::vector<Sample>{{{}, std::to_string(r.state.lastSuccess)}}
                                        : std::vector<Sample>{};
       }},
      {"kalvoran_modem_recovery_moved", "gauge", "1: after its reboot the modem answered under another port name.",
       [](const RecoveryReport& r) {
         // A sample appears only when movedTo is set, labelled with the old name; the port label
         // comes from the caller.
         return r.movedTo.empty() ? std::vector<Sample>{} : std::vector<Sample>{{{{"from", r.movedFrom}}, "1"}};
       }},
  };
  return kFamilies;
}

}  // namespace

std::string recoveryMetricsText(const std::vector<std::pair<std::string, const RecoveryReport*>>& ports,
                                std::string (*label)(const std::string&)) {
  std::string out;
  for (const Family& family : families()) {
    std::string lines;
    for (const auto& [port, report] : ports)
      for (const Sample& sample : family.samples(*report)) {
        // The port and label values pass through `label` for escaping, while metric and label
        // names are written as they are; a line reads like
        // kalvoran_modem_recovery_fixed_total{port="COM4",step="reboot"} 1.
        lines += std::string(family.name) + "{port=\"" + label(port) + "\"";
        for (const auto& [name, value] : sample.labels) lines += "," + name + "=\"" + label(value) + "\"";
        lines += "} " + sample.value + "\n";
      }
    // Without this, a family with no samples would still print its HELP and TYPE lines.
    if (lines.empty()) continue;
    out += std::string("# HELP ") + family.name + " " + family.help + "\n";
    out += std::string("# TYPE ") + family.name + " " + family.type + "\n" + lines;
  }
  return out;
}

}  // namespace check::recovery
