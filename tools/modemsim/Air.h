// The air between virtual modems: a directory every modem of one virtual
// network sees. A message one modem submits to a number not its own is
// written there as one file named for its destination; the modem whose own
// number that is takes it (reads and removes it) and receives it as any
// message from the network, announced or stored as its AT+CNMI and store
// say. Modems of one test, or kalvoran-modemsim processes given the same
// --air DIR, share a network so; a file is written under a hidden name and
// renamed into place, so a reader never sees half of one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace modemsim {

// "+6281234567_4242_0000000007.sms": the destination as the sender wrote it, then
// what makes the name unique (the process and a count of its messages).
std::string airFileName(const std::string& destination, long long process, long long serial);

// The destination a file of the air is for; nothing for a name that is no
// such file (a hidden one still being written, or anything else).
std::optional<std::string> airDestination(const std::string& fileName);

// Writes one message (the SMS-DELIVER PDU, hex) for destination into dir.
// False with why when it could not be written.
bool postToAir(const std::string& dir, const std::string& destination, const std::string& pduHex, std::string& why);

// Takes every message in dir for ownNumber (isOwnNumber: its digits or its
// national form), oldest name first, and removes their files.
std::vector<std::string> takeFromAir(const std::string& dir, const std::string& ownNumber);

}  // namespace modemsim
