// The dialect: which reply a command gets, for one profile and one state.
//
// Pure functions, no I/O: the virtual modem's serving thread calls them for
// every command and PDU body, and the dialect tests call them without a pty.
// The state changes only through these calls.
//
// Commands a profile lists get its recorded reply; some of them also change
// or read the state (the placeholders a reply may hold are in brackets):
//   ATE / ATE0 / ATE1          echo                  ATZ, AT&F   back to the start state
//   AT+CMEE=n                  error form [cmee]     AT+CMGF=n   message format [cmgf]
//   AT+CREG=n                  +CREG mode [n] with [stat] and [location]
//   AT+CSCS="X"                character set [cscs], one of those AT+CSCS=? lists
//   AT+CPIN? [pin]  AT+CSQ [rssi]  AT+CSCA? [sca] [tosca] [scadigits] (the number without its plus)
//   AT+CMGS=n                  the prompt, then the PDU; "@sent" answers it [mr]
//   AT+COPS=3,f                the +COPS? format; AT+COPS? [cops]: 0,f,"oper"[,act] while
//                              registered (the profile's act setting), else 0
//   [iccid] [iccidswapped] (the SIM file's nibble-swapped form, F-padded)
//   [used] [total] the store (the knob, else the profile's store setting)
//   [pinretries] [pukretries] [pin2retries] [puk2retries] [pincode] (what AT+CPIN? says)
// Every profile answers a USSD request, AT+CUSD=1,"<code>"[,<dcs>], with OK
// and, after Knobs::ussd's delay, the network's +CUSD (Ussd.h); AT+CUSD=2
// ends the session with OK.
//   AT+CNMI=...                where the network's messages and reports go (Network.h)
// With an inbound knob set (Knobs::inbound), the modem answers AT+CNMI?,
// AT+CPMS?, AT+CSMS?, AT+CMGF? and AT+CNMA itself (Inbound.h).
// With the network on (Knobs::network), the modem also answers AT+CNUM (the
// profile's "@cnum" form with [number] [type], else +CNUM: "",<number>,<type>)
// and the store's AT+CMGR=<index>, AT+CMGL[=<stat>], AT+CMGD=<index>[,<flag>]
// in PDU mode, whether the profile lists them or not.
// Commands the profile does not list get its "unknown" line. Commands that
// need the SIM (AT+CIMI, AT+CNUM, AT+CSCA?, AT+CPMS, AT+CMGL, AT+CMGR,
// AT+CMGS=n) get +CME/+CMS ERROR 10/11/12 (310/311/316) while it is absent or
// locked; test forms ("=?") never do.
#pragma once

#include "tools/modemsim/Network.h"
#include "tools/modemsim/Profile.h"
#include "tools/modemsim/Ussd.h"

#include <string>

namespace modemsim {

enum class SimState { Ready, PinNeeded, PukNeeded, NotInserted };

// The +CREG <stat> values.
enum class Registration { NotRegistered = 0, Home = 1, Searching = 2, Denied = 3, Roaming = 5 };

// The world around the modem, set by the tester and never changed by a command.
struct Knobs {
  SimState sim = SimState::Ready;
  Registration registration = Registration::Home;
  int signal = 20;                            // +CSQ <rssi>: 0..31, or 99 for unknown
  std::string serviceCentre = "+6281100000";  // +CSCA
  int refuseCms = 0;                          // >0: the network refuses every PDU with this +CMS ERROR
  NetworkKnobs network;                       // status reports and the own number (Network.h)
  std::string operatorName = "TELKOMSEL";     // AT+COPS? in the long format
  std::string operatorCode = "51010";         // and in the numeric one
  std::string iccid = "89621000000000000012";
  int storeUsed = -1;  // -1: the profile's own store setting
  int storeTotal = -1;
  int pinRetries[4] = {3, 10, 3, 10};  // PIN, PUK, PIN2, PUK2
  UssdKnobs ussd;                      // the network's USSD answers (Ussd.h)
  InboundKnobs inbound;                // the way in: AT+CNMI, the receiving store, AT+CNMA (Inbound.h)
};

struct DialectState {
  bool echo = true;
  bool startEcho = true;  // what ATZ goes back to
  bool textMode = false;
  int cmee = 0;
  int cregMode = 0;
  int copsFormat = 0;        // AT+COPS=3,<format>: 0 long name, 2 numeric
  std::string charset;       // empty until AT+CSCS=... chose one
  int messageRef = 0;        // the last +CMGS reference given
  long expectedLength = -1;  // octets announced by AT+CMGS=n; -1 in text mode
  NetworkState network;      // AT+CNMI routing, the store, what a submission set going
  long long clock = 0;       // the network's time, seconds since the epoch, as the modem last told it
};

struct Answer {
  std::string bytes;
  bool awaitBody = false;  // the modem now takes a message body up to Ctrl-Z or ESC
};

DialectState startState(bool echo);

// command comes without its terminator.
Answer answerCommand(const Profile& profile, const Knobs& knobs, DialectState& state, const std::string& command);

// The reply to a body ended by terminator (Ctrl-Z sends, ESC cancels).
std::string answerBody(const Profile& profile, const Knobs& knobs, DialectState& state, const std::string& body,
                       char terminator);

// Upper case, blanks and tabs dropped: how the modem reads a command to know it.
std::string canonical(const std::string& command);

// "AT+CMGS=..." other than the test form.
bool isSubmitAnnouncement(const std::string& canon);

// The announced PDU length of "AT+CMGS=<n>", or -1 when it is no plain number.
long announcedLength(const std::string& canon);

// The octets a PDU announcement counts: all but the service-centre field.
// -1 when the body is no even run of hex digits or its service-centre field
// is longer than the body.
long tpduOctets(const std::string& pduHex);

}  // namespace modemsim
