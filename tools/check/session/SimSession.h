#pragma once
// --health's exchanges for the SIM and the network (SimReplies.h): the
// operator in both formats, the ICCID, the message store and the PIN tries.
#include <atomic>
#include <functional>

#include "tools/check/session/AtExchange.h"
#include "tools/check/replies/SimReplies.h"

namespace check {

// The exchanges each field takes at most, for the whole run's bound.
constexpr int kSimExchangesAtMost = 4 + 4 + 1 + 2;

// Fills the four fields of `health`. `mayAsk` says whether the port may
// still be asked (no stop, no refused write).
void askSim(AtExchanger& at, Health& health, int timeOutSeconds, const std::function<bool()>& mayAsk);

}  // namespace check
