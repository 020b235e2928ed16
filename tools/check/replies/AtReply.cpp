/*
 * Splits a modem's reply bytes into trimmed lines and finds the final result code. It separates
 * the echo and unsolicited codes from the command's own answer, and reads comma-separated fields
 * and bounded numbers. readReply is the centre: each line goes through finalResultOf and
 * isUnsolicited, and responseOf then searches the resulting answer lines for the command's own
 * head. nameOf supplies the head both of them compare against.
 */
#include "tools/check/replies/AtReply.h"

#include <algorithm>
#include <cctype>

namespace check::at {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// An empty string never passes, so isHex("") and isDigits("") are false.
bool allOf(const std::string& text, int (*test)(int)) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// The head of a "+NAME: ..." or "^NAME: ..." line, upper case and with its
// colon; empty for a line without one.
std::string headOf(const std::string& line) {
  // "+CSQ: 20,99" gives "+CSQ:"; a line without '+' or '^' first, or without a colon, gives empty.
  if (line.empty() || (line[0] != '+' && line[0] != '^')) return std::string();
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return std::string();
  return upper(line.substr(0, colon + 1));
}

// The unsolicited result codes real devices put around their answers: by
// head, and as whole lines.
const char* const kUnsolicitedHeads[] = {
    "+WIND:", "+CRING:", "+CREG:", "+CGREG:", "+CEREG:", "+CMTI:",   "+CDSI:", "+CMT:",  "+CDS:",
    "+CBM:",  "+CIEV:",  "+CUSD:", "+CLIP:",  "+CCWA:",  "+CPIN:",   "+CFUN:", "+STIN:", "+QIND:",
    "+PACSP", "+CSQN:",  "+CGEV:", "+CTZV:",  "+CTZE:",  "+UUSORD:", "+KSUP:", "+SIM:",
};
// Compared against the whole upper-cased line, not as prefixes.
const char* const kUnsolicitedLines[] = {"CALL READY",        "SMS READY", "RING",    "RDY",
                                         "NORMAL POWER DOWN", "+PACSP0",   "+PACSP1", "SIM READY"};

}  // namespace

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool startsWithNoCase(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && upper(text.substr(0, head.size())) == upper(head);
}

