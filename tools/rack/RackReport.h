#pragma once
// The rack as a whole: the summary line over its tiles and the report File
// -> Save report writes, as JSON Lines (each port's line exactly as
// kalvoran-check --json gives it for a rack) or as CSV. Pure.
#include <string>
#include <vector>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/report/PortReport.h"
#include "tools/rack/TileState.h"

namespace rack {

// "8 ports: 3 ready, 2 degraded, 2 cannot send", then the held and the
// checking ones where there are any ("1 held, 1 checking").
std::string summaryOf(const std::vector<TileState>& states);

enum class SaveForm { JsonLines, Csv };

// The CSV's first line, with its CR LF: port, state, reason, exitCode,
// model, at, reading, sending, signalDbm, operator, balance, identity,
// durationMs.
std::string csvHeader();
// One port as a CSV record and its CR LF; a field holding a comma, a quote,
// a CR or a LF is quoted, its quotes doubled.
std::string csvLine(const check::PortReport& report);

// CSV for a path that ends in ".csv" (in any case), else JSON Lines.
SaveForm saveFormOf(const std::string& path);

// The whole file, the reports in the rack's order.
std::string savedReport(const std::vector<check::PortReport>& reports, SaveForm form);

// What Copy report puts on the clipboard: the port's report exactly as
// kalvoran-check --json with the same options prints it.
std::string copiedReport(const check::PortReport& report, const check::CheckOptions& options);

}  // namespace rack
