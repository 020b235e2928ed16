#pragma once
// kalvoran-check --scan: every candidate probed at once, on at most `jobs`
// threads, each probe bounded; one line (or JSON object) per device, in
// the order the devices were named or listed.
#include <string>
#include <vector>

#include "tools/check/options/ScanOptions.h"
#include "tools/check/report/ScanReport.h"

namespace check {

// The devices probed as --scan probes them, one result each in their
// order; false when the probes' port names could not be made.
bool scanDevices(const std::vector<std::string>& devices, int jobs, std::vector<ScanResult>& results);

int runScan(const ScanOptions& options);

}  // namespace check
