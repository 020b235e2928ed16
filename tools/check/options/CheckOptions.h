#pragma once
// The command line of kalvoran-check, after Qt has taken its own options:
//   kalvoran-check [--json | --prometheus] [--health] [--ports LIST | --ports scan [--map DIR]] [--jobs N]
//                  [--repeat N] [--output FILE] [--trace]
//                  [--send NUMBER [TEXT] [--wait-report SECONDS]]
//                  [--loopback [NUMBER] [--wait SECONDS] [--text TEXT]]
//                  [--ussd CODE [--balance-pattern REGEX]]
//                  [--receive SECONDS [--show-sender]]
//                  [--pair A:B[=NUMBER]... | --pairs ring] [--wait SECONDS]
//                  [--] ITEMS [ITEMS...]
//   kalvoran-check --help
#include <optional>
#include <string>
#include <vector>

#include "tools/check/options/Pairs.h"
#include "tools/check/recovery/RecoverOptions.h"

namespace check {

// The word of --ports that asks for the ports where a scan finds a modem
// (tools/check/scan/ScanPorts.h), instead of a LIST.
inline constexpr const char* kPortsByScan = "scan";

struct TestSend {
  std::string number;
  std::optional<std::string> text;  // nothing: the window's fixed test text
};

// Without --jobs at most this many ports are checked at once: a rack of
// 64 in one round, and a LIST of thousands with nothing behind it costs the
// threads and memory of 64 windows, not of thousands.
constexpr int kDefaultJobs = 64;

struct CheckOptions {
  bool help = false;
  bool json = false;
  bool trace = false;
  bool prometheus = false;
  bool health = false;
  std::optional<TestSend> send;
  std::optional<int> waitReport;  // --wait-report SECONDS: the delivery reports of the test send
  // --loopback [NUMBER]: a message to the modem's own number (nothing
  // inside: AT+CNUM's), waited for --wait SECONDS, with --text TEXT before
  // its token.
  std::optional<std::string> loopback;
  std::optional<std::string> loopbackText;
  int loopbackWait = 60;
  std::optional<int> receive;                 // --receive SECONDS: wait for any arrival, reading nothing
  bool showSender = false;                    // --show-sender: the sender whole, not masked
  std::vector<PairOption> pairs;              // --pair A:B[=NUMBER], each: A sends a token to B, B waits --wait
  bool pairsRing = false;                     // --pairs ring: each port of --ports sends to the next
  std::optional<std::string> ussd;            // --ussd CODE: digits, *, # and + only
  std::optional<std::string> balancePattern;  // --balance-pattern REGEX: its first group is the balance
  std::optional<std::string> ports;           // --ports LIST, as given ("scan": what the scan finds)
  std::string scanMap;                        // --map DIR with --ports scan: the map's ports
  int jobs = 0;                               // at most this many ports at once; 0: not given, kDefaultJobs
  int repeat = 1;                             // self-tests per port
  std::optional<std::string> output;          // --output FILE
  std::string items;                          // the first ITEMS: the window's first argument
  std::vector<std::string> allItems;          // every ITEMS, in the order given
  recovery::RecoverOptions recover;           // --recover and its options
};

struct ParsedArguments {
  std::optional<CheckOptions> options;  // nothing when the line is wrong
  std::string error;                    // what is wrong, for standard error
};

// `arguments` comes without the program name, as 8-bit Windows-1252 texts.
// Options come first; "--help" ends the parsing wherever it stands. TEXT is
// the argument after NUMBER when it does not begin with "-" and is not the
// last argument (which is always ITEMS). "--" ends the options, so ITEMS may
// begin with "-".
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// The text --help prints.
extern const char* const kUsage;

}  // namespace check
