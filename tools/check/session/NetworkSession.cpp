#include "tools/check/session/NetworkSession.h"

#include <algorithm>
#include <random>

#include "modem/SmsRules.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

// An exchange of the proofs: the self-test's markers, a few seconds each.
constexpr int kExchangeSeconds = 5;
// Without an indication of new messages, the store is listed this often.
constexpr auto kSweepEvery = std::chrono::seconds(5);
// Of the store places codes name, at most this many are read between two
// looks at the deadline and the line: a modem that signals places it never
// gives back costs a few exchanges, not one per code.
constexpr size_t kMaxReadsPerBurst = 4;
// The codes kept between two looks, so that a flood while an exchange
// waits costs bounded room; the oldest go first.
constexpr size_t kMaxQueuedCodes = 4096;

// When a modem's AT+CNMI=? does not read, the first of these it takes:
// reports passed on at once (ds 1) before reports stored and signalled
// (ds 2), mode 2 before mode 1, and the two values of bfr.
const std::vector<std::string> kReportRouting = {"2,1,0,1,0", "1,1,0,1,0", "2,1,0,2,0",
                                                 "1,1,0,2,0", "2,1,0,1,1", "2,1,0,2,1"};
const std::vector<std::string> kMessageRouting = {"2,1,0,1,0", "1,1,0,1,0", "2,1,0,0,0", "1,1,0,0,0", "2,1,0,0,1"};

std::string askModem(AtExchanger& at, const std::string& command, int seconds = kExchangeSeconds) {
  return at.ask(command, seconds).bytes;
}

// An exchange inside a wait ends with the wait: its whole seconds left,
// at least one, at most an exchange's own.
int secondsLeft(Clock::time_point deadline) {
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>((ms + 999) / 1000, 1, kExchangeSeconds));
}

// The store places the codes named and not read yet, each once, handed
// out kMaxReadsPerBurst at a time: a burst costs a few exchanges before the
// next look at the deadline and the line, and no place is forgotten.
class PlacesToRead {
 public:
  void add(const std::vector<Unsolicited>& codes, Unsolicited::Kind kind) {
    for (const Unsolicited& code : codes)
      if (code.kind == kind && FPlaces.size() < kMaxPendingPlaces &&
          std::find(FPlaces.begin(), FPlaces.end(), code.index) == FPlaces.end())
        FPlaces.push_back(code.index);
  }
  std::vector<int> next() {
    const auto end = FPlaces.begin() + static_cast<std::ptrdiff_t>(std::min(FPlaces.size(), kMaxReadsPerBurst));
    std::vector<int> batch(FPlaces.begin(), end);
    FPlaces.erase(FPlaces.begin(), end);
    return batch;
  }
  bool empty() const { return FPlaces.empty(); }

 private:
  static constexpr size_t kMaxPendingPlaces = 256;  // a store has fewer
  std::vector<int> FPlaces;
};

// How long the next look at the line may wait: not at all while places
// are still to be read.
Clock::time_point lookUntil(const PlacesToRead& places, Clock::time_point until) {
  return places.empty() ? until : Clock::now();
}

bool accepted(const Exchanged& reply) { return reply.final && reply.final->kind == at::Final::Ok; }

// Routes what the proof waits for to us; the AT+CNMI settings that took,
// empty when none did.
std::string route(AtExchanger& at, Routing want) {
  const auto takes = [&at](const std::string& settings) {
    return accepted(at.ask("AT+CNMI=" + settings, kExchangeSeconds));
  };
  const CnmiChoice choice = cnmiFor(askModem(at, "AT+CNMI=?"), want);
  if (choice.understood) return !choice.settings.empty() && takes(choice.settings) ? choice.settings : "";
  for (const std::string& settings : want == Routing::Reports ? kReportRouting : kMessageRouting)
    if (takes(settings)) return settings;
  return "";
}

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A +CMGR answer does not name its place, so only one that came in step,
// ended by its own OK, is taken as this place's: a late answer to an
// earlier read would otherwise have another place deleted.
std::optional<std::string> readStored(AtExchanger& at, int index, Clock::time_point deadline) {
  const Exchanged read = at.ask("AT+CMGR=" + std::to_string(index), secondsLeft(deadline));
  if (!read.inStep || !accepted(read)) return std::nullopt;
  return pduOfRead(read.bytes);
}

bool deleteStored(AtExchanger& at, int index) {
  return accepted(at.ask("AT+CMGD=" + std::to_string(index), kExchangeSeconds));
}

// A report passed on or read back: taken when it is one of ours; a stored
// one is then deleted, so test sends do not fill the modem's store.
void takeReportPdu(AtExchanger& at, DeliveryProof& proof, const std::string& number, const std::string& pduHex,
                   int storedAt) {
  pdu::StatusReport report;
  if (!pdu::DecodeStatusReport(pduHex, report).empty()) return;
  if (takeReport(proof, report, number) && storedAt > 0) deleteStored(at, storedAt);
}

}  // namespace

