/*
 * Reads modem replies and unsolicited result codes in PDU mode. UnsolicitedReader receives bytes
 * in any split, forms lines and keeps one piece of state across them: whether a +CDS or +CMT
 * header has just announced a hex PDU on the next line. The other functions each read one
 * command's reply: the reference from +CMGS, the PDUs from +CMGR and +CMGL, and the own number
 * from +CNUM. cnmiFor turns the ranges of an AT+CNMI=? reply into one setting.
 */
#include "tools/check/replies/NetworkReplies.h"

#include <algorithm>

#include "tools/check/replies/AtReply.h"

namespace check {

namespace {

using at::trimmed;

std::vector<std::string> linesOf(const std::string& reply) { return at::lines(reply); }

// The fields after "<code>:" of a line that starts with it (in any letter
// case), split at commas outside double quotes, each trimmed and unquoted;
// nothing when the line is another code's.
std::optional<std::vector<std::string>> fieldsAfter(const std::string& line, const std::string& code) {
  if (!at::startsWithNoCase(line, code)) return std::nullopt;
  std::vector<std::string> fields;
  for (const at::Field& field : at::fields(line.substr(code.size()))) fields.push_back(field.text);
  return fields;
}

std::optional<int> numberOf(const std::string& text, int highest) { return at::number(text, highest); }

using at::isHex;

}  // namespace

std::vector<Unsolicited> UnsolicitedReader::feed(const std::string& bytes) {
  std::vector<Unsolicited> found;
  for (char c : bytes)
    if (FLines.take(c) && !FLines.tooLong()) takeLine(trimmed(FLines.line()), found);
  return found;
}

void UnsolicitedReader::takeLine(const std::string& line, std::vector<Unsolicited>& found) {
  if (line.empty()) return;  // the blank half of CR LF, or a blank line before a PDU
  if (FPduFollows) {
    const Unsolicited::Kind kind = *FPduFollows;
    // The expectation is cleared before the check. A line that is not hex cancels the expected PDU
    // and is then read as a new line.
    FPduFollows.reset();
    if (isHex(line)) {
      Unsolicited code;
      code.kind = kind;
      code.pdu = line;
      found.push_back(code);
      return;
    }
  }
  // "+CDS: <length>" in PDU mode; the text mode's "+CDS: <fo>,<mr>,..." is
  // not ours to read.
  if (const auto fields = fieldsAfter(line, "+CDS:")) {
    // "+CDS: 25" has one field, the PDU length, and makes the next hex line a status report.
    if (fields->size() == 1 && numberOf(fields->front(), 255)) FPduFollows = Unsolicited::StatusReport;
    return;
  }
  if (const auto fields = fieldsAfter(line, "+CMT:")) {
    // "+CMT: ,24" carries an alpha field and the length, so exactly two fields are required.
    if (fields->size() == 2 && numberOf(fields->back(), 255)) FPduFollows = Unsolicited::Message;
    return;
  }
  for (const auto& [codeText, kind] :
       {std::make_pair("+CDSI:", Unsolicited::ReportStored), std::make_pair("+CMTI:", Unsolicited::MessageStored)}) {
    const auto fields = fieldsAfter(line, codeText);
    if (!fields) continue;
    // "+CMTI: \"SM\",3" gives storage "SM" and index 3. A line with the wrong field count or index
    // emits nothing and ends the search.
    const auto index = fields->size() == 2 ? numberOf(fields->back(), 99999) : std::nullopt;
    if (!index) return;
    Unsolicited code;
    code.kind = kind;
    code.storage = fields->front();
    code.index = *index;
    found.push_back(code);
    return;
  }
}

std::optional<int> messageReferenceOf(const std::string& reply) {
  for (const std::string& line : linesOf(reply))
    if (const auto fields = fieldsAfter(line, "+CMGS:"))
      if (!fields->empty()) return numberOf(fields->front(), 255);
  return std::nullopt;
}

std::optional<std::string> pduOfRead(const std::string& reply) {
  const std::vector<std::string> lines = linesOf(reply);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto fields = fieldsAfter(lines[i], "+CMGR:");
    // The header's last field is the PDU length, and the hex PDU must be on the very next line.
    if (fields && fields->size() >= 2 && numberOf(fields->back(), 255) && isHex(lines[i + 1])) return lines[i + 1];
  }
  return std::nullopt;
}

std::vector<ListedPdu> pdusOfList(const std::string& reply) {
  std::vector<ListedPdu> listed;
  const std::vector<std::string> lines = linesOf(reply);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto fields = fieldsAfter(lines[i], "+CMGL:");
    if (!fields || fields->size() < 3 || !isHex(lines[i + 1])) continue;
    const auto index = numberOf((*fields)[0], 99999);
    const auto stat = numberOf((*fields)[1], 4);
    // The index, a stat no higher than 4 and a length must all read, or the header is skipped.
    if (!index || !stat || !numberOf(fields->back(), 255)) continue;
    listed.push_back(ListedPdu{*index, *stat, lines[i + 1]});
    // Skips the PDU line just taken, so it is never read as a header.
    ++i;
  }
  return listed;
}

