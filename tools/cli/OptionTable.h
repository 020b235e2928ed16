#pragma once
// One shape for the command lines of kalvoran-check (its check and its
// scan) and kalvoran-modemsim: a table binds each option once, with its
// name, what it takes, how its value is checked and stored and its help
// line, and one reader walks the arguments over that table. Adding an
// option is adding one entry. No Qt.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// What an option takes after its name.
enum class Takes {
  Nothing,  // a flag
  Value,    // the next argument, whatever it is; missing at the end of the line
  Word,     // the next argument when it is neither empty nor begins with "-"; missing otherwise
  Maybe,    // the next argument when it does not begin with "-" and is not the last one (the last is
            // always an operand); else none, which is no error
  Stop,     // a flag after which nothing more is read (--help)
};

// An option as the line gave it, handed to its entry's store.
struct Given {
  std::string name;                  // as written, before any "=VALUE"
  std::optional<std::string> value;  // nothing: none came (missing, or Takes::Maybe without one)
  // One more word under Takes::Maybe's rule, for an option with a second,
  // optional value (--send NUMBER [TEXT]); nothing when there is none.
  std::function<std::optional<std::string>()> maybeMore;
};

// Checks and stores what was given; returns what is wrong, empty when nothing.
template <typename Target>
using Store = std::function<std::string(Target&, const Given&)>;

template <typename Target>
struct Option {
  Option(std::string name_, Takes takes_, Store<Target> store_, std::string valueName_ = {}, std::string help_ = {})
      : name(std::move(name_)),
        takes(takes_),
        store(std::move(store_)),
        valueName(std::move(valueName_)),
        help(std::move(help_)) {}

  std::string name;  // "--jobs"
  Takes takes;
  Store<Target> store;
  std::string valueName;  // "N" in the help line; empty for none
  std::string help;       // what it does, lines joined by "\n"; empty: no help line of its own
};

// What the arguments that are no option are.
enum class Operands {
  End,      // the first one ends the options: it and all after it are operands (ITEMS)
  Collect,  // they may stand anywhere among the options (DEVICE)
  Refuse,   // none is allowed: each is an unknown option, "--" too
  // Every argument the table does not name, and "--" with all after it, is
  // kept as it stands, in order, for the reader of another program's line
  // (kalvoran-rack hands kalvoran-check's options on); nothing is unknown.
  Pass,
};

// How one program reads its line, beyond its table.
struct Rules {
  Operands operands = Operands::End;
  // Takes "--name=VALUE" for the options that begin with "--".
  bool inlineValues = false;
  // What is wrong with an option that is not in the table.
  std::function<std::string(const std::string& name)> unknown;
  // What is wrong when a Takes::Value or Takes::Word option has none; an
  // empty function hands the store a Given without value to say it itself.
  std::function<std::string(const std::string& name)> missing;
  // What is wrong with "--flag=VALUE" (with inlineValues).
  std::function<std::string(const std::string& name)> noValueTaken;
};

struct Reading {
  std::string error;                  // the first thing wrong; empty when nothing
  std::vector<std::string> operands;  // in the order given
  bool stopped = false;               // a Takes::Stop option ended the reading
};

// The table's options as the reader takes them, each store bound to its target.
struct BoundOption {
  std::string name;
  Takes takes;
  std::function<std::string(const Given&)> store;
};

// The arguments (without the program's name) read over `options`; the
// first error ends the reading.
Reading readBound(const std::vector<std::string>& arguments, const std::vector<BoundOption>& options,
                  const Rules& rules);

template <typename Target>
Reading readOptions(const std::vector<std::string>& arguments, const std::vector<Option<Target>>& table,
                    const Rules& rules, Target& target) {
  std::vector<BoundOption> bound;
  bound.reserve(table.size());
  for (const Option<Target>& option : table)
    bound.push_back({option.name, option.takes,
                     [&target, store = option.store](const Given& given) { return store(target, given); }});
  return readBound(arguments, bound, rules);
}

// An inner table whose target is a member of the outer one (--recover's
// options inside kalvoran-check's); Outer may derive from the member's class.
template <typename Outer, typename Inner, typename Holder>
std::vector<Option<Outer>> within(Inner Holder::*member, const std::vector<Option<Inner>>& inner) {
  std::vector<Option<Outer>> outer;
  for (const Option<Inner>& option : inner)
    outer.push_back(
        {option.name, option.takes,
         [member, store = option.store](Outer& target, const Given& given) { return store(target.*member, given); },
         option.valueName, option.help});
  return outer;
}

// One option's help: "  --name VALUE" and its text from the column
// kHelpColumn on (at least two spaces after the name), each further line of
// the text indented to that column.
constexpr size_t kHelpColumn = 24;
std::string helpLine(const std::string& name, const std::string& valueName, const std::string& help);

template <typename Target>
std::string helpLines(const std::vector<Option<Target>>& table) {
  std::string lines;
  for (const Option<Target>& option : table)
    if (!option.help.empty()) lines += helpLine(option.name, option.valueName, option.help);
  return lines;
}

// A text of decimal digits only, not empty.
bool isDigits(const std::string& text);
// Its value; nothing when it is not digits only or beyond a long long.
std::optional<long long> decimal(const std::string& text);

}  // namespace cli
