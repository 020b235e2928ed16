// The shared option reader over a small table, under each program's rules:
// what each line stores, its operands and its error.
#include <QtTest>
#include <string>
#include <vector>

#include "tools/cli/OptionTable.h"

Q_DECLARE_METATYPE(std::string)

namespace {

using Line = std::vector<std::string>;
using cli::Given;
using cli::Takes;

// What the table's stores were handed, in order.
struct Log {
  std::string got;
};

std::string shown(const std::optional<std::string>& value) { return value ? "=" + *value : "=none"; }

std::string note(Log& log, const std::string& text) {
  log.got += text + ";";
  return {};
}

const std::vector<cli::Option<Log>>& table() {
  static const std::vector<cli::Option<Log>> options = {
      {"--flag", Takes::Nothing, [](Log& l, const Given& g) { return note(l, g.name + shown(g.value)); }},
      {"--value", Takes::Value, [](Log& l, const Given& g) { return note(l, g.name + shown(g.value)); }},
      {"--word", Takes::Word, [](Log& l, const Given& g) { return note(l, g.name + shown(g.value)); }},
      {"--maybe", Takes::Maybe, [](Log& l, const Given& g) { return note(l, g.name + shown(g.value)); }},
      {"--stop", Takes::Stop, [](Log& l, const Given& g) { return note(l, g.name); }},
      {"--pair", Takes::Value,
       [](Log& l, const Given& g) { return note(l, g.name + shown(g.value) + "+" + shown(g.maybeMore())); }},
      {"--bad", Takes::Value, [](Log&, const Given& g) { return "bad " + g.value.value_or("nothing"); }},
  };
  return options;
}

cli::Rules rulesOf(const std::string& kind) {
  cli::Rules rules;
  rules.unknown = [](const std::string& name) { return "unknown " + name; };
  if (kind == "end") rules.operands = cli::Operands::End;
  if (kind == "collect") rules.operands = cli::Operands::Collect;
  if (kind == "pass") rules.operands = cli::Operands::Pass;
  if (kind == "refuse") {
    rules.operands = cli::Operands::Refuse;
    rules.inlineValues = true;
    rules.missing = [](const std::string& name) { return "missing " + name; };
    rules.noValueTaken = [](const std::string& name) { return "no value " + name; };
  }
  return rules;
}

// A nested target, as --recover's options sit inside kalvoran-check's.
struct Outer {
  int before = 0;
  Log inner;
};

}  // namespace

class OptionTableTest : public QObject {
  Q_OBJECT

 private slots:
  void read_data() {
    QTest::addColumn<std::string>("rules");
    QTest::addColumn<Line>("line");
    QTest::addColumn<std::string>("stored");
    QTest::addColumn<std::string>("result");  // the operands, or the error after "!"
    const auto row = [](const char* name, const char* rules, const Line& line, const char* stored, const char* result) {
      QTest::newRow(name) << std::string(rules) << line << std::string(stored) << std::string(result);
    };
    row("a value may begin with -", "end", {"--flag", "--value", "-x", "item"}, "--flag=none;--value=-x;", "[item]");
    row("a missing value reaches the store", "end", {"--value"}, "--value=none;", "");
    row("-- ends the options", "end", {"--flag", "--", "--value"}, "--flag=none;", "[--value]");
    row("the first operand ends the options", "end", {"a", "--flag", "b"}, "", "[a][--flag][b]");
    row("an empty argument is an operand", "end", {"", "--flag"}, "", "[][--flag]");
    row("maybe takes a word before the last", "end", {"--maybe", "n", "item"}, "--maybe=n;", "[item]");
    row("maybe leaves the last argument", "end", {"--maybe", "item"}, "--maybe=none;", "[item]");
    row("maybe leaves an option", "end", {"--maybe", "--flag", "item"}, "--maybe=none;--flag=none;", "[item]");
    row("maybe takes an empty word", "end", {"--maybe", "", "item"}, "--maybe=;", "[item]");
    row("a second word when one follows", "end", {"--pair", "1", "t", "item"}, "--pair=1+=t;", "[item]");
    row("no second word before the last", "end", {"--pair", "1", "item"}, "--pair=1+=none;", "[item]");
    row("stop ends the reading", "end", {"--flag", "--stop", "--nope"}, "--flag=none;--stop;", "stopped");
    row("an unknown option", "end", {"--flag", "--nope", "x"}, "--flag=none;", "!unknown --nope");
    row("a store's error ends the reading", "end", {"--bad", "v", "--flag"}, "", "!bad v");
    row("no inline values here", "end", {"--value=3", "x"}, "", "!unknown --value=3");
    row("repeated options each reach the store", "end", {"--value", "1", "--value", "2", "x"}, "--value=1;--value=2;",
        "[x]");
    row("operands among the options", "collect", {"a", "--flag", "b", "--", "--c", "-d"}, "--flag=none;",
        "[a][b][--c][-d]");
    row("a word is no option", "collect", {"--word", "-x"}, "--word=none;", "!unknown -x");
    row("a word is not empty", "collect", {"--word", ""}, "--word=none;", "[]");
    row("a word", "collect", {"--word", "d", "e"}, "--word=d;", "[e]");
    row("a word at the end", "collect", {"--word"}, "--word=none;", "");
    row("an operand is refused", "refuse", {"item"}, "", "!unknown item");
    row("-- is refused", "refuse", {"--"}, "", "!unknown --");
    row("an inline value", "refuse", {"--value=3", "--value=a=b"}, "--value=3;--value=a=b;", "");
    row("an empty inline value", "refuse", {"--value="}, "--value=;", "");
    row("a flag takes no inline value", "refuse", {"--flag=1"}, "", "!no value --flag");
    row("a stop takes no inline value", "refuse", {"--stop="}, "", "!no value --stop");
    row("the rules say a value is missing", "refuse", {"--value"}, "", "!missing --value");
    row("a word is missing by the rules", "refuse", {"--word", "-x"}, "", "!missing --word");
    row("inline only after two dashes", "refuse", {"-v=1"}, "", "!unknown -v=1");
    row("the unknown name is before =", "refuse", {"--nope=1"}, "", "!unknown --nope");
    row("nothing before =", "refuse", {"--=x"}, "", "!unknown --");
    row("others' options pass, in order", "pass", {"-x", "--flag", "a", "--nope", "v", "--value", "1", "b"},
        "--flag=none;--value=1;", "[-x][a][--nope][v][b]");
    row("-- passes with all after it", "pass", {"a", "--", "--flag", "--value"}, "", "[a][--][--flag][--value]");
    row("a value is taken before it passes", "pass", {"--value", "--", "--flag"}, "--value=--;--flag=none;", "");
    row("a store's error ends the passing", "pass", {"a", "--bad", "v", "b"}, "", "!bad v[a]");
    row("stop ends the passing", "pass", {"--stop", "--flag", "x"}, "--stop;", "stopped");
    row("the next argument whatever it is", "refuse", {"--value", "--flag"}, "--value=--flag;", "");
  }

