// --prometheus and --output: the exposition text of a rack, its label
// escapes, and the file that is replaced whole or not at all.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <set>
#include <string>

#include "SampleRack.h"
#include "platform/AtomicFile.h"
#include "tools/check/report/Metrics.h"

// Registers std::string as a Qt metatype so it can serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

// Drops empty pieces, so the trailing newline after the last sample adds no blank entry.
QStringList lines(const std::string& text) { return QString::fromStdString(text).split('\n', Qt::SkipEmptyParts); }

// The sample lines of one family for one port, "NAME{...} VALUE" as written.
QStringList samplesOf(const std::string& text, const QString& family, const QString& port) {
  QStringList out;
  // The prefix ends with the port's closing quote and starts with the family name and its brace.
  // Port "4" therefore does not pick up port "40", and kalvoran_modem_info does not match
  // kalvoran_modem_check_info.
  const QString head = family + "{port=\"" + port + "\"";
  for (const QString& line : lines(text))
    if (line.startsWith(head)) out << line;
  return out;
}

QString readAll(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as an empty string, so a missing file fails any comparison
  // against non-empty text.
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// Checks check::labelValue, check::prometheusText and check::writeFileAtomically from the outside,
// by comparing their exact output text and the files they leave on disk.
class MetricsTest : public QObject {
  Q_OBJECT

 private slots:
  void labelValue_data() {
    // Each row pairs raw label text with the exact bytes expected after escaping: a backslash is
    // doubled, a double quote gets a backslash, and a line feed becomes backslash-n.
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("plain") << std::string("WAVECOM MODEM") << QByteArray("WAVECOM MODEM");
    QTest::newRow("backslash") << std::string("a\\b") << QByteArray("a\\\\b");
    QTest::newRow("double quote") << std::string("say \"hi\"") << QByteArray("say \\\"hi\\\"");
    QTest::newRow("line feed") << std::string("a\nb") << QByteArray("a\\nb");
    // The input is backslash, quote, line feed. The escapes must apply in that same order, giving
    // six bytes of output.
    QTest::newRow("all three") << std::string("\\\"\n") << QByteArray("\\\\\\\"\\n");
    QTest::newRow("Windows-1252 as UTF-8") << std::string("caf\xe9 \x80") << QByteArray("caf\xc3\xa9 \xe2\x82\xac");
    // Empty text gives an empty label, not a pair of quotes.
    QTest::newRow("empty") << std::string() << QByteArray();
  }
  void labelValue() {
    QFETCH(std::string, text);
    QFETCH(QByteArray, label);
    // Compared as a QByteArray so the exact output bytes are checked, including the multi-byte
    // UTF-8 row.
    QCOMPARE(QByteArray::fromStdString(check::labelValue(text)), label);
  }

  // One port without health: every family it has, in order, and nothing else.
  void onePortWithoutHealth() {
    // The sample port "4" is changed to a failed send test and a 2005 ms run. The expected text
    // traces these as sending 0, working 0, exit code 1, and 2005 / 1000 = 2.005 seconds.
    check::PortReport result = racktest::port("4", 1, true, modem::TVerdict::Success);
    result.run.verdicts[modem::kSendTest] = modem::TVerdict::Failed;
    result.run.durationMs = 2005;
    // The whole output is expected verbatim. This fixes the family order and shows that a port
    // without health gets no SIM, registration, signal or info families.
    const std::string expected =
        "# HELP kalvoran_modem_check_info The port's check: setup is the modem model the set-up commands were chosen "
        "by.\n"
        "# TYPE kalvoran_modem_check_info gauge\n"
        "kalvoran_modem_check_info{port=\"4\",setup=\"WAVECOM\"} 1\n"
        "# HELP kalvoran_modem_port_open Whether the serial port opened (1) or not (0).\n"
        "# TYPE kalvoran_modem_port_open gauge\n"
        "kalvoran_modem_port_open{port=\"4\"} 1\n"
        "# HELP kalvoran_modem_test_passed Whether the modem accepted the self-test's command: at (AT), reading "
        "(AT+CMGL=?), sending (AT+CMGS=?).\n"
        "# TYPE kalvoran_modem_test_passed gauge\n"
        "kalvoran_modem_test_passed{port=\"4\",test=\"at\"} 1\n"
        "kalvoran_modem_test_passed{port=\"4\",test=\"reading\"} 1\n"
        "kalvoran_modem_test_passed{port=\"4\",test=\"sending\"} 0\n"
        "# HELP kalvoran_modem_working Whether the port's check ended with exit code 0: the modem works and can send.\n"
        "# TYPE kalvoran_modem_working gauge\n"
        "kalvoran_modem_working{port=\"4\"} 0\n"
        "# HELP kalvoran_modem_check_exit_code The port's exit code: 0 works, 1 a test failed, 2 no usable modem, 3 "
        "the test send failed, 4 cannot send now.\n"
        "# TYPE kalvoran_modem_check_exit_code gauge\n"
        "kalvoran_modem_check_exit_code{port=\"4\"} 1\n"
        "# HELP kalvoran_modem_check_duration_seconds How long the port's check took.\n"
        "# TYPE kalvoran_modem_check_duration_seconds gauge\n"
        "kalvoran_modem_check_duration_seconds{port=\"4\"} 2.005\n";
    QCOMPARE(QString::fromStdString(check::prometheusText({result})), QString::fromStdString(expected));
  }

  // With no ports there is no output at all, not even HELP or TYPE headers.
  void noPortsNoText() { QCOMPARE(check::prometheusText({}), std::string()); }

  // Each family's HELP, TYPE and samples stand together, once.
  void familiesStandTogether() {
    const std::string text = check::prometheusText(racktest::sampleRack());
    std::set<QString> finished;
    QString current;
    for (const QString& line : lines(text)) {
      // On a comment line the family name is the third space-separated field ("# HELP name ...").
      // On a sample line it is everything before the opening brace.
      const QString name = line.startsWith('#') ? line.section(' ', 2, 2) : line.section('{', 0, 0);
      // Further lines of the family being read are skipped, so only the transitions between
      // families are checked.
      if (name == current) continue;
      // A family name that shows up again after its block ended fails here.
      QVERIFY2(!finished.count(name), qPrintable(name));
      // Every new block must open with its HELP line, before its TYPE line and its samples.
      QVERIFY2(line.startsWith("# HELP "), qPrintable(line));
      if (!current.isEmpty()) finished.insert(current);
      current = name;
    }
    // The last family is never moved into the finished set, so finished plus one must equal the 16
    // families the sample rack produces.
    QCOMPARE(int(finished.size()) + 1, 16);
  }

  void rackValues_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("samples");
    // Each row names one family and one port and lists that pair's sample lines in output order.
    // An empty list means the family has no sample for that port.
    const auto row = [](const char* name, const char* family, const char* port, const QStringList& samples) {
      QTest::newRow(name) << QString(family) << QString(port) << samples;
    };
    row("working", "kalvoran_modem_working", "4", {"kalvoran_modem_working{port=\"4\"} 1"});
    row("PIN-locked is not working", "kalvoran_modem_working", "5", {"kalvoran_modem_working{port=\"5\"} 0"});
    row("PIN-locked exits 4", "kalvoran_modem_check_exit_code", "5", {"kalvoran_modem_check_exit_code{port=\"5\"} 4"});
    // One-hot: exactly one state carries 1, and every other state the family knows is still
    // written with 0.
    row("SIM one-hot", "kalvoran_modem_sim_state", "5",
        {"kalvoran_modem_sim_state{port=\"5\",state=\"ready\"} 0",
         "kalvoran_modem_sim_state{port=\"5\",state=\"pin\"} 1", "kalvoran_modem_sim_state{port=\"5\",state=\"puk\"} 0",
         "kalvoran_modem_sim_state{port=\"5\",state=\"not_inserted\"} 0",
         "kalvoran_modem_sim_state{port=\"5\",state=\"other\"} 0"});
    row("registration one-hot", "kalvoran_modem_registration_state", "6",
        {"kalvoran_modem_registration_state{port=\"6\",state=\"home\"} 0",
         "kalvoran_modem_registration_state{port=\"6\",state=\"roaming\"} 0",
         "kalvoran_modem_registration_state{port=\"6\",state=\"searching\"} 1",
         "kalvoran_modem_registration_state{port=\"6\",state=\"denied\"} 0",
         "kalvoran_modem_registration_state{port=\"6\",state=\"not_registered\"} 0",
         "kalvoran_modem_registration_state{port=\"6\",state=\"unknown\"} 0"});
    row("signal dBm", "kalvoran_modem_signal_dbm", "4", {"kalvoran_modem_signal_dbm{port=\"4\"} -73"});
    row("weak signal", "kalvoran_modem_signal_dbm", "5", {"kalvoran_modem_signal_dbm{port=\"5\"} -101"});
    // With an unknown signal the dBm sample is left out entirely, while the CSQ family below still
    // reports the raw 99.
    row("unknown signal has no dBm", "kalvoran_modem_signal_dbm", "6", {});
    row("unknown signal's CSQ", "kalvoran_modem_signal_csq", "6", {"kalvoran_modem_signal_csq{port=\"6\"} 99"});
    row("info", "kalvoran_modem_info", "4",
        {"kalvoran_modem_info{port=\"4\",manufacturer=\"WAVECOM MODEM\",model=\"MULTIBAND  900E  1800\","
         "imei=\"350744001234563\"} 1"});
    row("no health, no info", "kalvoran_modem_info", "7", {});
    row("port refused", "kalvoran_modem_port_open", "8", {"kalvoran_modem_port_open{port=\"8\"} 0"});
    row("no verdict is not passed", "kalvoran_modem_test_passed", "7",
        {"kalvoran_modem_test_passed{port=\"7\",test=\"at\"} 0",
         "kalvoran_modem_test_passed{port=\"7\",test=\"reading\"} 0",
         "kalvoran_modem_test_passed{port=\"7\",test=\"sending\"} 0"});
    row("repeat runs", "kalvoran_modem_check_runs", "9", {"kalvoran_modem_check_runs{port=\"9\"} 20"});
    row("repeat failures", "kalvoran_modem_test_failures", "9",
        {"kalvoran_modem_test_failures{port=\"9\",test=\"at\"} 0",
         "kalvoran_modem_test_failures{port=\"9\",test=\"reading\"} 0",
         "kalvoran_modem_test_failures{port=\"9\",test=\"sending\"} 1"});
    row("delivered", "kalvoran_modem_delivery_confirmed", "4", {"kalvoran_modem_delivery_confirmed{port=\"4\"} 1"});
    row("not delivered", "kalvoran_modem_delivery_confirmed", "5", {"kalvoran_modem_delivery_confirmed{port=\"5\"} 0"});
    row("no report asked for", "kalvoran_modem_delivery_confirmed", "6", {});
    row("looped back", "kalvoran_modem_loopback_returned", "4", {"kalvoran_modem_loopback_returned{port=\"4\"} 1"});
    row("round trip", "kalvoran_modem_loopback_round_trip_seconds", "4",
        {"kalvoran_modem_loopback_round_trip_seconds{port=\"4\"} 1.840"});
    row("no round trip when it did not come back", "kalvoran_modem_loopback_round_trip_seconds", "5", {});
    // The setup label must come through labelValue's escaping, with a quote, a backslash and a
    // line feed all escaped.
    row("escaped setup", "kalvoran_modem_check_info", "10",
        {"kalvoran_modem_check_info{port=\"10\",setup=\"My \\\"rack\\\" \\\\ modem\\nB\"} 1"});
  }
  void rackValues() {
    QFETCH(QString, family);
    QFETCH(QString, port);
    QFETCH(QStringList, samples);
    // The whole rack text is rebuilt for each row, and only the matching family and port lines are
    // compared.
    QCOMPARE(samplesOf(check::prometheusText(racktest::sampleRack()), family, port), samples);
  }

  void atomicWriteCreatesAndReplaces() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("kalvoran.prom");
    // An empty returned string means success. Writing again to the same path must replace the
    // contents, not append to them.
    QCOMPARE(check::writeFileAtomically(path.toStdString(), "first\n"), std::string());
    QCOMPARE(readAll(path), QString("first\n"));
    QCOMPARE(check::writeFileAtomically(path.toStdString(), "second\n"), std::string());
    QCOMPARE(readAll(path), QString("second\n"));
    // Readable by the collector's user (Windows has no such mode bits); no
    // temporary file left behind.
#ifndef _WIN32
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther);
#endif
    // Hidden files are listed too, so a dot-named temporary left behind would show up as a second
    // entry.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kalvoran.prom"});
  }

  void atomicWriteFailsWithoutHarm() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The parent folders do not exist, so the write must fail and report "cannot create".
    const std::string missing = folder.filePath("no/such/folder/kalvoran.prom").toStdString();
    QVERIFY(check::writeFileAtomically(missing, "x").find("cannot create") != std::string::npos);
    // A folder in the file's place: the rename fails (on Windows the write
    // refuses it first), the folder stays, no temporary file is left.
    QVERIFY(QDir(folder.path()).mkdir("taken.prom"));
    // The target name is already taken by a folder.
    const std::string error = check::writeFileAtomically(folder.filePath("taken.prom").toStdString(), "x");
#ifdef _WIN32
    const char* const refused = "is a folder";
#else
    const char* const refused = "cannot rename";
#endif
    QVERIFY2(error.find(refused) != std::string::npos, error.c_str());
    // The folder must still be a folder after the failed write.
    QVERIFY(QFileInfo(folder.filePath("taken.prom")).isDir());
    // Listing every entry, hidden ones included, shows that nothing besides the folder remains.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"taken.prom"});
  }

  // A name without a folder goes to the current folder.
  void atomicWriteBareName() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The previous folder is restored before any QCOMPARE. A failing compare returns from the
    // slot, and without the restore the process would be left inside a temporary folder that is
    // deleted when the slot ends.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const std::string error = check::writeFileAtomically("bare.prom", "bare\n");
    QDir::setCurrent(before);
    QCOMPARE(error, std::string());
    QCOMPARE(readAll(folder.filePath("bare.prom")), QString("bare\n"));
  }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(MetricsTest)
#include "test_check_metrics.moc"
