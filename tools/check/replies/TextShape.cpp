// The share of readable characters in a UTF-8 text.
#include "tools/check/replies/TextShape.h"

#include <string>
#include <string_view>

namespace check {

namespace {

// The next code point at `at` (advanced past it); U+FFFD for a byte that begins none.
char32_t nextCodePoint(const std::string& text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (lead >= 0x80 && more == 0) return 0xFFFD;
  char32_t code = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return code;
}

bool isReadable(char32_t c) {
  if (c < 0x80) return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r';
  const auto within = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
  return within(0xA0, 0x24F) ||                           // Latin-1 and Latin Extended
         within(0x370, 0x52F) ||                          // Greek, Cyrillic
         within(0x590, 0x6FF) ||                          // Hebrew, Arabic
         within(0x900, 0xDFF) || within(0xE00, 0xEFF) ||  // the Indic scripts, Thai, Lao
         within(0x1E00, 0x1EFF) ||                        // Latin Extended Additional (Vietnamese)
         within(0x2010, 0x20CF) ||                        // punctuation, currency signs
         within(0x3000, 0x30FF) || within(0x4E00, 0x9FFF) || within(0xAC00, 0xD7A3) ||  // CJK, kana, Hangul
         within(0xFF01, 0xFF5E);                                                        // full-width forms
}

bool isPlain(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c < 0x80 && std::string_view(" .,:;!?-()/*#%'+=&\n\r").find(static_cast<char>(c)) != std::string_view::npos);
}

template <typename Counts>
double shareOf(const std::string& utf8, Counts counts) {
  size_t total = 0, counted = 0;
  for (size_t at = 0; at < utf8.size();) {
    ++total;
    if (counts(nextCodePoint(utf8, at))) ++counted;
  }
  return total == 0 ? 1.0 : static_cast<double>(counted) / static_cast<double>(total);
}

}  // namespace

double plainShare(const std::string& utf8) { return shareOf(utf8, isPlain); }

double readableShare(const std::string& utf8) { return shareOf(utf8, isReadable); }

}  // namespace check
