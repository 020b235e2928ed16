/*
 * Turns the backslash escapes used in option values and profile lines into the bytes they stand
 * for, in one pass: other characters are copied unchanged, and the first bad escape stops the pass
 * with the reason in why.
 */
#include "tools/modemsim/TextEscapes.h"

#include <cctype>
#include <cstdlib>

namespace modemsim {

namespace {

bool isHexPair(const std::string& pair) {
  return pair.size() == 2 && std::isxdigit(static_cast<unsigned char>(pair[0])) &&
         std::isxdigit(static_cast<unsigned char>(pair[1]));
}

}  // namespace

bool unescapeText(const std::string& text, std::string& out, std::string& why) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash as the last character has nothing left to escape.
    if (++i == text.size()) {
      why = "a lone backslash ends \"" + text + "\"";
      return false;
    }
    switch (text[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'z':  // Ctrl-Z, as kalvoran-check's trace writes it
        out += '\x1a';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'x': {
        // Near the end, substr yields fewer than two characters, which isHexPair refuses. Exactly
        // two digits are read, so "\x7f9" gives byte 127 followed by '9'.
        const std::string hex = text.substr(i + 1, 2);
        if (!isHexPair(hex)) {
          why = "\\x needs two hex digits in \"" + text + "\"";
          return false;
        }
        out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
        // Skips the two digits; the loop's own ++i then moves past the second.
        i += 2;
        break;
      }
      default:
        why = std::string("unknown escape \\") + text[i] + " in \"" + text + "\"";
        return false;
    }
  }
  return true;
}

}  // namespace modemsim
