// The balance in a USSD text: the first amount as the operator writes it.
#include <algorithm>
#include <cctype>
#include <regex>

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/UssdReplies.h"

namespace check {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isMark(char c) { return c == '.' || c == ','; }

// Currencies as operators write them beside an amount (compared without
// regard to the case of ASCII letters). Single letters only directly
// beside the number ("187.24 p.", "R50").
const char* const kCurrencies[] = {"Rp",  "IDR", "USD", "US$", "$",   "EUR", "€",   "GBP", "£",   "RUB", "руб", "р",
                                   "p",   "r",   "₽", "UAH", "грн", "₴",   "Ft",  "HUF", "Kč",  "CZK", "zł",  "PLN",
                                   "lei", "RON", "KES", "Ksh", "TZS", "TSh", "UGX", "NGN", "₦",   "N",   "GHS", "GH₵",
                                   "ZAR", "R",   "INR", "Rs",  "Rs.", "₹",   "PKR", "BDT", "Tk",  "৳",   "LKR", "MYR",
                                   "RM",  "PHP", "₱",   "P",   "THB", "฿",   "VND", "đ",   "₫",   "AED", "SAR", "EGP",
                                   "TRY", "TL",  "₺",   "BRL", "R$",  "MXN", "CHF", "Fr",  "kr",  "SEK", "NOK", "DKK",
                                   "CNY", "¥",   "元",  "JPY", "KRW", "₩",   "KZT", "₸",   "AZN", "₼", "GEL", "₾"};

// Words before a balance, lower case.
const char* const kBalanceWords[] = {"balance", "saldo",    "pulsa", "credit",   "kredit",  "баланс", "остаток",
                                     "balans",  "egyenleg", "solde", "guthaben", "ostatok", "sisa"};

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A word's bytes: ASCII letters, the bytes of other UTF-8 characters and
// the currency signs' own; no blanks, digits or punctuation but "$" and ".".
bool isWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalpha(byte) || byte >= 0x80 || c == '$';
}

// The currency that is the whole of `word` (a trailing "." allowed), else empty.
std::string currencyOf(std::string word) {
  if (!word.empty() && word.back() == '.' && word != "Rs.") word.pop_back();
  for (const char* currency : kCurrencies)
    if (lowerAscii(word) == lowerAscii(currency)) return word;
  return std::string();
}

// The word just before `at` (one blank or none between), and just after `end`.
std::string wordBefore(const std::string& text, size_t at) {
  size_t end = at;
  if (end > 0 && text[end - 1] == ' ') --end;
  if (end > 0 && text[end - 1] == '.') --end;  // "Rp. 10.000"
  size_t begin = end;
  while (begin > 0 && isWordByte(text[begin - 1])) --begin;
  return text.substr(begin, end - begin);
}

std::string wordAfter(const std::string& text, size_t end) {
  size_t begin = end < text.size() && text[end] == ' ' ? end + 1 : end;
  size_t stop = begin;
  while (stop < text.size() && isWordByte(text[stop])) ++stop;
  return text.substr(begin, stop - begin);
}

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

std::string withoutLeadingZeros(std::string digits) {
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return digits;
}

// "12.500" 12500, "5.000,00" 5000.00, "12,500.00" 12500.00, "5.20" 5.20,
// "123,45" 123.45; nothing for marks that do not read.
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

// Whether a balance word ends within a few bytes before `at`, with no digit between.
bool afterBalanceWord(const std::string& text, size_t at) {
  const std::string before = lowerAscii(text.substr(0, at));
  for (const char* word : kBalanceWords) {
    const size_t found = before.rfind(word);
    if (found == std::string::npos) continue;
    const std::string between = before.substr(found + std::char_traits<char>::length(word));
    if (between.size() <= 24 && std::none_of(between.begin(), between.end(), isDigit)) return true;
  }
  return false;
}

std::optional<Balance> firstAmount(const std::string& text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (!isDigit(text[at]) || (at > 0 && (isDigit(text[at - 1]) || isMark(text[at - 1])))) continue;
    size_t end = at;
    while (end < text.size() &&
           (isDigit(text[end]) || (isMark(text[end]) && end + 1 < text.size() && isDigit(text[end + 1]))))
      ++end;
    const auto amount = amountOf(text.substr(at, end - at));
    if (!amount) continue;
    std::string currency = currencyOf(wordBefore(text, at));
    if (currency.empty()) currency = currencyOf(wordAfter(text, end));
    if (!currency.empty() || afterBalanceWord(text, at)) return Balance{*amount, currency};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Balance> balanceIn(const std::string& text, const std::optional<std::string>& pattern) {
  if (!pattern) return firstAmount(text);
  if (!isBalancePattern(*pattern)) return std::nullopt;
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(*pattern))) return std::nullopt;
  const std::string number = at::trimmed(match.str(1));
  const bool numberShaped = !number.empty() && isDigit(number.front()) && isDigit(number.back()) &&
                            std::all_of(number.begin(), number.end(), [](char c) { return isDigit(c) || isMark(c); });
  const auto amount = numberShaped ? amountOf(number) : std::nullopt;
  if (!amount) return std::nullopt;
  return Balance{*amount, match.size() > 2 ? at::trimmed(match.str(2)) : std::string()};
}

}  // namespace check
