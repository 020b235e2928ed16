// --ports scan, as tables: what the command line sets (and the lines that
// are wrong, whose errors stay those of before), and which ports a scan's
// results leave to be checked.
#include <QtTest>
#include <string>
#include <vector>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/scan/ScanPorts.h"

// Three tables test the --ports scan parts of kalvoran-check. options runs check::parseArguments
// and compares either the error or a flattened ports, map and items string. comNumberOfDevice
// checks which device names give a COM number on Linux and on Windows. portsWithModem builds one
// candidate and one scan result per row entry and compares the port list text that
// check::portsWithModem leaves. The meta-type declarations let std::string, Strings and
// std::vector<Found> be table columns.
Q_DECLARE_METATYPE(std::string)

namespace {

using Strings = std::vector<std::string>;

std::string shown(const check::CheckOptions& options) {
  // ports shows as - when the option was never given, which differs from the value scan.
  return "ports=" + options.ports.value_or("-") + " map=" + options.scanMap + " items=" + options.items;
}

// One scan outcome as a row gives it: a state and the real path the device led to. Two entries
// sharing a real path stand for one device under two names, as in the row of that name.
struct Found {
  check::ScanState state;
  const char* realPath;
};

}  // namespace

Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(std::vector<Found>)

class ScanPortsTest : public QObject {
  Q_OBJECT

 private slots:
  void options_data() {
    QTest::addColumn<Strings>("arguments");
    QTest::addColumn<std::string>("options");  // empty: the line is wrong
    QTest::addColumn<std::string>("error");
    const auto row = [](const char* name, const Strings& line, const char* options, const char* error) {
      QTest::newRow(name) << line << std::string(options) << std::string(error);
    };
    row("the scan's ports", {"--ports", "scan", "modem=WAVECOM"}, "ports=scan map= items=modem=WAVECOM", "");
    row("the map's ports", {"--health", "--ports", "scan", "--map", "/var/lib/kalvoran/ports", "modem=WAVECOM"},
        "ports=scan map=/var/lib/kalvoran/ports items=modem=WAVECOM", "");
    row("the map before --ports", {"--map", "ports", "--ports", "scan", "com=4"}, "ports=scan map=ports items=com=4",
        "");
    row("a LIST as before", {"--ports", "1-8", "modem=WAVECOM"}, "ports=1-8 map= items=modem=WAVECOM", "");
    // After a LIST, scan is read as the ITEMS text, not as the port mode.
    row("scan as ITEMS", {"--ports", "1", "scan"}, "ports=1 map= items=scan", "");
    // The wrong lines: those of before give the errors of before.
    row("the map without the scan", {"--map", "ports", "com=4"}, "",
        "--map goes with --scan, such as kalvoran-check --scan --map DIR");
    row("the map with a LIST", {"--ports", "1-8", "--map", "ports", "com=4"}, "",
        "--map goes with --scan, such as kalvoran-check --scan --map DIR");
    // The later --ports 1-8 is what counts, so --map is refused as in the rows without a scan.
    row("a LIST given after scan", {"--ports", "scan", "--map", "ports", "--ports", "1-8", "com=4"}, "",
        "--map goes with --scan, such as kalvoran-check --scan --map DIR");
    row("the map's key", {"--ports", "scan", "--map-by", "sim", "--map", "ports", "com=4"}, "",
        "--map-by goes with --scan, such as kalvoran-check --scan --map DIR");
    // --map followed by another option does not take that option as its folder.
    row("the map without a folder", {"--ports", "scan", "--map", "--health", "com=4"}, "",
        "--map needs a folder, such as --ports scan --map /var/lib/kalvoran/ports");
    row("the map at the end", {"--ports", "scan", "--map"}, "",
        "--map needs a folder, such as --ports scan --map /var/lib/kalvoran/ports");
    // Words after -- are not options, so --ports scan there does not make --map valid.
    row("--ports scan after --", {"--map", "ports", "--", "--ports", "scan"}, "",
        "--map goes with --scan, such as kalvoran-check --scan --map DIR");
    row("two ITEMS", {"--ports", "scan", "com=4", "com=5"}, "", "--ports takes one ITEMS, found also com=5");
    row("no ITEMS", {"--ports", "scan"}, "", "ITEMS missing");
  }

