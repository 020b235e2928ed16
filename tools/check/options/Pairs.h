#pragma once
// --pair A:B[=NUMBER] and --pairs ring: which port of a --ports run sends
// its token to which, and to what number. Pure, below the runner.
#include <optional>
#include <string>
#include <vector>

namespace check {

// One --pair as given: port texts ("3", "4") and the number B is sent to;
// empty: B's own, as its AT+CNUM gives it.
struct PairOption {
  std::string from;
  std::string to;
  std::string number;
};

// "3:4" or "3:4=+6281234567"; nothing with why set when it does not read:
// ports from 1 to kHighestPort, two different ones, a NUMBER of digits with
// an optional leading "+", at least 7 of them (fewer is an emergency or
// service code: nothing is sent there).
std::optional<PairOption> parsePairOption(const std::string& text, std::string& why);

// One link of the run: the sender's and the receiver's place in the run's
// port list, and the number given for it (empty: the receiver's own).
struct PairLink {
  size_t from = 0;
  size_t to = 0;
  std::string number;
};

// What a port does in the run's pairs: sends to one (at most), receives
// from one (at most).
struct PairRole {
  std::optional<PairLink> sends;
  std::optional<PairLink> receives;
  bool any() const { return sends || receives; }
};

// The links of the run over its ports (port texts, in --ports' order):
// with ring each port sends to the next, the last to the first; else the
// --pair links. Empty with why set when a pair names a port the run does
// not check, or a port sends or receives in two pairs.
std::vector<PairLink> pairLinks(const std::vector<std::string>& ports, const std::vector<PairOption>& pairs, bool ring,
                                std::string& why);

// Each port's role in those links, by its place in the port list.
std::vector<PairRole> pairRoles(size_t ports, const std::vector<PairLink>& links);

}  // namespace check
