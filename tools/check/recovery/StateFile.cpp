/*
 * Reads and writes the per-identity recovery state as text: a fixed header line, then lines made
 * of a key and space-separated values. formatState and parseState mirror each other. Parsing is
 * all-or-nothing: an unknown key or bad value rejects the whole file, and readStateFile then falls
 * back to a fresh RecoveryState. Writes go through writeFileAtomically, and identityKey picks the
 * file name from the modem's identity.
 */
#include "tools/check/recovery/StateFile.h"

#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace check::recovery {

namespace {

// Must match the first line exactly; any other first line makes the whole text unparseable.
constexpr const char* kHeader = "kalvoran-recover 1";

std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// An unknown step name leaves `step` untouched and returns false, which rejects the line.
bool readStep(std::istringstream& in, Step& step) {
  std::string name;
  in >> name;
  const std::optional<Step> named = stepNamed(name);
  if (named) step = *named;
  return named.has_value();
}

// One line into the state; false when it is not one of ours.
bool readLine(const std::string& line, RecoveryState& s) {
  std::istringstream in(line);
  std::string key;
  in >> key;
  Step step{};
  if (key == "class") {
    std::string name;
    in >> name;
    s.lastClass = classNamed(name);
    return s.lastClass.has_value();
  }
  // Every value a key carries must be present and numeric; a short or malformed line fails the
  // extraction and with it the whole file.
  if (key == "backoff") return static_cast<bool>(in >> s.backoffUntil >> s.backoffSeconds);
  if (key == "flapping") return static_cast<bool>(in >> s.flapping >> s.flappingSince);
  if (key == "last-success") return static_cast<bool>(in >> s.lastSuccess);
  if (key == "last-radio") return static_cast<bool>(in >> s.lastRadio >> s.radioForSimFault);
  if (key == "unregistered-since") return static_cast<bool>(in >> s.unregisteredSince);
  // The entry is appended before the read. If the read fails, the whole parse is dropped, so the
  // stray entry goes nowhere.
  if (key == "recovery") return static_cast<bool>(in >> s.recoveries.emplace_back());
  if (key == "attempts" || key == "fixed") {
    long long count = 0;
    if (!readStep(in, step) || !(in >> count)) return false;
    (key == "attempts" ? s.attempts : s.fixed)[step] = count;
    return true;
  }
  if (key == "step") {
    StepRecord r;
    if (!readStep(in, r.step) || !(in >> r.at >> r.mended)) return false;
    s.steps.push_back(r);
    return true;
  }
  return false;
}

}  // namespace

std::string identityKey(const std::string& imei, const std::string& iccid) {
  // The IMEI wins when it has any digit. Non-digits are dropped, so "35-6938 03" gives
  // "imei-35693803"; with no digit in either, the key is empty.
  if (const std::string d = digitsOf(imei); !d.empty()) return "imei-" + d;
  if (const std::string d = digitsOf(iccid); !d.empty()) return "iccid-" + d;
  return {};
}

std::string formatState(const RecoveryState& s) {
  std::ostringstream out;
  out << kHeader << "\n";
  // Only class and unregistered-since are conditional; the other scalar lines are always written,
  // even for a fresh state.
  if (s.lastClass) out << "class " << className(*s.lastClass) << "\n";
  out << "backoff " << s.backoffUntil << " " << s.backoffSeconds << "\n";
  // Booleans are written as 1 or 0, which is what stream extraction into a bool reads back.
  out << "flapping " << (s.flapping ? 1 : 0) << " " << s.flappingSince << "\n";
  out << "last-success " << s.lastSuccess << "\n";
  out << "last-radio " << s.lastRadio << " " << (s.radioForSimFault ? 1 : 0) << "\n";
  if (s.unregisteredSince > 0) out << "unregistered-since " << s.unregisteredSince << "\n";
  for (const auto& [step, count] : s.attempts) out << "attempts " << stepName(step) << " " << count << "\n";
  for (const auto& [step, count] : s.fixed) out << "fixed " << stepName(step) << " " << count << "\n";
  for (const StepRecord& r : s.steps) out << "step " << stepName(r.step) << " " << r.at << " " << r.mended << "\n";
  for (long long at : s.recoveries) out << "recovery " << at << "\n";
  return out.str();
}

std::optional<RecoveryState> parseState(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  // A missing or different header rejects the text before any line is read.
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  RecoveryState state;
  while (std::getline(in, line))
    if (!line.empty() && !readLine(line, state)) return std::nullopt;
  return state;
}

std::string stateFilePath(const std::string& dir, const std::string& key) { return dir + "/" + key + ".state"; }

RecoveryState readStateFile(const std::string& dir, const std::string& key) {
  std::ifstream in(stateFilePath(dir, key), std::ios::binary);
  // A missing or unopenable file gives a fresh state, as does unparseable content below.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parseState(text.str()).value_or(RecoveryState{});
}

std::string writeStateFile(const std::string& dir, const std::string& key, const RecoveryState& state) {
  // Returns the writer's reason on failure, empty when written.
  return writeFileAtomically(stateFilePath(dir, key), formatState(state));
}

}  // namespace check::recovery
