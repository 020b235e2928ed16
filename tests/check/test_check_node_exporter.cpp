// The fleet path end to end on one host: the rack's metrics written with
// --output's atomic writer into the textfile folder of Debian's
// prometheus-node-exporter, which listens on a free loopback port with every
// other collector off, and scraped from its /metrics with a bounded GET.
// The exporter is stopped whatever happens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <string>

#include "SampleRack.h"
#include "platform/AtomicFile.h"
#include "tools/check/report/Metrics.h"
#include "tools/modemsim/VirtualModem.h"

namespace {

constexpr int kStartBoundMs = 15000;  // the exporter answers within this on a busy machine
constexpr int kGetBoundMs = 3000;     // one GET, connect to last byte

// A loopback port that was free a moment ago.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool waitFor(int fd, short events, const QElapsedTimer& clock) {
  pollfd entry{fd, events, 0};
  const int left = kGetBoundMs - static_cast<int>(clock.elapsed());
  return left > 0 && ::poll(&entry, 1, left) == 1;
}

// GET path from 127.0.0.1:port over HTTP/1.0; the whole response, or
// nothing when it did not come within kGetBoundMs.
std::optional<std::string> httpGet(int port, const std::string& path) {
  QElapsedTimer clock;
  clock.start();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::optional<std::string> response;
  const bool connecting =
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS;
  int error = 0;
  socklen_t length = sizeof error;
  if (connecting && waitFor(fd, POLLOUT, clock) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
      error == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      std::string got;
      char buffer[65536];
      while (waitFor(fd, POLLIN, clock)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          if (n == 0) response = got;
          break;
        }
        got.append(buffer, static_cast<size_t>(n));
      }
    }
  }
  ::close(fd);
  return response;
}

// A sample line of family with all these label pairs and this value, in
// whatever order the exporter writes the labels.
bool hasSample(const std::string& exposition, const std::string& family, const QStringList& labels,
               const QString& value) {
  for (const QString& line : QString::fromStdString(exposition).split('\n')) {
    const QString name = QString::fromStdString(family);
    if (labels.isEmpty() && line == name + " " + value) return true;
    if (!line.startsWith(name + "{") || !line.endsWith("} " + value)) continue;
    bool all = true;
    for (const QString& label : labels) all = all && line.contains(label);
    if (all) return true;
  }
  return false;
}

// The exporter as a child that is always stopped.
struct Exporter {
  QProcess process;
  ~Exporter() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

// Starts the exporter on port and scrapes it until the kalvoran metrics
// show; nothing when it ended or did not answer within kStartBoundMs.
std::optional<std::string> startAndScrape(QProcess& process, int port, const QString& textfiles) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(KALVORAN_NODE_EXPORTER,
                {QString("--web.listen-address=127.0.0.1:%1").arg(port), "--collector.disable-defaults",
                 "--collector.textfile", "--collector.textfile.directory=" + textfiles});
  if (!process.waitForStarted(5000)) return std::nullopt;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kStartBoundMs && process.state() == QProcess::Running) {
    const auto scraped = httpGet(port, "/metrics");
    if (scraped && scraped->find("kalvoran_modem_working") != std::string::npos) return scraped;
    QThread::msleep(100);
  }
  process.kill();
  process.waitForFinished(5000);
  return std::nullopt;
}

}  // namespace

class NodeExporterTest : public QObject {
  Q_OBJECT

