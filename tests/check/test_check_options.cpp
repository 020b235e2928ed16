// kalvoran-check's command line (CheckOptions): what each line sets, which
// lines are refused and with which words, and --help.
#include <QtTest>
#include <string>
#include <vector>

#include "tools/check/options/CheckOptions.h"

using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Strings)

class CheckOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // error empty means the arguments are accepted; for refused rows the remaining columns are
  // unused, because parseArguments() returns right after comparing the error.
  void parseArguments_data() {
    QTest::addColumn<Strings>("arguments");
    QTest::addColumn<QString>("error");  // empty: the line is right
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("trace");
    QTest::addColumn<bool>("send");
    QTest::addColumn<std::string>("number");
    QTest::addColumn<QString>("text");  // "<fixed>": no TEXT given
    QTest::addColumn<std::string>("items");
    const std::string none;
    QTest::newRow("items only") << Strings{"com=4"} << "" << false << false << false << none << ""
                                << std::string("com=4");
    // An empty argument still counts as ITEMS, and the items come out empty.
    QTest::newRow("empty items") << Strings{""} << "" << false << false << false << none << "" << std::string();
    QTest::newRow("json and trace") << Strings{"--trace", "--json", "com=5#modem=SIEMENS"} << "" << true << true
                                    << false << none << "" << std::string("com=5#modem=SIEMENS");
    // A single word after NUMBER is taken as ITEMS rather than as TEXT; TEXT is only taken when
    // another word follows it.
    QTest::newRow("send, fixed text") << Strings{"--send", "0812", "com=4"} << "" << false << false << true
                                      << std::string("0812") << "<fixed>" << std::string("com=4");
    QTest::newRow("send with text") << Strings{"--send", "0812", "halo", "com=4"} << "" << false << false << true
                                    << std::string("0812") << "halo" << std::string("com=4");
    // An option right after NUMBER ends --send without a TEXT, and the option is still applied.
    QTest::newRow("send, then an option") << Strings{"--send", "0812", "--json", "com=4"} << "" << true << false << true
                                          << std::string("0812") << "<fixed>" << std::string("com=4");
    QTest::newRow("send with text, then an option")
        << Strings{"--send", "+62 812", "a b", "--trace", "com=4"} << "" << false << true << true
        << std::string("+62 812") << "a b" << std::string("com=4");
    // "--" ends the options, so "-odd" is taken as ITEMS even though it starts with a dash.
    QTest::newRow("end of options") << Strings{"--json", "--", "-odd"} << "" << true << false << false << none << ""
                                    << std::string("-odd");
    QTest::newRow("unknown option") << Strings{"--frob", "com=4"} << "unknown option --frob" << false << false << false
                                    << none << "" << none;
    QTest::newRow("single dash") << Strings{"-", "com=4"} << "unknown option -" << false << false << false << none << ""
                                 << none;
    QTest::newRow("missing items") << Strings{} << "ITEMS missing" << false << false << false << none << "" << none;
    QTest::newRow("missing items after send")
        << Strings{"--send", "0812"} << "ITEMS missing" << false << false << false << none << "" << none;
    QTest::newRow("send without number") << Strings{"--json", "--send"} << "--send needs a NUMBER" << false << false
                                         << false << none << "" << none;
    // A second ITEMS is accepted, but only the first is kept in o.items.
    QTest::newRow("two items, the first kept as the window's")
        << Strings{"com=4", "com=5"} << "" << false << false << false << none << "" << std::string("com=4");
    // Once ITEMS has been seen, any option is refused, and the error names that option.
    QTest::newRow("option after items") << Strings{"com=4", "--json"}
                                        << "options come before ITEMS, found --json after them" << false << false
                                        << false << none << "" << none;
    QTest::newRow("option after two items")
        << Strings{"com=4", "com=5", "--trace"} << "options come before ITEMS, found --trace after them" << false
        << false << false << none << "" << none;
    QTest::newRow("--ports with two ITEMS")
        << Strings{"--ports", "4-5", "modem=X", "com=9"} << "--ports takes one ITEMS, found also com=9" << false
        << false << false << none << "" << none;
    QTest::newRow("--json with --prometheus")
        << Strings{"--json", "--prometheus", "com=4"} << "--json and --prometheus exclude each other" << false << false
        << false << none << "" << none;
    // --jobs and --repeat share one error text and the range 1 to 1000000; 0, a non-number and
    // 1000001 are all refused.
    QTest::newRow("--jobs 0") << Strings{"--jobs", "0", "com=4"} << "--jobs needs a number from 1 to 1000000" << false
                              << false << false << none << "" << none;
    QTest::newRow("--repeat not a number")
        << Strings{"--repeat", "x", "com=4"} << "--repeat needs a number from 1 to 1000000" << false << false << false
        << none << "" << none;
    QTest::newRow("--repeat past the most")
        << Strings{"--repeat", "1000001", "com=4"} << "--repeat needs a number from 1 to 1000000" << false << false
        << false << none << "" << none;
    QTest::newRow("--output without FILE")
        << Strings{"--output"} << "--output needs a FILE" << false << false << false << none << "" << none;
    QTest::newRow("--ports without LIST")
        << Strings{"--ports"} << "--ports needs a LIST" << false << false << false << none << "" << none;
  }
  void parseArguments() {
    QFETCH(Strings, arguments);
    QFETCH(QString, error);
    QFETCH(bool, json);
    QFETCH(bool, trace);
    QFETCH(bool, send);
    QFETCH(std::string, number);
    QFETCH(QString, text);
    QFETCH(std::string, items);
    const check::ParsedArguments parsed = check::parseArguments(arguments);
    // A refused line must come back without options and with exactly the expected words.
    if (!error.isEmpty()) {
      QVERIFY(!parsed.options);
      QCOMPARE(QString::fromStdString(parsed.error), error);
      return;
    }
    QVERIFY2(parsed.options, parsed.error.c_str());
    const check::CheckOptions& o = *parsed.options;
    QVERIFY(!o.help);
    QCOMPARE(o.json, json);
    QCOMPARE(o.trace, trace);
    QCOMPARE(o.send.has_value(), send);
    if (send) {
      QCOMPARE(o.send->number, number);
      if (text == "<fixed>")
        QVERIFY(!o.send->text);
      else
        QCOMPARE(o.send->text.value_or("<none>"), text.toStdString());
    }
    QCOMPARE(o.items, items);
  }

  // --help wins wherever it stands among the options, even before a fault.
  void help() {
    for (const Strings& arguments :
         {Strings{"--help"}, Strings{"--json", "--help", "--frob"}, Strings{"--help", "a", "b"}}) {
      const auto parsed = check::parseArguments(arguments);
      QVERIFY(parsed.options);
      QVERIFY(parsed.options->help);
    }
    // An unknown option standing before --help is refused, so --help only wins when nothing has
    // already failed ahead of it.
    QVERIFY(!check::parseArguments({"--frob", "--help"}).options);
  }
};

QTEST_GUILESS_MAIN(CheckOptionsTest)
#include "test_check_options.moc"
