// The balance reader's words: currencies, words for a balance and a debt,
// units of quantities; in the languages of the answers operators send.
#include "tools/check/replies/BalanceWords.h"

#include <cctype>
#include <string_view>

namespace check {

namespace {

// Folded (small letters). Single letters count only as whole words ("R 96.45",
// "187.24 p.", "7777Ft" but not the "p" of "pulsa").
constexpr std::string_view kCurrencies[] = {
    "rp",  "idr", "usd", "us$", "$",   "eur", "euro", "€",   "gbp", "£",   "rub", "руб", "рублей", "рубля",
    "р",   "p",   "r",   "₽", "uah", "грн", "₴",    "ft",  "huf", "kč",  "czk", "zł",  "zl",     "pln",
    "lei", "ron", "kes", "ksh", "tzs", "tsh", "ugx",  "ngn", "₦",   "n",   "ghs", "gh₵", "zar",    "inr",
    "rs",  "rs.", "₹",   "pkr", "bdt", "tk",  "৳",    "lkr", "myr", "rm",  "php", "₱",   "thb",    "฿",
    "vnd", "đ",   "₫",   "aed", "sar", "egp", "try",  "tl",  "₺",   "brl", "r$",  "mxn", "chf",    "fr",
    "kr",  "sek", "nok", "dkk", "cny", "¥",   "元",   "jpy", "krw", "₩",   "kzt", "₸",   "azn",    "₼",
    "gel", "₾", "lyd", "د.ل", "dzd", "da",  "hrn",  "irr"};

// The beginnings of words for a balance and for a debt, folded.
constexpr std::string_view kBalanceWords[] = {"balance",  "balans",  "saldo",  "pulsa",  "sisa",        "guthaben",
                                              "egyenleg", "kredit",  "credit", "crédit", "solde",       "остат",
                                              "баланс",   "ostatok", "رصيد",   "الرصيد", "restguthaben"};
// Entries are word beginnings, so "задолж" also covers "задолженность". contextWordOf tries the
// balance list first, so a word that begins with entries from both lists counts as a balance.
constexpr std::string_view kDebtWords[] = {"debt",   "owe",    "owing",  "arrears",   "overdue",
                                           "долг",   "задолж", "hutang", "tunggakan", "tartoz",
                                           "schuld", "dług",   "zadłuż", "skuld",     "dette"};

// Whole words, folded.
constexpr std::string_view kUnits[] = {
    "gb",    "mb",      "kb",   "tb",     "gib",  "mib", "byte", "bytes",   "min",   "mins",  "minute", "minutes",
    "menit", "mnt",     "sms",  "mms",    "hari", "day", "days", "hour",    "hours", "jam",   "detik",  "sec",
    "secs",  "seconds", "free", "gratis", "perc", "nap", "tage", "minuten", "dni",   "minut", "мин",    "минут",
    "мб",    "гб",      "кб",   "дн",     "дней", "дня", "день", "смс",     "шт"};

// The first byte first: most figures and words match no entry at all.
bool matchesAt(const std::string& folded, size_t at, std::string_view word) {
  // The bound is checked first, so folded[at] is read only when the whole word fits before the end
  // of the text.
  return at + word.size() <= folded.size() && folded[at] == word[0] &&
         folded.compare(at, word.size(), word.data(), word.size()) == 0;
}

}  // namespace

// Every change keeps the byte length: a capital's pair is rewritten in place. Offsets into the
// folded text therefore still point at the same characters in the original, which lets a currency
// found in the folded text be copied from the original.
std::string foldedText(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte < 0x80) {
      out[i] = static_cast<char>(std::tolower(byte));
      continue;
    }
    // A lead byte at the very end has no second byte to fold, so folding stops there.
    if (i + 1 >= out.size()) break;
    const auto next = static_cast<unsigned char>(out[i + 1]);
    if (byte == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {  // À-Þ but ×
      out[i + 1] = static_cast<char>(next + 0x20);
    } else if (byte == 0xD0 && next >= 0x80 && next <= 0x8F) {  // Ѐ-Џ
      out[i] = static_cast<char>(0xD1);
      out[i + 1] = static_cast<char>(next + 0x10);
    } else if (byte == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А-П
      out[i + 1] = static_cast<char>(next + 0x20);
    } else if (byte == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р-Я
      out[i] = static_cast<char>(0xD1);
      out[i + 1] = static_cast<char>(next - 0x20);
    }
    // A continuation byte met on its own is never C3 or D0, so it passes through unchanged and
    // only the loop's ++i moves past it.
    if (byte >= 0xC0) ++i;  // the pair is done; longer characters' bytes are left as they are
  }
  return out;
}

// Every byte at or above 0x80 counts as a word byte, so every byte of a non-ASCII character (a
// Cyrillic letter, "₽", a no-break space) does.
bool isWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalpha(byte) || byte >= 0x80 || c == '$';
}

bool wordStartsAt(const std::string& folded, size_t at) { return at == 0 || !isWordByte(folded[at - 1]); }

bool wordEndsAt(const std::string& folded, size_t end) { return end >= folded.size() || !isWordByte(folded[end]); }

// Matching looks only at the word's beginning: "saldonya" begins with "saldo" and counts as
// Balance. The `begin + word.size() <= end` test keeps an entry longer than the word from matching
// into the bytes after it.
ContextWord contextWordOf(const std::string& folded, size_t begin, size_t end) {
  const auto startsWith = [&](std::string_view word) {
    return begin + word.size() <= end && matchesAt(folded, begin, word);
  };
  for (std::string_view word : kBalanceWords)
    if (startsWith(word)) return ContextWord::Balance;
  for (std::string_view word : kDebtWords)
    if (startsWith(word)) return ContextWord::Debt;
  return ContextWord::None;
}

// Only a currency that begins a word counts, and the longest such one wins. In "rp 5" with `end`
// just after "p", the entry "p" is refused because "r" stands before it, while "rp" starts the
// text, so the result is 2.
size_t currencyEndingAt(const std::string& folded, size_t end) {
  size_t longest = 0;
  for (std::string_view currency : kCurrencies) {
    const size_t length = currency.size();
    if (length > end || length <= longest) continue;
    if (matchesAt(folded, end - length, currency) && wordStartsAt(folded, end - length)) longest = length;
  }
  return longest;
}

// A currency must also end its word here. For "7777ft" with `begin` at "f", "ft" gives 2. At "rs."
// both "rs" and "rs." end their word, since "." is no word byte, and the longer "rs." (3) wins.
size_t currencyBeginningAt(const std::string& folded, size_t begin) {
  size_t longest = 0;
  for (std::string_view currency : kCurrencies) {
    const size_t length = currency.size();
    if (length <= longest) continue;
    if (matchesAt(folded, begin, currency) && wordEndsAt(folded, begin + length)) longest = length;
  }
  return longest;
}

// A unit must end its word, so "mb" does not match inside "mbps". "%" counts on its own, even
// glued to the figure.
bool isUnitAt(const std::string& folded, size_t begin) {
  if (begin < folded.size() && folded[begin] == '%') return true;
  for (std::string_view unit : kUnits)
    if (matchesAt(folded, begin, unit) && wordEndsAt(folded, begin + unit.size())) return true;
  return false;
}

}  // namespace check
