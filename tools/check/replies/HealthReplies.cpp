/*
 * Reads the replies to the nine health commands into Readings, with one parser per command.
 * parseHealth runs them over the replies in the order of kHealthCommands. Each parser turns a
 * missing reply into Unanswered and a busy error into Busy with its code. Otherwise it reads the
 * information lines that at::readReply leaves, and a reply it cannot read is kept whole as
 * Unparsed. Helpers take heads, quotes, lists and labels off identity values, tell a solicited
 * +CREG line from an unsolicited one, and decode hex UCS2 service-centre numbers; cannotSendNow
 * then judges the SIM and registration readings together.
 */
#include "tools/check/replies/HealthReplies.h"

#include <algorithm>

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/Readings.h"

namespace check {

// The order matters: parseHealth reads reply i as the answer to entry i, so moving a command here
// means moving its parser call there as well.
const char* const kHealthCommands[9] = {"AT+CGMI", "AT+CGMM",  "AT+CGMR", "AT+CGSN", "AT+CPIN?",
                                        "AT+CIMI", "AT+CREG?", "AT+CSQ",  "AT+CSCA?"};

namespace {

using at::Final;
using readings::busy;
using readings::endsInOk;
using readings::readingOf;

// Any final result but OK is a refusal; a reply with no final result at all is not one.
bool isRefusal(const std::optional<at::FinalResult>& final) { return final && final->kind != Final::Ok; }
// Double quotes around a whole value are the command's syntax, not the value.
std::string unquoted(const std::string& text) {
  const std::string value = at::trimmed(text);
  // Only a value of two or more bytes quoted at both ends loses its quotes, so a lone quote mark
  // stays as it is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

// A quoted list ("L850 LTE Module","L850", or the bands and "MODEL=I250-000")
// gives its MODEL= item, else its first; any other line is the value itself.
std::string listItem(const std::string& line) {
  const std::vector<at::Field> items = at::fields(line);
  // A single field, or a line with any unquoted field among several, is not a list and is read as
  // a plain value.
  const bool quotedList =
      items.size() > 1 && std::all_of(items.begin(), items.end(), [](const at::Field& f) { return f.quoted; });
  if (!quotedList) return unquoted(line);
  for (const at::Field& item : items)
    if (at::startsWithNoCase(item.text, "MODEL=")) return at::trimmed(item.text.substr(6));
  return items.front().text;
}

// "Model CDX-650", "Model:LG-LX265": the label some devices put before the value.
std::string withoutLabel(const std::string& value, const std::string& command) {
  static const std::pair<const char*, const char*> kLabels[] = {{"AT+CGMI", "MANUFACTURER"}, {"AT+CGMM", "MODEL"}};
  for (const auto& [labelled, label] : kLabels) {
    const size_t length = std::char_traits<char>::length(label);
    // Each label is tried only for its own command and only when something follows it:
    // "Model:LG-LX265" under AT+CGMM gives LG-LX265, while the same text under AT+CGMR is kept
    // whole.
    if (command != labelled || !at::startsWithNoCase(value, label) || value.size() <= length) continue;
    const char next = value[length];
    // The label must be followed by a colon or a blank, so "MODEL2" under AT+CGMM keeps its text.
    if (next != ':' && next != ' ') continue;
    const std::string rest = at::trimmed(value.substr(length + 1));
    // A label with nothing after it, as "Model: ", leaves the value untouched rather than empty.
    if (!rest.empty()) return rest;
  }
  return value;
}

// The answer lines joined by a blank, a "+CGMI:" (or "+GMI:") head, quotes
// and labels taken off: the bare value, when the modem said OK after it.
std::optional<std::string> bareValue(const at::Reply& read, const std::string& command) {
  // No OK, no value: a reply cut off or ending in an error is Unparsed even if it carries text.
  if (!endsInOk(read)) return std::nullopt;
  const std::string name = at::nameOf(command);
  // Both heads are tried on each line in turn, the second on what the first left.
  const std::string heads[] = {name + ":", "+" + name.substr(2) + ":"};
  std::string value;
  for (std::string line : read.answer) {
    for (const std::string& head : heads)
      if (at::startsWithNoCase(line, head)) line = at::trimmed(line.substr(head.size()));
    // Each line is read as a list and unlabelled on its own, then the results are joined with one
    // blank, so answer lines "Quectel" and "EC25" give "Quectel EC25".
    value += (value.empty() ? "" : " ") + withoutLabel(listItem(line), command);
  }
  // An OK with no answer lines gives nothing here, which the parsers report as Unparsed.
  if (value.empty()) return std::nullopt;
  return value;
}

// A GSM IMEI (14 digits without its check digit, 15 with it, 16 as IMEISV),
// or a CDMA ESN (8 hex digits) or MEID (14 hex digits), "0x" allowed.
bool looksLikeEquipmentId(const std::string& value) {
  if (at::isDigits(value) && value.size() >= 14 && value.size() <= 16) return true;
  const std::string hex = at::startsWithNoCase(value, "0X") ? value.substr(2) : value;
  // With the prefix off, "0x8F2A1C03" leaves 8 hex digits and reads as an ESN, as "8F2A1C03" does
  // alone.
  return at::isHex(hex) && (hex.size() == 8 || hex.size() == 14);
}

// "354533022786588,PR29A1F08T": an IMEI and the device's serial after it.
std::optional<std::string> equipmentIdOf(const std::string& value) {
  if (looksLikeEquipmentId(value)) return value;
  // The first field is tried only when it is shorter than the whole value, that is when something
  // followed it.
  const std::string first = at::fields(value).front().text;
  if (first.size() < value.size() && looksLikeEquipmentId(first)) return first;
  return std::nullopt;
}

// Stat values the switch does not list, 4 among them, read as Unknown, which cannotSendNow treats
// as not registered once parsed.
Registration registrationOf(int stat) {
  switch (stat) {
    case 0:
      return Registration::NotRegistered;
    case 1:
    case 6:  // home, SMS only
    case 9:  // home, CSFB not preferred
      return Registration::Home;
    case 2:
      return Registration::Searching;
    case 3:
      return Registration::Denied;
    case 5:
    case 7:
    case 10:
      return Registration::Roaming;
    case 8:  // attached for emergency bearer services only
      return Registration::NotRegistered;
    default:
      return Registration::Unknown;
  }
}

// Whether a "+CREG:" line is the answer to AT+CREG? ("n,stat[,lac,ci[,AcT
// [,cause]]]") or a registration change that came unsolicited ("stat" or
// "stat,lac,ci[,AcT]"). Four fields are either: the answer's second field
// is its stat, a small bare number; the change's is its location area,
// most often quoted hex (u-blox).
bool isSolicitedForm(const std::vector<at::Field>& parts) {
  // One field or three can only be a change, and any count but four can only be the answer.
  // Example: "2,1,"1A2B","01C3"" has an unquoted 1 second and is the answer with stat 1;
  // "1,"1A2B","01C3",7" has a quoted second and is a change with stat 1.
  if (parts.size() == 1 || parts.size() == 3) return false;
  if (parts.size() != 4) return true;
  return !parts[1].quoted && at::number(parts[1].text, 10).has_value();
}

std::optional<NetworkRegistration> registrationLine(const std::string& rest, bool& solicited) {
  const std::vector<at::Field> parts = at::fields(rest);
  solicited = isSolicitedForm(parts);
  const size_t statAt = solicited ? 1 : 0;
  if (solicited) {
    // The answer's first field is its mode, accepted only as a number up to 3; anything else makes
    // the whole line unreadable.
    const auto mode = at::number(parts[0].text, 3);
    if (!mode) return std::nullopt;
  }
  const auto stat = at::number(parts[statAt].text, 10);
  if (!stat) return std::nullopt;
  NetworkRegistration out;
  out.stat = *stat;
  out.state = registrationOf(*stat);
  // Location and cell are taken only when two fields follow the stat; a lone extra field leaves
  // both empty.
  if (parts.size() > statAt + 2) {
    out.lac = parts[statAt + 1].text;
    out.ci = parts[statAt + 2].text;
  }
  return out;
}

// Some modems give the number in the UCS2 character set as hex, four digits
// a character: "002B0036..." is "+6...". Only a text that decodes wholly to
// a dialling number is read so.
std::optional<std::string> fromUcs2Number(const std::string& hex) {
  // At least two characters (8 hex digits), in whole four-digit units, are required.
  if (hex.size() < 8 || hex.size() % 4 != 0 || !at::isHex(hex)) return std::nullopt;
  std::string number;
  for (size_t i = 0; i < hex.size(); i += 4) {
    const int unit = std::stoi(hex.substr(i, 4), nullptr, 16);
    // A plus is allowed only as the first character, and any other non-digit fails the whole
    // number. Example: "002B0036" gives a plus and then 6, "+6".
    const bool fits = (unit >= '0' && unit <= '9') || (unit == '+' && i == 0);
    if (!fits) return std::nullopt;
    number += static_cast<char>(unit);
  }
  return number;
}

bool isDiallingNumber(const std::string& text) {
  // An empty text counts as a dialling number (the SIM holds no centre, reported as an empty
  // value), but a plus alone does not.
  const std::string digits = text.compare(0, 1, "+") == 0 ? text.substr(1) : text;
  return digits.empty() ? text.empty() : at::isDigits(digits);
}

// Type 145 is an international number: "6281100000",145 is +6281100000.
std::string withItsType(const std::string& number, const std::vector<at::Field>& parts) {
  // Any other type, or a missing one, leaves the number as given; a number already starting with a
  // plus never gets a second.
  const bool international = parts.size() == 2 && at::number(parts[1].text, 255) == 145;
  if (!international || number.empty() || number[0] == '+') return number;
  return "+" + number;
}

// "+CME ERROR: 10" or "+CME ERROR: SIM not inserted": what it says of the SIM.
std::optional<Sim> simFromError(const std::string& code) {
  struct Named {
    int number;
    const char* verbose;
    SimState state;
  };
  static const Named kSimErrors[] = {
      {10, "SIM NOT INSERTED", SimState::NotInserted},
      {11, "SIM PIN REQUIRED", SimState::PinNeeded},
      {12, "SIM PUK REQUIRED", SimState::PukNeeded},
      {13, "SIM FAILURE", SimState::Other},
      {14, "SIM BUSY", SimState::Other},
      {15, "SIM WRONG", SimState::Other},
  };
  // The code matches by number (10 to 15) or by its words in any case, and the Sim keeps the code
  // as the modem wrote it.
  const auto number = at::number(code, 9999);
  for (const Named& error : kSimErrors)
    if ((number && *number == error.number) || at::upper(code) == error.verbose) return Sim{error.state, code};
  return std::nullopt;
}

// The +CPIN code; an empty one followed by OK (Alcatel) is a SIM that asks
// for nothing, as peers read it.
std::optional<Sim> simFromCode(const std::string& code, bool ok) {
  const std::string key = at::upper(code);
  // An empty code counts as ready only when the reply ends in OK; without OK it reads as nothing.
  if (key == "READY" || (key.empty() && ok)) return Sim{SimState::Ready, code};
  if (key == "SIM PIN") return Sim{SimState::PinNeeded, code};
  if (key == "SIM PUK") return Sim{SimState::PukNeeded, code};
  if (key == "NOT INSERTED") return Sim{SimState::NotInserted, code};
  if (key.empty()) return std::nullopt;
  // Any other code, as "PH-SIM PIN", is a SIM of state Other that keeps its text.
  return Sim{SimState::Other, code};
}

}  // namespace

std::vector<std::string> informationLines(const std::string& reply, const std::string& command) {
  return at::readReply(reply, command).answer;
}

Reading<std::string> parseIdentity(const Reply& reply, const std::string& command) {
  // A timed-out reply gives the default Reading, Unanswered with no text, as in each parser below.
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, command);
  // Busy is tested before the value, so a device-busy error is never kept as an unreadable reply.
  if (busy(read)) return readingOf<std::string>(ReadingState::Busy, read.final->code);
  const auto value = bareValue(read, command);
  // A value that reads is stored after at::kept; one that does not keeps the whole reply text,
  // echo and final line included.
  return value ? readingOf(ReadingState::Parsed, "", at::kept(*value))
               : readingOf<std::string>(ReadingState::Unparsed, *reply);
}

Reading<std::string> parseImei(const Reply& reply) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, "AT+CGSN");
  if (busy(read)) return readingOf<std::string>(ReadingState::Busy, read.final->code);
  const auto value = bareValue(read, "AT+CGSN");
  // A value that reads but is no equipment id is Unparsed with the whole reply.
  const auto id = value ? equipmentIdOf(*value) : std::nullopt;
  return id ? readingOf(ReadingState::Parsed, "", *id) : readingOf<std::string>(ReadingState::Unparsed, *reply);
}

