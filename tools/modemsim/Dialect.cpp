/*
 * Turns each AT command line, and each message body after AT+CMGS, into the modem's reply bytes
 * for one profile, changing a DialectState as it goes. answerCommand canonicalises the command and
 * tries the handlers in a fixed order: the inbound store's own commands, then the network's store
 * and number, then USSD, then the profile's recorded entry. For a listed command, applyCommand
 * changes the state first, and the entry's reply is then rendered with its placeholders filled
 * from the knobs and that new state. An accepted AT+CMGS=n sets expectedLength and awaitBody, and
 * answerBody checks the body against that length before planning the network's events. Refusals
 * take the +CME or +CMS form that AT+CMEE and the profile's error texts choose.
 */
#include "tools/modemsim/Dialect.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

namespace modemsim {

namespace {

// ESC ends a message body without sending it; any other terminator sends it.
constexpr char kEsc = 27;
const std::string kOk = "\r\nOK\r\n";
const std::string kSubmitPrefix = "AT+CMGS=";

using Vars = std::map<std::string, std::string>;

// A text shorter than the prefix compares unequal, so no size check is needed.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n"; }

bool isRegistered(Registration r) { return r == Registration::Home || r == Registration::Roaming; }

const char* pinText(SimState sim) {
  switch (sim) {
    case SimState::Ready:
      return "READY";
    case SimState::PinNeeded:
      return "SIM PIN";
    case SimState::PukNeeded:
      return "SIM PUK";
    case SimState::NotInserted:
      break;
  }
  return "";
}

// The 27.007 error numbers for a SIM that is not usable; 0 when it is.
int simCmeCode(SimState sim) {
  switch (sim) {
    case SimState::NotInserted:
      return 10;
    case SimState::PinNeeded:
      return 11;
    case SimState::PukNeeded:
      return 12;
    case SimState::Ready:
      break;
  }
  return 0;
}

// The same for the message commands (27.005).
int simCmsCode(SimState sim) {
  switch (sim) {
    case SimState::NotInserted:
      return 310;
    case SimState::PinNeeded:
      return 311;
    case SimState::PukNeeded:
      return 316;
    case SimState::Ready:
      break;
  }
  return 0;
}

constexpr int kCmsNoNetworkService = 331;

// Chooses +CMS over +CME for a SIM refusal; it is reached only after needsSim, which has already
// let the test forms through.
bool isMessageCommand(const std::string& canon) {
  for (const char* prefix : {"AT+CPMS", "AT+CMGL", "AT+CMGR", "AT+CMGD", "AT+CMGS", "AT+CSCA"}) {
    if (startsWith(canon, prefix)) return true;
  }
  return false;
}

// Test forms are checked first, so "AT+CPMS=?" and "AT+CMGS=?" never need the SIM; AT+CMGS needs
// it only with its '='.
bool needsSim(const std::string& canon) {
  if (endsWith(canon, "=?")) return false;
  if (canon == "AT+CIMI" || canon == "AT+CNUM" || canon == "AT+CSCA?") return true;
  for (const char* prefix : {"AT+CPMS", "AT+CMGL", "AT+CMGR", "AT+CMGD", "AT+CMGS="}) {
    if (startsWith(canon, prefix)) return true;
  }
  return false;
}

// Replaces each {name} that vars holds and keeps unknown ones literally: with rssi=20, "+CSQ:
// {rssi},99" becomes "+CSQ: 20,99", while "{x}" stays "{x}".
std::string fill(const std::string& text, const Vars& vars) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    if (close != std::string::npos) {
      const auto value = vars.find(text.substr(i + 1, close - i - 1));
      if (value != vars.end()) {
        out += value->second;
        i = close;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Parts are joined in order; a framed part gets CRLF before and after it, and any other part goes
// out as it stands.
std::string render(const Entry& entry, const Vars& vars) {
  std::string out;
  for (const ReplyPart& part : entry.reply) out += part.framed ? framed(fill(part.text, vars)) : fill(part.text, vars);
  return out;
}

// Quoted words, or else the numbers and ranges ("0-2") after the colon, of a
// test form's reply: what a set command accepts.
std::set<std::string> listedValues(const std::string& reply) {
  std::set<std::string> values;
  // open jumps to the closing quote so the next search starts after it; an unmatched quote ends
  // the scan.
  for (size_t open = reply.find('"'); open != std::string::npos; open = reply.find('"', open + 1)) {
    const size_t close = reply.find('"', open + 1);
    if (close == std::string::npos) break;
    values.insert(reply.substr(open + 1, close - open - 1));
    open = close;
  }
  if (!values.empty()) return values;
  // Scanning starts after the first colon so the command name before it adds nothing; with no
  // colon it starts at the front.
  size_t i = reply.find(':');
  i = i == std::string::npos ? 0 : i + 1;
  while (i < reply.size()) {
    if (!std::isdigit(static_cast<unsigned char>(reply[i]))) {
      ++i;
      continue;
    }
    char* end = nullptr;
    const long low = std::strtol(reply.c_str() + i, &end, 10);
    long high = low;
    i = static_cast<size_t>(end - reply.c_str());
    if (i < reply.size() && reply[i] == '-') {
      high = std::strtol(reply.c_str() + i + 1, &end, 10);
      i = static_cast<size_t>(end - reply.c_str());
    }
    // One range adds at most 256 values, so "0-99999" cannot flood the set.
    for (long v = low; v <= high && v - low < 256; ++v) values.insert(std::to_string(v));
  }
  return values;
}

// Whether a set command's value is one its test form lists; without a test
// form in the profile, one of the standard's values.
bool accepts(const Profile& profile, const std::string& testForm, const std::string& value,
             const std::set<std::string>& standard) {
  // The test reply is rendered with no variables, so any placeholders in it stay literal.
  const Entry* test = profile.find(testForm, false);
  std::set<std::string> values = test ? listedValues(render(*test, Vars{})) : std::set<std::string>();
  if (values.empty()) values = standard;  // a bare OK lists nothing
  return values.count(value) != 0;
}

std::string unquoted(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// The character set a modem starts with: the first its AT+CSCS=? lists.
std::string startCharset(const Profile& profile) {
  const Entry* test = profile.find("AT+CSCS=?", false);
  const std::string reply = test ? render(*test, Vars{}) : std::string();
  const size_t open = reply.find('"');
  const size_t close = open == std::string::npos ? open : reply.find('"', open + 1);
  // The first quoted word, or "IRA" when the profile has no AT+CSCS=? or its reply quotes nothing.
  return close == std::string::npos ? "IRA" : reply.substr(open + 1, close - open - 1);
}

// The +COPS? fields after "+COPS: ": the operator in the format chosen
// while registered, the mode alone while not.
std::string copsFields(const Profile& profile, const Knobs& knobs, const DialectState& state) {
  if (!isRegistered(knobs.registration)) return "0";
  // Format 2 gives the numeric code; formats 0 and 1 both give the name.
  const std::string& oper = state.copsFormat == 2 ? knobs.operatorCode : knobs.operatorName;
  std::string out = "0," + std::to_string(state.copsFormat) + ",\"" + oper + "\"";
  // The access technology is appended only when the profile sets one of zero or more.
  return profile.act >= 0 ? out + "," + std::to_string(profile.act) : out;
}

// EF ICCID as the SIM holds it: digit pairs swapped, an odd count padded with F.
std::string swappedIccid(std::string iccid) {
  // "12345" becomes "12345F" and then "2143F5".
  if (iccid.size() % 2 != 0) iccid += 'F';
  for (size_t i = 0; i + 1 < iccid.size(); i += 2) std::swap(iccid[i], iccid[i + 1]);
  return iccid;
}

void addSimVariables(Vars& v, const Profile& profile, const Knobs& knobs, const DialectState& state) {
  v["cops"] = copsFields(profile, knobs, state);
  v["iccid"] = knobs.iccid;
  v["iccidswapped"] = swappedIccid(knobs.iccid);
  // Both counts come from the knobs only when storeTotal is positive; otherwise both come from the
  // profile.
  v["used"] = std::to_string(knobs.storeTotal > 0 ? knobs.storeUsed : profile.storeUsed);
  v["total"] = std::to_string(knobs.storeTotal > 0 ? knobs.storeTotal : profile.storeTotal);
  const char* const names[] = {"pinretries", "pukretries", "pin2retries", "puk2retries"};
  for (int i = 0; i < 4; ++i) v[names[i]] = std::to_string(knobs.pinRetries[i]);
  // One of "READY", "SIM PIN" or "SIM PUK", or empty with no SIM inserted.
  v["pincode"] = knobs.sim == SimState::Ready ? "READY" : pinText(knobs.sim);
}

Vars variables(const Profile& profile, const Knobs& knobs, const DialectState& state) {
  Vars v;
  v["pin"] = pinText(knobs.sim);
  v["n"] = std::to_string(state.cregMode);
  v["stat"] = std::to_string(static_cast<int>(knobs.registration));
  v["lac"] = profile.lac;
  v["ci"] = profile.ci;
  // location is filled from v as it stands here, so only pin, n, stat, lac and ci can appear in
  // it; it is empty unless the mode is 2 and the modem is registered.
  v["location"] = state.cregMode == 2 && isRegistered(knobs.registration) ? fill(profile.location, v) : "";
  v["rssi"] = std::to_string(knobs.signal);
  v["sca"] = knobs.serviceCentre;
  // 145 for a number with a plus, 129 otherwise; scadigits drops that plus.
  v["tosca"] = startsWith(knobs.serviceCentre, "+") ? "145" : "129";
  v["scadigits"] = startsWith(knobs.serviceCentre, "+") ? knobs.serviceCentre.substr(1) : knobs.serviceCentre;
  v["cmgf"] = state.textMode ? "1" : "0";
  // Before any AT+CSCS=, the charset is the first one the profile lists.
  v["cscs"] = state.charset.empty() ? startCharset(profile) : state.charset;
  v["cmee"] = std::to_string(state.cmee);
  v["mr"] = std::to_string(state.messageRef);
  addSimVariables(v, profile, knobs, state);
  return v;
}

std::string errorReply(const Profile& profile) { return framed(profile.errorLine); }

std::string unknownReply(const Profile& profile) {
  // A profile with no unknown line answers unknown commands with its error line.
  return framed(profile.unknownLine.empty() ? profile.errorLine : profile.unknownLine);
}

// With cmee 2 and a text for the code, it gives "+CME ERROR: " plus that text; otherwise the
// number, as in "+CME ERROR: 11".
std::string numberedError(const char* kind, int code, const std::map<int, std::string>& texts, int cmee) {
  const auto text = texts.find(code);
  if (cmee == 2 && text != texts.end()) return framed(std::string(kind) + text->second);
  return framed(std::string(kind) + std::to_string(code));
}

// +CME ERROR needs AT+CMEE=1 or 2; before that the device says its error line.
std::string cmeError(const Profile& profile, const DialectState& state, int code) {
  // With cmee 0 the device's plain error line replaces +CME ERROR.
  if (state.cmee == 0) return errorReply(profile);
  return numberedError("+CME ERROR: ", code, profile.cmeTexts, state.cmee);
}

// +CMS ERROR is the message commands' final result whatever AT+CMEE says.
std::string cmsError(const Profile& profile, const DialectState& state, int code) {
  return numberedError("+CMS ERROR: ", code, profile.cmsTexts, state.cmee);
}

std::string badPduError(const Profile& profile, const DialectState& state) {
  // A profile without a bad-PDU code answers a bad PDU with its error line.
  return profile.badPduCms > 0 ? cmsError(profile, state, profile.badPduCms) : errorReply(profile);
}

// Back to the start settings; the store is on the SIM and stays, and so
// does the network's clock; AT+CNMI goes back to the firmware's setting.
void reset(DialectState& state) {
  // The fresh state clears cmee, the CREG mode, the COPS format, the charset and messageRef, and
  // takes echo back to startEcho.
  DialectState fresh = startState(state.startEcho);
  fresh.network.store.swap(state.network.store);
  fresh.network.planned.swap(state.network.planned);
  // The inbound state is copied before resetInbound because that call reapplies the firmware's
  // AT+CNMI from the copied firmwareCnmi.
  fresh.network.inbound = state.network.inbound;
  resetInbound(fresh.network);
  fresh.clock = state.clock;
  state = std::move(fresh);
}

// The state change a listed command makes. Returns false, with the reply in
// refusal, when its value is one the device does not take.
bool applyCommand(const Profile& profile, DialectState& state, const std::string& canon, std::string& refusal) {
  // The error line is the default refusal; a submission announcement replaces it with the bad-PDU
  // reply.
  refusal = errorReply(profile);
  auto valueAfter = [&](const std::string& prefix) { return canon.substr(prefix.size()); };
  // "ATE" alone turns echo off; any other ATE suffix, such as "ATE2", is refused.
  if (canon == "ATE" || canon == "ATE0" || canon == "ATE1") {
    state.echo = canon == "ATE1";
  } else if (startsWith(canon, "ATE")) {
    return false;
  } else if (canon == "ATZ" || canon == "ATZ0" || canon == "AT&F" || canon == "AT&F0") {
    reset(state);
  } else if (startsWith(canon, "AT+CMEE=") && canon != "AT+CMEE=?") {
    // The value is checked as text against the listed values, so atoi only ever reads an accepted
    // value.
    if (!accepts(profile, "AT+CMEE=?", valueAfter("AT+CMEE="), {"0", "1", "2"})) return false;
    state.cmee = std::atoi(valueAfter("AT+CMEE=").c_str());
  } else if (startsWith(canon, "AT+CREG=") && canon != "AT+CREG=?") {
    if (!accepts(profile, "AT+CREG=?", valueAfter("AT+CREG="), {"0", "1", "2"})) return false;
    state.cregMode = std::atoi(valueAfter("AT+CREG=").c_str());
  } else if (startsWith(canon, "AT+CMGF=") && canon != "AT+CMGF=?") {
    if (!accepts(profile, "AT+CMGF=?", valueAfter("AT+CMGF="), {"0", "1"})) return false;
    state.textMode = valueAfter("AT+CMGF=") == "1";
  } else if (startsWith(canon, "AT+CSCS=") && canon != "AT+CSCS=?") {
    const std::string charset = unquoted(valueAfter("AT+CSCS="));
    // The fallback is the requested name itself, so a profile without AT+CSCS=? takes any charset.
    if (!accepts(profile, "AT+CSCS=?", charset, {charset})) return false;
    state.charset = charset;
  } else if (startsWith(canon, "AT+COPS=3,")) {
    const std::string format = valueAfter("AT+COPS=3,");
    // Only formats 0, 1 and 2 are taken, whatever the profile lists.
    if (format != "0" && format != "1" && format != "2") return false;
    state.copsFormat = std::atoi(format.c_str());
  } else if (startsWith(canon, "AT+CNMI=") && canon != "AT+CNMI=?") {
    // With the setting locked, the command still gets the profile's OK and changes nothing.
    if (!state.network.inbound.cnmiLocked) applyCnmi(state.network, canon);
  } else if (isSubmitAnnouncement(canon)) {
    refusal = badPduError(profile, state);
    // Text mode counts no octets; it needs only something after the '=', the destination.
    if (state.textMode) {
      state.expectedLength = -1;
      return canon.size() > kSubmitPrefix.size();
    }
    // In PDU mode, "AT+CMGS=23" expects 23 octets; "AT+CMGS=0" and non-numbers are refused.
    state.expectedLength = announcedLength(canon);
    return state.expectedLength >= 1;
  }
  return true;
}

constexpr int kCmsOperationNotAllowed = 302;

bool isSetOrRead(const std::string& canon, const std::string& prefix) {
  return startsWith(canon, prefix) && !endsWith(canon, "=?");
}

// The commands the network's store and number add to every profile.
bool isNetworkCommand(const std::string& canon) {
  // The bare AT+CMGL and the set and read forms match; the test forms are left to the profile.
  return canon == "AT+CNUM" || canon == "AT+CMGL" || isSetOrRead(canon, "AT+CMGL=") || isSetOrRead(canon, "AT+CMGR=") ||
         isSetOrRead(canon, "AT+CMGD=");
}

std::string cnumReply(const Profile& profile, const Knobs& knobs, const DialectState& state) {
  const std::string& number = knobs.network.ownNumber;
  if (number.empty()) return kOk;  // a SIM without its number
  const Entry* own = profile.find("@cnum", false);
  // Without an "@cnum" form in the profile, the line comes from cnumLine.
  if (!own) return framed(cnumLine(number)) + kOk;
  Vars vars = variables(profile, knobs, state);
  vars["number"] = number;
  // The type is 145 for a number with a plus, otherwise 129.
  vars["type"] = startsWith(number, "+") ? "145" : "129";
  return render(*own, vars);
}

std::string answerNetworkCommand(const Profile& profile, const Knobs& knobs, DialectState& state,
                                 const std::string& canon) {
  if (canon == "AT+CNUM") return cnumReply(profile, knobs, state);
  if (state.textMode) return cmsError(profile, state, kCmsOperationNotAllowed);  // the store speaks PDU mode only
  const auto valueAfter = [&](const std::string& prefix) {
    // The bare "AT+CMGL" is shorter than "AT+CMGL=", so the length guard gives "" instead of
    // calling substr past the end.
    return canon.size() > prefix.size() ? canon.substr(prefix.size()) : std::string();
  };
  StoreReply reply;
  if (startsWith(canon, "AT+CMGR="))
    reply = readMessage(state.network, valueAfter("AT+CMGR="));
  else if (startsWith(canon, "AT+CMGD="))
    reply = deleteMessages(state.network, valueAfter("AT+CMGD="));
  else
    reply = listMessages(state.network, valueAfter("AT+CMGL="));
  // A positive cms from the store becomes a +CMS ERROR; otherwise the store's bytes go out as they
  // are.
  return reply.cms > 0 ? cmsError(profile, state, reply.cms) : reply.bytes;
}

// OK now, and the network's answer later, as the network's own event.
// AT+CUSD=0, =1 (result codes off or on) and =2 (the session's end).
bool isUssdSetting(const std::string& canon) {
  return canon == "AT+CUSD=0" || canon == "AT+CUSD=1" || canon == "AT+CUSD=2";
}

// A setting gets OK alone; a request gets OK now and plans the +CUSD as a delayed unsolicited
// event.
Answer answerUssd(const Knobs& knobs, DialectState& state, const std::string& canon) {
  if (isUssdSetting(canon)) return Answer{kOk};
  NetworkEvent answer;
  answer.kind = NetworkEvent::Unsolicited;
  answer.delayMs = knobs.ussd.delayMs;
  UssdKnobs ussd = knobs.ussd;
  // The answer is a refusal when the knob says so, the modem is not registered, or the SIM is not
  // ready.
  ussd.refused = ussd.refused || !isRegistered(knobs.registration) || knobs.sim != SimState::Ready;
  answer.text = ussdAnswer(ussd, state.charset);
  state.network.planned.push_back(answer);
  return Answer{kOk};
}

}  // namespace

// Every other field keeps its default; echo and what ATZ returns to both follow the caller's
// choice.
DialectState startState(bool echo) {
  DialectState state;
  state.echo = echo;
  state.startEcho = echo;
  return state;
}

Answer answerCommand(const Profile& profile, const Knobs& knobs, DialectState& state, const std::string& command) {
  // The order matters: with inbound on, its commands (AT+CMGF? too) are answered before the
  // network, USSD or the profile sees them.
  const std::string canon = canonical(command);
  if (knobs.inbound.enabled && isInboundCommand(canon)) {
    // Among the inbound commands, only AT+CPMS? is refused for a SIM that is not ready.
    if (knobs.sim != SimState::Ready && canon == "AT+CPMS?")
      return Answer{cmsError(profile, state, simCmsCode(knobs.sim))};
    const StoreReply reply = answerInbound(knobs.inbound, state.network, canon, state.clock, state.textMode);
    return Answer{reply.cms > 0 ? cmsError(profile, state, reply.cms) : reply.bytes};
  }
  if (knobs.network.enabled && isNetworkCommand(canon)) {
    // AT+CNUM is refused with +CME and the store commands with +CMS.
    if (knobs.sim != SimState::Ready)
      return Answer{canon == "AT+CNUM" ? cmeError(profile, state, simCmeCode(knobs.sim))
                                       : cmsError(profile, state, simCmsCode(knobs.sim))};
    return Answer{answerNetworkCommand(profile, knobs, state, canon)};
  }
  if (isUssdRequest(canon) || isUssdSetting(canon)) return answerUssd(knobs, state, canon);
  const Entry* entry = profile.find(canon, state.textMode);
  // Unlisted commands get the unknown line before any SIM check.
  if (!entry) return Answer{unknownReply(profile)};
  if (needsSim(canon) && knobs.sim != SimState::Ready) {
    return Answer{isMessageCommand(canon) ? cmsError(profile, state, simCmsCode(knobs.sim))
                                          : cmeError(profile, state, simCmeCode(knobs.sim))};
  }
  // With a locked SIM, AT+CPIN? still reports the lock; only a missing SIM is refused.
  if (canon == "AT+CPIN?" && knobs.sim == SimState::NotInserted)
    return Answer{cmeError(profile, state, simCmeCode(knobs.sim))};
  std::string refusal;
  // State changes before rendering, so the reply already shows them: after ATZ, for instance,
  // [cmee] renders as 0.
  if (!applyCommand(profile, state, canon, refusal)) return Answer{refusal};
  Answer answer;
  answer.bytes = render(*entry, variables(profile, knobs, state));
  // Only an announcement that passed applyCommand gets here, so the body is awaited only with a
  // usable expectedLength.
  answer.awaitBody = isSubmitAnnouncement(canon);
  return answer;
}

std::string answerBody(const Profile& profile, const Knobs& knobs, DialectState& state, const std::string& body,
                       char terminator) {
  if (terminator == kEsc) return kOk;  // sending cancelled
  if (!state.textMode) {
    // In PDU mode a body whose octets after the service-centre field differ from the announced
    // count is a bad PDU.
    const long octets = tpduOctets(body);
    if (octets < 0 || state.expectedLength < 0 || octets != state.expectedLength) return badPduError(profile, state);
  }
  // The checks run in a fixed order: the SIM first, then registration, then the knob's refusal.
  if (const int code = simCmsCode(knobs.sim)) return cmsError(profile, state, code);
  if (!isRegistered(knobs.registration)) return cmsError(profile, state, kCmsNoNetworkService);
  if (knobs.refuseCms > 0) return cmsError(profile, state, knobs.refuseCms);
  // The reference cycles from 1 to 255: 0 becomes 1, 254 becomes 255, and 255 becomes 1.
  state.messageRef = state.messageRef % 255 + 1;
  // A PDU submission replaces the planned events; text mode plans none.
  if (!state.textMode) state.network.planned = eventsForSubmission(knobs.network, body, state.messageRef, state.clock);
  // "@sent" is rendered after the reference changes, so its [mr] is the new one.
  if (const Entry* sent = profile.find("@sent", false)) return render(*sent, variables(profile, knobs, state));
  return framed("+CMGS: " + std::to_string(state.messageRef)) + kOk;
}

std::string canonical(const std::string& command) {
  std::string out;
  out.reserve(command.size());
  // "at+cmgs = 23" becomes "AT+CMGS=23"; quoted arguments are upper-cased too.
  for (unsigned char c : command) {
    if (c == ' ' || c == '\t') continue;
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

bool isSubmitAnnouncement(const std::string& canon) { return startsWith(canon, kSubmitPrefix) && canon != "AT+CMGS=?"; }

long announcedLength(const std::string& canon) {
  const std::string value = canon.substr(kSubmitPrefix.size());
  // An empty or non-digit value gives -1; the six-digit limit keeps strtol well within a long.
  if (!allDigits(value) || value.size() > 6) return -1;
  return std::strtol(value.c_str(), nullptr, 10);
}

long tpduOctets(const std::string& pduHex) {
  const bool shaped = pduHex.size() >= 2 && pduHex.size() % 2 == 0 &&
                      std::all_of(pduHex.begin(), pduHex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
  if (!shaped) return -1;
  // The first octet gives the service-centre field's length in octets, not counting itself.
  const long serviceCentreOctets = std::strtol(pduHex.substr(0, 2).c_str(), nullptr, 16);
  // "07" followed by 18 more hex digits is 10 octets, so 10 - 1 - 7 = 2; a field longer than the
  // body gives -1.
  const long left = static_cast<long>(pduHex.size() / 2) - 1 - serviceCentreOctets;
  return left < 0 ? -1 : left;
}

}  // namespace modemsim
