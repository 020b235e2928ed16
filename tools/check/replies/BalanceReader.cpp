// The balance in a USSD text, in one pass: each figure is judged by the few
// bytes around it and by the last word for a balance or a debt before it.
#include "tools/check/replies/BalanceReader.h"

#include <string_view>

#include "tools/check/replies/BalanceWords.h"

namespace check {

namespace {

// A word for a balance or a debt reaches the first amount this many bytes
// after it, when no other figure stands between ("Feltöltött egyenleg: 7777Ft").
constexpr size_t kContextReach = 40;
constexpr size_t kLongestAmountDigits = 8;  // nine bare digits or more are a phone number or an id
constexpr char kSpaceGroup = '\x01';        // a blank between thousands, until the marks are known

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A blank that may stand between thousands ("1 234,56"): a space, a no-break
// space, a thin space or a narrow no-break space; its length, 0 for none.
size_t blankAt(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == ' ') return 1;
  if (text.compare(at, 2, "\xC2\xA0") == 0) return 2;
  if (text.compare(at, 3, "\xE2\x80\x89") == 0 || text.compare(at, 3, "\xE2\x80\xAF") == 0) return 3;
  return 0;
}

size_t blankEndingAt(const std::string& text, size_t end) {
  for (size_t length : {1, 2, 3})
    if (length <= end && blankAt(text, end - length) == length) return length;
  return 0;
}

bool threeDigitsAt(const std::string& text, size_t at) {
  return at + 3 <= text.size() && isDigit(text[at]) && isDigit(text[at + 1]) && isDigit(text[at + 2]) &&
         (at + 3 == text.size() || !isDigit(text[at + 3]));
}

struct Figure {
  size_t begin = 0, end = 0;
  std::string raw;  // digits and marks, blanks between thousands as kSpaceGroup
};

// The figure that begins at `at`: digits, a mark between digits, a blank
// before a group of three after a first group of one to three digits.
Figure figureAt(const std::string& text, size_t at) {
  Figure figure{at, at, std::string()};
  size_t group = 0;  // digits since the last mark or blank
  bool marked = false;
  size_t& end = figure.end;
  while (end < text.size()) {
    const char c = text[end];
    const size_t blank = blankAt(text, end);
    if (isDigit(c)) {
      ++group;
    } else if ((c == '.' || c == ',') && end + 1 < text.size() && isDigit(text[end + 1])) {
      marked = true;
      group = 0;
    } else if (blank && !marked && group >= 1 && group <= 3 && threeDigitsAt(text, end + blank)) {
      figure.raw += kSpaceGroup;
      end += blank;
      group = 0;
      continue;
    } else {
      break;
    }
    figure.raw += c;
    ++end;
  }
  return figure;
}

// The blanks between thousands become the mark that the figure does not use.
std::optional<std::string> numberOf(std::string raw) {
  if (raw.find(kSpaceGroup) == std::string::npos) return raw;
  const bool points = raw.find('.') != std::string::npos, commas = raw.find(',') != std::string::npos;
  if (points && commas) return std::nullopt;
  for (char& c : raw)
    if (c == kSpaceGroup) c = points ? ',' : '.';
  return raw;
}

bool followedByDigit(const std::string& text, size_t at, const char* marks) {
  return at + 1 < text.size() && std::string_view(marks).find(text[at]) != std::string::npos && isDigit(text[at + 1]);
}
bool precededByDigit(const std::string& text, size_t begin, const char* marks) {
  return begin >= 2 && std::string_view(marks).find(text[begin - 1]) != std::string::npos && isDigit(text[begin - 2]);
}

// Only blanks between the line's start and `at`.
bool startsLine(const std::string& text, size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
}

// A figure that is never money and says nothing about the amounts after it:
// a code ("*105#"), a date or a time, a phone number, a figure glued to a word
// that is no currency or unit ("E1750", "4G").
bool isOtherFigure(const std::string& folded, const Figure& figure) {
  const size_t begin = figure.begin, end = figure.end;
  const char before = begin > 0 ? folded[begin - 1] : ' ';
  const char after = end < folded.size() ? folded[end] : ' ';
  if (before == '*' || before == '#' || after == '*' || after == '#' || before == '+') return true;
  if (followedByDigit(folded, end, "/-:") || precededByDigit(folded, begin, "/-:")) return true;
  if (isWordByte(after) && currencyBeginningAt(folded, end) == 0 && !isUnitAt(folded, end)) return true;
  if (figure.raw.find_first_not_of("0123456789") == std::string::npos && figure.raw.size() > kLongestAmountDigits)
    return true;
  return isWordByte(before) && currencyEndingAt(folded, begin) == 0;
}

// A menu's item number ("1. Check balance", "2) Buy") or a quantity ("2 GB",
// "0 free minutes", "30%"): never money, and the end of what a word for a
// balance before it reaches.
bool isCountedFigure(const std::string& folded, const Figure& figure) {
  const size_t end = figure.end;
  const bool small = figure.raw.size() <= 2 && figure.raw.find_first_not_of("0123456789") == std::string::npos;
  const char after = end < folded.size() ? folded[end] : ' ';
  const bool itemMark = (after == '.' || after == ')' || after == '-') && !followedByDigit(folded, end, ".-");
  const bool glued = end + 1 < folded.size() && isWordByte(folded[end + 1]);  // "2.Check", "1-Balance"
  const bool afterItem = figure.begin > 0 && folded[figure.begin - 1] == '.';
  if (small && itemMark && (startsLine(folded, figure.begin) || glued || afterItem || after == ')')) return true;
  return isUnitAt(folded, end + blankAt(folded, end));
}

struct Currency {
  size_t begin = 0, length = 0;
};

// Just before the figure ("Rp 12.500", "Rp.10.000", "Rp. 10.000", "$5.20"), else just after ("7777Ft", "187.24 p.").
Currency currencyBeside(const std::string& folded, const Figure& figure) {
  size_t at = figure.begin - blankEndingAt(folded, figure.begin);
  if (size_t length = currencyEndingAt(folded, at)) return {at - length, length};
  if (at > 0 && folded[at - 1] == '.')
    if (size_t length = currencyEndingAt(folded, at - 1)) return {at - 1 - length, length};
  at = figure.end + blankAt(folded, figure.end);
  if (size_t length = currencyBeginningAt(folded, at)) return {at, length};
  return {};
}

// A minus just before the amount or before its currency ("-5.00 USD", "-$5"), not a dash between figures.
bool minusBefore(const std::string& folded, size_t at) {
  size_t length = 0;
  if (at >= 1 && folded[at - 1] == '-') length = 1;
  if (at >= 3 && folded.compare(at - 3, 3, "\xE2\x88\x92") == 0) length = 3;  // U+2212
  if (length == 0) return false;
  const size_t sign = at - length;
  return sign == 0 || (!isDigit(folded[sign - 1]) && !isWordByte(folded[sign - 1]));
}

std::string writtenCurrency(const std::string& text, const std::string& folded, Currency currency) {
  std::string written = text.substr(currency.begin, currency.length);
  if (written.size() > 1 && written.back() == '.' && folded.compare(currency.begin, currency.length, "rs.") != 0)
    written.pop_back();
  return written;
}

std::string signed_(const std::string& amount, bool negative) {
  const bool zero = amount.find_first_not_of("0.") == std::string::npos;
  return negative && !zero ? "-" + amount : amount;
}

}  // namespace

