// kalvoran-modemsim: the virtual modem as a program, for the run command and
// for trying the window by hand. See usage() for the options.
#include "tools/modemsim/Profile.h"
#include "tools/modemsim/TextEscapes.h"
#include "tools/modemsim/VirtualModem.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace {

// Returned from main when parse throws, after the reason and the usage text have gone to standard
// error.
constexpr int kExitUsage = 64;  // as sysexits.h names it: the command was used wrongly
// Returned when the modem cannot start or when the transcript file cannot be written.
constexpr int kExitFailure = 1;

// Printed whole to standard output for --help, and after the reason on standard error for every
// usage error; it lists the options that parse and inboundOption accept.
const char* const kUsage =
    "usage: kalvoran-modemsim --link PATH [options]\n"
    "  --link PATH           make PATH a symlink to the modem's pseudo-terminal\n"
    "  --silent              never answer (nor echo) anything\n"
    "  --only-baud RATE      answer only while the line is set to RATE bit/s (a modem fixed at one speed)\n"
    "  --no-echo             start with echo off (as after ATE0)\n"
    "  --error CMD           answer ERROR to CMD, exact text without \\r; \"*\" for all (repeatable)\n"
    "  --delay MS            pause before every reply\n"
    "  --split N             send replies in writes of N bytes\n"
    "  --split-gap MS        pause between those writes\n"
    "  --pace BITS           send replies at BITS bit/s, ten bits a byte (115200: 11 bytes a millisecond)\n"
    "  --slow CMD=MS         answer CMD (as a profile writes it, * for any run) MS late (repeatable)\n"
    "  --leading-nul         start every reply with a NUL byte\n"
    "  --unsolicited TEXT    send TEXT before every reply (\\r \\n \\t \\0 \\z \\\\ \\\" \\xHH understood)\n"
    "  --flood BYTES         answer the first command with BYTES bytes of garbage\n"
    "  --hang-up-after N     close the pseudo-terminal after answering N commands\n"
    "  --hang KIND           hang after --hang-after commands: esc (stuck at a prompt until ESC), reopen\n"
    "                        (silent until the line is dropped), cfun (message commands wedged until\n"
    "                        AT+CFUN=0 or 4, then 1), reset (wedged until a reboot command), never (dead)\n"
    "  --hang-after N        the hang begins with the command after the first N (default 0)\n"
    "  --reboot-ms MS        a reboot command closes the pty; a new one appears MS later (default 1000)\n"
    "  --reappear-as PATH    ... under this link instead of --link, same identity\n"
    "  --imei DIGITS         the IMEI AT+CGSN gives\n"
    "  --transcript FILE     on exit, write every byte received to FILE\n"
    "  --profile NAME        speak like that device (--list-profiles names them)\n"
    "  --list-profiles       print the profile names, one a line\n"
    "  --sim STATE           ready, pin, puk or absent (default ready)\n"
    "  --registration STATE  home, roaming, searching, denied or none (default home)\n"
    "  --signal N            the +CSQ signal value, 0-31 or 99 for unknown (default 20)\n"
    "  --sca NUMBER          the service-centre number AT+CSCA? gives (default +6281100000)\n"
    "  --refuse-pdu CODE     refuse every submitted PDU with +CMS ERROR: CODE\n"
    "  --network             play the network: status reports, messages to the own number\n"
    "  --own-number NUMBER   the modem's number: AT+CNUM gives it, messages to it come back\n"
    "  --report-delay MS     a requested status report comes this long after the PDU (default 1000)\n"
    "  --report-status CODE  the reports' TP-Status, 0-255, 0x.. for hex (default 0, delivered)\n"
    "  --no-report           the network never sends a requested status report\n"
    "  --deliver-delay MS    a message to the own number arrives this long after the PDU (default 500)\n"
    "  --leftover-part       a message in parts to the own number comes after an older part 1 with its reference\n"
    "  --foreign-flood N     each PDU is followed at once by N messages from +6285550000\n"
    "  --air DIR             share a virtual network through DIR: a message to another modem's --own-number\n"
    "                        arrives at that modem (each modem of the network given the same DIR)\n"
    "  --operator NAME,MCCMNC  the operator AT+COPS? gives (default TELKOMSEL,51010)\n"
    "  --iccid DIGITS        the SIM's ICCID, 18 to 20 digits (AT+CCID, AT^ICCID?, AT+CRSM)\n"
    "  --store USED/TOTAL    the message store AT+CPMS? gives, e.g. 19/20\n"
    "  --pin-retries P[,U,P2,U2]  tries left for PIN, PUK, PIN2, PUK2 (default 3,10,3,10)\n"
    "  --ussd-reply TEXT     the network's answer to a USSD request (default \"Sisa pulsa Anda Rp 10.000\")\n"
    "  --ussd-coding KIND    how the modem writes it: text, gsm7hex (packed, Huawei) or ucs2\n"
    "  --ussd-delay MS       the answer comes this long after the request's OK (default 500)\n"
    "  --ussd-dcs N          the data coding scheme written on the answer (default 15, 72 for ucs2)\n"
    "  --ussd-line LINE      send LINE (escapes as in --ussd-reply) instead of the answer; repeat for more\n"
    "  --ussd-menu           the answer leaves the session open (+CUSD: 1)\n"
    "  --ussd-refuse         the network refuses USSD (+CUSD: 4)\n"
    "  --cnmi M,MT,BM,DS,BFR  where the firmware sends arrivals (AT+CNMI?), or none; starts the inbound answers\n"
    "  --cnmi-locked         AT+CNMI=... answers OK and changes nothing (the firmware keeps its own)\n"
    "  --read-store MEM      the memory AT+CPMS? reads and deletes in: SM or ME (default SM)\n"
    "  --receive-store MEM   the memory new messages are stored in and announced from: SM or ME (default SM)\n"
    "  --store-fill MEM=USED/SIZE  messages already in a memory and its size (default SM=0/20, ME=0/100)\n"
    "  --index-zero          the store numbers its places from 0\n"
    "  --csms SERVICE        AT+CSMS? service, 0 or 1; 1: a routed +CMT needs AT+CNMA (default 0)\n"
    "  --cnma-wait MS        without AT+CNMA, the network sends a +CMT again after MS, twice (default 2000)\n"
    "  --arrival MS          a message from +6285551234567 arrives MS after the first AT+CPMS?\n"
    "  --help                show this text\n"
    "Prints \"READY <slave> <link>\" once serving; runs until SIGTERM or SIGINT.\n";

