#pragma once
// The text view of a port's report, and the rack's summary line.
#include <string>
#include <vector>

#include "tools/check/report/PortReport.h"

namespace check {

// The port's lines, each with its line feed: the three verdicts, the AT
// field once everything ran (a failed test send may have changed it), the
// test send (or "skipped" when --send was asked for but the self-test did
// not succeed), the reason, then the proofs', health, USSD and --repeat
// lines where they ran. `withPortLine` puts "Port: 4" first, as a rack does.
std::string textReport(const PortReport& report, bool withPortLine = false);

// "Runs: 20, failed: AT 0, Reading SMS 0, Sending SMS 1" and its line feed.
std::string repeatText(const RepeatTally& tally);

// "12 ports: 10 work, 1 failed a test, 1 no modem", from the ports' codes,
// categories in the order of the codes, the empty ones left out; no line feed.
std::string summaryLine(const std::vector<int>& codes);

}  // namespace check