Reading<std::string> parseImsi(const Reply& reply) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, "AT+CIMI");
  if (busy(read)) return readingOf<std::string>(ReadingState::Busy, read.final->code);
  const auto value = bareValue(read, "AT+CIMI");
  // An IMSI must be 6 to 15 digits and nothing else, so two answer lines joined with a blank fail.
  const bool digits = value && at::isDigits(*value) && value->size() >= 6 && value->size() <= 15;
  return digits ? readingOf(ReadingState::Parsed, "", *value) : readingOf<std::string>(ReadingState::Unparsed, *reply);
}

Reading<Sim> parseSim(const Reply& reply) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, "AT+CPIN?");
  std::optional<Sim> sim;
  // The +CPIN code is read only when the final result is OK or absent; after a refusal, only a
  // +CME ERROR's code is read instead.
  if (const auto code = at::responseOf(read, "AT+CPIN?"); code && !isRefusal(read.final))
    sim = simFromCode(unquoted(*code), endsInOk(read));
  else if (read.final && read.final->kind == Final::CmeError)
    sim = simFromError(read.final->code);
  // Busy is reported only when neither path said anything of the SIM, so a +CME ERROR: 14, which
  // simFromError knows, is a Parsed SIM of state Other.
  if (!sim && busy(read)) return readingOf<Sim>(ReadingState::Busy, read.final->code);
  return sim ? readingOf(ReadingState::Parsed, "", *sim) : readingOf<Sim>(ReadingState::Unparsed, *reply);
}

