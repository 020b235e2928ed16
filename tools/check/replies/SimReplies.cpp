/*
 * Parses replies about the operator, ICCID, message store and PIN tries into Reading values. The
 * ICCID, store and PIN parsers share one order: an absent reply gives a default reading, a busy
 * error gives Busy with its code, and a reply that is not fully shaped after OK is kept as
 * Unparsed text. parseOperator instead combines two +COPS? replies, one taken in numeric format
 * and one in long format. Each public parser reads the reply with at::readReply against the
 * command it answers before any field is examined.
 */
#include "tools/check/replies/SimReplies.h"

#include <algorithm>

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/Readings.h"

namespace check {

const char* const kOperatorNumericFormat = "AT+COPS=3,2";
const char* const kOperatorLongFormat = "AT+COPS=3,0";
const char* const kOperatorQuery = "AT+COPS?";
// The last command reads the ICCID file from the SIM, and parseIccid treats its answer as raw file
// bytes.
const char* const kIccidCommands[4] = {"AT+CCID", "AT^ICCID?", "AT+ICCID", "AT+CRSM=176,12258,0,0,10"};
const char* const kStoreQuery = "AT+CPMS?";
const char* const kPinTriesCommands[2] = {"AT+CPINR", "AT^CPIN?"};

namespace {

using readings::busy;
using readings::endsInOk;
using readings::readingOf;

// The +COPS? fields: <mode>[,<format>,<oper>[,<AcT>]].
struct CopsLine {
  std::optional<int> format;
  std::string oper;
  std::optional<int> act;
};

// A reply is accepted only if it ends in OK and has 1, 3 or 4 fields. Two fields would give a
// format without an operator. A lone mode, as in "+COPS: 0", gives a line with no format or
// operator. An empty AcT field is allowed and leaves act unset.
std::optional<CopsLine> copsLine(const Reply& reply) {
  if (!reply) return std::nullopt;
  const at::Reply read = at::readReply(*reply, kOperatorQuery);
  const auto rest = at::responseOf(read, kOperatorQuery);
  if (!rest || !endsInOk(read)) return std::nullopt;
  const std::vector<at::Field> parts = at::fields(*rest);
  if (!at::number(parts[0].text, 4) || parts.size() == 2 || parts.size() > 4) return std::nullopt;
  CopsLine line;
  if (parts.size() == 1) return line;
  line.format = at::number(parts[1].text, 2);
  line.oper = parts[2].text;
  if (!line.format) return std::nullopt;
  if (parts.size() == 4 && !parts[3].text.empty()) {
    line.act = at::number(parts[3].text, 99);
    if (!line.act) return std::nullopt;
  }
  return line;
}

// An MCC and MNC together, such as "26201", are 5 or 6 digits.
bool isMccMnc(const std::string& text) { return at::isDigits(text) && text.size() >= 5 && text.size() <= 6; }

// Pairs of hex digits swapped, as a SIM file stores BCD digits.
std::string nibbleSwapped(const std::string& hex) {
  std::string out;
  // "9810" becomes "8901"; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += std::string{hex[i + 1], hex[i]};
  return out;
}

std::optional<std::string> iccidOf(std::string value, bool swapped) {
  if (!at::isHex(value)) return std::nullopt;
  // A value from the SIM file is always swapped. A plain answer of even length starting "98" is
  // also taken as still in SIM order. The F padding is trimmed after swapping, and the result must
  // be 18 to 20 digits starting "89".
  if (swapped || (value.size() % 2 == 0 && value.compare(0, 2, "98") == 0)) value = nibbleSwapped(value);
  while (!value.empty() && (value.back() == 'F' || value.back() == 'f')) value.pop_back();
  const bool shaped = at::isDigits(value) && value.size() >= 18 && value.size() <= 20 && value.compare(0, 2, "89") == 0;
  return shaped ? std::optional<std::string>(value) : std::nullopt;
}

// The value of an ICCID answer: after any of the heads devices use, or the
// bare line.
std::optional<std::string> iccidValue(const at::Reply& read) {
  static const char* const kHeads[] = {"+CCID:", "^ICCID:", "+ICCID:", "ICCID:", "^SCID:"};
  // Only a single answer line is accepted.
  if (read.answer.size() != 1) return std::nullopt;
  std::string line = read.answer.front();
  for (const char* head : kHeads)
    if (at::startsWithNoCase(line, head)) line = line.substr(std::char_traits<char>::length(head));
  const std::vector<at::Field> parts = at::fields(line);
  return parts.size() == 1 ? std::optional<std::string>(parts[0].text) : std::nullopt;
}

// "+CRSM: 144,0,"98..."": the file's bytes when the SIM said 90 00.
std::optional<std::string> simFileBytes(const at::Reply& read, const std::string& command) {
  const auto rest = at::responseOf(read, command);
  if (!rest) return std::nullopt;
  const std::vector<at::Field> parts = at::fields(*rest);
  // 144,0 are the SIM status bytes 0x90 0x00 in decimal; any other status rejects the read.
  if (parts.size() != 3 || at::number(parts[0].text, 255) != 144 || at::number(parts[1].text, 255) != 0)
    return std::nullopt;
  return parts[2].text;
}

std::optional<std::vector<StoreMemory>> storeOf(const std::string& rest) {
  const std::vector<at::Field> parts = at::fields(rest);
  // Fields come in triples of memory, used and total. A memory named again, compared without case,
  // is kept only once, so a reply listing "SM" three times gives one entry. Any triple with used
  // greater than total rejects the whole reply.
  if (parts.size() % 3 != 0) return std::nullopt;
  std::vector<StoreMemory> store;
  for (size_t i = 0; i < parts.size(); i += 3) {
    const auto used = at::number(parts[i + 1].text, 99999);
    const auto total = at::number(parts[i + 2].text, 99999);
    if (parts[i].text.empty() || !used || !total || *used > *total) return std::nullopt;
    const bool seen = std::any_of(store.begin(), store.end(), [&](const StoreMemory& m) {
      return at::upper(m.memory) == at::upper(parts[i].text);
    });
    if (!seen) store.push_back({parts[i].text, *used, *total});
  }
  return store;
}

// One "+CPINR: <code>,<retries>[,<default>]" line into the tries.
bool takeCpinrLine(const std::string& rest, PinRetries& tries) {
  const std::vector<at::Field> parts = at::fields(rest);
  if (parts.size() < 2 || parts.size() > 3) return false;
  const auto left = at::number(parts[1].text, 99);
  if (!left) return false;
  const std::string code = at::upper(parts[0].text);
  if (code == "SIM PIN") tries.pin = left;
  if (code == "SIM PUK") tries.puk = left;
  if (code == "SIM PIN2") tries.pin2 = left;
  if (code == "SIM PUK2") tries.puk2 = left;
  // An unknown code still counts as a good line, but a bad count rejects the whole reply through
  // cpinrOf.
  return true;  // another code (PH-SIM PIN ...) is read and left out
}

std::optional<PinRetries> cpinrOf(const at::Reply& read) {
  PinRetries tries;
  bool any = false;
  for (const std::string& line : read.answer) {
    if (!at::startsWithNoCase(line, "+CPINR:")) continue;
    // 7 is the length of "+CPINR:".
    if (!takeCpinrLine(line.substr(7), tries)) return std::nullopt;
    any = true;
  }
  // A reply with no +CPINR line reads as nothing rather than as empty tries.
  return any ? std::optional<PinRetries>(tries) : std::nullopt;
}

// "^CPIN: <code>,[<times>],<puk_times>,<pin_times>,<puk2_times>,<pin2_times>".
std::optional<PinRetries> huaweiCpinOf(const std::string& rest) {
  const std::vector<at::Field> parts = at::fields(rest);
  if (parts.size() != 6) return std::nullopt;
  std::optional<int> counts[4];
  for (size_t i = 0; i < 4; ++i) {
    counts[i] = at::number(parts[i + 2].text, 99);
    if (!counts[i]) return std::nullopt;
  }
  // The reply gives each PUK count before its PIN count, so the counts are reordered here. The
  // <times> field is not checked.
  return PinRetries{counts[1], counts[0], counts[3], counts[2]};
}

}  // namespace

Reading<Operator> parseOperator(const Reply& numericReply, const Reply& longReply) {
  // Only when both replies are absent is the reading left default.
  if (!numericReply && !longReply) return {};
  const auto numeric = copsLine(numericReply);
  const auto named = copsLine(longReply);
  // When neither reply parses, the long-format reply's text is preferred for keeping.
  if (!numeric && !named) return readingOf<Operator>(ReadingState::Unparsed, longReply ? *longReply : *numericReply);
  Operator op;
  // The MCC and MNC are taken only from a numeric-format answer (format 2), and the name only from
  // a long-format one (format 0).
  if (numeric && numeric->format == 2 && isMccMnc(numeric->oper)) op.mccMnc = numeric->oper;
  if (named && named->format == 0) op.name = at::kept(named->oper);
  // The long reply's AcT wins; the numeric reply's AcT is used only when the long reply has none.
  op.act = named && named->act ? named->act : numeric ? numeric->act : std::nullopt;
  return readingOf(ReadingState::Parsed, "", op);
}

Reading<std::string> parseIccid(const Reply& reply, const std::string& command) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, command);
  // Busy is checked before OK, so a busy error keeps its code rather than the whole reply.
  if (busy(read)) return readingOf<std::string>(ReadingState::Busy, read.final->code);
  if (!endsInOk(read)) return readingOf<std::string>(ReadingState::Unparsed, *reply);
  const bool simFile = at::startsWithNoCase(command, "AT+CRSM");
  const auto raw = simFile ? simFileBytes(read, command) : iccidValue(read);
  const auto iccid = raw ? iccidOf(*raw, simFile) : std::nullopt;
  return iccid ? readingOf(ReadingState::Parsed, "", *iccid) : readingOf<std::string>(ReadingState::Unparsed, *reply);
}

