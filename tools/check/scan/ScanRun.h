#pragma once
// kalvoran-check --scan: every candidate probed at once, on at most `jobs`
// threads, each probe bounded; one line (or JSON object) per device, in
// the order the devices were named or listed.
#include "tools/check/options/ScanOptions.h"

namespace check {

int runScan(const ScanOptions& options);

}  // namespace check