// Thrown by every parsing helper with a finished message; main catches it, prints
// "kalvoran-modemsim: " and the text, then the usage, and exits with kExitUsage.
struct UsageError {
  std::string text;
};

// Decodes the escapes the usage lists through modemsim::unescapeText; when that fails, its
// explanation becomes the usage error, so a bad escape in --error, --unsolicited, --ussd-reply or
// --ussd-line stops the program before it serves.
std::string unescape(const std::string& text) {
  std::string out, why;
  if (!modemsim::unescapeText(text, out, why)) throw UsageError{why};
  return out;
}

// "--sim pin" and the like: one of a few words.
template <typename Value>
Value oneOf(const std::string& option, const std::string& word,
            std::initializer_list<std::pair<const char*, Value>> choices) {
  // Names are collected as the loop goes, so if nothing matches the error lists every accepted
  // word in order: --sim with "sleep" gives "--sim takes one of ready, pin, puk, absent, not
  // \"sleep\"". Matching is exact and case sensitive.
  std::string names;
  for (const auto& choice : choices) {
    if (word == choice.first) return choice.second;
    names += std::string(names.empty() ? "" : ", ") + choice.first;
  }
  throw UsageError{option + " takes one of " + names + ", not \"" + word + "\""};
}

// Joins the built-in profile names with ", " for the message about an unknown --profile.
std::string profileNames() {
  std::string names;
  for (const modemsim::Profile& p : modemsim::builtInProfiles()) names += (names.empty() ? "" : ", ") + p.name;
  return names;
}

// Declared ahead so that numberOrHex can fall back to it for plain decimal input.
long long number(const std::string& option, const std::string& value, long long max);

