/*
 * Turns the bytes of one USSD exchange into a UssdResult and renders that result as JSON or as
 * text. readUssd picks the +CUSD line that answers the request, maps its m to a status, decodes
 * its text through decodeUssdText with the modem's character set (which charsetOf reads from the
 * AT+CSCS? reply), reads a balance from it and only then cuts it to the kept size. A release
 * notice from another line is kept beside the answer. ussdJson and ussdText only read the finished
 * result.
 */
#include "tools/check/replies/UssdReplies.h"

#include "tools/check/replies/AtReply.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/text/JsonObject.h"
#include "tools/check/text/Utf8Text.h"

namespace check {

const char* const kUssdEndSession = "AT+CUSD=2";
const char* const kCharsetQuery = "AT+CSCS?";

namespace {

// The table follows the +CUSD m values in order, so m 1 gives Menu. An m of -1, which marks a line
// that did not read, and any m above 5 both give Unknown.
UssdStatus statusOf(int m) {
  static const UssdStatus kByM[] = {UssdStatus::Answered,    UssdStatus::Menu,         UssdStatus::EndedByNetwork,
                                    UssdStatus::OtherClient, UssdStatus::NotSupported, UssdStatus::NetworkTimeout};
  return m >= 0 && m <= 5 ? kByM[m] : UssdStatus::Unknown;
}

// Callers build the JSON even when the value is absent, passing an empty string in that case.
std::string orNull(bool present, const std::string& json) { return present ? json : "null"; }

// A UTF-8 text as kept: valid, and when longer than the kept size cut on a
// character boundary and marked as at::kept marks it.
std::string keptUtf8(const std::string& text) {
  const std::string valid = validUtf8(text);
  if (valid.size() <= at::kKeptBytes) return valid;
  return utf8Prefix(valid, at::kKeptBytes) + at::kCutMark;
}

// The line that carries the network's text for the request: the first that
// is no release notice, else the first.
size_t answerLineOf(const std::vector<CusdLine>& lines) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].m != 2) return i;
  return 0;
}

// "ucs2", or for a mislabelled answer "ucs2 (labelled gsm7 packed)".
std::string codingShown(const UssdText& text) {
  const std::string name = ussdCodingName(text.coding);
  return text.labelled ? name + " (labelled " + ussdCodingName(*text.labelled) + ")" : name;
}

// A decoded text as kept: the bytes of an undecodable one as they came, any
// other valid UTF-8 cut between characters.
void keepText(UssdText& text) {
  text.text = text.coding == UssdCoding::Undecodable ? at::kept(text.text) : keptUtf8(text.text);
}

// Decodes and cuts in one step. It is used for the release notice, from which no balance is ever
// read.
UssdText keptText(const std::string& str, std::optional<int> dcs, const std::string& charset) {
  UssdText text = decodeUssdText(str, dcs, charset);
  keepText(text);
  return text;
}

}  // namespace

// The reply must carry a +CSCS response, end in OK and hold exactly one field. Anything else, or
// no reply at all, gives an empty set, and decoding then reads a text as it came as Windows-1252.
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
  // NotSent ends here, as does any value outside the enum.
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
  // A request that never went out keeps the default NotSent status and only its code.
  if (!sent) return result;
  const std::vector<CusdLine> lines = cusdLinesIn(bytes);
  // With no +CUSD line, a final line other than OK means the modem refused the request outright.
  // Otherwise refusalAfterOk looks in the bytes for a refusal that came after an OK. Only when
  // neither is found is the status NoAnswer.
  if (lines.empty()) {
    const auto finalResult = final ? at::finalResultOf(*final) : std::nullopt;
    const bool refusedAtOnce = finalResult && finalResult->kind != at::Final::Ok;
    const auto refusal = refusedAtOnce ? at::trimmed(*final) : refusalAfterOk(bytes);
    result.status = refusal ? UssdStatus::Refused : UssdStatus::NoAnswer;
    if (refusal) result.reason = at::kept(*refusal);
    return result;
  }
  const auto answerAt = answerLineOf(lines);
  const CusdLine* const line = &lines[answerAt];
  // Only the first m 2 line with a text, other than the answer line, becomes the notice, and it is
  // decoded with its own dcs.
  for (size_t i = 0; i < lines.size() && !result.notice; ++i)
    if (i != answerAt && lines[i].m == 2 && lines[i].str)
      result.notice = keptText(*lines[i].str, lines[i].dcs, charset);
  result.status = statusOf(line->m);
  result.dcs = line->dcs;
  // An unread line (m -1) keeps its rest converted from Windows-1252 and marked undecodable. No
  // balance is read from it.
  if (line->m < 0 && line->str)
    result.text = UssdText{at::kept(utf8OfWin1252(*line->str)), UssdCoding::Undecodable, std::nullopt, false};
  if (line->m < 0 || !line->str) return result;
  UssdText text = decodeUssdText(*line->str, line->dcs, charset);
  // The balance is read from the text as kept and shown, no further: a
  // network's answer of any length costs a reader no more than that. A text
  // that decoded to garbage in every coding gives none.
  if (text.coding != UssdCoding::Undecodable && !text.garbled)
    result.balance = balanceIn(utf8Prefix(validUtf8(text.text), at::kKeptBytes), pattern);
  // The text is cut only after the balance is read, so the cut mark never enters the text that the
  // balance pattern sees.
  keepText(text);
  result.text = text;
  return result;
}

std::string ussdJson(const UssdResult& result) {
  // The amount goes in unquoted, as a JSON number; this holds because Balance keeps it to digits
  // and one ".". The currency is null both without a balance and with an empty one. The notice is
  // left out, not written as null, when there is none.
  const bool withText = result.text.has_value();
  const bool withBalance = result.balance.has_value();
  return JsonObject()
      .add("code", jsonString(result.code))
      .add("text", orNull(withText, withText ? utf8JsonString(result.text->text) : ""))
      .add("coding", orNull(withText, withText ? jsonString(codingShown(*result.text)) : ""))
      .add("dcs", orNull(result.dcs.has_value(), result.dcs ? std::to_string(*result.dcs) : ""))
      .add("status", jsonString(ussdStatusName(result.status)))
      .add("balance", orNull(withBalance, withBalance ? result.balance->amount : ""))
      .add("currency", orNull(withBalance && !result.balance->currency.empty(),
                              withBalance ? utf8JsonString(result.balance->currency) : ""))
      .add("reason", orNull(!result.reason.empty(), jsonString(result.reason)))
      .addIf(result.notice.has_value(), "notice", result.notice ? utf8JsonString(result.notice->text) : "")
      .text();
}

std::string ussdText(const UssdResult& result) {
  // Notes follow the text in a fixed order: undecodable, then mislabelled coding, then garbled.
  // The balance goes on a line of its own.
  std::string out = "USSD " + displayText(result.code) + ": " + ussdStatusName(result.status);
  if (!result.reason.empty()) out += " (" + displayText(result.reason) + ")";
  if (result.text) {
    out += ": " + utf8Shown(result.text->text);
    if (result.text->coding == UssdCoding::Undecodable) out += " (undecodable, kept as it came)";
    if (result.text->labelled) out += " (" + codingShown(*result.text) + ")";
    if (result.text->garbled) out += " (no text in any coding: no balance read)";
  }
  out += "\n";
  if (result.balance)
    out += "Balance: " + result.balance->amount +
           (result.balance->currency.empty() ? "" : " " + utf8Shown(result.balance->currency)) + "\n";
  return out;
}

}  // namespace check
