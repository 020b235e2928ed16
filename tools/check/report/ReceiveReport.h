#pragma once
// --receive SECONDS: the first arrival of any message while the modem is
// watched, and how the report writes it. The sender is kept masked unless
// --show-sender asks for it whole.
#include <optional>
#include <string>

namespace check {

struct ReceiveProof {
  int seconds = 0;        // how long it watched at most
  bool arrived = false;   // something came within the seconds
  long long afterMs = 0;  // from the watch's start to the arrival
  // How it came: "announced" (+CMTI or +CDSI), "routed" (+CMT), "store"
  // (AT+CPMS? counted one more).
  std::string way;
  std::string kind;           // "message" or "report" (+CDSI)
  std::string store;          // the memory it was stored in; empty for a routed message
  std::optional<int> index;   // its place there, when announced
  std::string sender;         // a routed message's sender, masked unless asked for whole; empty when unknown
  bool acknowledged = false;  // a routed message was acknowledged with AT+CNMA (AT+CSMS service 1)
  std::string reason;         // why nothing arrived, when it did not
};

// All but the last four characters of a number or name replaced by '*',
// a leading '+' kept: "+6285551234567" -> "+*********4567".
std::string maskedSender(const std::string& sender);

// "Receive: OK, routed after 1.2 s from +*********4567" / "Receive: FAILED, ..."
std::string receiveText(const ReceiveProof& proof);
std::string receiveJson(const ReceiveProof& proof);

}  // namespace check
