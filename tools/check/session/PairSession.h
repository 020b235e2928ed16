#pragma once
// The two ends of a modem-to-modem proof (--pair, --pairs ring) on one
// port: making ready to receive, sending the token to the partner, and
// waiting for the partner's token. The runner hands what one end posts to
// the other (rack/PairBoard.h); each step runs on the port's exchange thread.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "tools/check/replies/PairProof.h"
#include "tools/check/session/AtExchange.h"
#include "tools/check/session/NetworkSession.h"
#include "tools/check/session/WindowLink.h"

namespace check {

// The receiving end, made ready before any partner sends: new messages
// routed to us (AT+CNMI), the receiving store read (AT+CPMS?, to name a
// full one), and the own number (AT+CNUM) the partner is to send to.
struct ReceiveSide {
  std::string number;  // empty: AT+CNUM gave none
  std::string routing;
  bool signalled = false;  // the routing announces or passes on new messages
  std::string store;       // "SM 3/20"; empty: not read
  bool storeFull = false;
};
ReceiveSide prepareToReceive(AtExchanger& at, NetworkListener& listener);

// The modem's own number by AT+CNUM; empty when it gives none.
std::string ownNumber(AtExchanger& at);

// What the sending end posts to the receiving one.
struct PostedToken {
  bool sent = false;
  std::string token;
  std::string text;        // as the test send wrote it
  std::string fromNumber;  // the sender's own, when known
  std::chrono::steady_clock::time_point start{};
  std::string reason;  // why nothing was sent
};

// Sends a fresh token to `number` (refused with fewer than 7 digits);
// `posted` gets what the receiver needs.
PairSend sendToken(WindowLink& window, const std::string& toPort, const std::string& number,
                   const std::string& fromNumber, PostedToken& posted);

// Waits up to waitSeconds for the partner's token, then deletes it (its
// places only); with nothing sent, says so and waits for nothing.
PairArrival awaitToken(AtExchanger& at, NetworkListener& listener, const ReceiveSide& side, const std::string& fromPort,
                       const PostedToken& posted, int waitSeconds, const std::atomic<bool>& stop);

}  // namespace check
