#include "tools/check/session/InboundSession.h"

namespace check {

Inbound askInbound(AtExchanger& at, int timeOutSeconds, const std::function<bool()>& mayAsk) {
  Reply replies[4];
  for (int i = 0; i < 4; ++i) {
    if (!mayAsk()) break;
    const Exchanged reply = at.ask(kInboundCommands[i], timeOutSeconds);
    if (reply.final || reply.answered) replies[i] = reply.bytes;
    // A modem that lets one go unanswered will not answer the rest in
    // time either: as the SIM's chain, the way in ends at its first time-out.
    if (reply.timedOut) break;
  }
  return parseInbound(replies[0], replies[1], replies[2], replies[3]);
}

}  // namespace check