// A decimal number, or hex after "0x".
long long numberOrHex(const std::string& option, const std::string& value, long long max) {
  // Only the prefix followed by at least one more character counts as hex; "0x" alone has size 2,
  // skips this branch and then fails the digits-only test in number.
  if (value.size() > 2 && (value.compare(0, 2, "0x") == 0 || value.compare(0, 2, "0X") == 0)) {
    const std::string digits = value.substr(2);
    // At most eight hex digits keeps the value below 2^32, so strtoll cannot overflow here and no
    // errno check is needed; for --report-status "0x46" gives 70, while "0x100" gives 256 and is
    // refused as above 255.
    if (digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw UsageError{option + " needs a number, not \"" + value + "\""};
    const long long n = std::strtoll(digits.c_str(), nullptr, 16);
    if (n > max) throw UsageError{option + " " + value + " is too large (at most " + std::to_string(max) + ")"};
    return n;
  }
  return number(option, value, max);
}

// Only unsigned decimal digits pass, so a sign, a space, "+5" or the empty string is refused
// before strtoll sees it; leading zeros are allowed and "007" is 7.
long long number(const std::string& option, const std::string& value, long long max) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError{option + " needs a whole number, not \"" + value + "\""};
  // errno is cleared first because strtoll sets it only on failure; a value past the range of long
  // long, such as twenty nines, comes back with ERANGE and is reported as too large, like any
  // value over max.
  errno = 0;
  const long long n = std::strtoll(value.c_str(), nullptr, 10);
  if (errno == ERANGE || n > max)
    throw UsageError{option + " " + value + " is too large (at most " + std::to_string(max) + ")"};
  return n;
}

// "--name=value" is taken apart; only long options have that form.
bool startsWithDashes(const std::string& arg) { return arg.size() > 2 && arg[0] == '-' && arg[1] == '-'; }

// "SM" or "ME".
std::string memoryName(const std::string& option, const std::string& value) {
  // Each accepted word maps to itself, so oneOf does both the check and the error message.
  return oneOf<std::string>(option, value, {{"SM", "SM"}, {"ME", "ME"}});
}

// The way-in options (Inbound.h); each one turns the inbound answers on.
bool inboundOption(const std::string& arg, const std::function<std::string()>& takeValue,
                   const std::function<void()>& noValue, modemsim::InboundKnobs& in) {
  // One day in milliseconds, the upper bound for every delay option here; it also keeps the later
  // casts to int in range.
  constexpr long long kMaxMs = 24LL * 3600 * 1000;
  // Returns false for an option it does not know, so parse goes on to its remaining tests; each
  // option it does know ends at the lines below that switch the inbound answers on.
  if (arg == "--cnmi") {
    const std::string value = takeValue();
    // "none" is stored as all five fields zero. The check that follows allows only digits and
    // commas, in any number or order, so "2,1" also passes.
    in.cnmi = value == "none" ? "0,0,0,0,0" : value;
    if (in.cnmi.find_first_not_of("0123456789,") != std::string::npos)
      throw UsageError{"--cnmi takes MODE,MT,BM,DS,BFR (numbers) or none, not \"" + value + "\""};
  } else if (arg == "--cnmi-locked") {
    noValue();
    in.cnmiLocked = true;
  } else if (arg == "--read-store") {
    // --read-store and --receive-store each take SM or ME, refused otherwise by memoryName.
    in.readMemory = memoryName(arg, takeValue());
  } else if (arg == "--receive-store") {
    in.receiveMemory = memoryName(arg, takeValue());
  } else if (arg == "--store-fill") {
    const std::string value = takeValue();
    const size_t eq = value.find('='), slash = value.find('/');
    // The equals sign must come before the slash: "SM=3/20" splits into memory "SM", used "3" and
    // size "20", while "SM/3=20" is refused.
    if (eq == std::string::npos || slash == std::string::npos || slash < eq)
      throw UsageError{"--store-fill takes MEM=USED/SIZE, e.g. SM=20/20"};
    // memoryName throws for anything but SM or ME; a reference to the chosen memory's fill is then
    // taken so that both numbers land in the same memory.
    modemsim::StoreFill& fill = memoryName(arg, value.substr(0, eq)) == "ME" ? in.me : in.sm;
    fill.used = static_cast<int>(number(arg, value.substr(eq + 1, slash - eq - 1), 99999));
    fill.size = static_cast<int>(number(arg, value.substr(slash + 1), 99999));
    // A size of zero, or more used than places, is refused; "ME=100/100" is a full store and
    // allowed. Naming the same memory twice keeps the last values.
    if (fill.size == 0 || fill.used > fill.size) throw UsageError{"--store-fill needs 0 < SIZE and USED <= SIZE"};
  } else if (arg == "--index-zero") {
    noValue();
    in.indexZero = true;
  } else if (arg == "--csms") {
    // The bound of 1 leaves 0 and 1 as the only values.
    in.csmsService = static_cast<int>(number(arg, takeValue(), 1));
  } else if (arg == "--cnma-wait") {
    in.ackWaitMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
  } else if (arg == "--arrival") {
    in.arrivalMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
  } else {
    return false;
  }
  // Reached only by the branches above, so a recognised option switches the inbound answers on
  // even when its value equals a default.
  in.enabled = true;
  return true;
}

