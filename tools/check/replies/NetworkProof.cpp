/*
 * Decides what a test send and a loopback prove and how each proof reads as text and JSON.
 * proofOfSubmission builds one PartDelivery per +CMGS reply, takeReport then fills parts from
 * status reports that pass the recipient and send-time checks, and proofSettled and proofConfirmed
 * judge the result. The loopback side draws a token and a concatenation reference from a seed, and
 * findToken looks for the returned message among the parts collected so far. It also chooses which
 * parts may be deleted. No function here talks to the modem: the runner supplies every reply and
 * PDU.
 */
#include "tools/check/replies/NetworkProof.h"

#include <algorithm>

#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"
#include "tools/check/replies/NetworkReplies.h"

namespace check {

namespace {

std::string digitsOf(const std::string& number) {
  std::string digits;
  for (char c : number)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// The country code of a national number: the test send writes "+62" as "0".
constexpr char kHomeCountryCode[] = "62";
// A subscriber number holds at least this many digits after "+" or "0".
constexpr size_t kMinSubscriberDigits = 7;

// For example, national "0812345678" and international "62812345678": 11 digits is 2 + 10 - 1, the
// first two are "62", and the rest equals the national number without its "0". A national number
// must hold more than the "0" alone.
bool nationalAndInternational(const std::string& national, const std::string& international) {
  const std::string home = kHomeCountryCode;
  return national.size() > 1 && national[0] == '0' && international.size() == home.size() + national.size() - 1 &&
         international.compare(0, home.size(), home) == 0 &&
         international.compare(home.size(), std::string::npos, national, 1, std::string::npos) == 0;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long year, int month, int day) {
  // Counts the year from March, so the leap day falls at the end of a counted year. Shifting the
  // era for negative years keeps the division flooring rather than truncating toward zero.
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  // Month-to-day-of-year table in closed form, with March as month 0.
  const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Both kinds of failure collapse to Failed. A value outside the listed cases also ends up there
// after the switch.
PartDelivery::State stateOf(pdu::DeliveryState state) {
  switch (state) {
    case pdu::DeliveryState::Delivered:
      return PartDelivery::State::Delivered;
    case pdu::DeliveryState::Pending:
      return PartDelivery::State::Pending;
    case pdu::DeliveryState::FailedPermanent:
    case pdu::DeliveryState::FailedTemporary:
      break;
  }
  return PartDelivery::State::Failed;
}

bool isFinal(PartDelivery::State state) {
  return state == PartDelivery::State::Delivered || state == PartDelivery::State::Failed;
}

const char* stateName(PartDelivery::State state) {
  switch (state) {
    case PartDelivery::State::Delivered:
      return "delivered";
    case PartDelivery::State::Pending:
      return "pending";
    case PartDelivery::State::Failed:
      return "failed";
    case PartDelivery::State::NoReport:
      break;
  }
  return "no report";
}

// A part without a reference gets no state, because no report can be matched to it. A Pending part
// shows the wait in seconds, since no final report came within it.
std::string partLine(const PartDelivery& part, int waitSeconds) {
  std::string line = "Delivery: part " + std::to_string(part.part) + " of " + std::to_string(part.partCount);
  if (!part.reference) return line + ": no reference (the modem gave no +CMGS)\n";
  line += ", reference " + std::to_string(*part.reference) + ": ";
  switch (part.state) {
    case PartDelivery::State::Delivered:
      return line + "delivered " + part.dischargeTime + "\n";
    case PartDelivery::State::Pending:
      return line + "pending at " + part.dischargeTime + " (" + part.meaning + "), no final report within " +
             std::to_string(waitSeconds) + " s\n";
    case PartDelivery::State::Failed:
      return line + "failed " + part.dischargeTime + " (" + part.meaning + ")\n";
    case PartDelivery::State::NoReport:
      break;
  }
  return line + "no report within " + std::to_string(waitSeconds) + " s\n";
}

// A missing reference and a status of -1 both become JSON null instead of a number.
std::string partJson(const PartDelivery& part) {
  return JsonObject()
      .add("part", std::to_string(part.part))
      .add("of", std::to_string(part.partCount))
      .add("reference", part.reference ? std::to_string(*part.reference) : "null")
      .add("state", jsonString(stateName(part.state)))
      .add("status", part.status >= 0 ? std::to_string(part.status) : "null")
      .add("meaning", jsonStringOrNull(part.meaning))
      .add("dischargeTime", jsonStringOrNull(part.dischargeTime))
      .text();
}

}  // namespace

std::string routingJson(const std::string& settings) {
  return settings.empty() ? "null" : jsonString("AT+CNMI=" + settings);
}

std::string intsJson(const std::vector<int>& values) {
  std::string out = "[";
  // Separates values with ", ", so {3, 4} gives "[3, 4]" and an empty list gives "[]".
  for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

bool sameSubscriber(const std::string& a, const std::string& b) {
  const std::string x = digitsOf(a), y = digitsOf(b);
  // With no digits on either side, no match is possible, so "" never equals "".
  if (x.empty() || y.empty()) return false;
  return x == y || nationalAndInternational(x, y) || nationalAndInternational(y, x);
}

long long utcSecondsOf(const pdu::TimeStamp& stamp) {
  const long long days = daysFromCivil(2000 + stamp.year, stamp.month, stamp.day);
  // The zone counts quarter hours, so local time minus the offset gives UTC. A stamp with +28
  // quarters (7 h) loses 25200 s.
  return days * 86400 + stamp.hour * 3600 + stamp.minute * 60 + stamp.second - stamp.zoneQuarters * 15 * 60;
}

std::string ownNumberRefusal(const std::string& number) {
  const std::string digits = digitsOf(number);
  // Skips every leading zero, so "012" keeps 2 digits and is refused, while "+62812345678" keeps
  // 11 and passes. With only zeros, such as "0", lead is npos and the number is refused.
  const size_t lead = digits.find_first_not_of('0');
  if (lead != std::string::npos && digits.size() - lead >= kMinSubscriberDigits) return {};
  return "the modem's AT+CNUM gives \"" + number +
         "\", which is no subscriber number (too short: an emergency or service code); give NUMBER";
}

int loopbackReference(unsigned long long seed) {
  // One step of a 64-bit linear congruential generator. Its top byte is used because the high bits
  // vary most.
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<int>((seed >> 56) & 0xFF);
}

bool fromTheLoopbackNumber(const pdu::DeliverPdu& part, const std::string& number) {
  return !part.originator.alphanumeric && sameSubscriber(part.originator.digits, number);
}

DeliveryProof proofOfSubmission(const std::vector<std::string>& submitReplies, int waitSeconds) {
  DeliveryProof proof;
  proof.waitSeconds = waitSeconds;
  const int count = static_cast<int>(submitReplies.size());
  // Parts are numbered from 1 in the order of the replies. A reply without a readable +CMGS leaves
  // the part's reference empty.
  for (int i = 0; i < count; ++i) {
    PartDelivery part;
    part.part = i + 1;
    part.partCount = count;
    part.reference = messageReferenceOf(submitReplies[static_cast<size_t>(i)]);
    proof.parts.push_back(part);
  }
  return proof;
}

bool takeReport(DeliveryProof& proof, const pdu::StatusReport& report, const std::string& number) {
  if (!sameSubscriber(report.recipient.digits, number)) return false;
  // Drops reports stamped more than kClockSlackSeconds before the send started. Without a known
  // start time, every report passes this check.
  if (proof.sentAtSeconds && utcSecondsOf(report.serviceCentreTime) < *proof.sentAtSeconds - kClockSlackSeconds)
    return false;
  for (PartDelivery& part : proof.parts) {
    // Parts without a reference never match a report. Parts already final are skipped, so a
    // duplicate reference goes to the next open part with that number.
    if (part.reference != report.messageReference || isFinal(part.state)) continue;
    // A Pending report leaves the part open, so a later report with the same reference can
    // overwrite it.
    part.state = stateOf(report.state);
    part.status = report.status;
    part.meaning = pdu::StatusMeaning(report.status);
    part.dischargeTime = pdu::FormatTimeStamp(report.dischargeTime);
    return true;
  }
  return false;
}

bool proofSettled(const DeliveryProof& proof) {
  for (const PartDelivery& part : proof.parts)
    if (part.reference && !isFinal(part.state)) return false;
  return true;
}

bool proofConfirmed(const DeliveryProof& proof) {
  for (const PartDelivery& part : proof.parts)
    if (part.state != PartDelivery::State::Delivered) return false;
  // A proof with no parts is never confirmed. A part that got no report blocks confirmation in the
  // loop above.
  return !proof.parts.empty();
}

std::string deliveryText(const DeliveryProof& proof) {
  std::string out =
      proof.routing.empty() ? "Delivery: the modem took no AT+CNMI that passes status reports on\n" : std::string();
  for (const PartDelivery& part : proof.parts) out += partLine(part, proof.waitSeconds);
  return out;
}

std::string deliveryJson(const DeliveryProof& proof) {
  std::string parts;
  for (const PartDelivery& part : proof.parts) parts += (parts.empty() ? "" : ", ") + partJson(part);
  return JsonObject()
      .add("waitSeconds", std::to_string(proof.waitSeconds))
      .add("routing", routingJson(proof.routing))
      .add("confirmed", jsonBool(proofConfirmed(proof)))
      .add("parts", "[" + parts + "]")
      .text();
}

std::string loopbackToken(unsigned long long seed) {
  static const char kSymbols[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no look-alikes
  std::string token = "KLV";
  for (int i = 0; i < 10; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top five bits of each step index the 32 symbols, giving ten symbols after the "KLV"
    // prefix.
    token += kSymbols[(seed >> 59) & 31];
  }
  return token;
}

std::string loopbackMessage(const std::optional<std::string>& text, const std::string& token) {
  return (text ? *text : std::string("Kalvoran loopback")) + " " + token;
}

namespace {

bool sameGroup(const pdu::UserData& data, const pdu::JoinedMessage& message) {
  // The single-octet reference, the 16-bit reference and the part count must all agree, and the
  // part must be concatenated.
  return data.concatenated && data.reference == message.reference && data.reference16 == message.reference16 &&
         data.partCount == message.partCount;
}

// The parts of one concatenated message by part number, each number with
// every part that arrived for it, in arrival order.
std::vector<std::vector<const ArrivedPart*>> candidatesOf(const std::vector<ArrivedPart>& arrived,
                                                          const pdu::JoinedMessage& message) {
  // The result points into `arrived`, which must outlive it and must not change while the pointers
  // are used.
  std::vector<std::vector<const ArrivedPart*>> byNumber(static_cast<size_t>(message.partCount));
  for (const ArrivedPart& part : arrived) {
    const pdu::UserData& data = part.pdu.userData;
    if (sameGroup(data, message) && part.pdu.originator.text == message.originator)
      byNumber[static_cast<size_t>(data.partNumber - 1)].push_back(&part);
  }
  return byNumber;
}

// Of several parts with one number, the latest whose text continues `sent`
// at `offset`; else the latest (a stale part came before it).
const ArrivedPart* choose(const std::vector<const ArrivedPart*>& candidates, const std::string& sent, size_t offset) {
  // Walks from the latest arrival backward. Once `offset` is past the end of `sent`, the loop
  // stops and the latest part is returned.
  for (auto it = candidates.rbegin(); it != candidates.rend() && offset <= sent.size(); ++it)
    if (sent.compare(offset, (*it)->pdu.userData.text.size(), (*it)->pdu.userData.text) == 0) return *it;
  return candidates.back();
}

std::optional<TokenMatch> joinedMatch(const std::vector<ArrivedPart>& arrived, pdu::JoinedMessage message,
                                      const std::string& token, const std::string& sent) {
  const auto byNumber = candidatesOf(arrived, message);
  std::vector<const ArrivedPart*> chosen;
  // The text is rebuilt from the chosen parts rather than taken from the join. Each choice
  // therefore checks the next part against the text built so far.
  message.text.clear();
  for (const auto& candidates : byNumber) {
    chosen.push_back(choose(candidates, sent, message.text.size()));
    message.text += chosen.back()->pdu.userData.text;
  }
  if (message.text.find(token) == std::string::npos) return std::nullopt;
  // Intact only when the rebuilt text is exactly the sent text. A stale part that was chosen makes
  // the text differ.
  const bool intact = message.text == sent;
  TokenMatch match{message, {}};
  for (const ArrivedPart& part : arrived) {  // in arrival order
    const auto& candidates = byNumber[static_cast<size_t>(part.pdu.userData.partNumber - 1)];
    const bool isChosen = std::find(chosen.begin(), chosen.end(), &part) != chosen.end();
    // When the text is intact, every chosen part may be deleted. Otherwise only chosen parts whose
    // number arrived once are kept, so a part number with a rival is never offered.
    if (isChosen && (intact || candidates.size() == 1)) match.parts.push_back(part);
  }
  // The time stamp comes from the earliest kept part in arrival order. If no part is kept, the
  // join's own time is used.
  match.message.firstTime = match.parts.empty() ? message.firstTime : match.parts.front().pdu.serviceCentreTime;
  return match;
}

TokenMatch singleMatch(const std::vector<ArrivedPart>& arrived, const pdu::JoinedMessage& message) {
  TokenMatch match{message, {}};
  for (const ArrivedPart& part : arrived) {
    const pdu::UserData& data = part.pdu.userData;
    // Every unconcatenated arrival with the same text and originator is collected, so a repeated
    // delivery is deleted too.
    if (!data.concatenated && data.text == message.text && part.pdu.originator.text == message.originator)
      match.parts.push_back(part);
  }
  return match;
}

}  // namespace

std::optional<TokenMatch> findToken(const std::vector<ArrivedPart>& arrived, const std::string& token,
                                    const std::string& sent) {
  std::vector<pdu::DeliverPdu> pdus;
  for (const ArrivedPart& part : arrived) pdus.push_back(part.pdu);
  // The first complete message holding the token wins, in the order JoinParts returns. Incomplete
  // joins are skipped, so the wait continues until every part is in.
  for (const pdu::JoinedMessage& message : pdu::JoinParts(pdus)) {
    if (!message.complete) continue;
    if (!message.concatenated) {
      if (message.text.find(token) != std::string::npos) return singleMatch(arrived, message);
      continue;
    }
    // A concatenated join counts only if the token appears in the text rebuilt from the chosen
    // parts.
    if (auto match = joinedMatch(arrived, message, token, sent)) return match;
  }
  return std::nullopt;
}

std::string loopbackText(const LoopbackProof& proof) {
  // A failed loopback shows only its reason.
  if (!proof.returned) return "Loopback: FAILED\nLoopback reason: " + displayText(proof.reason) + "\n";
  std::string out = "Loopback: OK, " + std::to_string(proof.parts) + (proof.parts == 1 ? " part" : " parts") +
                    " from " + displayText(proof.from) + " in " + std::to_string(proof.roundTripMs) + " ms, text " +
                    (proof.textIntact ? "intact" : "altered") + "\n";
  out += "Loopback token: " + proof.token + ", sent to " + displayText(proof.number) + ", time stamp " +
         proof.serviceCentreTime + "\n";
  // The deleted line appears only when AT+CMGD emptied at least one place.
  if (!proof.deletedIndexes.empty()) {
    out += "Loopback deleted:";
    for (int index : proof.deletedIndexes) out += " " + std::to_string(index);
    out += "\n";
  }
  return out;
}

std::string loopbackJson(const LoopbackProof& proof) {
  return JsonObject()
      .add("number", jsonStringOrNull(proof.number))
      .add("token", jsonString(proof.token))
      .add("waitSeconds", std::to_string(proof.waitSeconds))
      .add("routing", routingJson(proof.routing))
      .add("returned", jsonBool(proof.returned))
      .add("textIntact", jsonBool(proof.textIntact))
      .add("from", jsonStringOrNull(proof.from))
      .add("timeStamp", jsonStringOrNull(proof.serviceCentreTime))
      .add("parts", std::to_string(proof.parts))
      .add("roundTripMs", proof.returned ? std::to_string(proof.roundTripMs) : "null")
      .add("deleted", intsJson(proof.deletedIndexes))
      .add("reason", jsonStringOrNull(proof.reason))
      .text();
}

}  // namespace check
