/*
 * Reads the --scan line through the shared option table: each handler fills a Line, which is a
 * ScanOptions widened by whether --map-by came, and returns an error text or an empty one. After
 * reading, --map-by without --map is refused, the operands are appended to the devices, and the
 * ScanOptions part is copied back to the caller even when the line is wrong.
 */
#include "tools/check/options/ScanOptions.h"

#include "tools/check/text/ByteText.h"
#include "tools/cli/OptionTable.h"

namespace check {

namespace {

using cli::Given;
using cli::Takes;

// The line as it is read: the options, and whether --map-by came.
struct Line : ScanOptions {
  bool mapBy = false;
};

std::string setJson(Line& line, const Given&) {
  line.json = true;
  return {};
}

std::string setMap(Line& line, const Given& given) {
  if (!given.value) return "--map needs a folder, such as --scan --map /var/lib/kalvoran/ports";
  line.mapDir = *given.value;
  return {};
}

std::string setMapBy(Line& line, const Given& given) {
  line.mapBy = true;
  // mapBy is set before the value is checked; the --map pairing test runs only when reading found
  // no error, so a wrong value reports only its own error.
  if (!given.value) return "--map-by needs slot or sim, such as --map-by sim";
  if (*given.value != "slot" && *given.value != "sim")
    return "--map-by takes slot or sim, not " + displayText(*given.value);
  line.mapBySim = *given.value == "sim";
  return {};
}

std::string setJobs(Line& line, const Given& given) {
  const std::string text = given.value.value_or(std::string());
  // Texts longer than four characters are refused before conversion, so an accepted number lies
  // from 1 to 9999 and the int cast is exact.
  const std::optional<long long> jobs = text.size() > 4 ? std::nullopt : cli::decimal(text);
  if (!jobs || *jobs < 1) return "--jobs takes a number from 1 to 9999";
  line.jobs = static_cast<int>(*jobs);
  return {};
}

// One entry per option; the help is kUsage's.
const std::vector<cli::Option<Line>>& table() {
  static const std::vector<cli::Option<Line>> options = {
      {"--scan", Takes::Nothing, [](Line&, const Given&) { return std::string(); }},
      {"--json", Takes::Nothing, setJson},
      {"--map", Takes::Word, setMap},
      {"--map-by", Takes::Word, setMapBy},
      {"--jobs", Takes::Value, setJobs},
  };
  return options;
}

const cli::Rules& rules() {
  static const cli::Rules rules = [] {
    cli::Rules r;
    r.operands = cli::Operands::Collect;
    r.unknown = [](const std::string& name) { return "--scan does not go with " + displayText(name); };
    return r;
  }();
  return rules;
}

}  // namespace

bool parseScanArguments(const std::vector<std::string>& arguments, ScanOptions& options, std::string& error) {
  Line line;
  // Starting from the caller's options keeps their values, such as a jobs of 64, for anything the
  // line does not set.
  static_cast<ScanOptions&>(line) = options;
  const cli::Reading reading = cli::readOptions(arguments, table(), rules(), line);
  error = reading.error;
  if (error.empty() && line.mapBy && line.mapDir.empty())
    error = "--map-by goes with --map DIR, such as --scan --map DIR --map-by sim";
  line.devices.insert(line.devices.end(), reading.operands.begin(), reading.operands.end());
  options = line;
  return error.empty();
}

}  // namespace check
