/*
 * Watches one port for the first message or stored report to arrive, reading no message. It first
 * reads whether routed messages need acknowledging and the store's count, then takes listener
 * codes until the next poll or the end. The first code that is not a passed-on status report ends
 * the watch. At each poll the count is read again, and any rise ends it as a "store" arrival.
 * After an arrival, a routed message is acknowledged with AT+CNMA when the service needs that.
 */
#include "tools/check/session/ReceiveWatch.h"

#include <algorithm>
#include <chrono>

#include "datamodule/pdu/Deliver.h"
#include "tools/check/replies/InboundReplies.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAskSeconds = 5;

// A reply that neither ended nor answered becomes an empty Reply, so the parsers read nothing from
// a time-out.
Reply replyOf(const Exchanged& reply) { return reply.final || reply.answered ? Reply(reply.bytes) : Reply(); }

// The sender of a routed SMS-DELIVER; empty when its PDU does not read.
std::string senderOf(const std::string& pduHex, bool showSender) {
  pdu::DeliverPdu deliver;
  if (!pdu::DecodeDeliver(pduHex, deliver).empty()) return std::string();
  return showSender ? deliver.originator.text : maskedSender(deliver.originator.text);
}

// The first code that is an arrival, as the proof says it.
bool takeArrival(const std::vector<Unsolicited>& codes, ReceiveProof& proof, bool showSender) {
  for (const Unsolicited& code : codes) {
    // A stored report (+CDSI) does count, with kind "report"; only a report passed on is skipped.
    if (code.kind == Unsolicited::StatusReport) continue;  // a routed report: no message
    proof.arrived = true;
    proof.way = code.kind == Unsolicited::Message ? "routed" : "announced";
    proof.kind = code.kind == Unsolicited::ReportStored ? "report" : "message";
    if (code.kind == Unsolicited::Message) {
      proof.sender = senderOf(code.pdu, showSender);
    } else {
      proof.store = code.storage;
      proof.index = code.index;
    }
    return true;
  }
  return false;
}

}  // namespace

ReceiveProof watchArrivals(AtExchanger& at, NetworkListener& listener, int seconds, bool showSender,
                           const std::atomic<bool>& stop) {
  ReceiveProof proof;
  proof.seconds = seconds;
  listener.clear();  // from here on every code is kept, the exchanges' own included
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  const bool needsAck = [&] {
    const Reading<MessageService> service = parseService(replyOf(at.ask("AT+CSMS?", kAskSeconds)));
    return service.parsed() && service.value.needsAck();
  }();
  const Reading<StorePlaces> first = parseStorePlaces(replyOf(at.ask("AT+CPMS?", kAskSeconds)));
  // Without a first count there is nothing to compare: the codes alone.
  Clock::time_point nextPoll = first.parsed() ? Clock::now() + std::chrono::seconds(kPollSeconds) : end;
  while (!stop) {
    if (takeArrival(listener.take(std::min(end, nextPoll), stop), proof, showSender)) break;
    if (stop || Clock::now() >= end) break;
    // take returned early with codes that were no arrival, so it goes back to waiting until the
    // poll is due.
    if (Clock::now() < nextPoll) continue;
    nextPoll = Clock::now() + std::chrono::seconds(kPollSeconds);
    const Reading<StorePlaces> now = parseStorePlaces(replyOf(at.ask("AT+CPMS?", kAskSeconds)));
    // Only a rise counts; a count that fell or did not parse keeps the watch going.
    if (now.parsed() && now.value.receive.used > first.value.receive.used) {
      proof.arrived = true;
      proof.way = "store";
      proof.kind = "message";
      proof.store = now.value.receive.memory;
      break;
    }
  }
  // Measured before the acknowledgement, so it covers only the wait.
  proof.afterMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  if (proof.arrived && proof.way == "routed" && needsAck) {
    const Exchanged ack = at.ask("AT+CNMA", kAskSeconds);
    proof.acknowledged = ack.final && ack.final->kind == at::Final::Ok;
  }
  if (!proof.arrived)
    proof.reason = stop ? "the watch was interrupted" : "nothing arrived within " + std::to_string(seconds) + " s";
  return proof;
}

}  // namespace check