Reading<NetworkRegistration> parseRegistration(const Reply& reply) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, "AT+CREG?");
  if (busy(read)) return readingOf<NetworkRegistration>(ReadingState::Busy, read.final->code);
  std::optional<NetworkRegistration> answer, unsolicited;
  for (const std::string& line : read.answer) {
    if (!at::startsWithNoCase(line, "+CREG:")) continue;
    bool solicited = false;
    const auto registration = registrationLine(line.substr(6), solicited);
    // One unreadable +CREG line makes the whole reply Unparsed, even beside a good one.
    if (!registration) return readingOf<NetworkRegistration>(ReadingState::Unparsed, *reply);
    (solicited ? answer : unsolicited) = registration;
  }
  // Among several lines the last of each form wins, and the answer to the query is preferred over
  // any unsolicited change that came with it.
  if (answer) return readingOf(ReadingState::Parsed, "", *answer);
  return unsolicited ? readingOf(ReadingState::Parsed, "", *unsolicited)
                     : readingOf<NetworkRegistration>(ReadingState::Unparsed, *reply);
}

Reading<Signal> parseSignal(const Reply& reply) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, "AT+CSQ");
  if (busy(read)) return readingOf<Signal>(ReadingState::Busy, read.final->code);
  const auto rest = at::responseOf(read, "AT+CSQ");
  if (!rest || isRefusal(read.final)) return readingOf<Signal>(ReadingState::Unparsed, *reply);
  const std::vector<at::Field> parts = at::fields(*rest);
  // The rssi must be a number up to 99 and the ber, when given, one up to 99; more than two fields
  // fail.
  const auto rssi = at::number(parts[0].text, 99);
  const bool berReadable = parts.size() == 1 || (parts.size() == 2 && at::number(parts[1].text, 99));
  // Values 32 to 98 are out of range and fail; 99 is kept as unknown, with no dBm.
  if (!rssi || !berReadable || (*rssi > 31 && *rssi != 99)) return readingOf<Signal>(ReadingState::Unparsed, *reply);
  Signal signal;
  signal.csq = *rssi;
  // Example: rssi 20 gives -113 + 40 = -73 dBm; 0 gives -113 and 31 gives -51.
  if (*rssi != 99) signal.dBm = -113 + 2 * *rssi;
  return readingOf(ReadingState::Parsed, "", signal);
}

