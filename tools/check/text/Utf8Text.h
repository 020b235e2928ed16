#pragma once
// Texts that come in UTF-8 rather than the window's Windows-1252: what the
// network says in a USSD answer, which may be in any script. Pure.
#include <string>

namespace check {

void appendUtf8(std::string& out, char32_t character);
// UTF-16 units, surrogate pairs joined; a lone surrogate becomes U+FFFD.
std::string utf8OfUtf16(const std::u16string& units);
std::string utf8OfWin1252(const std::string& text);

// The text as valid UTF-8: each byte that begins no well-formed character
// (a stray continuation byte, a sequence cut short, an over-long form, a
// surrogate, a code above U+10FFFF) becomes U+FFFD, each maximal bad
// part one. Every UTF-8 text that leaves kalvoran-check (its JSON, its
// text lines, its metrics' labels) passes through here, since the modem's
// own UTF-8 (AT+CSCS="UTF-8") may be anything.
std::string validUtf8(const std::string& text);
// At most `bytes` bytes of a valid UTF-8 text, cut before a character, never inside one.
std::string utf8Prefix(const std::string& text, size_t bytes);
// For a terminal line: control bytes escaped as displayText escapes them
// (\r, \n, \xHH), a backslash doubled, the rest as it is, made valid.
std::string utf8Shown(const std::string& text);

}  // namespace check
