#include "tools/check/replies/UssdReplies.h"

#include <algorithm>

#include "tools/check/replies/AtReply.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"
#include "tools/check/text/Utf8Text.h"

namespace check {

const char* const kUssdEndSession = "AT+CUSD=2";
const char* const kCharsetQuery = "AT+CSCS?";

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Where the first "+CUSD:" that begins a line is, from `from`.
size_t cusdHeadAt(const std::string& bytes, size_t from) {
  const std::string upperBytes = at::upper(bytes);
  for (size_t at = upperBytes.find("+CUSD:", from); at != std::string::npos; at = upperBytes.find("+CUSD:", at + 1))
    if (at == 0 || isLineEnd(bytes[at - 1])) return at;
  return std::string::npos;
}

// The rest of a +CUSD line from `at` (just after the head): nothing while
// it is not yet whole.
std::optional<CusdLine> cusdFields(const std::string& bytes, size_t at) {
  const auto skipBlanks = [&] {
    while (at < bytes.size() && bytes[at] == ' ') ++at;
  };
  const auto digits = [&]() -> std::optional<int> {
    const size_t begin = at;
    while (at < bytes.size() && at - begin < 9 && bytes[at] >= '0' && bytes[at] <= '9') ++at;
    return at > begin ? std::optional<int>(std::stoi(bytes.substr(begin, at - begin))) : std::nullopt;
  };
  const size_t lineEnd = bytes.find_first_of("\r\n", at);
  skipBlanks();
  CusdLine line;
  const auto m = digits();
  skipBlanks();
  if (m && at < bytes.size() && bytes[at] == ',') {
    ++at;
    skipBlanks();
    if (at < bytes.size() && bytes[at] == '"') {
      const size_t close = bytes.find('"', at + 1);
      if (close == std::string::npos) return std::nullopt;  // the string is still coming
      line.str = bytes.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      const size_t stop = std::min(bytes.find_first_of(",\r\n", at), bytes.size());
      line.str = at::trimmed(bytes.substr(at, stop - at));
      at = stop;
    }
    skipBlanks();
    if (at < bytes.size() && bytes[at] == ',') {
      ++at;
      skipBlanks();
      line.dcs = digits();
      skipBlanks();
    }
  }
  if (at >= bytes.size()) return std::nullopt;  // its line end has not come yet
  if (m && isLineEnd(bytes[at])) {
    line.m = *m;
    return line;
  }
  if (lineEnd == std::string::npos) return std::nullopt;
  CusdLine unreadable;
  unreadable.m = -1;
  unreadable.str = bytes.substr(at, bytes.find_first_of("\r\n", at) - at);
  return unreadable;
}

UssdStatus statusOf(int m) {
  static const UssdStatus kByM[] = {UssdStatus::Answered,    UssdStatus::Menu,         UssdStatus::EndedByNetwork,
                                    UssdStatus::OtherClient, UssdStatus::NotSupported, UssdStatus::NetworkTimeout};
  return m >= 0 && m <= 5 ? kByM[m] : UssdStatus::Unknown;
}

std::string orNull(bool present, const std::string& json) { return present ? json : "null"; }

}  // namespace

std::optional<CusdLine> cusdLineIn(const std::string& bytes) {
  for (size_t head = cusdHeadAt(bytes, 0); head != std::string::npos; head = cusdHeadAt(bytes, head + 1))
    if (const auto line = cusdFields(bytes, head + 6)) return line;
  return std::nullopt;
}

std::string charsetOf(const std::optional<std::string>& reply) {
  if (!reply) return std::string();
  const at::Reply read = at::readReply(*reply, kCharsetQuery);
  const auto rest = at::responseOf(read, kCharsetQuery);
  if (!rest || !read.final || read.final->kind != at::Final::Ok) return std::string();
  const std::vector<at::Field> parts = at::fields(*rest);
  return parts.size() == 1 ? parts[0].text : std::string();
}

const char* ussdStatusName(UssdStatus status) {
  switch (status) {
    case UssdStatus::Answered:
      return "answered";
    case UssdStatus::Menu:
      return "menu";
    case UssdStatus::EndedByNetwork:
      return "ended by network";
    case UssdStatus::OtherClient:
      return "answered elsewhere";
    case UssdStatus::NotSupported:
      return "not supported";
    case UssdStatus::NetworkTimeout:
      return "network timeout";
    case UssdStatus::Unknown:
      return "unknown";
    case UssdStatus::NoAnswer:
      return "no answer";
    case UssdStatus::Refused:
      return "refused";
    case UssdStatus::NotSent:
      break;
  }
  return "not sent";
}

const char* ussdCodingName(UssdCoding coding) {
  switch (coding) {
    case UssdCoding::Text:
      return "text";
    case UssdCoding::Gsm7Packed:
      return "gsm7 packed";
    case UssdCoding::Ucs2:
      return "ucs2";
    case UssdCoding::Undecodable:
      break;
  }
  return "undecodable";
}

UssdResult readUssd(const std::string& code, bool sent, const std::string& bytes,
                    const std::optional<std::string>& final, const std::string& charset,
                    const std::optional<std::string>& pattern) {
  UssdResult result;
  result.code = code;
  if (!sent) return result;
  const auto line = cusdLineIn(bytes);
  if (!line) {
    const auto finalResult = final ? at::finalResultOf(*final) : std::nullopt;
    const bool refused = finalResult && finalResult->kind != at::Final::Ok;
    result.status = refused ? UssdStatus::Refused : UssdStatus::NoAnswer;
    if (refused) result.reason = at::kept(at::trimmed(*final));
    return result;
  }
  result.status = statusOf(line->m);
  result.dcs = line->dcs;
  if (line->m < 0 && line->str) result.text = UssdText{at::kept(utf8OfWin1252(*line->str)), UssdCoding::Undecodable};
  if (line->m < 0 || !line->str) return result;
  UssdText text = decodeUssdText(*line->str, line->dcs, charset);
  if (text.coding != UssdCoding::Undecodable) result.balance = balanceIn(text.text, pattern);
  text.text = at::kept(text.text);
  result.text = text;
  return result;
}

std::string ussdJson(const UssdResult& result) {
  const bool withText = result.text.has_value();
  const bool withBalance = result.balance.has_value();
  return JsonObject()
      .add("code", jsonString(result.code))
      .add("text", orNull(withText, withText ? utf8JsonString(result.text->text) : ""))
      .add("coding", orNull(withText, withText ? jsonString(ussdCodingName(result.text->coding)) : ""))
      .add("dcs", orNull(result.dcs.has_value(), result.dcs ? std::to_string(*result.dcs) : ""))
      .add("status", jsonString(ussdStatusName(result.status)))
      .add("balance", orNull(withBalance, withBalance ? result.balance->amount : ""))
      .add("currency", orNull(withBalance && !result.balance->currency.empty(),
                              withBalance ? utf8JsonString(result.balance->currency) : ""))
      .add("reason", orNull(!result.reason.empty(), jsonString(result.reason)))
      .text();
}

std::string ussdText(const UssdResult& result) {
  std::string out = "USSD " + displayText(result.code) + ": " + ussdStatusName(result.status);
  if (!result.reason.empty()) out += " (" + displayText(result.reason) + ")";
  if (result.text) {
    out += ": " + utf8Shown(result.text->text);
    if (result.text->coding == UssdCoding::Undecodable) out += " (undecodable, kept as it came)";
  }
  out += "\n";
  if (result.balance)
    out += "Balance: " + result.balance->amount +
           (result.balance->currency.empty() ? "" : " " + utf8Shown(result.balance->currency)) + "\n";
  return out;
}

}  // namespace check