  void options() {
    QFETCH(Strings, arguments);
    QFETCH(std::string, options);
    QFETCH(std::string, error);
    const check::ParsedArguments parsed = check::parseArguments(arguments);
    QCOMPARE(parsed.error, error);
    // Options must be present exactly when no error is expected, so a failed parse leaves none.
    QCOMPARE(parsed.options.has_value(), error.empty());
    if (parsed.options) QCOMPARE(shown(*parsed.options), options);
  }

  void comNumberOfDevice_data() {
    QTest::addColumn<std::string>("device");
    QTest::addColumn<bool>("onLinux");
    QTest::addColumn<int>("com");  // 0: none
    const auto row = [](const char* device, bool onLinux, int com) {
      QTest::newRow((device + std::string(onLinux ? " (Linux)" : " (Windows)")).c_str())
          << std::string(device) << onLinux << com;
    };
    // Linux ttyS names count from zero: ttyS0 is COM1, ttyS3 is COM4, ttyS31 is COM32 and ttyS9998
    // is COM9999, the highest.
    row("/dev/ttyS0", true, 1);
    row("/dev/ttyS3", true, 4);
    row("/dev/ttyS31", true, 32);
    row("/dev/ttyS9998", true, 9999);
    row("/dev/ttyS9999", true, 0);  // COM10000: past --ports' highest port
    // A leading zero, or no digits at all, gives no number.
    row("/dev/ttyS01", true, 0);
    row("/dev/ttyS", true, 0);
    row("/dev/ttyUSB0", true, 0);  // a COM name only through KALVORAN_PORTS
    row("/dev/ttyACM1", true, 0);
    // The bare COM form gives a number only when onLinux is false, and the ttyS form only when it
    // is true.
    row("COM4", true, 0);
    row("COM4", false, 4);
    row("COM12", false, 12);
    row("\\\\.\\COM9", false, 0);
    row("/dev/ttyS3", false, 0);
  }

  void comNumberOfDevice() {
    QFETCH(std::string, device);
    QFETCH(bool, onLinux);
    QFETCH(int, com);
    // value_or(0) turns no COM number into the table's 0.
    QCOMPARE(check::comNumberOfDevice(device, onLinux).value_or(0), com);
  }

  void portsWithModem_data() {
    QTest::addColumn<std::vector<Found>>("results");
    QTest::addColumn<std::string>("ports");
    using S = check::ScanState;
    // Candidates are named COM1, COM2 and so on by position, so 1,4 means the first and fourth
    // entries answered; the Silent and Missing ones are left out.
    QTest::newRow("only where a modem answers") << std::vector<Found>{{S::Answers, "/dev/pts/1"},
                                                                      {S::Silent, "/dev/pts/2"},
                                                                      {S::Missing, ""},
                                                                      {S::Answers, "/dev/pts/4"}}
                                                << std::string("1,4");
    QTest::newRow("no modem") << std::vector<Found>{{S::Silent, "/dev/pts/1"},
                                                    {S::Garbage, "/dev/pts/2"},
                                                    {S::InUse, "/dev/pts/3"},
                                                    {S::NotSerial, "/dev/null"},
                                                    {S::OpenFailed, "/dev/pts/5"}}
                              << std::string();
    // Both Answers entries share /dev/pts/9, and only the first of them, at position 2, is kept.
    QTest::newRow("one device under two names, at its first")
        << std::vector<Found>{{S::Silent, "/dev/pts/1"}, {S::Answers, "/dev/pts/9"}, {S::Answers, "/dev/pts/9"}}
        << std::string("2");
    // An empty scan gives empty text, the same as a scan where no modem answers.
    QTest::newRow("nothing scanned") << std::vector<Found>{} << std::string();
  }

  void portsWithModem() {
    QFETCH(std::vector<Found>, results);
    QFETCH(std::string, ports);
    std::vector<check::PortCandidate> candidates;
    std::vector<check::ScanResult> scanned;
    for (size_t i = 0; i < results.size(); ++i) {
      // Each candidate's device is COM plus its 1-based index and its port is that index as text.
      // Its result reuses the candidate's device, so the two line up by name.
      candidates.push_back({"COM" + std::to_string(i + 1), std::to_string(i + 1)});
      scanned.emplace_back();
      scanned.back().device = candidates.back().device;
      scanned.back().state = results[i].state;
      scanned.back().realPath = results[i].realPath;
    }
    QCOMPARE(check::portListText(check::portsWithModem(candidates, scanned)), ports);
  }
};

QTEST_GUILESS_MAIN(ScanPortsTest)
#include "test_check_scan_ports.moc"
