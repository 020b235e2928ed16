/*
 * Reads what a modem says of itself (IMEI, maker and model, and ICCID only when no IMEI came back)
 * and checks a line's modem against an earlier reading, by IMEI when known, else by ICCID.
 * candidatePorts lists where a rebooted modem may reappear: its own port, then the other unclaimed
 * COMn names in the KALVORAN_PORTS folder.
 */
#include "tools/check/recovery/ModemIdentity.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "tools/check/replies/HealthReplies.h"
#include "tools/check/replies/SimReplies.h"

namespace check::recovery {

namespace {

constexpr milliseconds kIdentityWait{2000};

// An unparsed reading becomes an empty string, so an empty field means unknown.
std::string parsedOr(const Reading<std::string>& reading) { return reading.parsed() ? reading.value : std::string(); }

}  // namespace

ModemIdentity readIdentity(RecoveryLine& line) {
  ModemIdentity id;
  id.imei = parsedOr(parseImei(line.ask("AT+CGSN", kIdentityWait)));
  id.manufacturer = parsedOr(parseIdentity(line.ask("AT+CGMI", kIdentityWait), "AT+CGMI"));
  id.model = parsedOr(parseIdentity(line.ask("AT+CGMM", kIdentityWait), "AT+CGMM"));
  if (id.imei.empty())
    for (const char* command : kIccidCommands) {
      const Reply reply = line.ask(command, kIdentityWait);
      id.iccid = parsedOr(parseIccid(reply, command));
      // Stops at the first ICCID read, or once a command got no reply at all.
      if (!reply || !id.iccid.empty()) break;
    }
  return id;
}

bool sameModem(RecoveryLine& line, const ModemIdentity& wanted) {
  // A missing reply parses empty and so never equals a known IMEI.
  if (!wanted.imei.empty()) return parsedOr(parseImei(line.ask("AT+CGSN", kIdentityWait))) == wanted.imei;
  for (const char* command : kIccidCommands) {
    const Reply reply = line.ask(command, kIdentityWait);
    const std::string iccid = parsedOr(parseIccid(reply, command));
    if (!iccid.empty()) return iccid == wanted.iccid;
    if (!reply) break;
  }
  return false;
}

std::vector<std::string> candidatePorts(const std::string& own, bool identityKnown,
                                        const std::vector<std::string>& taken) {
  std::vector<std::string> ports{own};
  const char* dir = std::getenv("KALVORAN_PORTS");
  // Without an identity, a modem on another port could not be told apart, so only its own port is
  // offered.
  if (!identityKnown || !dir || !*dir) return ports;
  static const std::regex comName("COM[1-9][0-9]*");
  std::error_code error;
  std::vector<std::string> found;
  // The error_code overload means an unreadable folder gives no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, comName) || name == own) continue;
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    found.push_back(name);
  }
  // The order is by text, so COM10 comes before COM9.
  std::sort(found.begin(), found.end());
  ports.insert(ports.end(), found.begin(), found.end());
  return ports;
}

}  // namespace check::recovery
