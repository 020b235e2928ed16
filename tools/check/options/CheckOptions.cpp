#include "tools/check/options/CheckOptions.h"

#include "tools/check/replies/BalancePattern.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/replies/UssdReplies.h"

namespace check {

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
    "  130, 143  interrupted by SIGINT or SIGTERM: the finished ports are printed\n"
    "\n"
    "Trace lines: the milliseconds since the start, with several ports the\n"
    "port text in brackets, TX (written to the modem) or RX (read from it), and\n"
    "the bytes in double quotes, with \\r, \\n, \\0, \\z (Ctrl-Z), \\\", \\\\ and\n"
    "\\xHH for any other control byte or byte above 126.\n";

namespace {

constexpr int kMostCount = 1000000;
constexpr int kMostWaitSeconds = 3600;

bool isOption(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

bool isBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

ParsedArguments wrong(const std::string& error) { return {std::nullopt, error}; }

// A count option's value: a decimal number from 1 to `highest`.
std::optional<int> countValue(const std::string& text, int highest) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos || text[0] == '0')
    return std::nullopt;
  const int value = std::stoi(text);
  if (value > highest) return std::nullopt;
  return value;
}

// The value of the option at i, which must follow it.
const std::string* valueOf(const std::vector<std::string>& arguments, size_t& i) {
  if (i + 1 >= arguments.size()) return nullptr;
  return &arguments[++i];
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
  CheckOptions options;
  bool waitGiven = false;
  size_t i = 0;
  for (; i < arguments.size() && isOption(arguments[i]); ++i) {
    const std::string& option = arguments[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (option == "--help") {
      options.help = true;
      return {options, std::string()};
    }
    if (option == "--json") {
      options.json = true;
    } else if (option == "--prometheus") {
      options.prometheus = true;
    } else if (option == "--health") {
      options.health = true;
    } else if (option == "--trace") {
      options.trace = true;
    } else if (option == "--ports") {
      const std::string* list = valueOf(arguments, i);
      if (!list) return wrong("--ports needs a LIST");
      options.ports = *list;
    } else if (option == "--jobs" || option == "--repeat") {
      const std::string* value = valueOf(arguments, i);
      const auto count = value ? countValue(*value, kMostCount) : std::nullopt;
      if (!count) return wrong(option + " needs a number from 1 to " + std::to_string(kMostCount));
      (option == "--jobs" ? options.jobs : options.repeat) = *count;
    } else if (option == "--output") {
      const std::string* file = valueOf(arguments, i);
      if (!file || file->empty()) return wrong("--output needs a FILE");
      options.output = *file;
    } else if (option == "--wait-report" || option == "--wait") {
      const std::string* value = valueOf(arguments, i);
      const auto seconds = value ? countValue(*value, kMostWaitSeconds) : std::nullopt;
      if (!seconds) return wrong(option + " needs SECONDS from 1 to " + std::to_string(kMostWaitSeconds));
      if (option == "--wait") {
        options.loopbackWait = *seconds;
        waitGiven = true;
      } else {
        options.waitReport = *seconds;
      }
    } else if (option == "--loopback") {
      options.loopback = std::string();
      if (i + 2 < arguments.size() && !isOption(arguments[i + 1])) options.loopback = arguments[++i];
      if (!options.loopback->empty() && isBlank(*options.loopback))
        return wrong("--loopback needs a NUMBER that is not blank, or none");
    } else if (option == "--text") {
      const std::string* text = valueOf(arguments, i);
      if (!text || text->empty()) return wrong("--text needs a TEXT that is not empty");
      options.loopbackText = *text;
    } else if (option == "--receive") {
      const std::string* value = valueOf(arguments, i);
      const auto seconds = value ? countValue(*value, kMostWaitSeconds) : std::nullopt;
      if (!seconds) return wrong("--receive needs SECONDS from 1 to " + std::to_string(kMostWaitSeconds));
      options.receive = *seconds;
    } else if (option == "--pair") {
      const std::string* value = valueOf(arguments, i);
      std::string why = "--pair needs A:B[=NUMBER]";
      const auto spec = value ? parsePairSpec(*value, why) : std::nullopt;
      if (!spec) return wrong(why);
      options.pairs.push_back(*spec);
    } else if (option == "--pairs") {
      const std::string* value = valueOf(arguments, i);
      if (!value || *value != "ring") return wrong("--pairs takes ring");
      options.pairsRing = true;
    } else if (option == "--show-sender") {
      options.showSender = true;
    } else if (option == "--ussd") {
      const std::string* code = valueOf(arguments, i);
      if (!code || !isSafeUssdCode(*code))
        return wrong("--ussd needs a CODE of 1 to 32 digits, *, # and +, such as \"*888#\"");
      options.ussd = *code;
    } else if (option == "--balance-pattern") {
      const std::string* pattern = valueOf(arguments, i);
      const auto fault = pattern ? balancePatternFault(*pattern) : std::optional<std::string>("it is missing");
      if (fault)
        return wrong("--balance-pattern needs a REGEX with a group, such as \"Rp ?([0-9.,]+)\", in RE2's syntax (" +
                     displayText(*fault) + ")");
      options.balancePattern = *pattern;
    } else if (option == "--send") {
      if (i + 1 >= arguments.size()) return wrong("--send needs a NUMBER");
      TestSend send;
      send.number = arguments[++i];
      if (isBlank(send.number)) return wrong("--send needs a NUMBER that is not empty");
      if (i + 2 < arguments.size() && !isOption(arguments[i + 1])) send.text = arguments[++i];
      if (send.text && send.text->empty()) return wrong("--send needs a TEXT that is not empty");
      options.send = send;
    } else if (option == "--map" || option == "--map-by") {
      return wrong(option + " goes with --scan, such as kalvoran-check --scan --map DIR");
    } else if (const auto taken = recovery::parseRecoverOption(arguments, i, options.recover)) {
      if (!taken->empty()) return wrong(*taken);
    } else {
      return wrong("unknown option " + displayText(option));
    }
  }
  if (i >= arguments.size()) return wrong("ITEMS missing");
  options.allItems.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  options.items = options.allItems.front();
  for (size_t later = 1; later < options.allItems.size(); ++later)
    if (isOption(options.allItems[later]))
      return wrong("options come before ITEMS, found " + displayText(options.allItems[later]) + " after them");
  if (options.ports && options.allItems.size() > 1)
    return wrong("--ports takes one ITEMS, found also " + displayText(options.allItems[1]));
  if (options.json && options.prometheus) return wrong("--json and --prometheus exclude each other");
  if (options.waitReport && !options.send) return wrong("--wait-report needs --send");
  const bool paired = options.pairsRing || !options.pairs.empty();
  if (options.loopbackText && !options.loopback) return wrong("--wait and --text need --loopback");
  if (waitGiven && !options.loopback && !paired) return wrong("--wait and --text need --loopback (--wait: or --pair)");
  if (paired && !options.ports) return wrong("--pair and --pairs need --ports");
  if (options.pairsRing && !options.pairs.empty()) return wrong("--pair and --pairs ring exclude each other");
  if (paired && (options.loopback || options.send)) return wrong("--pair and --pairs exclude --loopback and --send");
  if (options.loopback && options.send) return wrong("--loopback and --send exclude each other");
  if (options.balancePattern && !options.ussd) return wrong("--balance-pattern needs --ussd");
  if (options.showSender && !options.receive) return wrong("--show-sender needs --receive");
  if (const std::string error = recovery::recoverOptionsError(options.recover); !error.empty()) return wrong(error);
  return {options, std::string()};
}

}  // namespace check
