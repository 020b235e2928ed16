// The rack run's plan and bounds: which ports a command line checks and
// what their windows will show (RunPlan), how many run at once and how long
// the whole run may take (RunBound), as tables against the rules those
// files state.
#include <QtTest>
#include <string>
#include <vector>

#include "datamodule/umodul.h"
#include "tools/check/rack/RunBound.h"
#include "tools/check/rack/RunPlan.h"

Q_DECLARE_METATYPE(std::string)

namespace {

check::CheckOptions optionsOf(const std::vector<std::string>& arguments) {
  const check::ParsedArguments parsed = check::parseArguments(arguments);
  if (!parsed.options) qFatal("the test's line is wrong: %s", parsed.error.c_str());
  return *parsed.options;
}

// Windows-1252 texts, joined by "|".
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : "|") + text;
  return out;
}

}  // namespace

class PlanTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!dtModul) dtModul = new TdtModul(this);
  }

  void jobs_data() {
    QTest::addColumn<int>("jobs");  // --jobs; 0: not given
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("atOnce");
    QTest::newRow("default, few ports") << 0 << 5 << 5;
    QTest::newRow("default, many ports") << 0 << 100 << check::kDefaultJobs;
    QTest::newRow("fewer jobs than ports") << 3 << 10 << 3;
    QTest::newRow("more jobs than ports") << 10 << 3 << 3;
    QTest::newRow("no ports") << 0 << 0 << 1;
  }

  void jobs() {
    QFETCH(int, jobs);
    QFETCH(int, ports);
    QFETCH(int, atOnce);
    check::CheckOptions options;
    options.jobs = jobs;
    QCOMPARE(check::jobsOf(options, static_cast<size_t>(ports)), static_cast<size_t>(atOnce));
  }

  // The whole run's bound: rounds of --jobs ports, each port at its longest
  // (a self-test 120 s per --repeat; a health exchange 3 s, 2 s for its
  // quiet and two 2 s ATs to get back in step: 9 s, for the nine health,
  // at most eleven SIM and four way-in exchanges; USSD's 30 s wait and three exchanges;
  // the test send as long as a self-test; the proofs' waits and 60 s for
  // their exchanges), 100 ms for each window of a round, and 1 s of grace.
  void wholeRun_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<int>("ports");
    QTest::addColumn<qlonglong>("boundMs");
    using Line = std::vector<std::string>;
    const Line port = {"com=4"};
    QTest::newRow("one port") << port << 1 << 121100LL;
    QTest::newRow("ten ports in one round") << port << 10 << 122000LL;
    QTest::newRow("ten ports, three at once: four rounds")
        << Line{"--jobs", "3", "com=4"} << 10 << 4 * (120000LL + 300) + 1000;
    QTest::newRow("three self-tests") << Line{"--repeat", "3", "com=4"} << 1 << 361100LL;
    QTest::newRow("health") << Line{"--health", "com=4"} << 1 << 120000LL + 24 * 9000 + 1100;
    QTest::newRow("USSD") << Line{"--ussd", "*888#", "com=4"} << 1 << 120000LL + 30000 + 3 * 9000 + 1100;
    QTest::newRow("test send") << Line{"--send", "0812", "com=4"} << 1 << 241100LL;
    QTest::newRow("delivery reports") << Line{"--send", "0812", "--wait-report", "30", "com=4"} << 1
                                      << 240000LL + 30000 + 60000 + 1100;
    QTest::newRow("loopback") << Line{"--loopback", "--wait", "20", "com=4"} << 1
                              << 120000LL + 120000 + 20000 + 60000 + 1100;
    QTest::newRow("no ports: the grace alone") << port << 0 << 1000LL;
  }

  void wholeRun() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(int, ports);
    QFETCH(qlonglong, boundMs);
    QCOMPARE(check::wholeRunBoundMs(optionsOf(arguments), static_cast<size_t>(ports)), boundMs);
  }

  void didNotEndNamesTheBound() { QCOMPARE(check::didNotEnd(), std::string("the self-test did not end within 120 s")); }

  void plan_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<std::string>("items");
    QTest::addColumn<std::string>("ports");
    QTest::addColumn<std::string>("models");
    QTest::addColumn<std::string>("error");
    using Line = std::vector<std::string>;
    const auto row = [](const char* name, const Line& line, const char* items, const char* ports, const char* models,
                        const char* error) {
      QTest::newRow(name) << line << std::string(items) << std::string(ports) << std::string(models)
                          << std::string(error);
    };
    row("one ITEMS", {"com=7#modem=siemens"}, "com=7#modem=siemens", "7", "SIEMENS", "");
    row("each ITEMS in order, the boxes' defaults where none is named",
        {"com=5", "modem=SIEMENS#com=3", "baudrate=9600"}, "com=5|modem=SIEMENS#com=3|baudrate=9600", "5|3|4",
        "WAVECOM|SIEMENS|WAVECOM", "");
    row("--ports: the items with each port after them", {"--ports", "4-5,9", "com=1#modem=nokcdma"},
        "com=1#modem=nokcdma#com=4|com=1#modem=nokcdma#com=5|com=1#modem=nokcdma#com=9", "4|5|9",
        "NOKCDMA|NOKCDMA|NOKCDMA", "");
    // Qt's upper case, as the model box holds it: beyond ASCII too.
    row("the model in the box's upper case", {"com=4#modem=caf\xE9"}, "com=4#modem=caf\xE9", "4", "CAF\xC9", "");
    row("a port named twice", {"com=4", "modem=SIEMENS#com=4"}, "com=4|modem=SIEMENS#com=4", "4|4", "WAVECOM|SIEMENS",
        "port 4 is named twice");
    row("a later com item wins", {"com=4#com=6", "com=4"}, "com=4#com=6|com=4", "6|4", "WAVECOM|WAVECOM", "");
  }

  void plan() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(std::string, items);
    QFETCH(std::string, ports);
    QFETCH(std::string, models);
    QFETCH(std::string, error);
    const check::Plan plan = check::planOf(optionsOf(arguments));
    QCOMPARE(joined(plan.items), items);
    QCOMPARE(joined(plan.portTexts), ports);
    QCOMPARE(joined(plan.modelTexts), models);
    QCOMPARE(plan.error, error);
  }

  // A --ports list that does not read stops the plan with the list's reason.
  void wrongPortList() {
    const check::Plan plan = check::planOf(optionsOf({"--ports", "9-4", "modem=WAVECOM"}));
    QVERIFY(!plan.error.empty());
    QVERIFY(plan.items.empty());
    QVERIFY(plan.portTexts.empty());
  }

  // Until it finishes, each port shows the plan's texts and that it did not
  // end within the bound, as a modem that could not be used.
  void unfinishedReports() {
    const check::Plan plan = check::planOf(optionsOf({"--ports", "4,7", "modem=SIEMENS"}));
    const std::vector<check::PortReport> reports = check::unfinishedReports(plan, 125000);
    QCOMPARE(reports.size(), size_t(2));
    for (size_t i = 0; i < reports.size(); ++i) {
      QCOMPARE(reports[i].run.portText, plan.portTexts[i]);
      QCOMPARE(reports[i].run.modelText, std::string("SIEMENS"));
      QVERIFY(!reports[i].run.ended);
      QCOMPARE(reports[i].run.durationMs, 125000LL);
      QCOMPARE(reports[i].run.reason, check::didNotEnd());
      QCOMPARE(reports[i].code, check::kModemUnusable);
    }
  }
};

QTEST_MAIN(PlanTest)
#include "test_check_plan.moc"
