// What the network tests share: submitting a PDU to the dialect as a client
// would, and carrying out the events it plans as the modem would.
#pragma once

#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Profile.h"

#include <string>
#include <vector>

namespace modemsimtest {

// Announces and submits one PDU (service-centre field first); returns the
// reply to the body. The planned events stay in state.network.planned.
inline std::string submit(const modemsim::Profile& profile, const modemsim::Knobs& knobs,
                          modemsim::DialectState& state, const std::string& pduHex)
{
    const long octets = modemsim::tpduOctets(pduHex);
    modemsim::answerCommand(profile, knobs, state, "AT+CMGS=" + std::to_string(octets));
    return modemsim::answerBody(profile, knobs, state, pduHex, '\x1a');
}

// Carries out every planned event in order; the unsolicited codes they give.
inline std::vector<std::string> deliverPlanned(modemsim::DialectState& state)
{
    std::vector<std::string> codes;
    for (const modemsim::NetworkEvent& event : state.network.planned)
        codes.push_back(modemsim::deliverEvent(state.network, event));
    state.network.planned.clear();
    return codes;
}

// The hex PDU line after a "+CDS: <n>" / "+CMGR: ..." / "+CMT: ..." line.
inline std::string pduAfter(const std::string& bytes, const std::string& head, size_t from = 0)
{
    const size_t at = bytes.find(head, from);
    if (at == std::string::npos)
        return std::string();
    const size_t start = bytes.find("\r\n", at);
    if (start == std::string::npos)
        return std::string();
    const size_t end = bytes.find("\r\n", start + 2);
    return end == std::string::npos ? std::string() : bytes.substr(start + 2, end - start - 2);
}

} // namespace modemsimtest
