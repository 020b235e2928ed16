#pragma once
// The network proofs on a live modem: kalvoran-check's exchanges after the
// self-test that route the modem's reports and messages to it, send, wait
// and read back what the network returned. They run on a port's exchange
// thread, never the window's.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/check/session/AtExchange.h"
#include "tools/check/replies/NetworkProof.h"
#include "tools/check/replies/NetworkReplies.h"
#include "tools/check/session/WindowLink.h"

namespace check {

// The network's codes among the bytes the port reads, kept from the moment
// the port opens, so nothing that arrives between two exchanges is missed.
class NetworkListener {
 public:
  void feed(const std::string& bytes);  // the port's event thread
  void clear();
  // The codes that came, waiting for one until `until` or a stop.
  std::vector<Unsolicited> take(std::chrono::steady_clock::time_point until, const std::atomic<bool>& stop);

 private:
  std::mutex FLock;
  std::condition_variable FArrived;
  UnsolicitedReader FReader;
  std::vector<Unsolicited> FCodes;
};

// Both proofs make their own exchanges through `at` (whole replies, back in
// step after a time-out) and the test send through the window.
// --send NUMBER [TEXT] --wait-report SECONDS after the self-test: whether the
// modem took an AT+CNMI that routes reports to us, the send's result (as the
// window's test send gives it) and the parts' delivery, waited for SECONDS
// once the send has ended.
struct ReportedSend {
  bool sent = false;
  long long durationMs = 0;
  std::string reason;
  DeliveryProof delivery;
};
ReportedSend sendAndWaitForReports(WindowLink& window, AtExchanger& at, NetworkListener& listener,
                                   const std::string& number, const std::string& text, int waitSeconds,
                                   const std::atomic<bool>& stop);

// Waits up to waitSeconds for the message with `token` from `from` (any
// numeric sender when empty): read where its announcement names, taken as
// passed on, or found by listing the store (every 5 s when not signalled,
// once more at the end). Reads only what was announced or listed, deletes
// nothing. The parts' times count from `start`.
struct TokenWait {
  std::optional<TokenMatch> match;
  bool announced = false;  // every part came announced (+CMTI) or passed on (+CMT), none found only by listing
  bool routed = false;     // a part was passed on (+CMT)
};
TokenWait waitForToken(AtExchanger& at, NetworkListener& listener, const std::string& from, const std::string& token,
                       const std::string& sent, std::chrono::steady_clock::time_point start, int waitSeconds,
                       bool signalled, const std::atomic<bool>& stop);
// Deletes the token message's stored parts, its places only; those emptied.
std::vector<int> deleteToken(AtExchanger& at, const TokenMatch& match);
// Routes new messages to us (AT+CNMI); the settings that took, empty: none.
std::string routeMessages(AtExchanger& at);

// --loopback [NUMBER] --wait SECONDS [--text TEXT] after the self-test; the
// wait begins once the send has ended, the round trip at its start.
LoopbackProof runLoopback(WindowLink& window, AtExchanger& at, NetworkListener& listener, const std::string& number,
                          const std::optional<std::string>& text, int waitSeconds, const std::atomic<bool>& stop);

}  // namespace check
