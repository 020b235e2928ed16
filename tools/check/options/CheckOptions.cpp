/*
 * Holds the --help text and turns the self-test's command line into CheckOptions. parseArguments
 * first looks for "--ports scan" among the options, then hands the arguments to cli::readOptions
 * with one table. That table holds this file's entries and, after them, the recovery options,
 * which store into the recover member. Each store function writes into a Line, which is
 * CheckOptions plus two fields needed only while reading, and returns an empty string or the error
 * text. The operands become ITEMS, and together() then checks the options against each other; the
 * table and the rules are each built once, on first use, in a function-local static.
 */
#include "tools/check/options/CheckOptions.h"

#include "tools/cli/OptionTable.h"
#include "tools/check/replies/BalancePattern.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/replies/UssdReplies.h"

namespace check {

// Printed by main for --help; it lists --map twice because here setMap takes it only with --ports
// scan, while a line with --scan among its options is parsed by parseScanArguments and never
// reaches this file.
const char* const kUsage =
    "Usage: kalvoran-check [options] ITEMS [ITEMS...]\n"
    "       kalvoran-check --scan [--json] [--jobs N] [--map DIR [--map-by slot|sim]] [DEVICE...]\n"
    "\n"
    "Runs the modem self-test of the Kalvoran window (START TEST) without\n"
    "showing the window, prints its verdicts and exits with a status a\n"
    "script can test. ITEMS is the window's first argument: key=value items\n"
    "joined by \"#\", with the keys com, baudrate, handshake and modem, e.g.\n"
    "\"com=4#baudrate=115200#handshake=2#modem=WAVECOM\". Each ITEMS is one\n"
    "modem on its own port; all are checked at the same time, in one process.\n"
    "\n"
    "Options:\n"
    "  --json                print JSON (one object per port) instead of text\n"
    "  --prometheus          print the Prometheus text exposition format\n"
    "  --health              after a self-test that got past the echo-off step,\n"
    "                        ask the modem AT+CGMI, AT+CGMM, AT+CGMR, AT+CGSN,\n"
    "                        AT+CPIN?, AT+CIMI, AT+CREG?, AT+CSQ and AT+CSCA?,\n"
    "                        then the operator (AT+COPS?), the ICCID (AT+CCID\n"
    "                        or its vendor forms), the message store (AT+CPMS?)\n"
    "                        and the PIN tries left (AT+CPINR or AT^CPIN?)\n"
    "  --ussd CODE           after a self-test that got past the echo-off step,\n"
    "                        send the USSD CODE (digits, *, # and + only, e.g.\n"
    "                        \"*888#\"), wait up to 30 s for the network's answer\n"
    "                        and report its text and the balance in it; the exit\n"
    "                        status does not change\n"
    "  --balance-pattern REGEX  with --ussd: the balance is REGEX's first group\n"
    "                        (ECMAScript), its second, if any, the currency\n"
    "  --ports LIST          check the ports of LIST (\"4-7,9,12\") with the rest\n"
    "                        of one ITEMS (its com item is overridden)\n"
    "  --ports scan          the same for the ports where --scan finds a modem:\n"
    "                        on Linux the COMn of the KALVORAN_PORTS folder (else\n"
    "                        the /dev/ttyS* it lists), on Windows every COM port;\n"
    "                        exit 6 when no modem answers on any\n"
    "  --map DIR             with --ports scan: the ports of the map in DIR that\n"
    "                        --scan --map DIR made (its COMn links on Linux)\n"
    "  --jobs N              check at most N ports at once (default: 64)\n"
    "  --repeat N            run the self-test N times per port, the port\n"
    "                        opened afresh each time; report failures per test\n"
    "  --output FILE         write the report to FILE atomically (a temporary\n"
    "                        file in its folder, then renamed over FILE)\n"
    "  --send NUMBER [TEXT]  after three SUCCESS verdicts, send TEXT (or the\n"
    "                        window's fixed test text) to NUMBER, as the\n"
    "                        window's test send does; neither may be empty\n"
    "                        (with several ITEMS, \"--send NUMBER --\" sends\n"
    "                        the fixed text)\n"
    "  --wait-report SECONDS with --send: route the modem's status reports to\n"
    "                        kalvoran-check (AT+CNMI) before the send and wait up\n"
    "                        to SECONDS (1 to 3600) for the network's report on\n"
    "                        each part; exit 3 unless every part was delivered\n"
    "  --loopback [NUMBER]   after three SUCCESS verdicts, send a message with a\n"
    "                        unique token to NUMBER, or to the modem's own number\n"
    "                        as AT+CNUM gives it, wait for it to come back, check\n"
    "                        the token and delete it from the modem's store\n"
    "                        (AT+CMGD of its places only); exit 3 unless it came\n"
    "  --wait SECONDS        with --loopback, --pair or --pairs: how long to\n"
    "                        wait (1 to 3600, default 60)\n"
    "  --text TEXT           with --loopback: the text before the token\n"
    "  --receive SECONDS     after three SUCCESS verdicts, wait up to SECONDS\n"
    "                        (1 to 3600) for any message to arrive: announced\n"
    "                        (+CMTI, +CDSI), routed (+CMT, acknowledged only\n"
    "                        where AT+CSMS? says so) or counted in the store\n"
    "                        (AT+CPMS? every 3 s); reads and deletes nothing;\n"
    "                        exit 5 when nothing came\n"
    "  --show-sender         with --receive: the sender whole, not masked to\n"
    "                        its last four digits\n"
    "  --pair A:B[=NUMBER]   with --ports: after three SUCCESS verdicts on both,\n"
    "                        port A sends a message with a unique token to B's\n"
    "                        number (NUMBER, else B's AT+CNUM; 7 digits at least)\n"
    "                        and B waits --wait SECONDS for it, then deletes it\n"
    "                        (its places only); repeatable; exit 3 on the end\n"
    "                        that failed: A's send, or B's way in\n"
    "  --pairs ring          with --ports: every port sends to the next one, the\n"
    "                        last to the first, all at once, as --pair does\n"
    "  --scan [DEVICE...]    instead of a self-test: probe the serial devices\n"
    "                        (without DEVICE: /dev/ttyUSB*, /dev/ttyACM* and the\n"
    "                        /dev/ttyS* with a real UART; on Windows every COM\n"
    "                        port) all at once with one AT at 115200, then one at\n"
    "                        9600, and print one line per device: whether it\n"
    "                        answers, its USB device and interface, and for a\n"
    "                        modem its manufacturer, model, IMEI, IMSI and ICCID;\n"
    "                        with --json one object per device, with --jobs N at\n"
    "                        most N devices at once\n"
    "  --map DIR             with --scan: on Linux write DIR/COMn links, one per\n"
    "                        modem, to its /dev/serial/by-path name, numbered\n"
    "                        as the map file in DIR remembers; on Windows keep\n"
    "                        only that file; report new, gone and moved modems\n"
    "  --map-by slot|sim     with --map: the USB slot keeps the number (the\n"
    "                        default), or the SIM's ICCID does\n"
    "  --trace               write the AT conversation to standard error\n"
    "  --recover             for a port whose self-test fails: sort the fault into\n"
    "                        a class and climb the ladder (escape, reopen,\n"
    "                        data-escape, radio, reboot) until a step mends it,\n"
    "                        then check the mended modem (\"When a modem hangs\")\n"
    "  --recover-up-to STEP  the highest step allowed (default reboot; usb-reset,\n"
    "                        usb-reauth and port-power only when named)\n"
    "  --recover-state DIR   the limits' state, one file per IMEI (else ICCID)\n"
    "  --recover-dry-run     print the class and the plan, send nothing more\n"
    "  --reboot-wait SECONDS how long to look for a rebooted modem (default 120)\n"
    "  --before-reset CMD    run CMD (no shell) before every step from radio up;\n"
    "  --after-reset CMD     and after it; KALVORAN_PORT, KALVORAN_IMEI and\n"
    "                        KALVORAN_ICCID in its environment, 60 s at most\n"
    "  --port-power-map FILE the hub ports port-power may switch, one line each:\n"
    "                        COMn, the hub's USB name, its port (COM4 1-1 2)\n"
    "  --help                print this text and exit\n"
    "  --                    end of the options\n"
    "Qt's own options (-platform NAME and the like) may come first; without\n"
    "one, and without QT_QPA_PLATFORM, no display is used.\n"
    "\n"
    "Output for one ITEMS: \"AT: \", \"Reading SMS: \", \"Sending SMS: \" with\n"
    "SUCCESS, FAILED or none (the field holds no verdict: the run stopped\n"
    "before it, or an error message took its place), then \"AT field: \" with\n"
    "the AT field's final text, control bytes escaped, and with --send\n"
    "\"Test send: OK\", \"Test send: FAILED\" or \"Test send: skipped\" (the\n"
    "self-test failed), and \"Reason: \" with why the run could not test or the\n"
    "send failed (the port could not be opened and why, no echo-off, the\n"
    "number or text refused).\n"
    "With --json: {\"port\", \"model\", \"at\", \"reading\", \"sending\" (\"SUCCESS\",\n"
    "\"FAILED\" or null), \"atField\" (exact), \"reason\" (text or null),\n"
    "\"durationMs\"}, and with --send\n"
    "\"send\": {\"number\", \"result\" (true or false), \"durationMs\"} when it ran.\n"
    "With --wait-report a \"Delivery: \" line per part (delivered, pending,\n"
    "failed or no report, with the discharge time and the status in words), in\n"
    "JSON \"delivery\": {\"confirmed\", \"parts\": [...]}; with --loopback\n"
    "\"Loopback: OK, ...\" or \"Loopback: FAILED\" and its lines, in JSON\n"
    "\"loopback\": {\"returned\", \"token\", \"roundTripMs\", ...}.\n"
    "With several ports, --ports, --health or --repeat: a \"Port: \" line\n"
    "before each port's lines, the health and repeat lines after them, and a\n"
    "last summary line (\"12 ports: 10 work, 1 failed a test, 1 no modem\");\n"
    "with --json one object per line, each with \"exitCode\" and \"opened\" too,\n"
    "\"repeat\" with --repeat and \"health\" with --health.\n"
    "\n"
    "Exit status (with several ports the worst: 64 > 4 > 5 > 3 > 2 > 1 > 0):\n"
    "  0   all three verdicts SUCCESS (and the test send, when asked for, OK)\n"
    "  1   a test FAILED\n"
    "  2   the port could not be opened, the modem took no echo-off command,\n"
    "      the run did not end, or an unhandled error was reported\n"
    "  3   the test send failed, a part's delivery was not confirmed\n"
    "      (--wait-report), or the loopback message did not come back\n"
    "  4   the self-test passed, but --health shows the modem cannot send now\n"
    "  64  the command line is wrong, or a port is named twice\n"
    "  5   --receive: nothing arrived within its SECONDS\n"
    "  6   --ports scan: no modem answers on any port scanned; nothing checked\n"
    "  130, 143  interrupted by SIGINT or SIGTERM: the finished ports are printed\n"
    "\n"
    "Trace lines: the milliseconds since the start, with several ports the\n"
    "port text in brackets, TX (written to the modem) or RX (read from it), and\n"
    "the bytes in double quotes, with \\r, \\n, \\0, \\z (Ctrl-Z), \\\", \\\\ and\n"
    "\\xHH for any other control byte or byte above 126.\n";

namespace {

using cli::Given;
using cli::Takes;

// Upper bound for --jobs and --repeat: with countValue, "1000000" is taken and "1000001" is
// refused.
constexpr int kMostCount = 1000000;
// Upper bound for every option counted in seconds: --wait-report, --wait and --receive.
constexpr int kMostWaitSeconds = 3600;

// The line as it is read: the options, and what the checks after the
// reading need to know of it.
struct Line : CheckOptions {
  // Set by --wait's entry, so together() can tell a --wait on the line from whatever loopbackWait
  // held before reading.
  bool waitGiven = false;
  // Filled by portsByScan before any option is read, so setMap sees it even when --map comes
  // before --ports scan.
  bool byScan = false;  // "--ports scan" is among the options: --map goes with it
};

// An empty argument is no option; parseArguments uses this to refuse an option found after the
// first ITEMS.
bool isOption(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

// Only spaces make text blank, and so does the empty string: "  " and "" are blank, while a tab is
// not.
bool isBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// No options, only the error, which is what tells the caller the line was refused.
ParsedArguments wrong(const std::string& error) { return {std::nullopt, error}; }

// A count option's value: a decimal number from 1 to `highest`, without a leading 0.
std::optional<int> countValue(const std::optional<std::string>& text, int highest) {
  // The leading-0 test also refuses "0" itself; "64" gives 64, "064" is refused, and a value
  // cli::decimal cannot give is refused as well.
  if (!text || !cli::isDigits(*text) || (*text)[0] == '0') return std::nullopt;
  const std::optional<long long> value = cli::decimal(*text);
  if (!value || *value > highest) return std::nullopt;
  return static_cast<int>(*value);
}

// Stores a count from 1 to `highest` with `set`, or says that the option needs `what`.
template <typename Set>
std::string counted(const Given& given, int highest, const char* what, Set set) {
  const std::optional<int> value = countValue(given.value, highest);
  // For example, --jobs 0 gives "--jobs needs a number from 1 to 1000000".
  if (!value) return given.name + " needs " + what + " from 1 to " + std::to_string(highest);
  set(*value);
  return {};
}

// A count from 1 to `highest` into `member`.
template <typename Member>
cli::Store<Line> count(Member CheckOptions::*member, int highest, const char* what) {
  // The member pointer is captured by value, so each table entry keeps its own target in the
  // Line's CheckOptions part.
  return [=](Line& line, const Given& given) {
    return counted(given, highest, what, [&](int value) { line.*member = value; });
  };
}

bool anyText(const std::string&) { return true; }
bool notEmpty(const std::string& text) { return !text.empty(); }

// A text into `member` when `good` takes it; else `wrong`.
cli::Store<Line> text(std::optional<std::string> CheckOptions::*member, bool (*good)(const std::string&),
                      const char* wrong) {
  return [=](Line& line, const Given& given) {
    // A missing value and one that `good` refuses give the same fixed message, and the member is
    // left as it was.
    if (!given.value || !good(*given.value)) return std::string(wrong);
    line.*member = *given.value;
    return std::string();
  };
}

cli::Store<Line> flag(bool CheckOptions::*member) {
  // The option takes nothing, so the Given is not looked at.
  return [member](Line& line, const Given&) {
    line.*member = true;
    return std::string();
  };
}

std::string setSend(Line& line, const Given& given) {
  // The NUMBER is the option's value; TEXT comes from maybeMore and may be absent, in which case
  // send.text stays empty.
  if (!given.value) return "--send needs a NUMBER";
  TestSend send;
  send.number = *given.value;
  if (isBlank(send.number)) return "--send needs a NUMBER that is not empty";
  // An absent TEXT is allowed, but a TEXT that is there and empty is refused.
  send.text = given.maybeMore();
  if (send.text && send.text->empty()) return "--send needs a TEXT that is not empty";
  // The send is stored only once both checks pass, so a refused --send leaves line.send as it was.
  line.send = send;
  return {};
}

std::string setLoopback(Line& line, const Given& given) {
  // With no value, loopback still becomes an engaged optional holding "", so together() counts
  // --loopback as given even without a NUMBER.
  line.loopback = given.value.value_or(std::string());
  if (!line.loopback->empty() && isBlank(*line.loopback)) return "--loopback needs a NUMBER that is not blank, or none";
  return {};
}

std::string setBalancePattern(Line& line, const Given& given) {
  // A missing value is given the fault "it is missing"; that also makes the dereference of
  // given.value below reached only when a value exists.
  const auto fault = given.value ? balancePatternFault(*given.value) : std::optional<std::string>("it is missing");
  if (fault)
    return "--balance-pattern needs a REGEX with a group, such as \"Rp ?([0-9.,]+)\", in RE2's syntax (" +
           displayText(*fault) + ")";
  line.balancePattern = *given.value;
  return {};
}

std::string setPair(Line& line, const Given& given) {
  // `why` starts as the general form; it is handed to parsePairOption along with the value and is
  // what is returned when no pair comes back.
  std::string why = "--pair needs A:B[=NUMBER]";
  const auto pair = given.value ? parsePairOption(*given.value, why) : std::nullopt;
  if (!pair) return why;
  // --pair may be repeated: each one adds a pair, in the order given.
  line.pairs.push_back(*pair);
  return {};
}

std::string setPairs(Line& line, const Given& given) {
  // Only the exact word ring is taken; any other value, or none, is refused.
  if (!given.value || *given.value != "ring") return "--pairs takes ring";
  line.pairsRing = true;
  return {};
}

std::string scanOnly(Line&, const Given& given) {
  return given.name + " goes with --scan, such as kalvoran-check --scan --map DIR";
}

// --map DIR with --ports scan: the map's ports; the scan's option otherwise.
std::string setMap(Line& line, const Given& given) {
  // Without "--ports scan" on the line, --map is refused here as the scan's option.
  if (!line.byScan) return scanOnly(line, given);
  if (!given.value) return "--map needs a folder, such as --ports scan --map /var/lib/kalvoran/ports";
  line.scanMap = *given.value;
  return {};
}

// One entry per option; the help is kUsage's. --map and --map-by are the
// scan's (--map also goes with --ports scan).
std::vector<cli::Option<Line>> checkTable() {
  // --help's Stop ends the reading, and parseArguments then returns without asking for ITEMS;
  // --map-by always refuses here because a line with --scan among its options is parsed elsewhere.
  return {
      {"--help", Takes::Stop, flag(&CheckOptions::help)},
      {"--json", Takes::Nothing, flag(&CheckOptions::json)},
      {"--prometheus", Takes::Nothing, flag(&CheckOptions::prometheus)},
      {"--health", Takes::Nothing, flag(&CheckOptions::health)},
      {"--trace", Takes::Nothing, flag(&CheckOptions::trace)},
      {"--ports", Takes::Value, text(&CheckOptions::ports, anyText, "--ports needs a LIST")},
      {"--jobs", Takes::Value, count(&CheckOptions::jobs, kMostCount, "a number")},
      {"--repeat", Takes::Value, count(&CheckOptions::repeat, kMostCount, "a number")},
      {"--output", Takes::Value, text(&CheckOptions::output, notEmpty, "--output needs a FILE")},
      {"--wait-report", Takes::Value, count(&CheckOptions::waitReport, kMostWaitSeconds, "SECONDS")},
      {"--wait", Takes::Value,
       [](Line& l, const Given& g) {
         // The wrapper only marks that --wait was given, then reads the value as any count does.
         l.waitGiven = true;
         return count(&CheckOptions::loopbackWait, kMostWaitSeconds, "SECONDS")(l, g);
       }},
      {"--loopback", Takes::Maybe, setLoopback},
      {"--text", Takes::Value, text(&CheckOptions::loopbackText, notEmpty, "--text needs a TEXT that is not empty")},
      {"--receive", Takes::Value, count(&CheckOptions::receive, kMostWaitSeconds, "SECONDS")},
      {"--show-sender", Takes::Nothing, flag(&CheckOptions::showSender)},
      {"--pair", Takes::Value, setPair},
      {"--pairs", Takes::Value, setPairs},
      {"--ussd", Takes::Value,
       text(&CheckOptions::ussd, isSafeUssdCode,
            "--ussd needs a CODE of 1 to 32 digits, *, # and +, such as \"*888#\"")},
      {"--balance-pattern", Takes::Value, setBalancePattern},
      {"--send", Takes::Value, setSend},
      {"--map", Takes::Word, setMap},
      {"--map-by", Takes::Nothing, scanOnly},
  };
}

const std::vector<cli::Option<Line>>& table() {
  // The recovery options go after this file's entries, adapted by cli::within so their stores
  // write into line.recover.
  static const std::vector<cli::Option<Line>> options = [] {
    std::vector<cli::Option<Line>> all = checkTable();
    for (cli::Option<Line>& option : cli::within<Line>(&CheckOptions::recover, recovery::recoverOptionTable()))
      all.push_back(std::move(option));
    return all;
  }();
  return options;
}

const cli::Rules& rules() {
  static const cli::Rules rules = [] {
    cli::Rules r;
    r.operands = cli::Operands::End;
    // For example "--foo" is refused as "unknown option --foo", the name shown through
    // displayText.
    r.unknown = [](const std::string& name) { return "unknown option " + displayText(name); };
    return r;
  }();
  return rules;
}

// What is wrong with the options together; empty when nothing.
std::string together(const Line& line) {
  // The first rule that fails is the one reported, so with --json, --prometheus and a
  // --wait-report without --send, only the JSON one is named; scanMap can be set while ports
  // differs because byScan comes from the pre-scan, while ports holds the value the reading
  // stored.
  if (!line.scanMap.empty() && line.ports != kPortsByScan)
    return "--map goes with --scan, such as kalvoran-check --scan --map DIR";
  if (line.json && line.prometheus) return "--json and --prometheus exclude each other";
  if (line.waitReport && !line.send) return "--wait-report needs --send";
  const bool paired = line.pairsRing || !line.pairs.empty();
  // --text is tied only to --loopback; the next rule lets --wait go with --pair or --pairs as
  // well.
  if (line.loopbackText && !line.loopback) return "--wait and --text need --loopback";
  if (line.waitGiven && !line.loopback && !paired) return "--wait and --text need --loopback (--wait: or --pair)";
  if (paired && !line.ports) return "--pair and --pairs need --ports";
  if (line.pairsRing && !line.pairs.empty()) return "--pair and --pairs ring exclude each other";
  // A paired run sends its own token messages, so it takes neither a loopback nor a test send.
  if (paired && (line.loopback || line.send)) return "--pair and --pairs exclude --loopback and --send";
  if (line.loopback && line.send) return "--loopback and --send exclude each other";
  if (line.balancePattern && !line.ussd) return "--balance-pattern needs --ussd";
  if (line.showSender && !line.receive) return "--show-sender needs --receive";
  // The recovery options' own rules are checked last, after every rule above has passed.
  return recovery::recoverOptionsError(line.recover);
}

// Whether the options hold "--ports scan", wherever among them: --map
// goes with it.
bool portsByScan(const std::vector<std::string>& arguments) {
  // The search ends at "--", since after it an argument is ITEMS; ["--ports", "scan"] gives true,
  // ["--", "--ports", "scan"] gives false, and a --ports that comes last has no value to match.
  for (size_t i = 0; i + 1 < arguments.size() && arguments[i] != "--"; ++i)
    if (arguments[i] == "--ports" && arguments[i + 1] == kPortsByScan) return true;
  return false;
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
  Line line;
  // Worked out before the reading, because setMap needs it whatever the order of --map and
  // --ports.
  line.byScan = portsByScan(arguments);
  const cli::Reading reading = cli::readOptions(arguments, table(), rules(), line);
  if (!reading.error.empty()) return wrong(reading.error);
  // The copy keeps only the CheckOptions part; waitGiven and byScan stay in `line`, which
  // together() still reads.
  CheckOptions options = line;
  // A stopped reading is --help: it needs no ITEMS and skips the checks below.
  if (reading.stopped) return {options, std::string()};
  if (reading.operands.empty()) return wrong("ITEMS missing");
  options.allItems = reading.operands;
  options.items = options.allItems.front();
  // Every operand after the first is checked, and one that starts with '-' is refused, so an
  // option written after ITEMS is never silently read as another modem.
  for (size_t later = 1; later < options.allItems.size(); ++later)
    if (isOption(options.allItems[later]))
      return wrong("options come before ITEMS, found " + displayText(options.allItems[later]) + " after them");
  // With --ports, the single ITEMS is the pattern every listed port is checked with, so a second
  // one is refused.
  if (options.ports && options.allItems.size() > 1)
    return wrong("--ports takes one ITEMS, found also " + displayText(options.allItems[1]));
  // Given `line` rather than `options`, since the rules need waitGiven.
  if (const std::string error = together(line); !error.empty()) return wrong(error);
  return {options, std::string()};
}

}  // namespace check