// What parse returns: the options handed to VirtualModem, plus what main handles itself, which is
// the link path, the transcript file and the two flags that make main print and exit without
// serving.
struct Settings {
  modemsim::Options options;
  std::string link;
  std::string transcript;
  bool help = false;
  bool listProfiles = false;
};

Settings parse(int argc, char** argv) {
  Settings s;
  // The same one-day bound as in inboundOption.
  constexpr long long kMaxMs = 24LL * 3600 * 1000;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    // A long option written "--delay=500" is cut to "--delay" with "500" as its value; "--x="
    // gives an empty inline value. A short form such as "-h=1" is not split and ends as an unknown
    // option.
    if (const size_t eq = arg.find('='); startsWithDashes(arg) && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
    // An inline value is returned as is; otherwise the next argument is consumed by advancing the
    // shared index, so "--delay 500" uses two entries of argv and the loop goes on after the 500.
    // Any next argument is taken, even one that starts with dashes.
    auto takeValue = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    // Flags take nothing, so a form like "--silent=yes" is a usage error.
    auto noValue = [&] {
      if (inlineValue) throw UsageError{arg + " takes no value"};
    };

    // Options are tested in one chain; repeating an option overwrites its earlier value, except
    // --error, --slow and --ussd-line, which add to a collection.
    if (arg == "--link") {
      s.link = takeValue();
      if (s.link.empty()) throw UsageError{"--link needs a path"};
    } else if (arg == "--silent") {
      noValue();
      s.options.silent = true;
    } else if (arg == "--only-baud") {
      // Bounded at 4000000 bit/s, the same ceiling as --pace.
      s.options.onlyAtBaud = static_cast<int>(number(arg, takeValue(), 4000000));
    } else if (arg == "--no-echo") {
      noValue();
      s.options.echo = false;
    } else if (arg == "--error") {
      // Each --error adds one command text to the set; escapes are decoded first, so a command
      // containing a quote or a control byte can be named.
      s.options.errorCommands.insert(unescape(takeValue()));
    } else if (arg == "--delay") {
      s.options.replyDelayMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
    } else if (arg == "--split") {
      s.options.splitBytes = static_cast<int>(number(arg, takeValue(), 1 << 20));
    } else if (arg == "--split-gap") {
      s.options.splitGapMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
    } else if (arg == "--pace") {
      // number bounds the value only from above, so the 300 bit/s floor is checked right after.
      s.options.paceBitsPerSecond = static_cast<int>(number(arg, takeValue(), 4000000));
      if (s.options.paceBitsPerSecond < 300) throw UsageError{"--pace takes 300 to 4000000 bit/s"};
    } else if (arg == "--slow") {
      const std::string value = takeValue();
      // The last "=" splits, because the command may itself contain one: "AT+CMGR=5=6000" gives
      // command "AT+CMGR=5" and 6000 ms. An "=" in first place, as in "=6000", leaves no command
      // and is refused.
      const size_t equals = value.rfind('=');
      if (equals == std::string::npos || equals == 0) throw UsageError{"--slow takes CMD=MS, e.g. AT+CMGR=5=6000"};
      s.options.slowCommands.emplace_back(value.substr(0, equals),
                                          static_cast<int>(number(arg, value.substr(equals + 1), kMaxMs)));
    } else if (arg == "--leading-nul") {
      noValue();
      s.options.leadingNul = true;
    } else if (arg == "--unsolicited") {
      s.options.unsolicited = unescape(takeValue());
    } else if (arg == "--flood") {
      // Bounded at 2^32 bytes of garbage.
      s.options.floodBytes = static_cast<size_t>(number(arg, takeValue(), 1LL << 32));
    } else if (arg == "--hang-up-after") {
      s.options.hangUpAfter = static_cast<int>(number(arg, takeValue(), 1 << 30));
    } else if (arg == "--hang") {
      using Kind = modemsim::HangOptions::Kind;
      // Maps each word to a hang kind; --hang-after, --reboot-ms, --reappear-as and --imei fill
      // other fields of the same hang options.
      s.options.hang.kind = oneOf<Kind>(arg, takeValue(),
                                        {{"esc", Kind::Esc},
                                         {"reopen", Kind::Reopen},
                                         {"cfun", Kind::Cfun},
                                         {"reset", Kind::Reset},
                                         {"never", Kind::Never}});
    } else if (arg == "--hang-after") {
      s.options.hang.after = static_cast<int>(number(arg, takeValue(), 1 << 30));
    } else if (arg == "--reboot-ms") {
      s.options.hang.rebootMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
    } else if (arg == "--reappear-as") {
      s.options.hang.reappearAs = takeValue();
      if (s.options.hang.reappearAs.empty()) throw UsageError{"--reappear-as needs a path"};
    } else if (arg == "--imei") {
      const std::string imei = takeValue();
      // Only 14 to 16 decimal digits are accepted, so an empty value is refused as too short.
      if (imei.size() < 14 || imei.size() > 16 || imei.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{"--imei takes 14 to 16 digits"};
      s.options.hang.imei = imei;
    } else if (arg == "--transcript") {
      s.transcript = takeValue();
      if (s.transcript.empty()) throw UsageError{"--transcript needs a file name"};
    } else if (arg == "--profile") {
      s.options.profile = takeValue();
      // The name is looked up at once so that a misspelt profile fails here, with the known names
      // listed, before any pseudo-terminal exists.
      if (!modemsim::findProfile(s.options.profile))
        throw UsageError{"no profile \"" + s.options.profile + "\"; there are " + profileNames()};
    } else if (arg == "--list-profiles") {
      noValue();
      s.listProfiles = true;
    } else if (arg == "--sim") {
      using modemsim::SimState;
      s.options.knobs.sim = oneOf<SimState>(arg, takeValue(),
                                            {{"ready", SimState::Ready},
                                             {"pin", SimState::PinNeeded},
                                             {"puk", SimState::PukNeeded},
                                             {"absent", SimState::NotInserted}});
    } else if (arg == "--registration") {
      using modemsim::Registration;
      s.options.knobs.registration = oneOf<Registration>(arg, takeValue(),
                                                         {{"home", Registration::Home},
                                                          {"roaming", Registration::Roaming},
                                                          {"searching", Registration::Searching},
                                                          {"denied", Registration::Denied},
                                                          {"none", Registration::NotRegistered}});
    } else if (arg == "--signal") {
      // number caps the value at 99, and then 32 to 98 are refused: 31 and 99 pass, 50 does not.
      const int signal = static_cast<int>(number(arg, takeValue(), 99));
      if (signal > 31 && signal != 99) throw UsageError{"--signal takes 0 to 31, or 99 for unknown"};
      s.options.knobs.signal = signal;
    } else if (arg == "--sca") {
      // The service-centre number is stored as given, without any check.
      s.options.knobs.serviceCentre = takeValue();
    } else if (arg == "--refuse-pdu") {
      s.options.knobs.refuseCms = static_cast<int>(number(arg, takeValue(), 999));
      // Zero is refused, which leaves 1 to 999.
      if (s.options.knobs.refuseCms == 0) throw UsageError{"--refuse-pdu needs a +CMS ERROR code from 1 to 999"};
    } else if (arg == "--network") {
      noValue();
      // Each network option from here through --air also sets enabled, so any one of them is
      // enough to play the network; --network on its own turns it on with the defaults.
      s.options.knobs.network.enabled = true;
    } else if (arg == "--own-number") {
      const std::string own = takeValue();
      // A single leading "+" is skipped for the digit check: "+628123" checks "628123". One to
      // twenty digits must follow, so "+" alone or "++1" is refused.
      const size_t digitsFrom = own.compare(0, 1, "+") == 0 ? 1 : 0;
      if (own.size() <= digitsFrom || own.size() - digitsFrom > 20 ||
          own.find_first_not_of("0123456789", digitsFrom) != std::string::npos)
        throw UsageError{"--own-number takes digits with an optional leading +, not \"" + own + "\""};
      s.options.knobs.network.ownNumber = own;
      s.options.knobs.network.enabled = true;
    } else if (arg == "--report-delay") {
      s.options.knobs.network.reportDelayMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
      s.options.knobs.network.enabled = true;
    } else if (arg == "--report-status") {
      // Read through numberOrHex, so "0x40" and "64" set the same status.
      s.options.knobs.network.reportStatus = static_cast<int>(numberOrHex(arg, takeValue(), 255));
      s.options.knobs.network.enabled = true;
    } else if (arg == "--no-report") {
      noValue();
      s.options.knobs.network.reportsLost = true;
      s.options.knobs.network.enabled = true;
    } else if (arg == "--deliver-delay") {
      s.options.knobs.network.deliveryDelayMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
      s.options.knobs.network.enabled = true;
    } else if (arg == "--leftover-part") {
      noValue();
      s.options.knobs.network.leftoverPart = true;
      s.options.knobs.network.enabled = true;
    } else if (arg == "--foreign-flood") {
      s.options.knobs.network.foreignFlood = static_cast<int>(number(arg, takeValue(), 1000000));
      s.options.knobs.network.enabled = true;
    } else if (arg == "--air") {
      s.options.knobs.network.airDir = takeValue();
      const std::string& air = s.options.knobs.network.airDir;
      // The directory must grant write and search permission as access() reports it when the
      // option is parsed; the path is kept as given.
      if (::access(air.c_str(), W_OK | X_OK) != 0)
        throw UsageError{"--air takes a directory it can write, not \"" + air + "\""};
      s.options.knobs.network.enabled = true;
    } else if (arg == "--operator") {
      const std::string value = takeValue();
      // The split is at the last comma, so a name may contain commas: "A,B,51010" gives name "A,B"
      // and code "51010". The code needs 5 or 6 digits, a leading comma leaves no name and is
      // refused, and with no comma the empty code fails the length test.
      const size_t comma = value.rfind(',');
      const std::string code = comma == std::string::npos ? std::string() : value.substr(comma + 1);
      if (comma == 0 || code.size() < 5 || code.size() > 6 || code.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{"--operator takes NAME,MCCMNC, e.g. TELKOMSEL,51010"};
      s.options.knobs.operatorName = value.substr(0, comma);
      s.options.knobs.operatorCode = code;
    } else if (arg == "--iccid") {
      const std::string iccid = takeValue();
      // Only 18 to 20 decimal digits are accepted.
      if (iccid.size() < 18 || iccid.size() > 20 || iccid.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{"--iccid takes 18 to 20 digits"};
      s.options.knobs.iccid = iccid;
    } else if (arg == "--store") {
      const std::string value = takeValue();
      const size_t slash = value.find('/');
      // "19/20" gives used 19 and total 20; each side must be a decimal number of at most 99999,
      // and the check below refuses a total of zero or used above total.
      if (slash == std::string::npos) throw UsageError{"--store takes USED/TOTAL, e.g. 19/20"};
      s.options.knobs.storeUsed = static_cast<int>(number(arg, value.substr(0, slash), 99999));
      s.options.knobs.storeTotal = static_cast<int>(number(arg, value.substr(slash + 1), 99999));
      if (s.options.knobs.storeTotal == 0 || s.options.knobs.storeUsed > s.options.knobs.storeTotal)
        throw UsageError{"--store takes USED/TOTAL with 0 < TOTAL and USED <= TOTAL"};
    } else if (arg == "--pin-retries") {
      // Up to four counts fill pinRetries in order PIN, PUK, PIN2, PUK2; fewer leave the rest at
      // their defaults, so "5,8" sets PIN to 5 and PUK to 8. This loop's own counter shadows the
      // argument index and leaves it untouched. An empty field, as in "3,,3", is refused by
      // number.
      std::string rest = takeValue();
      for (int i = 0; i < 4 && !rest.empty(); ++i) {
        const size_t comma = rest.find(',');
        s.options.knobs.pinRetries[i] = static_cast<int>(number(arg, rest.substr(0, comma), 99));
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
      }
      // Text left after four counts means a fifth was given.
      if (!rest.empty()) throw UsageError{"--pin-retries takes at most four counts"};
    } else if (arg == "--ussd-reply") {
      s.options.knobs.ussd.reply = unescape(takeValue());
    } else if (arg == "--ussd-coding") {
      using modemsim::UssdCoding;
      s.options.knobs.ussd.coding = oneOf<UssdCoding>(
          arg, takeValue(), {{"text", UssdCoding::Text}, {"gsm7hex", UssdCoding::Gsm7Hex}, {"ucs2", UssdCoding::Ucs2}});
    } else if (arg == "--ussd-delay") {
      s.options.knobs.ussd.delayMs = static_cast<int>(number(arg, takeValue(), kMaxMs));
    } else if (arg == "--ussd-line") {
      // Each --ussd-line appends one decoded line, in command-line order.
      s.options.knobs.ussd.lines.push_back(unescape(takeValue()));
    } else if (arg == "--ussd-dcs") {
      s.options.knobs.ussd.dcs = static_cast<int>(number(arg, takeValue(), 255));
    } else if (arg == "--ussd-menu") {
      noValue();
      s.options.knobs.ussd.menu = true;
    } else if (arg == "--ussd-refuse") {
      noValue();
      s.options.knobs.ussd.refused = true;
    } else if (inboundOption(arg, takeValue, noValue, s.options.knobs.inbound)) {
    } else if (arg == "--help" || arg == "-h") {
      // "-h" is the only short form accepted.
      noValue();
      s.help = true;
    } else {
      throw UsageError{"unknown option \"" + arg + "\""};
    }
  }
  // --help and --list-profiles need no link, because main returns before serving for either.
  if (!s.help && !s.listProfiles && s.link.empty()) throw UsageError{"--link PATH is required"};
  return s;
}

}  // namespace

// Parses the command line, handles the two print-and-exit modes, then serves until a stop signal
// and finally writes the transcript; when both --help and --list-profiles are given, help is
// printed.
int main(int argc, char** argv) {
  Settings settings;
  try {
    // A usage error returns before any signal is blocked or any modem is created.
    settings = parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "kalvoran-modemsim: " << e.text << "\n" << kUsage;
    return kExitUsage;
  }
  if (settings.help) {
    std::cout << kUsage;
    return 0;
  }
  if (settings.listProfiles) {
    for (const modemsim::Profile& p : modemsim::builtInProfiles()) std::cout << p.name << "\n";
    return 0;
  }

  // Block the stop signals before the serving thread exists, so that it
  // inherits the mask and only sigwait() below ever sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  // SIGHUP is blocked and waited for as well, so a closing terminal also stops the program through
  // the same path as SIGTERM and SIGINT.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  modemsim::VirtualModem modem(settings.options);
  // When start fails, the reason from errorText goes to standard error and the exit status is 1;
  // nothing is printed on standard output, so no READY line appears.
  if (!modem.start(settings.link)) {
    std::cerr << "kalvoran-modemsim: " << modem.errorText() << "\n";
    return kExitFailure;
  }
  // std::endl flushes, so a parent reading standard output through a pipe gets the READY line as
  // soon as serving has begun.
  std::cout << "READY " << modem.slavePath() << " " << settings.link << std::endl;

  int signal = 0;
  // sigwait returns an error number instead of setting errno; the loop repeats until it returns 0,
  // with one of the three blocked signals stored in signal, whose value is not used.
  while (sigwait(&stopSignals, &signal) != 0) {
  }

  // A hang-up or an unplug does not end the program; only a signal does.
  modem.stop();
  // Stays 0 on a clean stop unless the transcript cannot be written.
  int status = 0;
  if (!settings.transcript.empty()) {
    // The transcript is read only after stop(); trunc replaces any old file, and binary mode keeps
    // bytes such as CR and NUL unchanged.
    std::ofstream out(settings.transcript, std::ios::binary | std::ios::trunc);
    const std::string bytes = modem.transcript();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Testing after close catches a failed open as well as a failed write or flush, since each
    // sets the stream's failure state.
    if (!out) {
      std::cerr << "kalvoran-modemsim: cannot write " << settings.transcript << "\n";
      status = kExitFailure;
    }
  }
  return status;
}
