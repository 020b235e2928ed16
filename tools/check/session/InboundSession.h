#pragma once
// --health's reading of the way in (InboundReplies.h): four read commands,
// none of which changes anything on the modem.
#include <functional>

#include "tools/check/session/AtExchange.h"
#include "tools/check/replies/InboundReplies.h"

namespace check {

// The exchanges it takes at most, for the whole run's bound.
constexpr int kInboundExchangesAtMost = 4;

// `mayAsk` says whether the port may still be asked (no stop, no refused
// write); a command not asked stays unanswered, and so do those after the
// first that timed out.
Inbound askInbound(AtExchanger& at, int timeOutSeconds, const std::function<bool()>& mayAsk);

}  // namespace check
