// Steps the dialect and network tests share: a built-in profile by name,
// commands in a row, submitting a PDU as a client would, and carrying out
// the events the network plans as the modem would.
#pragma once

#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Profile.h"

#include <QtGlobal>

#include <string>
#include <vector>

namespace modemsimtest {

inline const modemsim::Profile& profileNamed(const std::string& name) {
  const modemsim::Profile* p = modemsim::findProfile(name);
  if (!p) qFatal("no built-in profile %s", name.c_str());
  return *p;
}

// The reply to the last of commands, the ones before it run for their state.
inline std::string lastReplyIn(modemsim::DialectState& state, const std::string& profile, const modemsim::Knobs& knobs,
                               const std::vector<std::string>& commands) {
  std::string reply;
  for (const std::string& c : commands) reply = modemsim::answerCommand(profileNamed(profile), knobs, state, c).bytes;
  return reply;
}

// Announces and submits one PDU (service-centre field first); returns the
// reply to the body. The planned events stay in state.network.planned.
inline std::string submit(const modemsim::Profile& profile, const modemsim::Knobs& knobs, modemsim::DialectState& state,
                          const std::string& pduHex) {
  const long octets = modemsim::tpduOctets(pduHex);
  modemsim::answerCommand(profile, knobs, state, "AT+CMGS=" + std::to_string(octets));
  return modemsim::answerBody(profile, knobs, state, pduHex, '\x1a');
}

// Carries out every planned event in order; the unsolicited codes they give.
inline std::vector<std::string> deliverPlanned(modemsim::DialectState& state) {
  std::vector<std::string> codes;
  for (const modemsim::NetworkEvent& event : state.network.planned)
    codes.push_back(modemsim::deliverEvent(state.network, event));
  state.network.planned.clear();
  return codes;
}

// The hex PDU line after a "+CDS: <n>" / "+CMGR: ..." / "+CMT: ..." line.
inline std::string pduAfter(const std::string& bytes, const std::string& head, size_t from = 0) {
  const size_t at = bytes.find(head, from);
  if (at == std::string::npos) return std::string();
  const size_t start = bytes.find("\r\n", at);
  if (start == std::string::npos) return std::string();
  const size_t end = bytes.find("\r\n", start + 2);
  return end == std::string::npos ? std::string() : bytes.substr(start + 2, end - start - 2);
}

}  // namespace modemsimtest