std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Each CR or LF ends a piece, so "\r\n" leaves an empty piece that is dropped. Text after the last
// line break is still kept, because the loop runs while start is at most the size. "OK\r\n" gives
// {"OK"}; an empty reply gives no lines.
std::vector<std::string> lines(const std::string& reply) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= reply.size()) {
    const size_t end = std::min(reply.find_first_of("\r\n", start), reply.size());
    const std::string line = trimmed(reply.substr(start, end - start));
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Commas inside quotes do not split, and the quotes are removed only when they wrap the whole
// trimmed value. "1,\"a,b\"" gives 1 unquoted and a,b quoted. Empty text, or a trailing comma,
// yields an empty field.
std::vector<Field> fields(const std::string& text) {
  std::vector<Field> out;
  Field field;
  std::string raw;
  bool inQuotes = false;
  const auto close = [&] {
    const std::string value = trimmed(raw);
    field.quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    field.text = field.quoted ? value.substr(1, value.size() - 2) : value;
    out.push_back(field);
    raw.clear();
  };
  for (char c : text) {
    if (c == '"') inQuotes = !inQuotes;
    if (c == ',' && !inQuotes)
      close();
    else
      raw += c;
  }
  close();
  return out;
}

std::optional<int> number(const std::string& text, int highest) {
  // At most nine digits, so stoi always fits an int; there are no signs, so no lower bound is
  // needed.
  if (!isDigits(text) || text.size() > 9) return std::nullopt;
  const int value = std::stoi(text);
  if (value > highest) return std::nullopt;
  return value;
}

bool isHex(const std::string& text) { return allOf(text, isxdigit); }
bool isDigits(const std::string& text) { return allOf(text, isdigit); }

std::optional<FinalResult> finalResultOf(const std::string& line) {
  // Whole codes are matched on the upper-cased, trimmed line.
  const std::string key = upper(trimmed(line));
  struct Whole {
    const char* text;
    Final kind;
  };
  static const Whole kWhole[] = {{"OK", Final::Ok},
                                 {"ERROR", Final::Error},
                                 {"COMMAND NOT SUPPORT", Final::NotSupported},
                                 {"TOO MANY PARAMETERS", Final::TooManyParameters},
                                 {"NO CARRIER", Final::NoCarrier}};
  for (const Whole& whole : kWhole)
    if (key == whole.text) return FinalResult{whole.kind, std::string()};
  for (const auto& [head, kind] :
       {std::make_pair("+CME ERROR:", Final::CmeError), std::make_pair("+CMS ERROR:", Final::CmsError)})
    if (startsWithNoCase(key, head)) return FinalResult{kind, trimmed(trimmed(line).substr(std::string(head).size()))};
  return std::nullopt;
}

bool isBusy(const FinalResult& result) {
  if (result.kind != Final::CmeError) return false;
  const std::string code = upper(result.code);
  return code == "515" || code == "14" || code == "SIM BUSY" || code == "DEVICE BUSY" ||
         code == "PLEASE WAIT, INIT OR COMMAND PROCESSING IN PROGRESS";
}

std::optional<std::string> busyAnswerIn(const std::string& bytes) {
  // Only whole lines: a code still on its way is not read.
  const size_t end = bytes.find_last_of("\r\n");
  if (end == std::string::npos) return std::nullopt;
  for (const std::string& line : lines(bytes.substr(0, end)))
    if (const auto final = finalResultOf(line); final && isBusy(*final)) return final->code;
  return std::nullopt;
}

std::string nameOf(const std::string& command) {
  // "AT+CSQ?" gives "+CSQ" and "at+cops=0" gives "+COPS".
  std::string rest = startsWithNoCase(command, "AT") ? command.substr(2) : command;
  return upper(rest.substr(0, rest.find_first_of("=?")));
}

bool isUnsolicited(const std::string& line, const std::string& command) {
  const std::string head = headOf(line);
  const std::string own = nameOf(command);
  // The command's own head always counts as its answer, even when that head is in the unsolicited
  // list: AT+CREG? keeps its "+CREG:" line.
  if (!head.empty() && (head == own + ":" || (own.size() > 2 && head == "+" + own.substr(2) + ":"))) return false;
  // A '^' line is unsolicited unless the command itself is a '^' command.
  if (!line.empty() && line[0] == '^' && own.compare(0, 1, "^") != 0) return true;
  const std::string key = upper(line);
  // Heads are compared as prefixes, so "+PACSP" with no colon also matches "+PACSP0".
  for (const char* unsolicited : kUnsolicitedHeads)
    if (key.compare(0, std::char_traits<char>::length(unsolicited), unsolicited) == 0) return true;
  for (const char* unsolicited : kUnsolicitedLines)
    if (key == unsolicited) return true;
  return false;
}

bool announcesPdu(const std::string& line) {
  const std::string head = headOf(line);
  return head == "+CMT:" || head == "+CDS:";
}

Reply readReply(const std::string& bytes, const std::string& command) {
  Reply reply;
  bool pduFollows = false;
  for (const std::string& line : lines(bytes)) {
    // Order matters: once a final code is in, everything after it is set aside and flagged, and
    // only the first final code is kept.
    if (reply.final) {
      reply.afterFinal = true;
      reply.setAside.push_back(line);
    } else if (pduFollows && isHex(line)) {
      reply.setAside.push_back(line);
    } else if (upper(line) == upper(command) || isUnsolicited(line, command)) {
      reply.setAside.push_back(line);
    } else if (const auto final = finalResultOf(line)) {
      reply.final = final;
    } else {
      reply.answer.push_back(line);
    }
    // Lasts for the next line only, and only after an unsolicited +CMT or +CDS, so just one hex
    // PDU line is set aside.
    pduFollows = !reply.final && announcesPdu(line) && isUnsolicited(line, command);
  }
  return reply;
}

std::optional<std::string> responseOf(const Reply& reply, const std::string& command) {
  const std::string name = nameOf(command);
  std::vector<std::string> heads = {name + ":"};
  // For a "+C..." name, a head without the C is also accepted ("+CSQ" also matches "+SQ:"). A
  // later matching line replaces an earlier one.
  if (name.size() > 2 && name[0] == '+' && name[1] == 'C') heads.push_back("+" + name.substr(2) + ":");
  std::optional<std::string> found;
  for (const std::string& line : reply.answer)
    for (const std::string& head : heads)
      if (startsWithNoCase(line, head)) found = trimmed(line.substr(head.size()));
  return found;
}

std::string kept(const std::string& text) {
  // Longer text is cut to kKeptBytes and the cut mark is appended.
  if (text.size() <= kKeptBytes) return text;
  return text.substr(0, kKeptBytes) + kCutMark;
}

}  // namespace check::at
