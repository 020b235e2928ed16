#include "tools/check/recovery/FaultClass.h"

#include "tools/check/recovery/NameTable.h"

#include <algorithm>
#include <cstdlib>

namespace check::recovery {

namespace {

constexpr Named<FaultClass> kNames[] = {
    {FaultClass::PortGone, "port-gone"},
    {FaultClass::PortDead, "port-dead"},
    {FaultClass::Silent, "silent"},
    {FaultClass::PromptStuck, "prompt-stuck"},
    {FaultClass::DataMode, "data-mode"},
    {FaultClass::Busy, "busy"},
    {FaultClass::CommandWedged, "command-wedged"},
    {FaultClass::NoNetwork, "no-network"},
    {FaultClass::SimFault, "sim-fault"},
    {FaultClass::SimLocked, "sim-locked"},
};

bool has(const std::vector<int>& codes, std::initializer_list<int> wanted) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](int code) { return std::find(wanted.begin(), wanted.end(), code) != wanted.end(); });
}

// Every "+CME ERROR: n" (or +CMS) in the text, numbers only (a modem in
// AT+CMEE=2 says words, which carry no code to act on).
std::vector<int> codesAfter(const std::string& text, const std::string& prefix) {
  std::vector<int> codes;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const size_t from = at + prefix.size();
    const size_t end = text.find_first_not_of("0123456789", from);
    if (end != from) codes.push_back(std::atoi(text.substr(from, end - from).c_str()));
  }
  return codes;
}

bool hasFinalAfter(const std::string& text, size_t from) {
  for (const char* final : {"\r\nOK\r\n", "ERROR", "NO CARRIER"})
    if (text.find(final, from) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string className(FaultClass faultClass) { return nameIn(kNames, faultClass); }

std::optional<FaultClass> classNamed(const std::string& name) { return valueIn(kNames, name); }

const std::vector<FaultClass>& allClasses() {
  static const std::vector<FaultClass> all = valuesIn(kNames);
  return all;
}

// The order matters: what stops a port from being spoken to at all comes
// first, then what says "leave it alone" (starting, locked), then the
// states a step can end.
std::optional<FaultClass> classify(const FaultEvidence& e) {
  if (e.portMissing) return FaultClass::PortGone;
  if (e.writeFailed) return FaultClass::PortDead;
  // 27.007's SIM PIN required (11) and SIM PUK required (12) lock the SIM as
  // "+CPIN: SIM PIN" does: a step would only ask for the PIN again.
  if (e.simLocked || has(e.cmeErrors, {11, 12})) return FaultClass::SimLocked;
  if (e.bootLine || has(e.cmeErrors, {14, 515})) return FaultClass::Busy;
  if (e.connect || e.pppFrames) return FaultClass::DataMode;
  if (e.prompt) return FaultClass::PromptStuck;
  if (has(e.cmeErrors, {10, 13, 15})) return FaultClass::SimFault;
  if (e.atAnswered && (e.testCommandHung || has(e.cmsErrors, {500}))) return FaultClass::CommandWedged;
  if (!e.anyByteBack || (e.atFailed && e.quietAfterFinal)) return FaultClass::Silent;
  if (e.echoOnly && !e.atAnswered) return FaultClass::PromptStuck;
  if (e.simReady && !e.registered && e.unregisteredSeconds > kNoNetworkAfterSeconds) return FaultClass::NoNetwork;
  return std::nullopt;
}

bool refusedForNetwork(const FaultEvidence& e) { return e.atAnswered && has(e.cmsErrors, {331}); }

void readReceivedBytes(const std::string& received, FaultEvidence& e) {
  e.anyByteBack = e.anyByteBack || !received.empty();
  const size_t prompt = received.rfind("\r\n> ");
  if (prompt != std::string::npos && !hasFinalAfter(received, prompt + 4)) e.prompt = true;
  if (received.find("CONNECT") != std::string::npos) e.connect = true;
  // A PPP frame: flag, address 0xFF, control 0x03 (or the control escaped).
  if (received.find("\x7e\xff\x03") != std::string::npos || received.find("\x7e\xff\x7d\x23") != std::string::npos)
    e.pppFrames = true;
  for (const char* boot : {"^BOOT", "^SYSSTART", "+PBREADY", "RDY\r\n"})
    if (received.find(boot) != std::string::npos) e.bootLine = true;
  const std::vector<int> cme = codesAfter(received, "+CME ERROR: ");
  const std::vector<int> cms = codesAfter(received, "+CMS ERROR: ");
  e.cmeErrors.insert(e.cmeErrors.end(), cme.begin(), cme.end());
  e.cmsErrors.insert(e.cmsErrors.end(), cms.begin(), cms.end());
  if (received.find("+CPIN: READY") != std::string::npos) e.simReady = true;
  for (const char* lock : {"+CPIN: SIM PIN", "+CPIN: SIM PUK"})
    if (received.find(lock) != std::string::npos) e.simLocked = true;
  // What came after the last final result: an earlier command's answer
  // says nothing of the one that failed.
  size_t tailFrom = 0;
  for (const char* final : {"\r\nOK\r\n", "ERROR\r\n"})
    if (const size_t at = received.rfind(final); at != std::string::npos)
      tailFrom = std::max(tailFrom, at + std::string(final).size());
  const std::string tail = received.substr(tailFrom);
  e.quietAfterFinal = e.quietAfterFinal || tail.empty();
  if (tail.find("AT") != std::string::npos && prompt == std::string::npos) e.echoOnly = true;
}

}  // namespace check::recovery
