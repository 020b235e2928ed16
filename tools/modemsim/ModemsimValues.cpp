/*
 * Parses the parts of option values: bounded decimal numbers, decimal or 0x-prefixed hex numbers,
 * escaped text, and the memory names SM and ME. Each function throws a Wrong naming the option
 * when the text does not fit.
 */
#include "tools/modemsim/ModemsimValues.h"

#include <cstdlib>

#include "tools/modemsim/TextEscapes.h"

namespace modemsim {

long long number(const std::string& option, const std::string& text, long long most) {
  if (!cli::isDigits(text)) throw Wrong{option + " needs a whole number, not \"" + text + "\""};
  const std::optional<long long> value = cli::decimal(text);
  // An empty result from cli::decimal is reported with the same too-large message as a value above
  // most.
  if (!value || *value > most)
    throw Wrong{option + " " + text + " is too large (at most " + std::to_string(most) + ")"};
  return *value;
}

int count(const cli::Given& given, long long most) { return static_cast<int>(number(given.name, *given.value, most)); }

long long numberOrHex(const std::string& option, const std::string& text, long long most) {
  // The prefix counts only when at least one character follows it. A bare "0x" falls through to
  // number, which refuses it as not a whole number.
  if (text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0)) {
    const std::string digits = text.substr(2);
    // Allowing at most 8 hex digits keeps strtoll well inside long long, so only the explicit
    // bound can refuse the value.
    if (digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw Wrong{option + " needs a number, not \"" + text + "\""};
    const long long value = std::strtoll(digits.c_str(), nullptr, 16);
    if (value > most) throw Wrong{option + " " + text + " is too large (at most " + std::to_string(most) + ")"};
    return value;
  }
  return number(option, text, most);
}

std::string unescaped(const cli::Given& given) {
  std::string out, why;
  if (!unescapeText(*given.value, out, why)) throw Wrong{why};
  return out;
}

std::string memoryName(const std::string& option, const std::string& text) {
  if (text == "SM" || text == "ME") return text;
  throw Wrong{option + " takes one of SM, ME, not \"" + text + "\""};
}

}  // namespace modemsim
