#pragma once
// --balance-pattern REGEX: the user's own reading of the balance, on RE2,
// whose matching takes time linear in the text whatever the pattern, so no
// pattern can hold a port (a back-tracking engine takes exponential time on
// "(a+)+$"). RE2's syntax: no back-references, no look-arounds. Pure.
#include <optional>
#include <string>

namespace check {

// Why a pattern cannot serve: it does not compile (RE2's own words), or it
// has no group. Nothing when it serves.
std::optional<std::string> balancePatternFault(const std::string& pattern);

struct PatternMatch {
  std::string number;                   // the first group
  std::optional<std::string> currency;  // the second group, when the pattern has one
};
// The pattern's first match in the text; nothing when it finds none or does not serve.
std::optional<PatternMatch> firstPatternMatch(const std::string& pattern, const std::string& text);

}  // namespace check