Reading<std::string> parseServiceCentre(const Reply& reply) {
  if (!reply) return {};
  const at::Reply read = at::readReply(*reply, "AT+CSCA?");
  if (busy(read)) return readingOf<std::string>(ReadingState::Busy, read.final->code);
  const auto rest = at::responseOf(read, "AT+CSCA?");
  if (!rest || isRefusal(read.final)) return readingOf<std::string>(ReadingState::Unparsed, *reply);
  const std::vector<at::Field> parts = at::fields(*rest);
  // More than two fields, or a type that is not a number up to 255, fails the reply.
  if (parts.size() > 2 || (parts.size() == 2 && !at::number(parts[1].text, 255)))
    return readingOf<std::string>(ReadingState::Unparsed, *reply);
  // Plain digits are tried first, and only text that is no dialling number is read as UCS2 hex.
  // Example: "6281100000",145 gives +6281100000.
  if (isDiallingNumber(parts[0].text)) return readingOf(ReadingState::Parsed, "", withItsType(parts[0].text, parts));
  const auto decoded = fromUcs2Number(parts[0].text);
  return decoded ? readingOf(ReadingState::Parsed, "", withItsType(*decoded, parts))
                 : readingOf<std::string>(ReadingState::Unparsed, *reply);
}

Health parseHealth(const std::vector<Reply>& replies) {
  // A reply missing from the end of the vector is treated as timed out, so a short vector leaves
  // the rest Unanswered.
  const auto at = [&replies](size_t i) { return i < replies.size() ? replies[i] : Reply(); };
  Health health;
  health.manufacturer = parseIdentity(at(0), kHealthCommands[0]);
  health.model = parseIdentity(at(1), kHealthCommands[1]);
  health.revision = parseIdentity(at(2), kHealthCommands[2]);
  health.imei = parseImei(at(3));
  health.sim = parseSim(at(4));
  health.imsi = parseImsi(at(5));
  health.registration = parseRegistration(at(6));
  health.signal = parseSignal(at(7));
  health.serviceCentre = parseServiceCentre(at(8));
  return health;
}

