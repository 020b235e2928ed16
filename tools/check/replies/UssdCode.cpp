// What the command line takes for --ussd and --balance-pattern, and the
// request the code goes into.
#include <regex>

#include "tools/check/replies/UssdReplies.h"

namespace check {

namespace {

constexpr size_t kLongestCode = 32;

}  // namespace

bool isSafeUssdCode(const std::string& code) {
  return !code.empty() && code.size() <= kLongestCode && code.find_first_not_of("0123456789*#+") == std::string::npos;
}

std::string ussdRequest(const std::string& code) { return "AT+CUSD=1,\"" + code + "\",15"; }

bool isBalancePattern(const std::string& pattern) {
  try {
    return std::regex(pattern).mark_count() >= 1;
  } catch (const std::regex_error&) {
    return false;
  }
}

}  // namespace check
