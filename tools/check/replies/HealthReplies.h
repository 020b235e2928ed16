#pragma once
// What --health asks a modem after its self-test, and what the replies say.
//
// Each reply is read by a pure function. A reply is the text the exchange
// collected (its echo, framing and final OK or error line included); a reply
// that timed out is given as nothing and stays "unanswered". A reply that
// does not read as its command's answer is kept as its text and never
// guessed at.
#include <optional>
#include <string>
#include <vector>

namespace check {

// The commands, in the order they are asked, each without its "\r".
extern const char* const kHealthCommands[9];

// Busy: the modem answered +CME ERROR: 515 (device busy) or 14 (SIM busy),
// which says nothing of what was asked.
enum class ReadingState { Unanswered, Parsed, Unparsed, Busy };

// One reply's meaning: the value when Parsed; the reply's text when
// Unparsed, the error's code when Busy (each at most at::kKeptBytes, a
// longer one cut and marked).
template <typename T>
struct Reading {
  ReadingState state = ReadingState::Unanswered;
  T value{};
  std::string text;

  bool parsed() const { return state == ReadingState::Parsed; }
};

enum class SimState { Ready, PinNeeded, PukNeeded, NotInserted, Other };
struct Sim {
  SimState state = SimState::Other;
  std::string code;  // the code as the modem gave it ("READY", "PH-SIM PIN", "10")
};

enum class Registration { Home, Roaming, Searching, Denied, NotRegistered, Unknown };
struct NetworkRegistration {
  Registration state = Registration::Unknown;
  int stat = 4;     // the +CREG <stat> number
  std::string lac;  // location area and cell, as given (quotes and blanks off); empty when absent
  std::string ci;
};

struct Signal {
  int csq = 99;            // the +CSQ <rssi>: 0..31, or 99 for unknown
  std::optional<int> dBm;  // -113 + 2 * csq; nothing for 99
};

struct Operator {
  std::string name;        // the long alphanumeric name; empty when not given
  std::string mccMnc;      // "51010"; empty when not given
  std::optional<int> act;  // the access technology (0 GSM, 2 UTRAN, 7 E-UTRAN ...)
  bool registered() const { return !name.empty() || !mccMnc.empty(); }
};

struct StoreMemory {
  std::string memory;  // "SM", "ME", "MT", "SR" ...
  int used = 0;
  int total = 0;
  // At 90 % or more: the store is all but full, and a full one takes no
  // message in (+CMS ERROR: 322).
  bool nearlyFull() const { return total > 0 && used * 10 >= total * 9; }
};

struct PinRetries {
  std::optional<int> pin, puk, pin2, puk2;
};

struct Health {
  Reading<std::string> manufacturer;          // AT+CGMI
  Reading<std::string> model;                 // AT+CGMM
  Reading<std::string> revision;              // AT+CGMR
  Reading<std::string> imei;                  // AT+CGSN (the ESN or MEID of a CDMA device)
  Reading<Sim> sim;                           // AT+CPIN?
  Reading<std::string> imsi;                  // AT+CIMI
  Reading<NetworkRegistration> registration;  // AT+CREG?
  Reading<Signal> signal;                     // AT+CSQ
  Reading<std::string> serviceCentre;         // AT+CSCA? ("" when the SIM holds none)
  // What the SIM and the network allow (SimReplies.h); nothing when not
  // asked, so a Health of the nine alone shows just those.
  std::optional<Reading<Operator>> operatorInfo;           // AT+COPS?
  std::optional<Reading<std::string>> iccid;               // AT+CCID and its vendor forms
  std::optional<Reading<std::vector<StoreMemory>>> store;  // AT+CPMS?
  std::optional<Reading<PinRetries>> pinRetries;           // AT+CPINR or AT^CPIN?
};

using Reply = std::optional<std::string>;  // nothing: the exchange timed out

// What an exchange collected, as a reply: nothing when it holds neither
// marker, so the exchange ended by its time-out (or was never made).
Reply replyOf(const std::string& collected, const std::string& okMarker, const std::string& errorMarker);

// The information lines of the reply to `command`: its echo, blank lines,
// the final result line and the known unsolicited lines left out, each
// line trimmed of blanks.
std::vector<std::string> informationLines(const std::string& reply, const std::string& command);

Reading<std::string> parseIdentity(const Reply& reply, const std::string& command);  // CGMI, CGMM, CGMR
Reading<std::string> parseImei(const Reply& reply);
Reading<Sim> parseSim(const Reply& reply);
Reading<std::string> parseImsi(const Reply& reply);
Reading<NetworkRegistration> parseRegistration(const Reply& reply);
Reading<Signal> parseSignal(const Reply& reply);
Reading<std::string> parseServiceCentre(const Reply& reply);

// All nine, the replies in the order of kHealthCommands.
Health parseHealth(const std::vector<Reply>& replies);

// The names the reports use: "ready", "pin", "puk", "not inserted", "other";
// "home", "roaming", "searching", "denied", "not registered", "unknown".
const char* simStateName(SimState state);
const char* registrationName(Registration state);

// True when what the modem answered says it cannot send now: its SIM is not
// ready, or it is not registered at home or roaming. What was not answered
// or did not parse says nothing either way.
bool cannotSendNow(const Health& health);

}  // namespace check