std::optional<std::string> ownNumberOf(const std::string& reply) {
  for (const std::string& line : linesOf(reply)) {
    const auto fields = fieldsAfter(line, "+CNUM:");
    if (!fields || fields->size() < 3) continue;
    const std::string& number = (*fields)[1];
    // "+6281234567" becomes digits "6281234567". A number with other characters, or an empty one,
    // skips the line.
    const std::string digits = number.substr(number.compare(0, 1, "+") == 0 ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // Type 145 means international, as does a leading '+'. So a bare "62812345678" with type 145
    // becomes "+62812345678".
    const bool international = (*fields)[2] == "145" || number[0] == '+';
    return (international ? "+" : "") + digits;
  }
  return std::nullopt;
}

namespace {

// "(0-3)", "(0,2)", "(1)" or "0-2": the values a range lists.
std::vector<int> rangeValues(const std::string& group) {
  std::vector<int> values;
  std::string inner;
  for (char c : group)
    if (c != '(' && c != ')') inner += c;
  size_t start = 0;
  // Using `<=` reads the item after the last comma. An empty group gives one empty item, which
  // yields no value.
  while (start <= inner.size()) {
    const size_t comma = std::min(inner.find(',', start), inner.size());
    const std::string item = trimmed(inner.substr(start, comma - start));
    const size_t dash = item.find('-');
    // Each end must be a single digit. "0-3" gives 0 1 2 3, and an item that does not read adds
    // nothing.
    const auto low = numberOf(item.substr(0, dash), 9);
    const auto high = dash == std::string::npos ? low : numberOf(item.substr(dash + 1), 9);
    if (low && high)
      for (int v = *low; v <= *high; ++v) values.push_back(v);
    start = comma + 1;
  }
  return values;
}

// The groups of "+CNMI: (..),(..),...": split at the commas between brackets.
std::vector<std::string> rangeGroups(const std::string& line) {
  std::vector<std::string> groups;
  std::string group;
  int depth = 0;
  for (char c : line.substr(line.find(':') + 1)) {
    // Only commas outside brackets split groups. "(0-3),(0,2)" therefore yields two groups.
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (c == ',' && depth == 0) {
      groups.push_back(trimmed(group));
      group.clear();
    } else {
      group += c;
    }
  }
  groups.push_back(trimmed(group));
  return groups;
}

std::optional<int> firstOffered(const std::vector<int>& offered, std::initializer_list<int> preferred) {
  for (int value : preferred)
    if (std::find(offered.begin(), offered.end(), value) != offered.end()) return value;
  return std::nullopt;
}

}  // namespace

CnmiChoice cnmiFor(const std::string& testReply, Routing want) {
  CnmiChoice choice;
  for (const std::string& line : linesOf(testReply)) {
    // Only the first +CNMI line of the reply is used.
    if (!at::startsWithNoCase(line, "+CNMI:")) continue;
    const std::vector<std::string> groups = rangeGroups(line);
    std::vector<std::vector<int>> ranges;
    for (const std::string& group : groups) ranges.push_back(rangeValues(group));
    // Anything other than five groups, or any empty group, leaves `understood` false and
    // `settings` empty.
    if (ranges.size() != 5) return choice;
    for (const auto& range : ranges)
      if (range.empty()) return choice;
    choice.understood = true;
    // Reports wants ds 1 (routed +CDS) or else 2 (stored). Otherwise 1, 0 and 2 are tried in that
    // order. If none is offered, `settings` stays empty while `understood` is true.
    const auto ds = want == Routing::Reports ? firstOffered(ranges[3], {1, 2}) : firstOffered(ranges[3], {1, 0, 2});
    const auto mt = firstOffered(ranges[1], {1, 2, 3, ranges[1].front()});
    if (!ds) return choice;
    // Each list ends with its range's first value, so these dereferences always hold a value.
    // "(0-3),(0-3),(0,2),(0-2),(0,1)" with Reports gives "2,1,0,1,0".
    const int fields[] = {*firstOffered(ranges[0], {2, 1, 3, ranges[0].front()}), *mt,
                          *firstOffered(ranges[2], {0, ranges[2].front()}), *ds,
                          *firstOffered(ranges[4], {0, ranges[4].front()})};
    for (int field : fields) choice.settings += (choice.settings.empty() ? "" : ",") + std::to_string(field);
    return choice;
  }
  return choice;
}

}  // namespace check
