// kalvoran-modemsim's hung modems: each --hang kind begins after
// --hang-after commands, lasts through the remedies that do not mend it and
// ends with the one that does; a reboot reappears under --reappear-as after
// --reboot-ms with the same --imei, or after --storage-mode-ms not at all.
#include "tools/modemsim/VirtualModem.h"

#include "PtyClient.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <termios.h>
#include <unistd.h>

using ptyclient::Client;
using ptyclient::Clock;
using ptyclient::exists;
using ptyclient::msSince;

Q_DECLARE_METATYPE(std::string)

namespace {

const std::string OK = "\r\nOK\r\n";
const std::string CMGL = "\r\n+CMGL: (0-4)\r\n\r\nOK\r\n";
constexpr int kSilenceMs = 300;  // long enough for any answer of the virtual modem to have come

struct Sim {
  QProcess process;
  bool start(const QStringList& args) {
    process.start(QStringLiteral(KALVORAN_MODEMSIM_EXE), args);
    if (!process.waitForStarted(3000)) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!process.canReadLine() && Clock::now() < deadline) process.waitForReadyRead(100);
    return process.readLine().startsWith("READY ");
  }
  QByteArray stopAndReadTranscript(const QString& file) {
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    process.waitForFinished(3000);
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no transcript>");
  }
  ~Sim() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(3000);
    }
  }
};

// One command and all the answer that comes within the wait.
std::string ask(Client& client, const std::string& bytes, int waitMs = kSilenceMs) {
  if (!client.write(bytes)) return "<write failed>";
  return client.readFor(waitMs);
}

// As the recovery's reopen step drops the line: the speed set to B0 a while.
void dropLine(Client& client) {
  termios tio{};
  ::tcgetattr(client.fd(), &tio);
  termios dropped = tio;
  ::cfsetospeed(&dropped, B0);
  ::cfsetispeed(&dropped, B0);
  ::tcsetattr(client.fd(), TCSANOW, &dropped);
  QTest::qWait(100);
  ::tcsetattr(client.fd(), TCSANOW, &tio);
}

}  // namespace

