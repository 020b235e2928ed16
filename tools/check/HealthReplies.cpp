#include "tools/check/HealthReplies.h"

#include <algorithm>
#include <cctype>

namespace check {

const char* const kHealthCommands[9] = {"AT+CGMI", "AT+CGMM",  "AT+CGMR", "AT+CGSN", "AT+CPIN?",
                                        "AT+CIMI", "AT+CREG?", "AT+CSQ",  "AT+CSCA?"};

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Double quotes around a value are the command's syntax, not the value.
std::string unquoted(const std::string& text) {
  const std::string value = trimmed(text);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool allOf(const std::string& text, int (*test)(int)) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// A decimal number of at most four digits (leading zeros allowed: "001").
std::optional<int> smallNumber(const std::string& text) {
  if (!allOf(text, isdigit) || text.size() > 4) return std::nullopt;
  return std::stoi(text);
}

std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    out.push_back(unquoted(text.substr(start, comma - start)));
  out.push_back(unquoted(text.substr(start)));
  return out;
}

std::vector<std::string> allLines(const std::string& reply) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : reply + "\n") {
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    line = trimmed(line);
    if (!line.empty()) lines.push_back(line);
    line.clear();
  }
  return lines;
}

bool endsInOk(const std::string& reply) {
  const std::vector<std::string> lines = allLines(reply);
  return !lines.empty() && lines.back() == "OK";
}

// The text after "+NAME:" of the last line that begins with it.
std::optional<std::string> lastResponse(const std::string& reply, const std::string& prefix) {
  std::optional<std::string> found;
  for (const std::string& line : allLines(reply))
    if (startsWith(upper(line), prefix)) found = trimmed(line.substr(prefix.size()));
  return found;
}

template <typename T>
Reading<T> parsedAs(T value) {
  Reading<T> reading;
  reading.state = ReadingState::Parsed;
  reading.value = std::move(value);
  return reading;
}

template <typename T>
Reading<T> keptAsText(const std::string& reply) {
  Reading<T> reading;
  reading.state = ReadingState::Unparsed;
  reading.text = reply;
  return reading;
}

// The information lines joined by a blank, a "+CGMI:" (or "+GMI:") head and
// quotes taken off: the bare value, when the modem said OK after it.
std::optional<std::string> bareValue(const std::string& reply, const std::string& command) {
  if (!endsInOk(reply)) return std::nullopt;
  const std::string name = command.substr(3);  // "CGMI" of "AT+CGMI"
  const std::string heads[] = {"+" + name + ":", "+" + name.substr(1) + ":"};
  std::string value;
  for (std::string line : informationLines(reply)) {
    if (upper(line) == command) continue;  // the echo, when it is on
    for (const std::string& head : heads)
      if (startsWith(upper(line), head)) line = line.substr(head.size());
    value += (value.empty() ? "" : " ") + unquoted(line);
  }
  if (value.empty()) return std::nullopt;
  return value;
}

bool isHex(const std::string& text) { return allOf(text, isxdigit); }

// A GSM IMEI (14 digits without its check digit, 15 with it, 16 as IMEISV),
// or a CDMA ESN (8 hex digits) or MEID (14 hex digits), "0x" allowed.
bool looksLikeEquipmentId(const std::string& value) {
  if (allOf(value, isdigit) && value.size() >= 14 && value.size() <= 16) return true;
  const std::string hex = startsWith(upper(value), "0X") ? value.substr(2) : value;
  return isHex(hex) && (hex.size() == 8 || hex.size() == 14);
}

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

// One "+CREG:" line. The reply to AT+CREG? is "n,stat[,lac,ci[,AcT]]"; a
// registration change may come unsolicited in the same reply as "stat" or
// "stat,lac,ci". `solicited` says which form the line had.
std::optional<NetworkRegistration> registrationLine(const std::string& rest, bool& solicited) {
  const std::vector<std::string> parts = fields(rest);
  solicited = parts.size() == 2 || parts.size() >= 4;
  const size_t statAt = solicited ? 1 : 0;
  if (solicited) {
    const auto mode = smallNumber(parts[0]);
    if (!mode || *mode > 3) return std::nullopt;
  }
  const auto stat = smallNumber(parts[statAt]);
  if (!stat || *stat > 10) return std::nullopt;
  NetworkRegistration out;
  out.stat = *stat;
  out.state = registrationOf(*stat);
  if (parts.size() > statAt + 2) {
    out.lac = parts[statAt + 1];
    out.ci = parts[statAt + 2];
  }
  return out;
}

// Some modems give the number in the UCS2 character set as hex, four digits
// a character: "002B0036..." is "+6...". Only a text that decodes wholly to
// a dialling number is read so.
std::optional<std::string> fromUcs2Number(const std::string& hex) {
  if (hex.size() < 8 || hex.size() % 4 != 0 || !isHex(hex)) return std::nullopt;
  std::string number;
  for (size_t i = 0; i < hex.size(); i += 4) {
    const int unit = std::stoi(hex.substr(i, 4), nullptr, 16);
    const bool fits = (unit >= '0' && unit <= '9') || (unit == '+' && i == 0);
    if (!fits) return std::nullopt;
    number += static_cast<char>(unit);
  }
  return number;
}

