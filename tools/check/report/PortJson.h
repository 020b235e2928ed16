#pragma once
// The JSON view of a port's report: one object and its line feed.
#include <string>

#include "tools/check/report/PortReport.h"

namespace check {

// The one-port form: port, model, at, reading, sending, atField, reason,
// durationMs, then send, ussd, delivery and loopback where they ran.
std::string jsonReport(const PortReport& report);

// The rack's form (a line of JSON Lines): the one-port form's fields keep
// their names and order; added are exitCode, opened, selfTestMs (when more
// than the self-test ran), repeat (with --repeat) and health (with --health).
std::string jsonLine(const PortReport& report);

}  // namespace check
