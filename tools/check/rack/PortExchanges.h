#pragma once
// A port's exchanges after its self-tests (--health, --ussd, the test send
// and the network proofs), run on a thread of the port's own, not the
// window's: they wait for their replies, and the window's thread serves
// every port. They only read the port's state; what they find is handed
// back whole once they ended.
#include <atomic>

#include "tools/check/session/AtExchange.h"
#include "tools/check/options/CheckOptions.h"
#include "tools/check/rack/PairBoard.h"
#include "tools/check/session/NetworkSession.h"
#include "tools/check/report/PortProgress.h"
#include "tools/check/session/WindowLink.h"

namespace check {

// Everything an exchange reaches the port by.
struct PortLine {
  WindowLink& window;
  AtExchanger& at;
  NetworkListener& listener;
  const std::atomic<bool>& stop;  // an interruption: the exchange in progress ends, no further one starts
  PairBoard* pairs = nullptr;     // the run's pairs, where this port has a part in one
  size_t port = 0;                // its place in the run's port list
};

ExchangeFindings runExchanges(const PortLine& line, const CheckOptions& options, const ExchangePlan& plan);

}  // namespace check
