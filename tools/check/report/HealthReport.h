#pragma once
// How a port's health reads: its JSON object and its text lines, and one
// text reading as both show it.
#include <string>

#include "tools/check/replies/HealthReplies.h"

namespace check {

// The "health" object alone: one field per reply, null where unanswered, a
// parsed value as a string, number or small object, {"unparsed": TEXT}
// where the reply did not read and {"busy": CODE} where the modem answered
// +CME ERROR 515 or 14.
std::string healthJson(const Health& health);

// The text form's health lines, each with its line feed, in the order the
// commands are asked: "Manufacturer: huawei", "SIM: pin (SIM PIN)",
// "Registration: roaming (5)", "Signal: 20 (-73 dBm)", "Service centre: ...";
// "unanswered" where the reply timed out and "not understood: TEXT" (TEXT as
// displayText shows it) where it did not parse, "busy (+CME ERROR: 515)"
// where the modem answered busy.
std::string healthText(const Health& health);

// One text reading as the health lines and the JSON show it: the value, or
// "unanswered", "not understood: TEXT", "busy (...)"; its JSON value.
std::string textReadingValue(const Reading<std::string>& reading);
std::string textReadingJson(const Reading<std::string>& reading);

}  // namespace check
