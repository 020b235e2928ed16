#pragma once
// How a port's way in reads: its JSON object and its text line.
#include <string>

#include "tools/check/replies/InboundReplies.h"

namespace check {

// {"ready": true, "reason": null, "route": "announced", "store": "SM",
// "readStore": "SM", "cnmi": "2,1,0,2,0", "csmsService": 0, "format": "pdu"};
// ready null while not known, with the reason why.
std::string inboundJson(const Inbound& inbound);

// "Way in: ready (announced, SM 3/20)", "Way in: not ready: REASON" or
// "Way in: not known: REASON", with its line feed.
std::string inboundText(const Inbound& inbound);

// The receiving memory's name; "unknown" while AT+CPMS? did not read.
std::string receivingStoreName(const Inbound& inbound);

}  // namespace check