class TestModemsimHang : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FDir;
  QString path(const char* name) const { return FDir.filePath(name); }
  QStringList base(const char* link) const { return {"--link", path(link), "--no-echo", "--hang-after", "1"}; }

 private slots:
  void initTestCase() { QVERIFY(FDir.isValid()); }

  // Stuck at a prompt: the AT that follows is taken as the message body;
  // only ESC ends it, and the modem answers as before.
  void escHangEndsWithEscapeOnly() {
    Sim sim;
    QVERIFY(sim.start(base("COM1") + QStringList{"--hang", "esc"}));
    Client client(path("COM1").toStdString());
    QCOMPARE(ask(client, "AT\r"), OK);
    QCOMPARE(ask(client, "AT+CMGL=?\r"), std::string("\r\n> "));
    QCOMPARE(ask(client, "AT\r"), std::string());
    QCOMPARE(ask(client, "\x1b\r"), OK);
    QCOMPARE(ask(client, "AT+CMGL=?\r"), CMGL);
  }

  // A blind Ctrl-Z submits what was typed: the modem refuses it as a PDU.
  void escHangCtrlZSubmitsTheBody() {
    Sim sim;
    QVERIFY(sim.start(base("COM2") + QStringList{"--hang", "esc"}));
    Client client(path("COM2").toStdString());
    QCOMPARE(ask(client, "AT\r"), OK);
    QCOMPARE(ask(client, "AT+CMGS=5\r"), std::string("\r\n> "));
    QCOMPARE(ask(client, "AT\r\x1a"), std::string("\r\n+CMS ERROR: 304\r\n"));
  }

  // Silent, ESC and AT alike, until the line is dropped.
  void reopenHangEndsWhenTheLineDrops() {
    Sim sim;
    QVERIFY(sim.start(base("COM3") + QStringList{"--hang", "reopen"}));
    Client client(path("COM3").toStdString());
    QCOMPARE(ask(client, "AT\r"), OK);
    QCOMPARE(ask(client, "AT\r"), std::string());
    QCOMPARE(ask(client, "\x1b\rAT\r"), std::string());
    dropLine(client);
    QCOMPARE(ask(client, "AT\r"), OK);
  }

  // The message commands wedge while AT answers; a radio cycle mends cfun,
  // and only a reboot mends reset.
  void wedgedUntilTheRadioCycles() {
    Sim sim;
    QVERIFY(sim.start(base("COM4") + QStringList{"--hang", "cfun"}));
    Client client(path("COM4").toStdString());
    QCOMPARE(ask(client, "AT\r"), OK);
    QCOMPARE(ask(client, "AT+CMGL=?\r"), std::string());
    QCOMPARE(ask(client, "AT\r"), OK);
    QCOMPARE(ask(client, "AT+CFUN=1\r"), OK);  // on without off: still wedged
    QCOMPARE(ask(client, "AT+CMGL=?\r"), std::string());
    QCOMPARE(ask(client, "AT+CFUN=4\r"), OK);
    QCOMPARE(ask(client, "AT+CFUN=1\r"), OK);
    QCOMPARE(ask(client, "AT+CMGL=?\r"), CMGL);
  }

  // A reboot under another name after --reboot-ms: the old link goes at
  // once, the new one comes with the same IMEI and the hang over.
  void resetHangRebootsUnderANewName() {
    Sim sim;
    const QString transcript = path("reset.bin");
    QVERIFY(sim.start(base("COM5") + QStringList{"--hang", "reset", "--reboot-ms", "400", "--reappear-as", path("COM9"),
                                                 "--imei", "356938035643809", "--transcript", transcript}));
    {
      Client client(path("COM5").toStdString());
      QCOMPARE(ask(client, "AT+CGSN\r"), "\r\n356938035643809\r\n" + OK);
      QCOMPARE(ask(client, "AT+CMGL=?\r"), std::string());
      QCOMPARE(ask(client, "AT+CFUN=0\r"), OK);
      QCOMPARE(ask(client, "AT+CFUN=1\r"), OK);
      QCOMPARE(ask(client, "AT+CMGL=?\r"), std::string());  // the radio does not mend it
      QCOMPARE(ask(client, "ATE1\r"), OK);
      const auto start = Clock::now();
      std::string got;
      QVERIFY(client.write("AT^RESET\r"));
      QVERIFY(client.waitForEnd(3000, &got).seen);
      QCOMPARE(got, "AT^RESET\r" + OK);
      QVERIFY(!exists(path("COM5").toStdString()));
      while (!exists(path("COM9").toStdString()) && msSince(start) < 5000) QTest::qWait(20);
      QVERIFY2(msSince(start) >= 400, "reappeared before --reboot-ms");
    }
    Client again(path("COM9").toStdString());
    QVERIFY(again.isOpen());
    QCOMPARE(ask(again, "AT\r"), OK);  // the echo is off again, as it started
    QCOMPARE(ask(again, "AT+CGSN\r"), "\r\n356938035643809\r\n" + OK);
    QCOMPARE(ask(again, "AT+CMGL=?\r"), CMGL);
    QCOMPARE(
        sim.stopAndReadTranscript(transcript),
        QByteArray("AT+CGSN\rAT+CMGL=?\rAT+CFUN=0\rAT+CFUN=1\rAT+CMGL=?\rATE1\rAT^RESET\rAT\rAT+CGSN\rAT+CMGL=?\r"));
  }

  // Back from a reboot in mass-storage mode: the link goes at once and no
  // tty comes back after --storage-mode-ms, under neither name; the device
  // is still there (the program runs on), only not as a modem.
  void aRebootIntoStorageModeLeavesNoTty() {
    Sim sim;
    QVERIFY(sim.start(base("COM10") +
                      QStringList{"--hang", "reset", "--storage-mode-ms", "300", "--reappear-as", path("COM11")}));
    {
      Client client(path("COM10").toStdString());
      QCOMPARE(ask(client, "AT\r"), OK);
      std::string got;
      QVERIFY(client.write("AT+CFUN=1,1\r"));
      QVERIFY(client.waitForEnd(3000, &got).seen);
      QCOMPARE(got, OK);
      QVERIFY(!exists(path("COM10").toStdString()));
    }
    QTest::qWait(300 + 1000);
    QVERIFY(!exists(path("COM10").toStdString()));
    QVERIFY(!exists(path("COM11").toStdString()));
    QCOMPARE(sim.process.state(), QProcess::Running);
  }

  // Dead: no remedy, a reboot command included, gets a byte back.
  void neverAnswersAgain() {
    Sim sim;
    QVERIFY(sim.start(base("COM6") + QStringList{"--hang", "never"}));
    Client client(path("COM6").toStdString());
    QCOMPARE(ask(client, "AT\r"), OK);
    for (const char* remedy : {"\x1b\r", "AT\r", "AT+CFUN=1,1\r"}) QCOMPARE(ask(client, remedy), std::string());
    dropLine(client);
    QCOMPARE(ask(client, "AT\r"), std::string());
    QVERIFY(exists(path("COM6").toStdString()));
  }

  // --hang-after counts the commands answered before the hang.
  void hangAfterCountsCommands() {
    Sim sim;
    QVERIFY(sim.start({"--link", path("COM7"), "--no-echo", "--hang", "never", "--hang-after", "3"}));
    Client client(path("COM7").toStdString());
    for (int i = 0; i < 3; ++i) QCOMPARE(ask(client, "AT\r"), OK);
    QCOMPARE(ask(client, "AT\r"), std::string());
  }

  void wrongHangOptionsExit64_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown kind") << QStringList{"--hang", "sometimes"};
    QTest::newRow("negative count") << QStringList{"--hang-after", "-1"};
    QTest::newRow("reboot time not a number") << QStringList{"--reboot-ms", "soon"};
    QTest::newRow("empty reappearance") << QStringList{"--reappear-as", ""};
    QTest::newRow("storage mode time not a number") << QStringList{"--storage-mode-ms", "later"};
    QTest::newRow("short IMEI") << QStringList{"--imei", "1234"};
    QTest::newRow("IMEI with letters") << QStringList{"--imei", "35693803564380X"};
  }

  void wrongHangOptionsExit64() {
    QFETCH(QStringList, args);
    QProcess process;
    process.setWorkingDirectory(FDir.path());
    process.start(QStringLiteral(KALVORAN_MODEMSIM_EXE), QStringList{"--link", "X"} + args);
    QVERIFY(process.waitForFinished(3000));
    QCOMPARE(process.exitCode(), 64);
  }
};

QTEST_GUILESS_MAIN(TestModemsimHang)
#include "test_modemsim_hang.moc"
