/*
 * Builds the option table and the reader's rules, then turns an argument list into Settings. Each
 * table entry holds an option name, whether it takes a value, a value name, help text and a
 * setter. option() wraps the setter so that a thrown Wrong becomes the entry's returned error
 * text, and an empty string means the value was stored. readSettings passes the table and rules to
 * cli::readOptions, then checks for --link. usage() builds its help from the same table, so the
 * order of the entries is the order of the help lines.
 */
#include "tools/modemsim/ModemsimOptions.h"

#include "tools/modemsim/ModemsimStores.h"
#include "tools/modemsim/ModemsimValues.h"

namespace modemsim {

namespace {

using cli::Given;
using S = Settings;
// Switch options take no value; the noValueTaken message in rules() words the error when one is
// given anyway.
constexpr cli::Takes kFlag = cli::Takes::Nothing;
// Options that must be followed by a value; the missing message in rules() words the error when it
// is absent.
constexpr cli::Takes kValue = cli::Takes::Value;

// One entry: `set` stores the value, or throws a Wrong.
cli::Option<S> option(const char* name, cli::Takes takes, const char* valueName, const char* help,
                      void (*set)(S&, const Given&)) {
  // The plain function pointer is captured by value, so each entry carries its own setter. The
  // four pieces then go, in this order, into cli::Option's braced initialiser.
  return {name, takes,
          [set](S& settings, const Given& given) {
            // Only Wrong is caught here. Any other exception a setter throws passes straight out
            // of this lambda.
            try {
              set(settings, given);
              // An empty string is the success signal, so a setter must never throw a Wrong whose
              // text is empty.
              return std::string();
            } catch (const Wrong& wrong) {
              return wrong.text;
            }
          },
          valueName, help};
}

// In the order of the help; "-h" has no line of its own.
const std::vector<cli::Option<S>>& table() {
  // Built on the first call and kept for the rest of the run, so readSettings and usage() share
  // one table. Its order is the order of the help text, and "-h" comes last with empty help.
  static const std::vector<cli::Option<S>> options = {
      option("--link", kValue, "PATH", "make PATH a symlink to the modem's pseudo-terminal", setLink),
      option("--silent", kFlag, "", "never answer (nor echo) anything",
             [](S& s, const Given&) { s.options.silent = true; }),
      option("--only-baud", kValue, "RATE",
             "answer only while the line is set to RATE bit/s (a modem fixed at one speed)",
             [](S& s, const Given& g) { s.options.onlyAtBaud = count(g, 4000000); }),
      option("--no-echo", kFlag, "", "start with echo off (as after ATE0)",
             [](S& s, const Given&) { s.options.echo = false; }),
      option("--error", kValue, "CMD", "answer ERROR to CMD, exact text without \\r; \"*\" for all (repeatable)",
             [](S& s, const Given& g) { s.options.errorCommands.insert(unescaped(g)); }),
      option("--delay", kValue, "MS", "pause before every reply",
             [](S& s, const Given& g) { s.options.replyDelayMs = count(g, kMostMs); }),
      option("--split", kValue, "N", "send replies in writes of N bytes",
             [](S& s, const Given& g) { s.options.splitBytes = count(g, 1 << 20); }),
      option("--split-gap", kValue, "MS", "pause between those writes",
             [](S& s, const Given& g) { s.options.splitGapMs = count(g, kMostMs); }),
      option("--pace", kValue, "BITS", "send replies at BITS bit/s, ten bits a byte (115200: 11 bytes a millisecond)",
             [](S& s, const Given& g) {
               // count already refuses anything above 4000000 with its general too-large message,
               // so only the lower bound is left for the next line.
               s.options.paceBitsPerSecond = count(g, 4000000);
               // With the check above, the accepted range is 300 to 4000000. For example, --pace
               // 115200 passes both checks, while --pace 100 passes count but is refused here.
               if (s.options.paceBitsPerSecond < 300) throw Wrong{"--pace takes 300 to 4000000 bit/s"};
             }),
      option("--slow", kValue, "CMD=MS", "answer CMD (as a profile writes it, * for any run) MS late (repeatable)",
             setSlow),
      option("--leading-nul", kFlag, "", "start every reply with a NUL byte",
             [](S& s, const Given&) { s.options.leadingNul = true; }),
      option("--unsolicited", kValue, "TEXT",
             "send TEXT before every reply (\\r \\n \\t \\0 \\z \\\\ \\\" \\xHH understood)",
             [](S& s, const Given& g) { s.options.unsolicited = unescaped(g); }),
      option("--flood", kValue, "BYTES", "answer the first command with BYTES bytes of garbage",
             [](S& s, const Given& g) {
               // This calls number rather than count, because count casts to int and the bound
               // 1<<32 does not fit in an int. The long long result is cast straight to size_t.
               s.options.floodBytes = static_cast<size_t>(number(g.name, *g.value, 1LL << 32));
             }),
      option("--hang-up-after", kValue, "N", "close the pseudo-terminal after answering N commands",
             [](S& s, const Given& g) { s.options.hangUpAfter = count(g, 1 << 30); }),
      option("--hang", kValue, "KIND",
             "hang after --hang-after commands: esc (stuck at a prompt until ESC), reopen\n"
             "(silent until the line is dropped), cfun (message commands wedged until\n"
             "AT+CFUN=0 or 4, then 1), reset (wedged until a reboot command), never (dead)",
             setHang),
      option("--hang-after", kValue, "N", "the hang begins with the command after the first N (default 0)",
             [](S& s, const Given& g) { s.options.hang.after = count(g, 1 << 30); }),
      option("--reboot-ms", kValue, "MS", "a reboot command closes the pty; a new one appears MS later (default 1000)",
             [](S& s, const Given& g) { s.options.hang.rebootMs = count(g, kMostMs); }),
      option("--reappear-as", kValue, "PATH", "... under this link instead of --link, same identity",
             [](S& s, const Given& g) {
               // The path is stored first; an empty one is then refused with a Wrong, whose text
               // the wrapper returns as the option's error.
               s.options.hang.reappearAs = *g.value;
               if (g.value->empty()) throw Wrong{"--reappear-as needs a path"};
             }),
      option("--storage-mode-ms", kValue, "MS",
             "a reboot command closes the pty; MS later the device comes back in\n"
             "mass-storage mode: no tty appears again",
             [](S& s, const Given& g) { s.options.hang.storageModeMs = count(g, kMostMs); }),
      option("--imei", kValue, "DIGITS", "the IMEI AT+CGSN gives",
             [](S& s, const Given& g) { s.options.hang.imei = digits(g, 14, 16, "--imei takes 14 to 16 digits"); }),
      option("--transcript", kValue, "FILE", "on exit, write every byte received to FILE",
             [](S& s, const Given& g) {
               // The file name is kept in Settings itself, not in options, so the transcript is
               // handled outside the modem's options.
               s.transcript = *g.value;
               if (g.value->empty()) throw Wrong{"--transcript needs a file name"};
             }),
      option("--profile", kValue, "NAME", "speak like that device (--list-profiles names them)", setProfile),
      option("--list-profiles", kFlag, "", "print the profile names, one a line",
             [](S& s, const Given&) { s.listProfiles = true; }),
      option("--sim", kValue, "STATE", "ready, pin, puk or absent (default ready)", setSim),
      option("--registration", kValue, "STATE", "home, roaming, searching, denied or none (default home)",
             setRegistration),
      option("--signal", kValue, "N", "the +CSQ signal value, 0-31 or 99 for unknown (default 20)", setSignal),
      option("--sca", kValue, "NUMBER", "the service-centre number AT+CSCA? gives (default +6281100000)",
             [](S& s, const Given& g) { s.options.knobs.serviceCentre = *g.value; }),
      option("--refuse-pdu", kValue, "CODE", "refuse every submitted PDU with +CMS ERROR: CODE",
             [](S& s, const Given& g) {
               // count allows 0 to 999, and the next line then refuses 0, so a code from 1 to 999
               // is what remains.
               s.options.knobs.refuseCms = count(g, 999);
               if (s.options.knobs.refuseCms == 0) throw Wrong{"--refuse-pdu needs a +CMS ERROR code from 1 to 999"};
             }),
      option("--network", kFlag, "", "play the network: status reports, messages to the own number",
             [](S& s, const Given&) { network(s); }),
      option("--own-number", kValue, "NUMBER", "the modem's number: AT+CNUM gives it, messages to it come back",
             [](S& s, const Given& g) {
               // The own number is validated before the network is switched on. A refused number
               // therefore throws before network() runs.
               setOwnNumber(s, g);
               // Giving an own number turns the network on, just as every other network option
               // does through network(). network() only sets enabled, so the order of options on
               // the line does not matter for this.
               network(s);
             }),
      option("--report-delay", kValue, "MS", "a requested status report comes this long after the PDU (default 1000)",
             [](S& s, const Given& g) { network(s).reportDelayMs = count(g, kMostMs); }),
      option(
          "--report-status", kValue, "CODE", "the reports' TP-Status, 0-255, 0x.. for hex (default 0, delivered)",
          [](S& s, const Given& g) { network(s).reportStatus = static_cast<int>(numberOrHex(g.name, *g.value, 255)); }),
      option("--no-report", kFlag, "", "the network never sends a requested status report",
             [](S& s, const Given&) { network(s).reportsLost = true; }),
      option("--deliver-delay", kValue, "MS",
             "a message to the own number arrives this long after the PDU (default 500)",
             [](S& s, const Given& g) { network(s).deliveryDelayMs = count(g, kMostMs); }),
      option("--leftover-part", kFlag, "",
             "a message in parts to the own number comes after an older part 1 with its reference",
             [](S& s, const Given&) { network(s).leftoverPart = true; }),
      option("--foreign-flood", kValue, "N", "each PDU is followed at once by N messages from +6285550000",
             [](S& s, const Given& g) { network(s).foreignFlood = count(g, 1000000); }),
      option("--air", kValue, "DIR",
             "share a virtual network through DIR: a message to another modem's --own-number\n"
             "arrives at that modem (each modem of the network given the same DIR)",
             setAir),
      option("--operator", kValue, "NAME,MCCMNC", "the operator AT+COPS? gives (default TELKOMSEL,51010)", setOperator),
      option("--iccid", kValue, "DIGITS", "the SIM's ICCID, 18 to 20 digits (AT+CCID, AT^ICCID?, AT+CRSM)",
             [](S& s, const Given& g) { s.options.knobs.iccid = digits(g, 18, 20, "--iccid takes 18 to 20 digits"); }),
      option("--store", kValue, "USED/TOTAL", "the message store AT+CPMS? gives, e.g. 19/20", setStore),
      option("--pin-retries", kValue, "P[,U,P2,U2]", "tries left for PIN, PUK, PIN2, PUK2 (default 3,10,3,10)",
             setPinRetries),
      option("--ussd-reply", kValue, "TEXT",
             "the network's answer to a USSD request (default \"Sisa pulsa Anda Rp 10.000\")",
             [](S& s, const Given& g) { s.options.knobs.ussd.reply = unescaped(g); }),
      option("--ussd-coding", kValue, "KIND", "how the modem writes it: text, gsm7hex (packed, Huawei) or ucs2",
             setUssdCoding),
      option("--ussd-delay", kValue, "MS", "the answer comes this long after the request's OK (default 500)",
             [](S& s, const Given& g) { s.options.knobs.ussd.delayMs = count(g, kMostMs); }),
      option("--ussd-dcs", kValue, "N", "the data coding scheme written on the answer (default 15, 72 for ucs2)",
             [](S& s, const Given& g) { s.options.knobs.ussd.dcs = count(g, 255); }),
      option("--ussd-line", kValue, "LINE",
             "send LINE (escapes as in --ussd-reply) instead of the answer; repeat for more",
             [](S& s, const Given& g) { s.options.knobs.ussd.lines.push_back(unescaped(g)); }),
      option("--ussd-menu", kFlag, "", "the answer leaves the session open (+CUSD: 1)",
             [](S& s, const Given&) { s.options.knobs.ussd.menu = true; }),
      option("--ussd-refuse", kFlag, "", "the network refuses USSD (+CUSD: 4)",
             [](S& s, const Given&) { s.options.knobs.ussd.refused = true; }),
      option("--cnmi", kValue, "M,MT,BM,DS,BFR",
             "where the firmware sends arrivals (AT+CNMI?), or none; starts the inbound answers", setCnmi),
      option("--cnmi-locked", kFlag, "", "AT+CNMI=... answers OK and changes nothing (the firmware keeps its own)",
             [](S& s, const Given&) { inbound(s).cnmiLocked = true; }),
      option("--read-store", kValue, "MEM", "the memory AT+CPMS? reads and deletes in: SM or ME (default SM)",
             [](S& s, const Given& g) { inbound(s).readMemory = memoryName(g.name, *g.value); }),
      option("--receive-store", kValue, "MEM",
             "the memory new messages are stored in and announced from: SM or ME (default SM)",
             [](S& s, const Given& g) { inbound(s).receiveMemory = memoryName(g.name, *g.value); }),
      option("--store-fill", kValue, "MEM=USED/SIZE",
             "messages already in a memory and its size (default SM=0/20, ME=0/100)", setStoreFill),
      option("--index-zero", kFlag, "", "the store numbers its places from 0",
             [](S& s, const Given&) { inbound(s).indexZero = true; }),
      option("--csms", kValue, "SERVICE", "AT+CSMS? service, 0 or 1; 1: a routed +CMT needs AT+CNMA (default 0)",
             [](S& s, const Given& g) { inbound(s).csmsService = count(g, 1); }),
      option("--cnma-wait", kValue, "MS",
             "without AT+CNMA, the network sends a +CMT again after MS, twice (default 2000)",
             [](S& s, const Given& g) { inbound(s).ackWaitMs = count(g, kMostMs); }),
      option("--arrival", kValue, "MS", "a message from +6285551234567 arrives MS after the first AT+CPMS?",
             [](S& s, const Given& g) { inbound(s).arrivalMs = count(g, kMostMs); }),
      option("--help", kFlag, "", "show this text", [](S& s, const Given&) { s.help = true; }),
      option("-h", kFlag, "", "", [](S& s, const Given&) { s.help = true; }),
  };
  return options;
}

// The reader's rules are built once by an immediately called lambda. Bare operands are refused,
// values may also be given inline, and the three error texts are fixed.
const cli::Rules& rules() {
  static const cli::Rules rules = [] {
    cli::Rules r;
    r.operands = cli::Operands::Refuse;
    r.inlineValues = true;
    // For example, an unrecognised --foo yields the error text: unknown option "--foo".
    r.unknown = [](const std::string& name) { return "unknown option \"" + name + "\""; };
    r.missing = [](const std::string& name) { return name + " needs a value"; };
    r.noValueTaken = [](const std::string& name) { return name + " takes no value"; };
    return r;
  }();
  return rules;
}

}  // namespace

// An error from the reader is returned unchanged. Otherwise the one rule that spans several
// options is checked, so readSettings returns an empty string only when both steps pass.
std::string readSettings(const std::vector<std::string>& arguments, Settings& settings) {
  const cli::Reading reading = cli::readOptions(arguments, table(), rules(), settings);
  if (!reading.error.empty()) return reading.error;
  // This runs after every argument has been read, so --link may appear anywhere. --help or
  // --list-profiles alone needs no link, because neither one serves a modem.
  if (!settings.help && !settings.listProfiles && settings.link.empty()) return "--link PATH is required";
  return {};
}

const std::string& usage() {
  // The help lines come from the same table the reader uses, so the help cannot drift from the
  // accepted options. The text is built once, on the first call.
  static const std::string text = "usage: kalvoran-modemsim --link PATH [options]\n" + cli::helpLines(table()) +
                                  "Prints \"READY <slave> <link>\" once serving; runs until SIGTERM or SIGINT.\n";
  return text;
}

}  // namespace modemsim
