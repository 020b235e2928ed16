#include "tools/check/NetworkProof.h"

#include <algorithm>

#include "tools/check/ByteText.h"
#include "tools/check/NetworkReplies.h"

namespace check {

namespace {

std::string digitsOf(const std::string& number) {
  std::string digits;
  for (char c : number)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// A national number's trunk prefix: "0812345" is "812345" behind a country
// code, as a network may write it in a report.
std::string significantDigits(const std::string& number) {
  std::string digits = digitsOf(number);
  if (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return digits;
}

// The same subscriber: the shorter number's significant digits end the
// longer one's, so "+6281234567", "6281234567" and "081234567" are alike.
bool numbersEndAlike(const std::string& a, const std::string& b) {
  const std::string x = significantDigits(a), y = significantDigits(b);
  if (x.empty() || y.empty()) return false;
  const std::string& shorter = x.size() <= y.size() ? x : y;
  const std::string& longer = x.size() <= y.size() ? y : x;
  return longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0;
}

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

std::string jsonOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string routingJson(const std::string& settings) {
  return settings.empty() ? "null" : jsonString("AT+CNMI=" + settings);
}

std::string intsJson(const std::vector<int>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

}  // namespace

DeliveryProof proofOfSubmission(const std::vector<std::string>& submitReplies, int waitSeconds) {
  DeliveryProof proof;
  proof.waitSeconds = waitSeconds;
  const int count = static_cast<int>(submitReplies.size());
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
  if (!numbersEndAlike(report.recipient.digits, number)) return false;
  for (PartDelivery& part : proof.parts) {
    if (part.reference != report.messageReference || isFinal(part.state)) continue;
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
  return !proof.parts.empty();
}

std::string deliveryText(const DeliveryProof& proof) {
  std::string out =
      proof.routing.empty() ? "Delivery: the modem took no AT+CNMI that passes status reports on\n" : std::string();
  for (const PartDelivery& part : proof.parts) out += partLine(part, proof.waitSeconds);
  return out;
}

std::string deliveryJson(const DeliveryProof& proof) {
  std::string out = "{\"waitSeconds\": " + std::to_string(proof.waitSeconds) +
                    ", \"routing\": " + routingJson(proof.routing) +
                    ", \"confirmed\": " + (proofConfirmed(proof) ? "true" : "false") + ", \"parts\": [";
  for (size_t i = 0; i < proof.parts.size(); ++i) {
    const PartDelivery& part = proof.parts[i];
    out += std::string(i ? ", " : "") + "{\"part\": " + std::to_string(part.part) +
           ", \"of\": " + std::to_string(part.partCount) +
           ", \"reference\": " + (part.reference ? std::to_string(*part.reference) : "null") +
           ", \"state\": " + jsonString(stateName(part.state)) +
           ", \"status\": " + (part.status >= 0 ? std::to_string(part.status) : "null") +
           ", \"meaning\": " + jsonOrNull(part.meaning) + ", \"dischargeTime\": " + jsonOrNull(part.dischargeTime) +
           "}";
  }
  return out + "]}";
}

std::string loopbackToken(unsigned long long seed) {
  static const char kSymbols[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no look-alikes
  std::string token = "KLV";
  for (int i = 0; i < 10; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    token += kSymbols[(seed >> 59) & 31];
  }
  return token;
}

std::string loopbackMessage(const std::optional<std::string>& text, const std::string& token) {
  return (text ? *text : std::string("Kalvoran loopback")) + " " + token;
}

std::optional<TokenMatch> findToken(const std::vector<ArrivedPart>& arrived, const std::string& token) {
  std::vector<pdu::DeliverPdu> pdus;
  for (const ArrivedPart& part : arrived) pdus.push_back(part.pdu);
  for (const pdu::JoinedMessage& message : pdu::JoinParts(pdus)) {
    if (!message.complete || message.text.find(token) == std::string::npos) continue;
    TokenMatch match{message, {}};
    for (const ArrivedPart& part : arrived) {
      const pdu::UserData& data = part.pdu.userData;
      const bool belongs = message.concatenated
                               ? data.concatenated && data.reference == message.reference &&
                                     data.reference16 == message.reference16 && data.partCount == message.partCount
                               : !data.concatenated && data.text == message.text;
      if (belongs && part.pdu.originator.text == message.originator) match.parts.push_back(part);
    }
    return match;
  }
  return std::nullopt;
}

std::string loopbackText(const LoopbackProof& proof) {
  if (!proof.returned) return "Loopback: FAILED\nLoopback reason: " + displayText(proof.reason) + "\n";
  std::string out = "Loopback: OK, " + std::to_string(proof.parts) + (proof.parts == 1 ? " part" : " parts") +
                    " from " + displayText(proof.from) + " in " + std::to_string(proof.roundTripMs) + " ms, text " +
                    (proof.textIntact ? "intact" : "altered") + "\n";
  out += "Loopback token: " + proof.token + ", sent to " + displayText(proof.number) + ", time stamp " +
         proof.serviceCentreTime + "\n";
  if (!proof.deletedIndexes.empty()) {
    out += "Loopback deleted:";
    for (int index : proof.deletedIndexes) out += " " + std::to_string(index);
    out += "\n";
  }
  return out;
}

std::string loopbackJson(const LoopbackProof& proof) {
  return "{\"number\": " + jsonOrNull(proof.number) + ", \"token\": " + jsonString(proof.token) +
         ", \"waitSeconds\": " + std::to_string(proof.waitSeconds) + ", \"routing\": " + routingJson(proof.routing) +
         ", \"returned\": " + (proof.returned ? "true" : "false") +
         ", \"textIntact\": " + (proof.textIntact ? "true" : "false") + ", \"from\": " + jsonOrNull(proof.from) +
         ", \"timeStamp\": " + jsonOrNull(proof.serviceCentreTime) + ", \"parts\": " + std::to_string(proof.parts) +
         ", \"roundTripMs\": " + (proof.returned ? std::to_string(proof.roundTripMs) : "null") +
         ", \"deleted\": " + intsJson(proof.deletedIndexes) + ", \"reason\": " + jsonOrNull(proof.reason) + "}";
}

}  // namespace check
