/*
 * Checks and applies a user's balance pattern with RE2, with no state shared between calls. Both
 * functions compile the pattern afresh with the same options. balancePatternFault gives the reason
 * a pattern cannot serve, and firstPatternMatch returns nothing in those same cases.
 */
#include "tools/check/replies/BalancePattern.h"

#include <re2/re2.h>

#include <vector>

namespace check {

namespace {

RE2::Options patternOptions() {
  RE2::Options options;           // UTF-8, the program's memory bound (8 MiB) for the compiled form
  options.set_log_errors(false);  // the fault is the command line's to report
  return options;
}

}  // namespace

std::optional<std::string> balancePatternFault(const std::string& pattern) {
  const RE2 compiled(pattern, patternOptions());
  if (!compiled.ok()) return compiled.error();
  if (compiled.NumberOfCapturingGroups() < 1) return std::string("it has no group");
  return std::nullopt;
}

std::optional<PatternMatch> firstPatternMatch(const std::string& pattern, const std::string& text) {
  const RE2 compiled(pattern, patternOptions());
  if (!compiled.ok() || compiled.NumberOfCapturingGroups() < 1) return std::nullopt;
  // Only the first two groups are read. A pattern with three groups gives groups = 2, so `found`
  // holds the whole match and groups 1 and 2, and the third group is ignored.
  const int groups = compiled.NumberOfCapturingGroups() > 1 ? 2 : 1;
  std::vector<re2::StringPiece> found(static_cast<size_t>(groups) + 1);
  if (!compiled.Match(text, 0, text.size(), RE2::UNANCHORED, found.data(), groups + 1)) return std::nullopt;
  PatternMatch match;
  match.number = found[1].as_string();
  if (groups > 1) match.currency = found[2].as_string();
  return match;
}

}  // namespace check
