#pragma once
// Where a kalvoran-check run's report goes: standard output, or --output's
// file, replaced whole.
#include <optional>
#include <vector>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/report/PortReport.h"

namespace check {

// Prints the report of the ports in the form the options ask for, or
// writes it to --output's file; false when the file could not be written.
bool writeReport(const CheckOptions& options, const std::vector<PortReport>& reports);

// --output's file cannot be written (a device name, no folder): why on
// standard error, and the exit code; nothing when it can. Asked before
// any port is opened.
std::optional<int> refusalOfOutput(const CheckOptions& options);

}  // namespace check