std::optional<Balance> balanceInText(const std::string& text) {
  const std::string folded = foldedText(text);
  ContextWord context = ContextWord::None;
  size_t contextEnd = 0;
  std::optional<Balance> firstWithCurrency;
  for (size_t at = 0; at < folded.size();) {
    if (isWordByte(folded[at])) {
      const size_t begin = at;
      while (at < folded.size() && isWordByte(folded[at])) ++at;
      const ContextWord word = contextWordOf(folded, begin, at);
      if (word != ContextWord::None) context = word, contextEnd = at;
      continue;
    }
    if (!isDigit(folded[at])) {
      ++at;
      continue;
    }
    const Figure figure = figureAt(folded, at);
    at = figure.end;
    if (isOtherFigure(folded, figure)) continue;
    const bool reached = context != ContextWord::None && figure.begin - contextEnd <= kContextReach;
    const ContextWord reaching = reached ? context : ContextWord::None;
    context = ContextWord::None;
    if (isCountedFigure(folded, figure)) continue;
    const auto number = numberOf(figure.raw);
    const auto amount = number ? amountOf(*number) : std::nullopt;
    if (!amount) continue;
    const Currency currency = currencyBeside(folded, figure);
    const size_t signAt = currency.length && currency.begin < figure.begin ? currency.begin : figure.begin;
    const bool negative = minusBefore(folded, signAt) || reaching == ContextWord::Debt;
    Balance balance{signed_(*amount, negative),
                    currency.length ? writtenCurrency(text, folded, currency) : std::string()};
    if (reaching != ContextWord::None) return balance;
    if (currency.length && !firstWithCurrency) firstWithCurrency = balance;
  }
  return firstWithCurrency;
}

}  // namespace check
