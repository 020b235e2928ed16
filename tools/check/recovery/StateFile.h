#pragma once
// --recover-state DIR: one file per modem identity (the COM number moves
// with a reboot, the IMEI does not), in lines of "key value..." that a
// person can read, replaced whole through the atomic file writer.
#include <optional>
#include <string>

#include "tools/check/recovery/Limits.h"

namespace check::recovery {

// "imei-356938035643809" for an IMEI, "iccid-..." for an ICCID alone;
// empty when neither was read. Only digits pass, so a device's answer can
// never name a file outside DIR.
std::string identityKey(const std::string& imei, const std::string& iccid);

std::string formatState(const RecoveryState& state);
// Nothing when the text is no state file of ours (then the caller starts
// afresh, as a damaged file must not hold a modem forever nor free it).
std::optional<RecoveryState> parseState(const std::string& text);

// DIR/KEY.state; the state read (a fresh one when there is none) and the
// writer's reason on failure, empty when written.
std::string stateFilePath(const std::string& dir, const std::string& key);
RecoveryState readStateFile(const std::string& dir, const std::string& key);
std::string writeStateFile(const std::string& dir, const std::string& key, const RecoveryState& state);

}  // namespace check::recovery
