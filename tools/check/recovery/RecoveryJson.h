#pragma once
// The port object's "recovery" member: {"class", "steps": [{"step",
// "result", "ms"}], "fixedBy", "movedFrom", "movedTo", "held": {"reason",
// "until"} or null}.
#include <string>

#include "tools/check/recovery/RecoveryReport.h"

namespace check::recovery {

std::string recoveryJson(const RecoveryReport& report);

}  // namespace check::recovery