// Other, or any value the switch does not name, falls through to "other".
const char* simStateName(SimState state) {
  switch (state) {
    case SimState::Ready:
      return "ready";
    case SimState::PinNeeded:
      return "pin";
    case SimState::PukNeeded:
      return "puk";
    case SimState::NotInserted:
      return "not inserted";
    case SimState::Other:
      break;
  }
  return "other";
}

const char* registrationName(Registration state) {
  switch (state) {
    case Registration::Home:
      return "home";
    case Registration::Roaming:
      return "roaming";
    case Registration::Searching:
      return "searching";
    case Registration::Denied:
      return "denied";
    case Registration::NotRegistered:
      return "not registered";
    case Registration::Unknown:
      break;
  }
  return "unknown";
}

bool cannotSendNow(const Health& health) {
  // Only parsed readings count: an unanswered, busy or unparsed SIM or registration never says the
  // modem cannot send.
  const bool simNotReady = health.sim.parsed() && health.sim.value.state != SimState::Ready;
  const Registration where = health.registration.value.state;
  // Searching, denied, not registered and unknown all count as not registered once parsed; the
  // state is read before the parsed check but only used with it.
  const bool notRegistered =
      health.registration.parsed() && where != Registration::Home && where != Registration::Roaming;
  return simNotReady || notRegistered;
}

Reply replyOf(const std::string& collected, const std::string& okMarker, const std::string& errorMarker) {
  // Either marker anywhere in the text, even inside an answer line, makes it a reply, and the
  // whole collected text is kept rather than cut at the marker.
  if (collected.find(okMarker) == std::string::npos && collected.find(errorMarker) == std::string::npos)
    return std::nullopt;
  return collected;
}

}  // namespace check