Reading<std::vector<StoreMemory>> parseStore(const Reply& reply) {
  using Store = std::vector<StoreMemory>;
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, kStoreQuery);
  if (busy(read)) return readingOf<Store>(ReadingState::Busy, read.final->code);
  const auto rest = at::responseOf(read, kStoreQuery);
  const auto store = rest && endsInOk(read) ? storeOf(*rest) : std::nullopt;
  // A store that parses but lists no memory counts as Unparsed.
  return store && !store->empty() ? readingOf(ReadingState::Parsed, "", *store)
                                  : readingOf<Store>(ReadingState::Unparsed, *reply);
}

Reading<PinRetries> parsePinRetries(const Reply& reply, const std::string& command) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, command);
  if (busy(read)) return readingOf<PinRetries>(ReadingState::Busy, read.final->code);
  std::optional<PinRetries> tries;
  // An AT^CPIN reply carries all four counts on one line; any other command is read as +CPINR
  // lines.
  if (endsInOk(read) && at::startsWithNoCase(command, "AT^CPIN")) {
    if (const auto rest = at::responseOf(read, command)) tries = huaweiCpinOf(*rest);
  } else if (endsInOk(read)) {
    tries = cpinrOf(read);
  }
  return tries ? readingOf(ReadingState::Parsed, "", *tries) : readingOf<PinRetries>(ReadingState::Unparsed, *reply);
}

std::string storeText(const std::vector<StoreMemory>& store) {
  std::string out, full;
  for (const StoreMemory& memory : store) {
    out += (out.empty() ? "" : ", ") + memory.memory + " " + std::to_string(memory.used) + "/" +
           std::to_string(memory.total);
    if (memory.nearlyFull()) full += (full.empty() ? "" : ", ") + memory.memory;
  }
  // When only SM is nearly full, this gives "SM 19/20, ME 5/100 (SM 90 % or more full)".
  return full.empty() ? out : out + " (" + full + " 90 % or more full)";
}

}  // namespace check
