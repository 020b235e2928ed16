#pragma once
// Texts that come in UTF-8 rather than the window's Windows-1252: what the
// network says in a USSD answer, which may be in any script. Pure.
#include <string>

namespace check {

void appendUtf8(std::string& out, char32_t character);
// UTF-16 units, surrogate pairs joined; a lone surrogate becomes U+FFFD.
std::string utf8OfUtf16(const std::u16string& units);
std::string utf8OfWin1252(const std::string& text);

// A JSON string literal of a UTF-8 text: quote, backslash and the control
// characters escaped, the rest as it is.
std::string utf8JsonString(const std::string& text);
// For a terminal line: control bytes escaped as displayText escapes them
// (\r, \n, \xHH), a backslash doubled, the rest as it is.
std::string utf8Shown(const std::string& text);

}  // namespace check
