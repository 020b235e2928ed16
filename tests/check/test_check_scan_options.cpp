// kalvoran-check --scan's command line, as a table: what each line sets,
// and the error of each line that is wrong.
#include <QtTest>
#include <string>
#include <vector>

#include "tools/check/options/ScanOptions.h"

// Runs check::parseScanArguments over a table of command lines and compares either the options it
// fills, flattened by shown into one string, or the error text it writes. Each row of read_data
// gives the arguments, the expected flattened options and the expected error. read requires that
// parsing succeeds exactly when that error is empty, that the error matches, and on success that
// the flattened options match. Declaring std::string a meta-type is what lets it be a column type
// of the table.
Q_DECLARE_METATYPE(std::string)

namespace {

// What the options say, as one comparable text.
std::string shown(const check::ScanOptions& options) {
  // The flattened form keeps a fixed order: json or text, jobs, the map folder and its key, then
  // each device in brackets. So an empty device shows as [] and no folder leaves map= with nothing
  // after it.
  std::string out = options.json ? "json" : "text";
  out += " jobs=" + std::to_string(options.jobs);
  out += " map=" + options.mapDir + (options.mapBySim ? " by sim" : " by slot");
  out += " devices=";
  for (const std::string& device : options.devices) out += "[" + device + "]";
  return out;
}

}  // namespace

class ScanOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void read_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<std::string>("options");  // empty: the line is wrong
    QTest::addColumn<std::string>("error");
    using Line = std::vector<std::string>;
    // row adds one named test row, turning the C strings into std::string so they compare directly
    // with what the parser gives.
    const auto row = [](const char* name, const Line& line, const char* options, const char* error) {
      QTest::newRow(name) << line << std::string(options) << std::string(error);
    };
    row("the defaults", {"--scan"}, "text jobs=64 map= by slot devices=", "");
    row("devices in the order given", {"--scan", "/dev/ttyUSB1", "/dev/ttyACM0"},
        "text jobs=64 map= by slot devices=[/dev/ttyUSB1][/dev/ttyACM0]", "");
    row("--scan anywhere", {"/dev/ttyUSB0", "--scan", "--json"}, "json jobs=64 map= by slot devices=[/dev/ttyUSB0]",
        "");
    row("jobs at the bounds", {"--scan", "--jobs", "1"}, "text jobs=1 map= by slot devices=", "");
    row("jobs at the top", {"--scan", "--jobs", "9999"}, "text jobs=9999 map= by slot devices=", "");
    row("the map and its key", {"--scan", "--map", "/var/lib/kalvoran", "--map-by", "sim"},
        "text jobs=64 map=/var/lib/kalvoran by sim devices=", "");
    row("the map by slot", {"--scan", "--map-by", "slot", "--map", "ports"},
        "text jobs=64 map=ports by slot devices=", "");
    row("after --, options are devices", {"--scan", "--", "--json", "-x"},
        "text jobs=64 map= by slot devices=[--json][-x]", "");
    // An empty argument is kept as a device of its own, shown as [], rather than dropped.
    row("an empty argument is a device", {"--scan", ""}, "text jobs=64 map= by slot devices=[]", "");
    // The wrong lines.
    row("no jobs", {"--scan", "--jobs", "0"}, "", "--jobs takes a number from 1 to 9999");
    row("too many jobs", {"--scan", "--jobs", "10000"}, "", "--jobs takes a number from 1 to 9999");
    row("jobs not a number", {"--scan", "--jobs", "4x"}, "", "--jobs takes a number from 1 to 9999");
    // A leading plus sign is refused as well; 0, 10000, 4x, +4 and a missing value all get the
    // same message.
    row("jobs with a sign", {"--scan", "--jobs", "+4"}, "", "--jobs takes a number from 1 to 9999");
    row("jobs missing", {"--scan", "--jobs"}, "", "--jobs takes a number from 1 to 9999");
    row("a check option", {"--scan", "--health"}, "", "--scan does not go with --health");
    row("a map key of no kind", {"--scan", "--map-by", "usb"}, "", "--map-by takes slot or sim, not usb");
  }

  void read() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(std::string, options);
    QFETCH(std::string, error);
    check::ScanOptions read;
    std::string why;
    const bool ok = check::parseScanArguments(arguments, read, why);
    // why is compared even on success, so a successful parse must leave it empty.
    QCOMPARE(ok, error.empty());
    QCOMPARE(why, error);
    if (ok) QCOMPARE(shown(read), options);
  }
};

QTEST_GUILESS_MAIN(ScanOptionsTest)
#include "test_check_scan_options.moc"
