/*
 * Turns the records a pair session fills in into verdicts, reasons, report lines and JSON objects.
 * The failure tests and arrivalReason decide everything else. Once the partner has sent, both the
 * text and the JSON of an arrival take their reason from arrivalReason rather than from the stored
 * reason, so the words always agree with the flags. When the partner sent nothing, the reason the
 * session stored is shown as it is. The file's own helpers name a port and list the store places
 * that were deleted.
 */
#include "tools/check/replies/PairProof.h"

#include "tools/check/replies/NetworkProof.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"

namespace check {

namespace {

std::string portName(const std::string& port) { return "port " + displayText(port); }

// An empty list gives an empty string, so callers can append the result whether or not anything
// was deleted; {4, 7} gives "Pair in deleted: 4 7\n".
std::string deletedLine(const std::vector<int>& indexes) {
  if (indexes.empty()) return "";
  std::string line = "Pair in deleted:";
  for (int index : indexes) line += " " + std::to_string(index);
  return line + "\n";
}

}  // namespace

// A send that was never tried, because the partner could not receive, is not this port's failure.
bool pairSendFailed(const PairSend& send) { return send.partnerReady && !send.sent; }

// Arriving is not enough. A token found only by listing the store, with no +CMTI or +CMT, still
// fails the way in, and nothing fails when the partner sent nothing.
bool pairArrivalFailed(const PairArrival& arrival) {
  return arrival.partnerSent && !(arrival.arrived && arrival.announced);
}

// The first test mirrors pairArrivalFailed, so a proved end gets an empty reason. After it the
// checks run from most to least specific: arrived but unannounced, then a full store, then a
// timeout. With waitSeconds 20 and routing empty, the reason is "nothing arrived within 20 s, and
// the modem took no AT+CNMI that announces".
std::string arrivalReason(const PairArrival& arrival) {
  if (!arrival.partnerSent || (arrival.arrived && arrival.announced)) return "";
  if (arrival.arrived)
    return "stored without a word: no +CMTI announced it, only listing the store found it (a gateway waiting "
           "for announcements never sees it)";
  if (arrival.storeFull)
    return "the receiving store " + arrival.store + " is full: the network's new messages are refused";
  const std::string within = " within " + std::to_string(arrival.waitSeconds) + " s";
  if (arrival.routing.empty()) return "nothing arrived" + within + ", and the modem took no AT+CNMI that announces";
  return "nothing arrived" + within;
}

std::string pairSendText(const PairSend& send) {
  // The number is shown in parentheses only when one is known.
  const std::string to = portName(send.toPort) + (send.number.empty() ? "" : " (" + displayText(send.number) + ")");
  if (!send.partnerReady)
    return "Pair out: not tried to " + to + " (it cannot receive)\nPair out reason: " + displayText(send.reason) + "\n";
  if (!send.sent) return "Pair out: FAILED to " + to + "\nPair out reason: " + displayText(send.reason) + "\n";
  // The reference is left out when AT+CMGS gave none.
  const std::string reference = send.reference ? ", reference " + std::to_string(*send.reference) : "";
  return "Pair out: OK to " + to + reference + ", sent in " + std::to_string(send.sendMs) + " ms, token " + send.token +
         "\n";
}

std::string pairArrivalText(const PairArrival& arrival) {
  const std::string from = portName(arrival.fromPort);
  if (!arrival.partnerSent)
    return "Pair in: not proved from " + from + " (it sent nothing)\nPair in reason: " + displayText(arrival.reason) +
           "\n";
  // A failed end shows the derived reason and not arrival.reason.
  if (pairArrivalFailed(arrival))
    return "Pair in: FAILED from " + from + "\nPair in reason: " + displayText(arrivalReason(arrival)) + "\n" +
           deletedLine(arrival.deletedIndexes);
  // "part" is singular only for exactly 1.
  return "Pair in: OK from " + from + ", " + arrival.way + " in " + std::to_string(arrival.arrivalMs) + " ms, " +
         std::to_string(arrival.parts) + (arrival.parts == 1 ? " part" : " parts") + ", token " + arrival.token + "\n" +
         deletedLine(arrival.deletedIndexes);
}

std::string pairSendJson(const PairSend& send) {
  // The reference is a JSON number when present and the bare literal null otherwise.
  return JsonObject()
      .add("to", jsonString(send.toPort))
      .add("number", jsonStringOrNull(send.number))
      .add("token", jsonStringOrNull(send.token))
      .add("partnerReady", jsonBool(send.partnerReady))
      .add("sent", jsonBool(send.sent))
      .add("reference", send.reference ? std::to_string(*send.reference) : "null")
      .add("durationMs", std::to_string(send.sendMs))
      .add("reason", jsonStringOrNull(send.reason))
      .text();
}

std::string pairArrivalJson(const PairArrival& arrival) {
  // Once the partner has sent, the derived reason is used, which keeps "reason" consistent with
  // "failed".
  const std::string reason = arrival.partnerSent ? arrivalReason(arrival) : arrival.reason;
  // arrivalMs is null unless the message arrived, so a wait that ran out reports no time.
  return JsonObject()
      .add("from", jsonString(arrival.fromPort))
      .add("token", jsonStringOrNull(arrival.token))
      .add("waitSeconds", std::to_string(arrival.waitSeconds))
      .add("routing", routingJson(arrival.routing))
      .add("store", jsonStringOrNull(arrival.store))
      .add("partnerSent", jsonBool(arrival.partnerSent))
      .add("arrived", jsonBool(arrival.arrived))
      .add("announced", jsonBool(arrival.announced))
      .add("way", jsonStringOrNull(arrival.way))
      .add("parts", std::to_string(arrival.parts))
      .add("arrivalMs", arrival.arrived ? std::to_string(arrival.arrivalMs) : "null")
      .add("deleted", intsJson(arrival.deletedIndexes))
      .add("failed", jsonBool(pairArrivalFailed(arrival)))
      .add("reason", jsonStringOrNull(reason))
      .text();
}

}  // namespace check
