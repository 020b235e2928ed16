#include "tools/rack/RackOptions.h"

#include <algorithm>

#include "tools/cli/OptionTable.h"

namespace rack {

const char* const kRackUsage =
    "Usage: kalvoran-rack [--every MINUTES] [--map DIR] [options] [ITEMS...]\n"
    "\n"
    "Shows every modem of a rack in one window, checked as kalvoran-check\n"
    "checks them: one tile per port with its state, its reason and its last\n"
    "24 verdicts. The options are kalvoran-check's (--ports LIST, --health,\n"
    "--ussd CODE, --jobs N, --send NUMBER ...; see kalvoran-check --help).\n"
    "\n"
    "  --every MINUTES       checks the rack again every MINUTES (1 to 1440)\n"
    "  --map DIR             checks the ports of the map in DIR that\n"
    "                        kalvoran-check --scan --map DIR keeps (as --ports\n"
    "                        scan --map DIR does); on Linux each tile also\n"
    "                        names where the map leads its COMn\n"
    "  --recover             offers Recover (Ctrl+E) on each tile: a check that\n"
    "                        climbs kalvoran-check's recovery ladder when the\n"
    "                        self-test fails; a plain check never does\n"
    "  --help                prints this text\n"
    "\n"
    "Without --ports and ITEMS it checks the ports where kalvoran-check --scan\n"
    "finds a modem (as --ports scan does: with --map DIR among the map's) with\n"
    "baudrate=115200#handshake=2#modem=WAVECOM; without any argument (as the\n"
    "menu entry starts it) with --health too. Give --ports LIST to pin the ports.\n";

namespace {

ParsedRackArguments wrong(const std::string& why) { return {std::nullopt, why}; }

// MINUTES as a whole number within bounds; nothing otherwise.
std::optional<int> minutesOf(const std::string& text) {
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int minutes = std::stoi(text);
  if (minutes < 1 || minutes > kMaxEveryMinutes) return std::nullopt;
  return minutes;
}

std::string setEvery(RackOptions& options, const cli::Given& given) {
  if (!given.value) return "--every needs MINUTES";
  const auto minutes = minutesOf(*given.value);
  if (!minutes) return "--every takes a whole number of minutes from 1 to " + std::to_string(kMaxEveryMinutes);
  options.everyMinutes = *minutes;
  return {};
}

std::string checkersOutput(RackOptions&, const cli::Given& given) {
  return given.name + " is kalvoran-check's; the rack has no such option";
}

// The rack's own options. Every other argument, and "--" with all after
// it, is kalvoran-check's, handed on as it stands (cli::Operands::Pass):
// kalvoran-check's reader says what is wrong with it, in its words.
const std::vector<cli::Option<RackOptions>>& table() {
  static const std::vector<cli::Option<RackOptions>> options = {
      {"--every", cli::Takes::Value, setEvery},
      {"--json", cli::Takes::Nothing, checkersOutput},
      {"--prometheus", cli::Takes::Nothing, checkersOutput},
      {"--output", cli::Takes::Nothing, checkersOutput},
      {"--trace", cli::Takes::Nothing, checkersOutput},
  };
  return options;
}

const cli::Rules& rules() {
  static const cli::Rules rules = [] {
    cli::Rules r;
    r.operands = cli::Operands::Pass;
    return r;
  }();
  return rules;
}

// kalvoran-check's words for a --map without --ports scan name its own
// --scan. In the rack --map DIR without --ports and ITEMS is the scan's
// already, so the line's fault is the one it has read as --ports scan (a
// --map without DIR, an unknown option after it); where it has none, the
// map went with --ports LIST or ITEMS, said in the rack's words.
std::string mapError(const std::string& error, const std::vector<std::string>& options) {
  const std::string checkWords = "--map goes with --scan, such as kalvoran-check --scan --map DIR";
  if (error != checkWords) return error;
  std::vector<std::string> byScan = {"--ports", check::kPortsByScan};
  byScan.insert(byScan.end(), options.begin(), options.end());
  const std::string scanError = check::parseArguments(byScan).error;
  if (!scanError.empty() && scanError != checkWords) return scanError;
  return "--map goes with --ports scan, such as kalvoran-rack --map DIR";
}

// A line without --ports and ITEMS as kalvoran-check reads "the ports the
// scan finds": --ports scan before it and the default ITEMS after it. A
// line that gives either reads as it is; with both added it is wrong.
std::vector<std::string> scanLine(const std::vector<std::string>& options) {
  std::vector<std::string> line = {"--ports", check::kPortsByScan};
  line.insert(line.end(), options.begin(), options.end());
  line.push_back("baudrate=115200#handshake=2#modem=WAVECOM");
  return line;
}

}  // namespace

ParsedRackArguments parseRackArguments(const std::vector<std::string>& given) {
  static const std::vector<std::string> kStartedBare = {"--health"};
  const std::vector<std::string>& arguments = given.empty() ? kStartedBare : given;
  RackOptions options;
  const cli::Reading reading = cli::readOptions(arguments, table(), rules(), options);
  if (!reading.error.empty()) return wrong(reading.error);
  const std::vector<std::string>& rest = reading.operands;
  check::ParsedArguments parsed = check::parseArguments(rest);
  const bool portsGiven = std::find(rest.begin(), std::find(rest.begin(), rest.end(), "--"), "--ports") != rest.end();
  if (!parsed.options && !portsGiven) {
    const check::ParsedArguments byScan = check::parseArguments(scanLine(rest));
    if (!byScan.options) return wrong(mapError(parsed.error, rest));
    parsed = byScan;
  }
  if (!parsed.options) return wrong(mapError(parsed.error, rest));
  options.check = *parsed.options;
  return {options, std::string()};
}

}  // namespace rack
