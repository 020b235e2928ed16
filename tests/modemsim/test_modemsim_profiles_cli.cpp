// kalvoran-modemsim's profile and state options: each reaches the modem, the
// profiles are listed, and a wrong value is refused with exit 64.
#include "PeerRun.h"
#include "Printable.h"
#include "PtyClient.h"

#include "datamodule/pdu/StatusReport.h"
#include "tools/modemsim/Profile.h"
#include "tools/modemsim/VirtualModem.h"

#include <QFile>

#include <algorithm>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using ptyclient::Client;

Q_DECLARE_METATYPE(std::string)

namespace {

const std::string OK = "\r\nOK\r\n";

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n"; }

// Starts the program and waits for its READY line.
bool startServing(QProcess& process, const QStringList& arguments) {
  process.start(QStringLiteral(KALVORAN_MODEMSIM_EXE), arguments);
  if (!process.waitForStarted(3000)) return false;
  process.closeWriteChannel();
  for (int i = 0; i < 50 && !process.canReadLine(); ++i) process.waitForReadyRead(100);
  return process.readLine().startsWith("READY ");
}

void stopServing(QProcess& process) {
  process.terminate();
  if (!process.waitForFinished(3000)) process.kill();
}

// The replies to commands sent one by one, each read until its final line.
std::string exchange(Client& client, const std::string& command, const std::string& untilMarker) {
  if (!client.write(command)) return "<write failed>";
  return client.readUntil(untilMarker, 3000);
}

}  // namespace

class ProfilesCliTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void initTestCase() { QVERIFY(dir.isValid()); }

  void optionsReachTheModem_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<std::string>("command");
    QTest::addColumn<std::string>("reply");
    QTest::newRow("profile") << QStringList{"--profile", "HUAWEI_E1750"} << std::string("AT+CGMM\r")
                             << framed("E1750") + OK;
    QTest::newRow("profile's error form")
        << QStringList{"--profile=HUAWEI_E1750"} << std::string("AT+FOO\r") << framed("COMMAND NOT SUPPORT");
    QTest::newRow("SIM PIN") << QStringList{"--profile", "SIEMENS", "--sim", "pin"} << std::string("AT+CPIN?\r")
                             << framed("+CPIN: SIM PIN") + OK;
    QTest::newRow("SIM PUK") << QStringList{"--profile", "SIEMENS", "--sim", "puk"} << std::string("AT+CPIN?\r")
                             << framed("+CPIN: SIM PUK") + OK;
    QTest::newRow("no SIM") << QStringList{"--profile", "WAVECOM", "--sim", "absent"} << std::string("AT+CPIN?\r")
                            << framed("ERROR");
    QTest::newRow("roaming") << QStringList{"--profile", "WAVECOM", "--registration", "roaming"}
                             << std::string("AT+CREG?\r") << framed("+CREG: 0,5") + OK;
    QTest::newRow("searching") << QStringList{"--profile", "WAVECOM", "--registration", "searching"}
                               << std::string("AT+CREG?\r") << framed("+CREG: 0,2") + OK;
    QTest::newRow("denied") << QStringList{"--profile", "SIEMENS", "--registration", "denied"}
                            << std::string("AT+CREG?\r") << framed("+CREG: 0,3") + OK;
    QTest::newRow("not registered") << QStringList{"--profile", "SIEMENS", "--registration", "none"}
                                    << std::string("AT+CREG?\r") << framed("+CREG: 0,0") + OK;
    QTest::newRow("signal") << QStringList{"--profile", "NOKCDMA_6235", "--signal", "7"} << std::string("AT+CSQ\r")
                            << framed("+CSQ: 7,99") + OK;
    QTest::newRow("signal unknown") << QStringList{"--profile", "NOKCDMA_6235", "--signal", "99"}
                                    << std::string("AT+CSQ\r") << framed("+CSQ: 99,99") + OK;
    QTest::newRow("service centre") << QStringList{"--profile", "SIEMENS", "--sca", "+491710760000"}
                                    << std::string("AT+CSCA?\r") << framed("+CSCA: \"+491710760000\",145") + OK;
    QTest::newRow("fault: chosen error") << QStringList{"--profile", "HUAWEI_E1750", "--error", "AT+CGMM"}
                                         << std::string("AT+CGMM\r") << framed("ERROR");
    QTest::newRow("fault: split, delayed, NUL first")
        << QStringList{"--profile", "SIEMENS", "--split", "3", "--split-gap", "2", "--delay", "30", "--leading-nul"}
        << std::string("ATI\r")
        << std::string(1, '\0') + framed("SIEMENS") + framed("MC35i") + framed("REVISION 02.00") + OK;
    QTest::newRow("fault: unsolicited first")
        << QStringList{"--profile", "WAVECOM", "--unsolicited", "\\r\\n+CMTI: \\\"SM\\\",1\\r\\n"}
        << std::string("AT+CSQ\r") << framed("+CMTI: \"SM\",1") + framed("+CSQ: 20,99") + OK;
    QTest::newRow("default profile as before") << QStringList{} << std::string("AT+CGMI\r") << framed("ERROR");
    QTest::newRow("own number") << QStringList{"--own-number", "+6281234567"} << std::string("AT+CNUM\r")
                                << framed("+CNUM: \"\",\"+6281234567\",145") + OK;
    QTest::newRow("own number, national") << QStringList{"--profile", "WAVECOM", "--own-number=081234567"}
                                          << std::string("AT+CNUM\r") << framed("+CNUM: \"\",\"081234567\",129") + OK;
    QTest::newRow("network without a number") << QStringList{"--network"} << std::string("AT+CNUM\r") << OK;
    QTest::newRow("network: the store") << QStringList{"--profile", "SIEMENS", "--no-report"}
                                        << std::string("AT+CMGL=4\r") << OK;
    QTest::newRow("no network: no store")
        << QStringList{"--profile", "SIEMENS"} << std::string("AT+CMGL=4\r") << framed("ERROR");
    QTest::newRow("firmware's AT+CNMI") << QStringList{"--cnmi", "2,1,0,2,0"} << std::string("AT+CNMI?\r")
                                        << framed("+CNMI: 2,1,0,2,0") + OK;
    QTest::newRow("none announced") << QStringList{"--cnmi=none"} << std::string("AT+CNMI?\r")
                                    << framed("+CNMI: 0,0,0,0,0") + OK;
    QTest::newRow("stores and fill") << QStringList{"--read-store", "SM",      "--receive-store", "ME",
                                                    "--store-fill", "SM=3/20", "--store-fill",    "ME=100/100"}
                                     << std::string("AT+CPMS?\r")
                                     << framed("+CPMS: \"SM\",3,20,\"SM\",3,20,\"ME\",100,100") + OK;
    QTest::newRow("AT+CNMA needed") << QStringList{"--csms", "1", "--cnma-wait", "500"} << std::string("AT+CSMS?\r")
                                    << framed("+CSMS: 1,1,1,1") + OK;
    QTest::newRow("index zero, arrival")
        << QStringList{"--cnmi", "2,1,0,2,0", "--receive-store", "ME", "--index-zero", "--arrival", "0"}
        << std::string("AT+CPMS?\r")
        << framed("+CPMS: \"SM\",0,20,\"SM\",0,20,\"ME\",0,100") + OK + framed("+CMTI: \"ME\",0");
  }
  void optionsReachTheModem() {
    QFETCH(QStringList, options);
    QFETCH(std::string, command);
    QFETCH(std::string, reply);
    const QString link = dir.filePath("COM4");
    QProcess sim;
    QVERIFY(startServing(sim, QStringList{"--link", link, "--no-echo"} + options));
    {
      Client client(link.toStdString());
      QVERIFY(client.isOpen());
      const std::string marker = reply.substr(reply.size() - 4);
      QCOMPARE(exchange(client, command, marker) + client.readFor(40), reply);
    }
    stopServing(sim);
  }

  // --cnmi-locked: AT+CNMI=... is taken and the firmware's setting stays.
  void lockedCnmiStays() {
    const QString link = dir.filePath("COM6");
    QProcess sim;
    QVERIFY(startServing(sim, QStringList{"--link", link, "--no-echo", "--cnmi=none", "--cnmi-locked"}));
    {
      Client client(link.toStdString());
      QVERIFY(client.isOpen());
      QCOMPARE(exchange(client, "AT+CNMI=2,1,0,0,0\r", "OK\r\n"), OK);
      QCOMPARE(exchange(client, "AT+CNMI?\r", "OK\r\n"), framed("+CNMI: 0,0,0,0,0") + OK);
    }
    stopServing(sim);
  }

  // The network's refusal, and every PDU kept in the transcript.
  void refusedPduStaysInTheTranscript() {
    const QString link = dir.filePath("COM5");
    const QString transcript = dir.filePath("refused.bin");
    const std::string pdu = "0011000A8180214365870000AA05E8329BFD06";
    QProcess sim;
    QVERIFY(startServing(
        sim, {"--link", link, "--no-echo", "--profile", "WAVECOM", "--refuse-pdu", "38", "--transcript", transcript}));
    {
      Client client(link.toStdString());
      QCOMPARE(exchange(client, "AT+CMGS=18\r", "> "), std::string("\r\n> "));
      QCOMPARE(exchange(client, pdu + '\x1a', "38\r\n"), framed("+CMS ERROR: 38"));
    }
    stopServing(sim);
    QFile file(transcript);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toStdString(), "AT+CMGS=18\r" + pdu + '\x1a');
  }

  // --report-delay and --report-status reach the network: the report of
  // a PDU comes as +CDS no sooner than the delay, with that status.
  void reportOptionsReachTheNetwork() {
    const QString link = dir.filePath("COM6");
    const std::string pdu = "0031000A8180214365870000AA05E8329BFD06";  // "hello", report requested
    QProcess sim;
    QVERIFY(startServing(sim, {"--link", link, "--no-echo", "--report-delay", "300", "--report-status", "0x41"}));
    {
      Client client(link.toStdString());
      QCOMPARE(exchange(client, "AT+CNMI=2,1,0,1,0\r", OK), OK);
      QCOMPARE(exchange(client, "AT+CMGS=18\r", "> "), std::string("\r\n> "));
      QCOMPARE(exchange(client, pdu + '\x1a', OK), framed("+CMGS: 1") + OK);
      const auto sent = ptyclient::Clock::now();
      std::string got = client.readUntil("+CDS: ", 2000);
      const int waited = ptyclient::msSince(sent);
      // "+CDS: <length>\r\n<pdu>\r\n": four line ends from the blank line before.
      for (int i = 0; i < 20 && std::count(got.begin(), got.end(), '\n') < 3; ++i) got += client.readUntil("\r\n", 100);
      QVERIFY2(waited >= 250, qPrintable(QString::number(waited)));
      const size_t head = got.find("+CDS: ");
      QVERIFY2(head != std::string::npos, modemsimtest::escaped(got).c_str());
      const size_t line = got.find("\r\n", head) + 2;
      pdu::StatusReport report;
      const std::string why = pdu::DecodeStatusReport(got.substr(line, got.find("\r\n", line) - line), report);
      QVERIFY2(why.empty(), why.c_str());
      QCOMPARE(report.status, 0x41);
      QCOMPARE(report.messageReference, 1);
      QCOMPARE(report.recipient.text, std::string("0812345678"));
    }
    stopServing(sim);
  }

  void unknownProfileDoesNotStart() {
    modemsim::Options options;
    options.profile = "NOKIA";
    modemsim::VirtualModem modem(options);
    QVERIFY(!modem.start(dir.filePath("COM8").toStdString()));
    QCOMPARE(modem.errorText(), std::string("no profile named \"NOKIA\""));
    QVERIFY(!QFileInfo::exists(dir.filePath("COM8")));
  }

  void listsTheProfiles() {
    const modemsimtest::PeerOutcome o = modemsimtest::runPeer(KALVORAN_MODEMSIM_EXE, {"--list-profiles"}, 5000);
    QCOMPARE(o.exitCode, 0);
    QByteArray names;
    for (const modemsim::Profile& p : modemsim::builtInProfiles()) names += QByteArray::fromStdString(p.name) + "\n";
    QCOMPARE(o.out, names);
    QVERIFY(names.startsWith("default\n"));
    for (const char* device : {"WAVECOM\n", "SIEMENS\n", "NOKCDMA_6235\n", "HUAWEI_E1750\n"})
      QVERIFY(names.contains(device));
  }

  void wrongValuesExit64_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("unknown profile") << QStringList{"--profile", "NOKIA"} << QByteArray("no profile \"NOKIA\"");
    QTest::newRow("profile in lower case")
        << QStringList{"--profile", "wavecom"} << QByteArray("no profile \"wavecom\"");
    QTest::newRow("SIM state") << QStringList{"--sim", "locked"} << QByteArray("--sim takes one of ready, pin");
    QTest::newRow("registration") << QStringList{"--registration", "away"}
                                  << QByteArray("--registration takes one of home");
    QTest::newRow("signal 32") << QStringList{"--signal", "32"} << QByteArray("--signal takes 0 to 31");
    QTest::newRow("signal 100") << QStringList{"--signal", "100"} << QByteArray("--signal 100 is too large");
    QTest::newRow("refusal 0") << QStringList{"--refuse-pdu", "0"} << QByteArray("--refuse-pdu needs");
    QTest::newRow("refusal not a number")
        << QStringList{"--refuse-pdu", "x"} << QByteArray("--refuse-pdu needs a whole number");
    QTest::newRow("own number with a letter")
        << QStringList{"--own-number", "+62812x"} << QByteArray("--own-number takes digits");
    QTest::newRow("own number a plus alone")
        << QStringList{"--own-number", "+"} << QByteArray("--own-number takes digits");
    QTest::newRow("report status 256") << QStringList{"--report-status", "256"}
                                       << QByteArray("--report-status 256 is too large");
    QTest::newRow("report status 0x100") << QStringList{"--report-status", "0x100"}
                                         << QByteArray("--report-status 0x100 is too large");
    QTest::newRow("report status bad hex")
        << QStringList{"--report-status", "0xZ1"} << QByteArray("--report-status needs a number");
    QTest::newRow("report delay negative")
        << QStringList{"--report-delay", "-5"} << QByteArray("--report-delay needs a whole number");
    QTest::newRow("network takes no value") << QStringList{"--network=1"} << QByteArray("--network takes no value");
    QTest::newRow("cnmi a word") << QStringList{"--cnmi", "some"} << QByteArray("--cnmi takes MODE,MT,BM,DS,BFR");
    QTest::newRow("store XX") << QStringList{"--receive-store", "XX"}
                              << QByteArray("--receive-store takes one of SM, ME");
    QTest::newRow("fill above size") << QStringList{"--store-fill", "SM=21/20"}
                                     << QByteArray("--store-fill needs 0 < SIZE and USED <= SIZE");
    QTest::newRow("fill without memory") << QStringList{"--store-fill", "20/20"}
                                         << QByteArray("--store-fill takes MEM=USED/SIZE");
    QTest::newRow("air missing") << QStringList{"--air", "/nonexistent/air"}
                                 << QByteArray("--air takes a directory it can write, not \"/nonexistent/air\"");
    QTest::newRow("csms 2") << QStringList{"--csms", "2"} << QByteArray("--csms 2 is too large");
  }
  void wrongValuesExit64() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    const modemsimtest::PeerOutcome o =
        modemsimtest::runPeer(KALVORAN_MODEMSIM_EXE, QStringList{"--link", dir.filePath("COM9")} + args, 5000);
    QCOMPARE(o.exitCode, 64);
    QVERIFY2(o.err.contains("kalvoran-modemsim: " + message), o.err.constData());
    QVERIFY(!QFileInfo::exists(dir.filePath("COM9")));
  }
};

QTEST_GUILESS_MAIN(ProfilesCliTest)
#include "test_modemsim_profiles_cli.moc"