 private slots:
  void textfileCollectorReadsTheRack() {
    QTemporaryDir textfiles;
    QVERIFY(textfiles.isValid());
    const std::string file = textfiles.filePath("kalvoran.prom").toStdString();
    QCOMPARE(check::writeFileAtomically(file, check::prometheusText(racktest::sampleRack())), std::string());

    // The port was free a moment ago; should another take it first, the
    // exporter ends at once and the next attempt takes another.
    Exporter exporter;
    int port = 0;
    std::optional<std::string> scraped;
    for (int attempt = 0; attempt < 3 && !scraped; ++attempt) {
      port = freeLoopbackPort();
      QVERIFY(port > 0);
      scraped = startAndScrape(exporter.process, port, textfiles.path());
    }
    QVERIFY2(scraped && scraped->compare(0, 12, "HTTP/1.0 200") == 0, "no answer from node_exporter");
    const std::string& body = *scraped;
    QVERIFY(hasSample(body, "node_textfile_scrape_error", {}, "0"));
    QVERIFY(hasSample(body, "kalvoran_modem_working", {"port=\"4\""}, "1"));
    QVERIFY(hasSample(body, "kalvoran_modem_working", {"port=\"5\""}, "0"));
    QVERIFY(hasSample(body, "kalvoran_modem_check_exit_code", {"port=\"5\""}, "4"));
    QVERIFY(hasSample(body, "kalvoran_modem_port_open", {"port=\"8\""}, "0"));
    QVERIFY(hasSample(body, "kalvoran_modem_test_passed", {"port=\"9\"", "test=\"sending\""}, "0"));
    QVERIFY(hasSample(body, "kalvoran_modem_signal_dbm", {"port=\"4\""}, "-73"));
    QVERIFY(hasSample(body, "kalvoran_modem_sim_state", {"port=\"5\"", "state=\"pin\""}, "1"));
    QVERIFY(hasSample(body, "kalvoran_modem_registration_state", {"port=\"6\"", "state=\"searching\""}, "1"));
    QVERIFY(hasSample(body, "kalvoran_modem_check_duration_seconds", {"port=\"4\""}, "1.234"));
    QVERIFY(hasSample(body, "kalvoran_modem_info",
                      {"port=\"4\"", "manufacturer=\"WAVECOM MODEM\"", "imei=\"350744001234563\""}, "1"));
    QVERIFY(
        hasSample(body, "kalvoran_modem_check_info", {"port=\"10\"", "setup=\"My \\\"rack\\\" \\\\ modem\\nB\""}, "1"));

    // A second run replaces the file whole; the next scrape sees the new values.
    auto rack = racktest::sampleRack();
    rack[0].code = check::kTestFailed;
    QCOMPARE(check::writeFileAtomically(file, check::prometheusText(rack)), std::string());
    scraped = httpGet(port, "/metrics");
    QVERIFY(scraped);
    QVERIFY(hasSample(*scraped, "kalvoran_modem_working", {"port=\"4\""}, "0"));
    QVERIFY(hasSample(*scraped, "node_textfile_scrape_error", {}, "0"));
  }

  // kalvoran-check itself writes the file, against two virtual modems: one
  // that works and one whose SIM waits for its PIN.
  void kalvoranCheckIntoTheTextfileFolder() {
    QTemporaryDir textfiles, ports, work;
    QVERIFY(textfiles.isValid() && ports.isValid() && work.isValid());
    modemsim::Options working;
    working.profile = "WAVECOM";
    modemsim::Options locked = working;
    locked.knobs.sim = modemsim::SimState::PinNeeded;
    modemsim::VirtualModem com4(working), com5(locked);
    QVERIFY(com4.start(ports.filePath("COM4").toStdString()));
    QVERIFY(com5.start(ports.filePath("COM5").toStdString()));

    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KALVORAN_PORTS", ports.path());
    check.setProcessEnvironment(environment);
    check.setWorkingDirectory(work.path());
    check.start(KALVORAN_CHECK_EXE, {"--health", "--prometheus", "--output", textfiles.filePath("kalvoran.prom"),
                                     "com=4#modem=WAVECOM", "com=5#modem=WAVECOM"});
    QVERIFY(check.waitForFinished(90000));
    QVERIFY2(check.exitCode() == 4, check.readAllStandardError().constData());

    Exporter exporter;
    std::optional<std::string> scraped;
    for (int attempt = 0; attempt < 3 && !scraped; ++attempt)
      scraped = startAndScrape(exporter.process, freeLoopbackPort(), textfiles.path());
    QVERIFY2(scraped && scraped->compare(0, 12, "HTTP/1.0 200") == 0, "no answer from node_exporter");
    const std::string& body = *scraped;
    QVERIFY(hasSample(body, "node_textfile_scrape_error", {}, "0"));
    QVERIFY(hasSample(body, "kalvoran_modem_working", {"port=\"4\""}, "1"));
    QVERIFY(hasSample(body, "kalvoran_modem_check_exit_code", {"port=\"5\""}, "4"));
    QVERIFY(hasSample(body, "kalvoran_modem_sim_state", {"port=\"5\"", "state=\"pin\""}, "1"));
    QVERIFY(hasSample(body, "kalvoran_modem_sim_state", {"port=\"4\"", "state=\"ready\""}, "1"));
    QVERIFY(hasSample(body, "kalvoran_modem_signal_dbm", {"port=\"4\""}, "-73"));
    QVERIFY(hasSample(body, "kalvoran_modem_info", {"port=\"4\"", "manufacturer=\"WAVECOM MODEM\""}, "1"));
  }
};

QTEST_GUILESS_MAIN(NodeExporterTest)
#include "test_check_node_exporter.moc"
