#pragma once
// Modem to modem (--pair, --pairs ring): what one port's way out did with
// the token it sent its partner, and what its way in made of the token its
// partner sent it. Each end is judged on its own, so a failed proof names
// the end that failed: the sender that could not send, the receiver whose
// store is full or that never announced what it got. Pure: the session
// fills them in; these rules say what they prove and how they read.
#include <optional>
#include <string>
#include <vector>

namespace check {

// This port's message to its partner.
struct PairSend {
  std::string toPort;  // the partner's port text
  std::string number;  // where it went: given, or the partner's own by its AT+CNUM
  std::string token;
  bool partnerReady = true;  // false: not tried, the partner cannot receive (its own check failed)
  bool sent = false;
  std::optional<int> reference;  // "+CMGS: <mr>"
  long long sendMs = 0;
  std::string reason;  // why nothing went out; empty when it did
};

// This port's wait for its partner's message.
struct PairArrival {
  std::string fromPort;  // the partner's port text
  std::string token;     // the partner's, once it sent
  int waitSeconds = 0;
  std::string routing;  // the AT+CNMI settings that took; empty: none did
  std::string store;    // the receiving store before the send, "SM 20/20"; empty: not read
  bool storeFull = false;
  bool partnerSent = false;  // false: nothing to wait for, the partner's way out failed
  bool arrived = false;      // the whole message with the token, its text as sent
  bool announced = false;    // announced (+CMTI) or passed on (+CMT), not found only by listing the store
  std::string way;           // "announced", "routed" or "listed"
  int parts = 0;
  long long arrivalMs = 0;  // from the partner's send to the last part's arrival
  std::vector<int> deletedIndexes;
  std::string reason;  // why this end's way in is not proved; empty when it is
};

// The send failed: this port's way out is at fault.
bool pairSendFailed(const PairSend& send);
// The token did not arrive, or arrived unannounced, though the partner
// sent it: this port's way in is at fault.
bool pairArrivalFailed(const PairArrival& arrival);

// Why the way in is not proved, in words: the store full, not announced,
// not signalled at all, or not within the wait; empty when it is proved or
// the partner sent nothing.
std::string arrivalReason(const PairArrival& arrival);

// "Pair out: OK to port 5 (+6285550005), reference 3" or "Pair out: FAILED
// to port 5" and the reason line.
std::string pairSendText(const PairSend& send);
// "Pair in: OK from port 3, announced in 640 ms, 1 part" or "Pair in:
// FAILED from port 3" or "Pair in: not proved from port 3 (it sent
// nothing)", with the reason and the places deleted.
std::string pairArrivalText(const PairArrival& arrival);

// {"to": "5", "number": ..., "token": ..., "sent": true, "reference": 3, "durationMs": 812, "reason": null}
std::string pairSendJson(const PairSend& send);
// {"from": "3", "token": ..., "waitSeconds": 20, "routing": ..., "store": ..., "partnerSent": true,
// "arrived": true, "announced": true, "way": "announced", "parts": 1, "arrivalMs": 640, "deleted": [4],
// "failed": false, "reason": null}
std::string pairArrivalJson(const PairArrival& arrival);

}  // namespace check
