/*
 * Turns a ReceiveProof into the one-line text and the JSON object the --receive report shows, and
 * masks a sender's number. Text and JSON leave out, or set to null, whatever the proof left empty.
 */
#include "tools/check/report/ReceiveReport.h"

#include <cstdio>

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"

namespace check {

namespace {

std::string secondsText(long long ms) {
  char text[32];
  // Milliseconds to seconds with one decimal: 1234 gives "1.2 s".
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

std::string placeText(const ReceiveProof& proof) {
  // No store, as for a routed message, adds no place, so an index without a store is not shown.
  if (proof.store.empty()) return std::string();
  return " in " + displayText(proof.store) + (proof.index ? " at " + std::to_string(*proof.index) : std::string());
}

}  // namespace

std::string maskedSender(const std::string& sender) {
  std::string out = sender;
  const size_t from = !out.empty() && out[0] == '+' ? 1 : 0;
  // Masks from just after a leading '+' up to the last four characters; a string of four
  // characters or fewer comes back unchanged.
  for (size_t i = from; i + 4 < out.size(); ++i) out[i] = '*';
  return out;
}

std::string receiveText(const ReceiveProof& proof) {
  if (!proof.arrived) return "Receive: FAILED, " + proof.reason + "\n";
  std::string out =
      "Receive: OK, a " + proof.kind + " " + proof.way + placeText(proof) + " after " + secondsText(proof.afterMs);
  if (!proof.sender.empty()) out += " from " + displayText(proof.sender);
  if (proof.acknowledged) out += ", acknowledged with AT+CNMA";
  return out + "\n";
}

std::string receiveJson(const ReceiveProof& proof) {
  return JsonObject()
      .add("arrived", jsonBool(proof.arrived))
      .add("seconds", std::to_string(proof.seconds))
      .add("afterMs", proof.arrived ? std::to_string(proof.afterMs) : "null")
      .add("way", jsonStringOrNull(proof.way))
      .add("kind", jsonStringOrNull(proof.kind))
      .add("store", jsonStringOrNull(proof.store))
      .add("index", proof.index ? std::to_string(*proof.index) : "null")
      .add("sender", jsonStringOrNull(proof.sender))
      .add("acknowledged", jsonBool(proof.acknowledged))
      .add("reason", jsonStringOrNull(proof.reason))
      .text();
}

}  // namespace check
