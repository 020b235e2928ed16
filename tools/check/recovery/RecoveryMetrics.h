#pragma once
// The recovery's Prometheus families, after the other ones (Metrics.h):
//   kalvoran_modem_recovery_attempts_total{port,step}     counter, steps taken (the state file's count)
//   kalvoran_modem_recovery_fixed_total{port,step}        counter, steps that mended the modem
//   kalvoran_modem_fault_class{port,class}                1 for the class of this run's fault, 0 for the others
//   kalvoran_modem_recovery_held{port,reason}             1 for the reason the ladder was held, 0 for the others
//   kalvoran_modem_recovery_last_success_timestamp_seconds{port}  when a step last mended it
//   kalvoran_modem_recovery_moved{port,from}              1: the modem came back under port, from the COM named
// Only ports with a recovery have samples.
#include <string>
#include <utility>
#include <vector>

#include "tools/check/recovery/RecoveryReport.h"

namespace check::recovery {

// Each port's text and its recovery, in the report's order; label values
// escaped by `label`.
std::string recoveryMetricsText(const std::vector<std::pair<std::string, const RecoveryReport*>>& ports,
                                std::string (*label)(const std::string&));

}  // namespace check::recovery
