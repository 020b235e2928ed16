#pragma once
// Will the modem receive? What --health reads of its way in, never set:
// where a new message goes (AT+CNMI?), which store takes it (AT+CPMS?),
// whether a message routed to the terminal needs AT+CNMA (AT+CSMS?) and the
// message format (AT+CMGF?); pure readers, and the rule that says ready or
// why not.
#include <optional>
#include <string>

#include "tools/check/replies/HealthReplies.h"

namespace check {

// The commands, in the order they are asked.
extern const char* const kInboundCommands[4];

// +CNMI: <mode>,<mt>,<bm>,<ds>,<bfr>.
struct MessageRouting {
  int mode = 0;  // 0: announcements held in the modem; 1-3: passed on to the terminal
  int mt = 0;    // 0: nothing; 1: stored and announced (+CMTI); 2, 3: routed (+CMT)
  int bm = 0;
  int ds = 0;  // 0: no report; 1: routed (+CDS); 2: stored and announced (+CDSI)
  int bfr = 0;
};

// The memories of +CPMS?: the one a gateway reads and deletes in (mem1)
// and the one new messages are stored in (mem3; mem1 when the modem gives
// fewer, as those that take no third memory store where they read).
struct StorePlaces {
  StoreMemory read;
  StoreMemory receive;
  bool full() const { return receive.total > 0 && receive.used >= receive.total; }
};

// +CSMS: <service>,<mt>,<mo>,<bm>: service 1 (phase 2+) makes a routed
// +CMT wait for AT+CNMA; without it the network sends it again, then gives
// it up.
struct MessageService {
  int service = 0;
  bool needsAck() const { return service == 1; }
};

struct Inbound {
  Reading<MessageRouting> routing;  // AT+CNMI?
  Reading<StorePlaces> store;       // AT+CPMS?
  Reading<MessageService> service;  // AT+CSMS?
  Reading<int> format;              // AT+CMGF?: 0 PDU, 1 text
};

Reading<MessageRouting> parseRouting(const Reply& reply);
Reading<StorePlaces> parseStorePlaces(const Reply& reply);
Reading<MessageService> parseService(const Reply& reply);
Reading<int> parseFormat(const Reply& reply);

// The four, the replies in the order of kInboundCommands.
Inbound parseInbound(const Reply& cnmi, const Reply& cpms, const Reply& csms, const Reply& cmgf);

// How a new message reaches the terminal: "announced" (+CMTI), "routed"
// (+CMT), "none", or "unknown" while AT+CNMI? did not read.
const char* routeName(const Inbound& inbound);

// Ready, or the first reason it is not; nothing known while AT+CNMI? or
// AT+CPMS? did not read.
struct InboundVerdict {
  std::optional<bool> ready;
  std::string reason;  // why not, or why it is not known
};
InboundVerdict inboundVerdict(const Inbound& inbound);

}  // namespace check
