#pragma once
// How kalvoran-modemsim reads an option's value: numbers with their bound,
// one of a few words, escaped texts. Each throws a Wrong with the message.
#include <initializer_list>
#include <string>
#include <utility>

#include "tools/cli/OptionTable.h"

namespace modemsim {

struct Wrong {
  std::string text;
};

// The longest wait an option takes, in milliseconds: a day.
constexpr long long kMostMs = 24LL * 3600 * 1000;

// A decimal number from 0 to `most`, in `text` (a part of the option's value).
long long number(const std::string& option, const std::string& text, long long most);
// The option's value as such a number.
int count(const cli::Given& given, long long most);
// A decimal number, or hex after "0x".
long long numberOrHex(const std::string& option, const std::string& text, long long most);
// The value with the escapes of TextEscapes.h undone.
std::string unescaped(const cli::Given& given);
// "SM" or "ME".
std::string memoryName(const std::string& option, const std::string& text);

// "--sim pin" and the like: one of a few words.
template <typename Value>
Value oneOf(const cli::Given& given, std::initializer_list<std::pair<const char*, Value>> choices) {
  std::string names;
  for (const auto& choice : choices) {
    if (*given.value == choice.first) return choice.second;
    names += std::string(names.empty() ? "" : ", ") + choice.first;
  }
  throw Wrong{given.name + " takes one of " + names + ", not \"" + *given.value + "\""};
}

}  // namespace modemsim
