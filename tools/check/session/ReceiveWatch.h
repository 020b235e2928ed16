#pragma once
// --receive SECONDS after the self-test: waits for the first arrival from
// any sender, spending nothing. It reads the store's count (AT+CPMS?) and
// whether a routed message needs acknowledging (AT+CSMS?), then watches for
// +CMTI, +CDSI and +CMT and reads the count again every kPollSeconds, for
// modems that announce nothing. It never reads, lists or deletes a message
// (no AT+CMGR, AT+CMGL or AT+CMGD): reading one would mark it read.
#include <atomic>

#include "tools/check/session/AtExchange.h"
#include "tools/check/session/NetworkSession.h"
#include "tools/check/report/ReceiveReport.h"

namespace check {

constexpr int kPollSeconds = 3;

ReceiveProof watchArrivals(AtExchanger& at, NetworkListener& listener, int seconds, bool showSender,
                           const std::atomic<bool>& stop);

}  // namespace check
