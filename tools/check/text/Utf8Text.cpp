#include "tools/check/text/Utf8Text.h"

#include <cstdio>

#include "platform/Win1252Table.h"

namespace check {

void appendUtf8(std::string& out, char32_t c) {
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

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the well-formed character at `at` (Unicode's table of
// well-formed byte sequences), or 0 with `valid` set to how many of its
// bytes were a well-formed beginning.
size_t characterAt(const std::string& text, size_t at, size_t& valid) {
  const auto lead = static_cast<unsigned char>(text[at]);
  valid = 0;
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (inRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  valid = 1;
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!(i == 1 ? inRange(byte, low, high) : inRange(byte, 0x80, 0xBF))) return 0;
    ++valid;
  }
  return length;
}

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string escaped(const std::string& text) {
  std::string out;
  for (unsigned char byte : validUtf8(text)) {
    char escape[8];
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\r' || byte == '\n') {
      out += byte == '\r' ? "\\r" : "\\n";
    } else if (byte < 32 || byte == 127) {
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace

std::string validUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t valid = 0;
    const size_t length = characterAt(text, at, valid);
    if (length > 0) {
      out.append(text, at, length);
      at += length;
    } else {
      appendUtf8(out, 0xFFFD);
      at += valid > 0 ? valid : 1;
    }
  }
  return out;
}

std::string utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && isContinuation(text[end])) --end;
  return text.substr(0, end);
}

std::string utf8Shown(const std::string& text) { return escaped(text); }

}  // namespace check