void NetworkListener::feed(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(FLock);
  const std::vector<Unsolicited> codes = FReader.feed(bytes);
  if (codes.empty()) return;
  FCodes.insert(FCodes.end(), codes.begin(), codes.end());
  if (FCodes.size() > kMaxQueuedCodes)
    FCodes.erase(FCodes.begin(), FCodes.begin() + static_cast<std::ptrdiff_t>(FCodes.size() - kMaxQueuedCodes));
  FArrived.notify_all();
}

void NetworkListener::clear() {
  std::lock_guard<std::mutex> hold(FLock);
  FCodes.clear();
}

std::vector<Unsolicited> NetworkListener::take(Clock::time_point until, const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> hold(FLock);
  // A stop is looked at every 200 ms: it sets no condition of ours.
  while (FCodes.empty() && !stop && Clock::now() < until)
    FArrived.wait_until(hold, std::min(until, Clock::now() + std::chrono::milliseconds(200)));
  std::vector<Unsolicited> codes;
  codes.swap(FCodes);
  return codes;
}

ReportedSend sendAndWaitForReports(WindowLink& window, AtExchanger& at, NetworkListener& listener,
                                   const std::string& number, const std::string& text, int waitSeconds,
                                   const std::atomic<bool>& stop) {
  ReportedSend result;
  result.delivery.routing = route(at, Routing::Reports);
  listener.clear();
  const Clock::time_point start = Clock::now();
  const long long sentAt =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  result.sent = window.sendSms(number, text);
  result.durationMs = msSince(start);
  const modem::TOutcome outcome = window.outcome();
  result.reason = outcome.send.reason;
  const std::string routing = result.delivery.routing;
  result.delivery = proofOfSubmission(outcome.send.submitReplies, waitSeconds);
  result.delivery.routing = routing;
  result.delivery.sentAtSeconds = sentAt;
  if (!result.sent) return result;
  // The reports name the number as the send wrote it.
  const std::string sentTo = outcome.send.number;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(waitSeconds);
  PlacesToRead stored;
  while (!proofSettled(result.delivery) && !stop && Clock::now() < deadline) {
    const std::vector<Unsolicited> codes = listener.take(lookUntil(stored, deadline), stop);
    for (const Unsolicited& code : codes)
      if (code.kind == Unsolicited::StatusReport) takeReportPdu(at, result.delivery, sentTo, code.pdu, 0);
    stored.add(codes, Unsolicited::ReportStored);
    for (int index : stored.next()) {
      if (stop || Clock::now() >= deadline || proofSettled(result.delivery)) break;
      if (const auto pduHex = readStored(at, index, deadline))
        takeReportPdu(at, result.delivery, sentTo, *pduHex, index);
    }
  }
  return result;
}

namespace {

// What the loopback has received so far from the number it sent to (any
// numeric sender when that is not known), by store place; at most
// kMaxKeptParts of it. A place first seen in a listing was never announced.
class Arrivals {
 public:
  Arrivals(Clock::time_point start, std::string number) : FStart(start), FNumber(std::move(number)) {}

  bool take(const std::string& pduHex, int index) {
    for (const ArrivedPart& part : FParts)
      if (index > 0 && part.index == index) return false;  // listed again
    ArrivedPart part;
    if (!pdu::DecodeDeliver(pduHex, part.pdu).empty()) return false;
    if (!FNumber.empty() && !fromTheLoopbackNumber(part.pdu, FNumber)) return false;
    part.index = index;
    part.atMs = msSince(FStart);
    if (FParts.size() >= kMaxKeptParts) FParts.erase(FParts.begin());
    FParts.push_back(part);
    return true;
  }
  // A listing names the place of each message, so it holds even out of step.
  void sweep(AtExchanger& at) {
    for (const ListedPdu& listed : pdusOfList(askModem(at, "AT+CMGL=4")))
      if (take(listed.pdu, listed.index)) FListed.push_back(listed.index);
  }
  const std::vector<ArrivedPart>& parts() const { return FParts; }
  bool announced(const TokenMatch& match) const {
    for (const ArrivedPart& part : match.parts)
      if (std::find(FListed.begin(), FListed.end(), part.index) != FListed.end()) return false;
    return true;
  }

