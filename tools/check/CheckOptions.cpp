#include "tools/check/CheckOptions.h"

#include "tools/check/ByteText.h"

namespace check {

const char* const kUsage =
    "Usage: kalvoran-check [options] ITEMS\n"
    "\n"
    "Runs the modem self-test of the Kalvoran window (START TEST) without\n"
    "showing the window, prints its verdicts and exits with a status a\n"
    "script can test. ITEMS is the window's first argument: key=value items\n"
    "joined by \"#\", with the keys com, baudrate, handshake and modem, e.g.\n"
    "\"com=4#baudrate=115200#handshake=2#modem=WAVECOM\".\n"
    "\n"
    "Options:\n"
    "  --json                print one JSON object instead of the text lines\n"
    "  --send NUMBER [TEXT]  after three SUCCESS verdicts, send TEXT (or the\n"
    "                        window's fixed test text) to NUMBER, as the\n"
    "                        window's test send does; neither may be empty\n"
    "  --trace               write the AT conversation to standard error\n"
    "  --help                print this text and exit\n"
    "  --                    end of the options\n"
    "Qt's own options (-platform NAME and the like) may come first; without\n"
    "one, and without QT_QPA_PLATFORM, no display is used.\n"
    "\n"
    "Output: \"AT: \", \"Reading SMS: \", \"Sending SMS: \" with SUCCESS, FAILED\n"
    "or none (the field holds no verdict: the run stopped before it, or an\n"
    "error message took its place), then \"AT field: \" with the AT field's\n"
    "final text, control bytes escaped, and with --send \"Test send: OK\",\n"
    "\"Test send: FAILED\" or \"Test send: skipped\" (the self-test failed), and\n"
    "\"Reason: \" with why the run could not test or the send failed (the port\n"
    "could not be opened and why, no echo-off, the number or text refused).\n"
    "With --json: {\"port\", \"model\", \"at\", \"reading\", \"sending\" (\"SUCCESS\",\n"
    "\"FAILED\" or null), \"atField\" (exact), \"reason\" (text or null),\n"
    "\"durationMs\"}, and with --send\n"
    "\"send\": {\"number\", \"result\" (true or false), \"durationMs\"} when it ran.\n"
    "\n"
    "Exit status:\n"
    "  0   all three verdicts SUCCESS (and the test send, when asked for, OK)\n"
    "  1   a test FAILED\n"
    "  2   the port could not be opened, the modem took no echo-off command,\n"
    "      the run did not end, or an unhandled error was reported\n"
    "  3   the test send failed\n"
    "  64  the command line is wrong\n"
    "\n"
    "Trace lines: the milliseconds since the start, TX (written to the modem)\n"
    "or RX (read from it), and the bytes in double quotes, with \\r, \\n, \\0,\n"
    "\\z (Ctrl-Z), \\\", \\\\ and \\xHH for any other control byte or byte above 126.\n";

namespace {

bool isOption(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

bool isBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

ParsedArguments wrong(const std::string& error) { return {std::nullopt, error}; }

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
  CheckOptions options;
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
    } else if (option == "--trace") {
      options.trace = true;
    } else if (option == "--send") {
      if (i + 1 >= arguments.size()) return wrong("--send needs a NUMBER");
      TestSend send;
      send.number = arguments[++i];
      if (isBlank(send.number)) return wrong("--send needs a NUMBER that is not empty");
      if (i + 2 < arguments.size() && !isOption(arguments[i + 1])) send.text = arguments[++i];
      if (send.text && send.text->empty()) return wrong("--send needs a TEXT that is not empty");
      options.send = send;
    } else {
      return wrong("unknown option " + displayText(option));
    }
  }
  if (i >= arguments.size()) return wrong("ITEMS missing");
  if (arguments.size() - i > 1) return wrong("one ITEMS argument expected, found also " + displayText(arguments[i + 1]));
  options.items = arguments[i];
  return {options, std::string()};
}

}  // namespace check
