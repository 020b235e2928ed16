/*
 * Turns a port's Inbound replies into its JSON object and its one text line. Both call
 * inboundVerdict for the ready flag and its reason. The store fields come only from a store
 * reading that parsed, so an unread reply gives null rather than stale text.
 */
#include "tools/check/report/InboundReport.h"

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"

namespace check {

namespace {

// Joins the routing fields with commas in the order mode, mt, bm, ds, bfr, e.g. "2,1,0,2,0".
std::string cnmiFields(const MessageRouting& r) {
  return std::to_string(r.mode) + "," + std::to_string(r.mt) + "," + std::to_string(r.bm) + "," + std::to_string(r.ds) +
         "," + std::to_string(r.bfr);
}

// A verdict that could not decide has no value and writes null, not false.
std::string readyJson(const std::optional<bool>& ready) { return ready ? jsonBool(*ready) : "null"; }

}  // namespace

std::string receivingStoreName(const Inbound& inbound) {
  return inbound.store.parsed() ? inbound.store.value.receive.memory : "unknown";
}

std::string inboundJson(const Inbound& inbound) {
  const InboundVerdict verdict = inboundVerdict(inbound);
  const bool stored = inbound.store.parsed();
  return JsonObject()
      .add("ready", readyJson(verdict.ready))
      .add("reason", jsonStringOrNull(verdict.reason))
      .add("route", jsonString(routeName(inbound)))
      .add("store", stored ? jsonString(inbound.store.value.receive.memory) : "null")
      .add("readStore", stored ? jsonString(inbound.store.value.read.memory) : "null")
      .add("cnmi", inbound.routing.parsed() ? jsonString(cnmiFields(inbound.routing.value)) : "null")
      .add("csmsService", inbound.service.parsed() ? std::to_string(inbound.service.value.service) : "null")
      .add("format", !inbound.format.parsed() ? "null" : jsonString(inbound.format.value == 1 ? "text" : "pdu"))
      .text();
}

std::string inboundText(const Inbound& inbound) {
  const InboundVerdict verdict = inboundVerdict(inbound);
  // With readiness unknown, the reason follows "Way in: " directly.
  if (!verdict.ready) return "Way in: " + verdict.reason + "\n";
  if (!*verdict.ready) return "Way in: not ready: " + verdict.reason + "\n";
  const StoreMemory& store = inbound.store.value.receive;
  // The receiving memory shows as used/total, e.g. "SM 3/20".
  return std::string("Way in: ready (") + routeName(inbound) + ", " + displayText(store.memory) + " " +
         std::to_string(store.used) + "/" + std::to_string(store.total) + ")\n";
}

}  // namespace check
