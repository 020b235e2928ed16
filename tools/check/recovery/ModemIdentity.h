#pragma once
// Who a modem is, as the ladder compares it before and after a step, and
// where a rebooted one is looked for.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/check/recovery/RecoveryLine.h"

namespace check::recovery {

struct ModemIdentity {
  std::string imei;
  std::string iccid;
  std::string manufacturer;
  std::string model;
  bool known() const { return !imei.empty() || !iccid.empty(); }
};

// Reads what the modem on the open line says of itself.
ModemIdentity readIdentity(RecoveryLine& line);
// Whether the modem on the open line is `wanted` (IMEI, else ICCID).
bool sameModem(RecoveryLine& line, const ModemIdentity& wanted);

// The COMn names a rebooted modem may come back under: its own first, then
// (when its identity is known) the KALVORAN_PORTS folder's other COMn links
// that no other port of the run checks.
std::vector<std::string> candidatePorts(const std::string& own, bool identityKnown,
                                        const std::vector<std::string>& taken);

}  // namespace check::recovery
