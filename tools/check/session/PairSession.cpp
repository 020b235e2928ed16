/*
 * Drives one port's side of a modem-to-modem proof in three steps. prepareToReceive routes new
 * messages to us, reads the receiving store and the own number, then clears the listener.
 * sendToken refuses an empty or short number, sends a fresh token without asking for a status
 * report, and fills `posted` for the partner. awaitToken waits for that posted token through
 * waitForToken and deletes the parts it finds stored. Because prepareToReceive clears the
 * listener, it has to run before the partner's sendToken, or a message that arrived early would be
 * dropped.
 */
#include "tools/check/session/PairSession.h"

#include <random>

#include "modem/SmsRules.h"
#include "tools/check/replies/InboundReplies.h"
#include "tools/check/replies/NetworkProof.h"
#include "tools/check/replies/NetworkReplies.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;
// The time-out for this file's own exchanges: AT+CNUM and AT+CPMS?.
constexpr int kExchangeSeconds = 5;

// Mixes two 32-bit random_device draws with the steady clock's ticks; sendToken calls it once for
// the token and once for the reference, so the two come from separate draws.
unsigned long long freshSeed() {
  std::random_device device;
  return (static_cast<unsigned long long>(device()) << 32) ^ device() ^
         static_cast<unsigned long long>(Clock::now().time_since_epoch().count());
}

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

std::string ownNumber(AtExchanger& at) { return ownNumberOf(at.ask("AT+CNUM", kExchangeSeconds).bytes).value_or(""); }

ReceiveSide prepareToReceive(AtExchanger& at, NetworkListener& listener) {
  ReceiveSide side;
  side.routing = routeMessages(at);
  // With mt 0 a new message is stored without a word, so the store is listed.
  side.signalled = !side.routing.empty() && side.routing.compare(1, 3, ",0,") != 0;
  // When the reply does not parse, store stays empty and storeFull stays false.
  const Reading<StorePlaces> places = parseStorePlaces(Reply(at.ask("AT+CPMS?", kExchangeSeconds).bytes));
  if (places.parsed()) {
    const StoreMemory& receive = places.value.receive;
    side.store = receive.memory + " " + std::to_string(receive.used) + "/" + std::to_string(receive.total);
    side.storeFull = places.value.full();
  }
  side.number = ownNumber(at);
  // Drops the codes gathered so far, those of the exchanges above included, so only what arrives
  // after this point is waited on.
  listener.clear();
  return side;
}

PairSend sendToken(WindowLink& window, const std::string& toPort, const std::string& number,
                   const std::string& fromNumber, PostedToken& posted) {
  PairSend send;
  send.toPort = toPort;
  send.number = number;
  posted.fromNumber = fromNumber;
  // Either refusal returns before anything is sent; the reason is copied to `posted` so the
  // receiving end reports it instead of waiting.
  if (number.empty()) {
    send.reason = "port " + toPort + " gave no number to send to (its AT+CNUM gives none, and no NUMBER was given)";
  } else if (!ownNumberRefusal(number).empty()) {
    send.reason = "port " + toPort + "'s number \"" + number +
                  "\" has fewer than 7 digits (an emergency or service code): nothing is sent there; give "
                  "--pair A:B=NUMBER";
  }
  if (!send.reason.empty()) {
    posted.reason = send.reason;
    return send;
  }
  send.token = loopbackToken(freshSeed());
  // No status report is asked for, as with the loopback.
  modem::SubmitChoices choices;
  choices.reference = loopbackReference(freshSeed());
  choices.reportRequested = false;
  // The clock starts before the send, so arrival times include the send's own duration.
  posted.start = Clock::now();
  send.sent = window.sendSms(number, loopbackMessage(std::nullopt, send.token), choices);
  send.sendMs = msSince(posted.start);
  const modem::TOutcome outcome = window.outcome();
  if (!send.sent) {
    send.reason = "the message to " + number + " was not sent: " + outcome.send.reason;
    posted.reason = send.reason;
    return send;
  }
  // Only the first part's reference is kept; a send with no readable submit reply keeps the
  // default.
  const DeliveryProof submitted = proofOfSubmission(outcome.send.submitReplies, 0);
  if (!submitted.parts.empty()) send.reference = submitted.parts.front().reference;
  posted.sent = true;
  posted.token = send.token;
  posted.text = outcome.send.text;
  return send;
}

PairArrival awaitToken(AtExchanger& at, NetworkListener& listener, const ReceiveSide& side, const std::string& fromPort,
                       const PostedToken& posted, int waitSeconds, const std::atomic<bool>& stop) {
  PairArrival arrival;
  arrival.fromPort = fromPort;
  arrival.waitSeconds = waitSeconds;
  arrival.routing = side.routing;
  arrival.store = side.store;
  arrival.storeFull = side.storeFull;
  arrival.partnerSent = posted.sent;
  // With no token sent, the arrival carries the sender's reason and no wait is made.
  if (!posted.sent) {
    arrival.reason = posted.reason;
    return arrival;
  }
  arrival.token = posted.token;
  const TokenWait waited = waitForToken(at, listener, posted.fromNumber, posted.token, posted.text, posted.start,
                                        waitSeconds, side.signalled, stop);
  // A wait that simply timed out leaves reason empty; only a stop names one.
  if (!waited.match) {
    if (stop) arrival.reason = "interrupted";
    return arrival;
  }
  arrival.arrived = true;
  arrival.announced = waited.announced;
  // A passed-on part makes the arrival "routed" even when other parts were announced; "listed"
  // means some part was found only by a listing.
  arrival.way = waited.routed ? "routed" : waited.announced ? "announced" : "listed";
  arrival.parts = waited.match->message.partCount;
  // The latest part's time, counted from the sender's posted.start.
  for (const ArrivedPart& part : waited.match->parts) arrival.arrivalMs = std::max(arrival.arrivalMs, part.atMs);
  arrival.deletedIndexes = deleteToken(at, *waited.match);
  return arrival;
}

}  // namespace check
