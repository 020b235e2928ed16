/*
 * Stores the values of options that need more than a bounded number: paths, one word out of a
 * fixed set, composite forms such as CMD=MS, USED/TOTAL and MEM=USED/SIZE, and digit strings. Each
 * setter parses the given value and writes it into Settings, or throws a Wrong with a ready
 * message, which the option table's wrapper returns as the error. inbound() and network() each set
 * their group's enabled flag and return that group, so any option that goes through them also
 * switches the feature on.
 */
#include "tools/modemsim/ModemsimStores.h"

#include "tools/modemsim/ModemsimValues.h"
#include "tools/modemsim/Profile.h"

#include <unistd.h>

namespace modemsim {

using cli::Given;
using S = Settings;

namespace {

std::string profileNames() {
  std::string names;
  // The names are joined with ", " for the unknown-profile message; three profiles a, b, c give
  // "a, b, c".
  for (const Profile& p : builtInProfiles()) names += (names.empty() ? "" : ", ") + p.name;
  return names;
}

}  // namespace

void setLink(S& s, const Given& g) {
  s.link = *g.value;
  if (s.link.empty()) throw Wrong{"--link needs a path"};
}

void setSlow(S& s, const Given& g) {
  // The value is split at the last '=', so the command may itself contain '='. For example,
  // AT+CMGR=5=6000 gives the command AT+CMGR=5 and 6000 ms.
  const size_t equals = g.value->rfind('=');
  // No '=' at all, or an '=' at position 0 (which would leave an empty command), is refused. The
  // MS part is then read by number, up to kMostMs.
  if (equals == std::string::npos || equals == 0) throw Wrong{"--slow takes CMD=MS, e.g. AT+CMGR=5=6000"};
  s.options.slowCommands.emplace_back(g.value->substr(0, equals),
                                      static_cast<int>(number(g.name, g.value->substr(equals + 1), kMostMs)));
}

void setHang(S& s, const Given& g) {
  using Kind = HangOptions::Kind;
  // Eight words are accepted here, three more than the help lists: sim, pin and network select
  // SimFault, SimLocked and NoNetwork.
  s.options.hang.kind = oneOf<Kind>(g, {{"esc", Kind::Esc},
                                        {"reopen", Kind::Reopen},
                                        {"cfun", Kind::Cfun},
                                        {"reset", Kind::Reset},
                                        {"never", Kind::Never},
                                        {"sim", Kind::SimFault},
                                        {"pin", Kind::SimLocked},
                                        {"network", Kind::NoNetwork}});
}

// Digits only, from `fewest` to `most` of them, else `wrong`.
std::string digits(const Given& g, size_t fewest, size_t most, const char* wrong) {
  // Both length bounds are inclusive and are checked before the characters. With 14 and 16, a
  // 15-digit value passes, while 13 or 17 digits, or any non-digit, throws the given message.
  if (g.value->size() < fewest || g.value->size() > most || !cli::isDigits(*g.value)) throw Wrong{wrong};
  return *g.value;
}

void setProfile(S& s, const Given& g) {
  s.options.profile = *g.value;
  // The name is stored before the lookup. The error text therefore quotes the name the user gave
  // and lists every built-in profile.
  if (!findProfile(s.options.profile))
    throw Wrong{"no profile \"" + s.options.profile + "\"; there are " + profileNames()};
}

void setSim(S& s, const Given& g) {
  s.options.knobs.sim = oneOf<SimState>(g, {{"ready", SimState::Ready},
                                            {"pin", SimState::PinNeeded},
                                            {"puk", SimState::PukNeeded},
                                            {"absent", SimState::NotInserted}});
}

void setRegistration(S& s, const Given& g) {
  s.options.knobs.registration = oneOf<Registration>(g, {{"home", Registration::Home},
                                                         {"roaming", Registration::Roaming},
                                                         {"searching", Registration::Searching},
                                                         {"denied", Registration::Denied},
                                                         {"none", Registration::NotRegistered}});
}

void setSignal(S& s, const Given& g) {
  // count caps the value at 99 before the next line refuses 32 to 98. That leaves 0 to 31, or
  // exactly 99.
  const int signal = count(g, 99);
  if (signal > 31 && signal != 99) throw Wrong{"--signal takes 0 to 31, or 99 for unknown"};
  s.options.knobs.signal = signal;
}

void setOwnNumber(S& s, const Given& g) {
  const std::string& own = *g.value;
  // A leading '+' is skipped, and the digit count starts after it. "+" alone has size 1, which is
  // not more than 1, so it is refused, as is an empty value.
  const size_t digitsFrom = own.compare(0, 1, "+") == 0 ? 1 : 0;
  // One to twenty digits must follow the optional '+', and nothing else may appear. The number is
  // kept with its '+', which cnumLine later uses to choose the number type.
  if (own.size() <= digitsFrom || own.size() - digitsFrom > 20 ||
      own.find_first_not_of("0123456789", digitsFrom) != std::string::npos)
    throw Wrong{"--own-number takes digits with an optional leading +, not \"" + own + "\""};
  s.options.knobs.network.ownNumber = own;
}

void setOperator(S& s, const Given& g) {
  // The value is split at the last comma, so the operator name may itself contain commas.
  const size_t comma = g.value->rfind(',');
  const std::string code = comma == std::string::npos ? std::string() : g.value->substr(comma + 1);
  // When there is no comma, the code is empty and fails the length test. A comma at 0 would leave
  // an empty name. The code must be 5 or 6 digits.
  if (comma == 0 || code.size() < 5 || code.size() > 6 || !cli::isDigits(code))
    throw Wrong{"--operator takes NAME,MCCMNC, e.g. TELKOMSEL,51010"};
  s.options.knobs.operatorName = g.value->substr(0, comma);
  s.options.knobs.operatorCode = code;
}

void setStore(S& s, const Given& g) {
  const size_t slash = g.value->find('/');
  if (slash == std::string::npos) throw Wrong{"--store takes USED/TOTAL, e.g. 19/20"};
  Knobs& k = s.options.knobs;
  // Each half is read by number and capped at 99999. For example, 19/20 gives used 19 and total
  // 20, while 21/20 or 5/0 is refused by the check below.
  k.storeUsed = static_cast<int>(number(g.name, g.value->substr(0, slash), 99999));
  k.storeTotal = static_cast<int>(number(g.name, g.value->substr(slash + 1), 99999));
  if (k.storeTotal == 0 || k.storeUsed > k.storeTotal)
    throw Wrong{"--store takes USED/TOTAL with 0 < TOTAL and USED <= TOTAL"};
}

void setPinRetries(S& s, const Given& g) {
  std::string rest = *g.value;
  // Up to four comma-separated counts fill pinRetries in order: PIN, PUK, PIN2, PUK2. Entries
  // beyond those given stay as they were, so "5,8" sets only PIN to 5 and PUK to 8.
  for (int i = 0; i < 4 && !rest.empty(); ++i) {
    const size_t comma = rest.find(',');
    s.options.knobs.pinRetries[i] = static_cast<int>(number(g.name, rest.substr(0, comma), 99));
    // When there is no further comma, rest is emptied, which ends the loop before all four counts
    // are filled.
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
  }
  // Anything still left after four counts means a fifth was given.
  if (!rest.empty()) throw Wrong{"--pin-retries takes at most four counts"};
}

void setUssdCoding(S& s, const Given& g) {
  s.options.knobs.ussd.coding =
      oneOf<UssdCoding>(g, {{"text", UssdCoding::Text}, {"gsm7hex", UssdCoding::Gsm7Hex}, {"ucs2", UssdCoding::Ucs2}});
}

// The way-in options (Inbound.h): each one turns the inbound answers on.
InboundKnobs& inbound(S& s) {
  // Every call sets enabled and returns the group, so the calling option can write its own field
  // in the same expression.
  s.options.knobs.inbound.enabled = true;
  return s.options.knobs.inbound;
}

void setCnmi(S& s, const Given& g) {
  InboundKnobs& in = inbound(s);
  // "none" is stored as five zeros. Only the character set is checked: digits and commas. Inbound
  // is already enabled by the time the check can throw.
  in.cnmi = *g.value == "none" ? "0,0,0,0,0" : *g.value;
  if (in.cnmi.find_first_not_of("0123456789,") != std::string::npos)
    throw Wrong{"--cnmi takes MODE,MT,BM,DS,BFR (numbers) or none, not \"" + *g.value + "\""};
}

void setStoreFill(S& s, const Given& g) {
  const std::string& value = *g.value;
  const size_t eq = value.find('='), slash = value.find('/');
  // The '=' must come before the '/'. For example, SM=20/20 splits into memory SM, used 20 and
  // size 20.
  if (eq == std::string::npos || slash == std::string::npos || slash < eq)
    throw Wrong{"--store-fill takes MEM=USED/SIZE, e.g. SM=20/20"};
  // memoryName refuses anything but SM or ME before either fill is chosen. The value then selects
  // which of the two fills is written.
  StoreFill& fill = memoryName(g.name, value.substr(0, eq)) == "ME" ? inbound(s).me : inbound(s).sm;
  // The used count is the text strictly between '=' and '/'.
  fill.used = static_cast<int>(number(g.name, value.substr(eq + 1, slash - eq - 1), 99999));
  fill.size = static_cast<int>(number(g.name, value.substr(slash + 1), 99999));
  // A size of zero, or more used places than the size, is refused, so every accepted fill has room
  // for at least its own used count.
  if (fill.size == 0 || fill.used > fill.size) throw Wrong{"--store-fill needs 0 < SIZE and USED <= SIZE"};
}

// The network options: each one turns the network on.
NetworkKnobs& network(S& s) {
  // This is the same pattern as inbound(). Every network option passes through here, so any one of
  // them switches the network on.
  s.options.knobs.network.enabled = true;
  return s.options.knobs.network;
}

void setAir(S& s, const Given& g) {
  const std::string& air = *g.value;
  // POSIX access() checks write and search permission on the path for this process. A missing
  // path, or one the process cannot write, is refused before the network is enabled.
  if (::access(air.c_str(), W_OK | X_OK) != 0) throw Wrong{"--air takes a directory it can write, not \"" + air + "\""};
  network(s).airDir = air;
}

}  // namespace modemsim