bool isDiallingNumber(const std::string& text) {
  const std::string digits = startsWith(text, "+") ? text.substr(1) : text;
  return digits.empty() ? text.empty() : allOf(digits, isdigit);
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
  const auto number = smallNumber(code);
  for (const Named& error : kSimErrors)
    if ((number && *number == error.number) || upper(code) == error.verbose) return Sim{error.state, code};
  return std::nullopt;
}

std::optional<Sim> simFromCode(const std::string& code) {
  const std::string key = upper(code);
  if (key == "READY") return Sim{SimState::Ready, code};
  if (key == "SIM PIN") return Sim{SimState::PinNeeded, code};
  if (key == "SIM PUK") return Sim{SimState::PukNeeded, code};
  if (key == "NOT INSERTED") return Sim{SimState::NotInserted, code};
  if (key.empty()) return std::nullopt;
  return Sim{SimState::Other, code};
}

}  // namespace

std::vector<std::string> informationLines(const std::string& reply) {
  std::vector<std::string> lines;
  for (const std::string& line : allLines(reply))
    if (line != "OK" && line[0] != '^') lines.push_back(line);
  return lines;
}

Reading<std::string> parseIdentity(const Reply& reply, const std::string& command) {
  if (!reply) return {};
  const auto value = bareValue(*reply, command);
  return value ? parsedAs(*value) : keptAsText<std::string>(*reply);
}

Reading<std::string> parseImei(const Reply& reply) {
  if (!reply) return {};
  const auto value = bareValue(*reply, "AT+CGSN");
  return value && looksLikeEquipmentId(*value) ? parsedAs(*value) : keptAsText<std::string>(*reply);
}

Reading<std::string> parseImsi(const Reply& reply) {
  if (!reply) return {};
  const auto value = bareValue(*reply, "AT+CIMI");
  const bool digits = value && allOf(*value, isdigit) && value->size() >= 6 && value->size() <= 15;
  return digits ? parsedAs(*value) : keptAsText<std::string>(*reply);
}

Reading<Sim> parseSim(const Reply& reply) {
  if (!reply) return {};
  std::optional<Sim> sim;
  if (const auto code = lastResponse(*reply, "+CPIN:"))
    sim = simFromCode(unquoted(*code));
  else if (const auto error = lastResponse(*reply, "+CME ERROR:"))
    sim = simFromError(*error);
  return sim ? parsedAs(*sim) : keptAsText<Sim>(*reply);
}

Reading<NetworkRegistration> parseRegistration(const Reply& reply) {
  if (!reply) return {};
  std::optional<NetworkRegistration> answer, unsolicited;
  for (const std::string& line : allLines(*reply)) {
    if (!startsWith(upper(line), "+CREG:")) continue;
    bool solicited = false;
    const auto read = registrationLine(line.substr(6), solicited);
    if (!read) return keptAsText<NetworkRegistration>(*reply);
    (solicited ? answer : unsolicited) = read;
  }
  if (answer) return parsedAs(*answer);
  return unsolicited ? parsedAs(*unsolicited) : keptAsText<NetworkRegistration>(*reply);
}

Reading<Signal> parseSignal(const Reply& reply) {
  if (!reply) return {};
  const auto rest = lastResponse(*reply, "+CSQ:");
  if (!rest) return keptAsText<Signal>(*reply);
  const std::vector<std::string> parts = fields(*rest);
  const auto rssi = smallNumber(parts[0]);
  const bool berReadable = parts.size() == 1 || (parts.size() == 2 && smallNumber(parts[1]));
  if (!rssi || !berReadable || (*rssi > 31 && *rssi != 99)) return keptAsText<Signal>(*reply);
  Signal signal;
  signal.csq = *rssi;
  if (*rssi != 99) signal.dBm = -113 + 2 * *rssi;
  return parsedAs(signal);
}

Reading<std::string> parseServiceCentre(const Reply& reply) {
  if (!reply) return {};
  const auto rest = lastResponse(*reply, "+CSCA:");
  if (!rest) return keptAsText<std::string>(*reply);
  const std::vector<std::string> parts = fields(*rest);
  if (parts.size() > 2 || (parts.size() == 2 && !smallNumber(parts[1]))) return keptAsText<std::string>(*reply);
  if (isDiallingNumber(parts[0])) return parsedAs(parts[0]);
  const auto decoded = fromUcs2Number(parts[0]);
  return decoded ? parsedAs(*decoded) : keptAsText<std::string>(*reply);
}

Health parseHealth(const std::vector<Reply>& replies) {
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
  const bool simNotReady = health.sim.parsed() && health.sim.value.state != SimState::Ready;
  const Registration where = health.registration.value.state;
  const bool notRegistered =
      health.registration.parsed() && where != Registration::Home && where != Registration::Roaming;
  return simNotReady || notRegistered;
}

Reply replyOf(const std::string& collected, const std::string& okMarker, const std::string& errorMarker) {
  if (collected.find(okMarker) == std::string::npos && collected.find(errorMarker) == std::string::npos)
    return std::nullopt;
  return collected;
}

}  // namespace check
