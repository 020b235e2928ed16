/*
 * Reads a command line over a table of bound options. A Reader walks the arguments once and sorts
 * each one into an operand or an option under the Rules. It hands each option's name and value to
 * that option's store, and stops at the first error or at a Takes::Stop option.
 */
#include "tools/cli/OptionTable.h"

#include <limits>

namespace cli {

namespace {

bool isOption(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

const BoundOption* find(const std::vector<BoundOption>& options, const std::string& name) {
  for (const BoundOption& option : options)
    if (option.name == name) return &option;
  return nullptr;
}

// Walks the line one argument at a time.
class Reader {
 public:
  Reader(const std::vector<std::string>& arguments, const Rules& rules) : arguments_(arguments), rules_(rules) {}

  Reading read(const std::vector<BoundOption>& options) {
    Reading reading;
    // A value the option took has already advanced i_, so the ++i_ steps past it.
    for (; i_ < arguments_.size() && reading.error.empty() && !reading.stopped; ++i_) {
      const std::string& argument = arguments_[i_];
      // Under Pass, an argument is an operand whenever the table lacks its exact text; listed
      // options are still read normally.
      if (rules_.operands == Operands::Pass && (argument == "--" || !find(options, argument))) {
        if (argument == "--") {
          // Under Pass, the "--" itself is kept, together with everything after it.
          reading.operands.insert(reading.operands.end(), arguments_.begin() + static_cast<std::ptrdiff_t>(i_),
                                  arguments_.end());
          return reading;
        }
        reading.operands.push_back(argument);
        continue;
      }
      if (rules_.operands != Operands::Refuse && (argument == "--" || !isOption(argument))) {
        // Under End, the first operand ends the reading. Under End or Collect, a "--" is dropped
        // and everything after it becomes an operand.
        if (rules_.operands == Operands::End || argument == "--") {
          reading.operands.insert(reading.operands.end(),
                                  arguments_.begin() + static_cast<std::ptrdiff_t>(i_) + (argument == "--" ? 1 : 0),
                                  arguments_.end());
          return reading;
        }
        reading.operands.push_back(argument);
        continue;
      }
      reading.error = take(options, argument, reading.stopped);
    }
    return reading;
  }

 private:
  // The option `argument`; what is wrong with it, empty when nothing.
  std::string take(const std::vector<BoundOption>& options, const std::string& argument, bool& stopped) {
    Given given;
    given.name = argument;
    const size_t equals = argument.find('=');
    // Only "--name=VALUE" is split; "-n=1" is looked up whole.
    const bool inlineValue =
        rules_.inlineValues && argument.size() > 2 && argument.compare(0, 2, "--") == 0 && equals != std::string::npos;
    if (inlineValue) {
      given.name = argument.substr(0, equals);
      given.value = argument.substr(equals + 1);
    }
    const BoundOption* option = find(options, given.name);
    if (!option) return rules_.unknown(given.name);
    const bool flag = option->takes == Takes::Nothing || option->takes == Takes::Stop;
    if (flag && inlineValue) return rules_.noValueTaken(given.name);
    if (!inlineValue && !flag) given.value = next(option->takes);
    // A missing Maybe value is no error. With no missing rule set, the store receives the absent
    // value itself.
    if (!given.value && rules_.missing && (option->takes == Takes::Value || option->takes == Takes::Word))
      return rules_.missing(given.name);
    // The lambda captures this Reader, so maybeMore may only be called while the store is running.
    given.maybeMore = [this] { return next(Takes::Maybe); };
    stopped = option->takes == Takes::Stop;
    return option->store(given);
  }

  // The value after the present argument, taken under `takes`'s rule.
  std::optional<std::string> next(Takes takes) {
    const size_t after = i_ + 1;
    if (after >= arguments_.size()) return std::nullopt;
    const std::string& value = arguments_[after];
    if (takes == Takes::Word && (value.empty() || value[0] == '-')) return std::nullopt;
    // Maybe never takes the last argument: with "--send 123 ITEM" ending the line, ITEM stays an
    // operand.
    if (takes == Takes::Maybe && (isOption(value) || after + 1 >= arguments_.size())) return std::nullopt;
    i_ = after;
    return value;
  }

  const std::vector<std::string>& arguments_;
  const Rules& rules_;
  size_t i_ = 0;
};

}  // namespace

Reading readBound(const std::vector<std::string>& arguments, const std::vector<BoundOption>& options,
                  const Rules& rules) {
  return Reader(arguments, rules).read(options);
}

std::string helpLine(const std::string& name, const std::string& valueName, const std::string& help) {
  std::string line = "  " + name + (valueName.empty() ? "" : " " + valueName);
  // Pads the name out to column 24, or by only two spaces once it reaches column 23; "  --jobs N"
  // (10 characters) gets 14 spaces.
  line.append(line.size() + 2 > kHelpColumn ? 2 : kHelpColumn - line.size(), ' ');
  for (const char c : help) {
    line += c;
    if (c == '\n') line.append(kHelpColumn, ' ');
  }
  return line + "\n";
}

bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<long long> decimal(const std::string& text) {
  if (!isDigits(text)) return std::nullopt;
  constexpr long long kMost = std::numeric_limits<long long>::max();
  long long value = 0;
  for (const char c : text) {
    const int digit = c - '0';
    // Stops before overflow. For 9223372036854775808, value is 922337203685477580 at the last
    // digit, which exceeds (kMost - 8) / 10 = 922337203685477579.
    if (value > (kMost - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace cli
