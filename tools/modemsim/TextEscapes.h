// The escapes the virtual modem reads in its option values and in its
// profile files: \r \n \t \0 \z (Ctrl-Z) \\ \" and \xHH, so that any byte can
// be written, and kalvoran-check's trace reads back.
#pragma once

#include <string>

namespace modemsim {

// Returns false, with the reason in why, for a lone backslash, an unknown
// escape or \x without two hex digits.
bool unescapeText(const std::string& text, std::string& out, std::string& why);

}  // namespace modemsim