 private:
  const Clock::time_point FStart;
  const std::string FNumber;
  std::vector<ArrivedPart> FParts;
  std::vector<int> FListed;
};

unsigned long long freshSeed() {
  std::random_device device;
  return (static_cast<unsigned long long>(device()) << 32) ^ device() ^
         static_cast<unsigned long long>(Clock::now().time_since_epoch().count());
}

void takeMatch(AtExchanger& at, const TokenMatch& match, const std::string& sent, LoopbackProof& proof) {
  proof.returned = true;
  proof.textIntact = match.message.text == sent;
  proof.from = match.message.originator;
  proof.serviceCentreTime = pdu::FormatTimeStamp(match.message.firstTime);
  proof.parts = match.message.partCount;  // a part the store holds twice counts once
  for (const ArrivedPart& part : match.parts) proof.roundTripMs = std::max(proof.roundTripMs, part.atMs);
  proof.deletedIndexes = deleteToken(at, match);
}

}  // namespace

TokenWait waitForToken(AtExchanger& at, NetworkListener& listener, const std::string& from, const std::string& token,
                       const std::string& sent, Clock::time_point start, int waitSeconds, bool signalled,
                       const std::atomic<bool>& stop) {
  Arrivals arrivals(start, from);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(waitSeconds);
  Clock::time_point nextSweep = signalled ? deadline : Clock::now() + kSweepEvery;
  TokenWait waited;
  std::optional<TokenMatch>& match = waited.match;
  PlacesToRead stored;
  while (!match && !stop && Clock::now() < deadline) {
    const std::vector<Unsolicited> codes = listener.take(lookUntil(stored, std::min(deadline, nextSweep)), stop);
    for (const Unsolicited& code : codes)
      if (code.kind == Unsolicited::Message) arrivals.take(code.pdu, 0);
    stored.add(codes, Unsolicited::MessageStored);
    for (int index : stored.next()) {
      if (stop || Clock::now() >= deadline) break;
      if (const auto pduHex = readStored(at, index, deadline)) arrivals.take(*pduHex, index);
    }
    if (Clock::now() >= nextSweep && Clock::now() < deadline) {
      arrivals.sweep(at);
      nextSweep = Clock::now() + kSweepEvery;
    }
    match = findToken(arrivals.parts(), token, sent);
  }
  // A modem may store a message without a word: the store is looked at once more.
  if (!match && !stop) {
    arrivals.sweep(at);
    match = findToken(arrivals.parts(), token, sent);
  }
  waited.announced = match && arrivals.announced(*match);
  waited.routed = match && std::any_of(match->parts.begin(), match->parts.end(),
                                       [](const ArrivedPart& part) { return part.index == 0; });
  return waited;
}

std::vector<int> deleteToken(AtExchanger& at, const TokenMatch& match) {
  std::vector<int> deleted;
  for (const ArrivedPart& part : match.parts)
    if (part.index > 0 && deleteStored(at, part.index)) deleted.push_back(part.index);
  return deleted;
}

std::string routeMessages(AtExchanger& at) { return route(at, Routing::Messages); }

LoopbackProof runLoopback(WindowLink& window, AtExchanger& at, NetworkListener& listener, const std::string& number,
                          const std::optional<std::string>& text, int waitSeconds, const std::atomic<bool>& stop) {
  LoopbackProof proof;
  proof.waitSeconds = waitSeconds;
  proof.token = loopbackToken(freshSeed());
  proof.number = number.empty() ? ownNumberOf(askModem(at, "AT+CNUM")).value_or("") : number;
  if (proof.number.empty()) {
    proof.reason = "no NUMBER given and the modem's AT+CNUM gives no own number";
    return proof;
  }
  if (number.empty()) proof.reason = ownNumberRefusal(proof.number);
  if (!proof.reason.empty()) return proof;
  proof.routing = route(at, Routing::Messages);
  // With mt 0 a new message is stored without a word, so the store is listed.
  const bool signalled = !proof.routing.empty() && proof.routing.compare(1, 3, ",0,") != 0;
  listener.clear();
  const Clock::time_point start = Clock::now();
  const std::string message = loopbackMessage(text, proof.token);
  // No status report is asked for: a modem that stores every report would
  // fill its store with them, run after run.
  modem::SubmitChoices choices;
  choices.reference = loopbackReference(freshSeed());
  choices.reportRequested = false;
  if (!window.sendSms(proof.number, message, choices)) {
    proof.reason = "the message to " + proof.number + " was not sent: " + window.outcome().send.reason;
    return proof;
  }
  const std::string sent = window.outcome().send.text;  // as the test send wrote it
  const TokenWait waited =
      waitForToken(at, listener, proof.number, proof.token, sent, start, waitSeconds, signalled, stop);
  const std::optional<TokenMatch>& match = waited.match;
  if (match)
    takeMatch(at, *match, sent, proof);
  else
    proof.reason = stop ? "interrupted" : "the message did not come back within " + std::to_string(waitSeconds) + " s";
  return proof;
}

}  // namespace check
