// The balance in a USSD text: a pattern's group, or the default reader's (BalanceReader.cpp).
#include <algorithm>

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/BalancePattern.h"
#include "tools/check/replies/BalanceReader.h"
#include "tools/check/replies/UssdReplies.h"

namespace check {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isMark(char c) { return c == '.' || c == ','; }

bool groupsOfThree(const std::string& digits, char mark) {
  size_t at = digits.find(mark);
  if (at == 0 || at > 3) return false;
  while (at != std::string::npos) {
    const size_t next = digits.find(mark, at + 1);
    const size_t length = (next == std::string::npos ? digits.size() : next) - at - 1;
    if (length != 3) return false;
    at = next;
  }
  return true;
}

std::string withoutLeadingZeros(const std::string& digits) {
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return digits.empty() ? digits : "0";
  return digits.substr(first);
}

}  // namespace

std::optional<std::string> amountOf(const std::string& number) {
  const size_t lastMark = number.find_last_of(".,");
  if (lastMark == std::string::npos) return withoutLeadingZeros(number);
  const char last = number[lastMark];
  const char other = last == '.' ? ',' : '.';
  const bool bothMarks = number.find(other) != std::string::npos;
  const bool oneMarkOnce = !bothMarks && number.find(last) == lastMark;
  const std::string after = number.substr(lastMark + 1);
  const bool decimalMark = bothMarks || (oneMarkOnce && after.size() != 3);
  const std::string whole = decimalMark ? number.substr(0, lastMark) : number;
  const char group = decimalMark ? other : last;
  if (whole.find(group) != std::string::npos && !groupsOfThree(whole, group)) return std::nullopt;
  if (decimalMark && after.find(other) != std::string::npos) return std::nullopt;
  std::string digits;
  for (char c : whole)
    if (isDigit(c)) digits += c;
  return withoutLeadingZeros(digits) + (decimalMark ? "." + after : "");
}

namespace {

// Whether an amount fits a metrics sample exactly and is one a network
// could send: up to 15 digits before the mark (under a quadrillion, exact
// in a double) and 6 after it. Beyond that it is no balance, not a guess.
constexpr size_t kWholeDigits = 15;
constexpr size_t kDecimalDigits = 6;
bool inBounds(const Balance& balance) {
  const std::string& amount = balance.amount;
  const size_t sign = !amount.empty() && amount.front() == '-' ? 1 : 0;
  const size_t mark = amount.find('.');
  const size_t whole = (mark == std::string::npos ? amount.size() : mark) - sign;
  const size_t decimals = mark == std::string::npos ? 0 : amount.size() - mark - 1;
  return whole <= kWholeDigits && decimals <= kDecimalDigits;
}

std::optional<Balance> patternBalance(const std::string& text, const std::string& pattern) {
  const auto match = firstPatternMatch(pattern, text);
  if (!match) return std::nullopt;
  const std::string number = at::trimmed(match->number);
  const bool numberShaped = !number.empty() && isDigit(number.front()) && isDigit(number.back()) &&
                            std::all_of(number.begin(), number.end(), [](char c) { return isDigit(c) || isMark(c); });
  const auto amount = numberShaped ? amountOf(number) : std::nullopt;
  if (!amount) return std::nullopt;
  return Balance{*amount, match->currency ? at::trimmed(*match->currency) : std::string()};
}

}  // namespace

std::optional<Balance> balanceIn(const std::string& text, const std::optional<std::string>& pattern) {
  const std::optional<Balance> found = pattern ? patternBalance(text, *pattern) : balanceInText(text);
  if (!found || !inBounds(*found)) return std::nullopt;
  return found;
}

}  // namespace check