  void read() {
    QFETCH(std::string, rules);
    QFETCH(Line, line);
    QFETCH(std::string, stored);
    QFETCH(std::string, result);
    Log log;
    const cli::Reading reading = cli::readOptions(line, table(), rulesOf(rules), log);
    std::string got;
    if (!reading.error.empty()) got = "!" + reading.error;
    if (reading.stopped) got += "stopped";
    for (const std::string& operand : reading.operands) got += "[" + operand + "]";
    QCOMPARE(log.got, stored);
    QCOMPARE(got, result);
  }

  void innerTableStoresIntoItsMember() {
    std::vector<cli::Option<Outer>> options = cli::within<Outer>(&Outer::inner, table());
    options.push_back({"--before", Takes::Nothing, [](Outer& o, const Given&) {
                         ++o.before;
                         return std::string();
                       }});
    Outer outer;
    const cli::Reading reading = cli::readOptions({"--before", "--value", "v", "x"}, options, rulesOf("end"), outer);
    QCOMPARE(reading.error, std::string());
    QCOMPARE(outer.before, 1);
    QCOMPARE(outer.inner.got, std::string("--value=v;"));
  }

  void helpLine_data() {
    QTest::addColumn<std::string>("name");
    QTest::addColumn<std::string>("valueName");
    QTest::addColumn<std::string>("help");
    QTest::addColumn<std::string>("line");
    QTest::newRow("padded to the column") << std::string("--link") << std::string("PATH") << std::string("make it")
                                          << std::string("  --link PATH           make it\n");
    QTest::newRow("a flag") << std::string("--silent") << std::string() << std::string("quiet")
                            << std::string("  --silent              quiet\n");
    QTest::newRow("two spaces at the column") << std::string("--report-status") << std::string("CODE")
                                              << std::string("x") << std::string("  --report-status CODE  x\n");
    QTest::newRow("two spaces past it") << std::string("--operator") << std::string("NAME,MCCMNC") << std::string("x")
                                        << std::string("  --operator NAME,MCCMNC  x\n");
    QTest::newRow("further lines at the column")
        << std::string("--hang") << std::string("KIND") << std::string("a\nb")
        << std::string("  --hang KIND           a\n                        b\n");
  }

  void helpLine() {
    QFETCH(std::string, name);
    QFETCH(std::string, valueName);
    QFETCH(std::string, help);
    QFETCH(std::string, line);
    QCOMPARE(cli::helpLine(name, valueName, help), line);
  }

  void helpLinesSkipTheUnhelped() {
    const std::vector<cli::Option<Log>> options = {{"--a", Takes::Nothing, nullptr, "", "first"},
                                                   {"-a", Takes::Nothing, nullptr},
                                                   {"--b", Takes::Value, nullptr, "N", "second"}};
    QCOMPARE(cli::helpLines(options), std::string("  --a                   first\n  --b N                 second\n"));
  }

  void decimal_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<long long>("value");  // -1: none
    QTest::addColumn<bool>("digits");
    QTest::newRow("zero") << std::string("0") << 0LL << true;
    QTest::newRow("leading zeros") << std::string("007") << 7LL << true;
    QTest::newRow("many leading zeros") << std::string(40, '0') + "1" << 1LL << true;
    QTest::newRow("the largest") << std::string("9223372036854775807") << 9223372036854775807LL << true;
    QTest::newRow("one past it") << std::string("9223372036854775808") << -1LL << true;
    QTest::newRow("empty") << std::string() << -1LL << false;
    QTest::newRow("a sign") << std::string("+1") << -1LL << false;
    QTest::newRow("a letter") << std::string("1a") << -1LL << false;
    QTest::newRow("a space") << std::string(" 1") << -1LL << false;
  }

  void decimal() {
    QFETCH(std::string, text);
    QFETCH(long long, value);
    QCOMPARE(cli::decimal(text).value_or(-1), value);
    QFETCH(bool, digits);
    QCOMPARE(cli::isDigits(text), digits);
  }
};

QTEST_APPLESS_MAIN(OptionTableTest)
#include "test_option_table.moc"
