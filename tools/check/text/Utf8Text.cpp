/*
 * Turns code points, UTF-16 units and Windows-1252 bytes into UTF-8, and escapes UTF-8 text for
 * JSON or a terminal. The escapes touch only bytes below 128, so multi-byte characters pass
 * through whole.
 */
#include "tools/check/text/Utf8Text.h"

#include <cstdio>

#include "platform/Win1252Table.h"

namespace check {

void appendUtf8(std::string& out, char32_t c) {
  // Uses one to four bytes depending on the range. U+00E9 takes two: 0xC0|(0xE9>>6) = 0xC3 and
  // 0x80|(0xE9&0x3F) = 0xA9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8OfUtf16(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A high surrogate joins only with a low one that immediately follows it. D83D DE00 gives
    // 0x10000 + (0x3D<<10) + 0x200 = U+1F600.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, high || low ? 0xFFFD : unit);
    }
  }
  return out;
}

std::string utf8OfWin1252(const std::string& text) {
  std::string out;
  for (unsigned char byte : text) appendUtf8(out, platform::win1252ToUnicode(byte));
  return out;
}

namespace {

std::string escaped(const std::string& text, bool json) {
  std::string out;
  for (unsigned char byte : text) {
    char escape[8];
    // The double quote is escaped only for JSON; a terminal line keeps it as it is.
    if (byte == '\\' || (json && byte == '"')) {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte == '\r' || byte == '\n') {
      out += byte == '\r' ? "\\r" : "\\n";
    } else if (byte < 32 || byte == 127) {
      std::snprintf(escape, sizeof escape, json ? "\\u%04X" : "\\x%02X", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace

std::string utf8JsonString(const std::string& text) { return "\"" + escaped(text, true) + "\""; }
std::string utf8Shown(const std::string& text) { return escaped(text, false); }

}  // namespace check
