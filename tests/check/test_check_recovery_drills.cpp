// kalvoran-check --recover on hung virtual modems: each hang mended by the
// lowest step that mends it and no higher, a rebooted modem found again
// under its new name by its IMEI while the rack's other modem is left
// alone, a dead modem held as exhausted, a second reboot held as backoff
// across runs, a dry run and a held port that send nothing, a busy modem
// waited for and left alone, a modem in data mode mended by the lowest step,
// a failing --before-reset holding its step back.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/CheckRuns.h"

using Kind = modemsim::HangOptions::Kind;

namespace {

// The self-test's commands, in the order the window sends them: a hang
// after N of them begins with the N+1st.
constexpr int kBeforeAt = 6;        // ATE0 ... AT+CUSD=1
constexpr int kBeforeListTest = 7;  // ... AT
constexpr int kBeforeSendTest = 8;  // ... AT+CMGL=?
const char* const kImei = "356938035643809";
const char* const kOtherImei = "490154203237518";

// A modem whose reading test is refused while it says `line` before every
// reply: a boot line (busy), a CONNECT (data mode).
modemsim::Options saying(const std::string& line) {
  modemsim::Options o;
  o.unsolicited = line;
  o.errorCommands = {"AT+CMGL=?"};
  o.hang.imei = kImei;
  return o;
}

modemsim::Options hung(Kind kind, int after, const std::string& reappearAs = {}) {
  modemsim::Options o;
  o.hang.kind = kind;
  o.hang.after = after;
  o.hang.imei = kImei;
  o.hang.rebootMs = 1500;
  o.hang.reappearAs = reappearAs;
  return o;
}

QJsonObject portObject(const CheckOutcome& o, const QString& port = "4") {
  for (const QByteArray& line : o.out.split('\n')) {
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    if (object.value("port").toString() == port) return object;
  }
  return {};
}

QStringList stepsOf(const QJsonObject& recovery) {
  QStringList steps;
  for (const QJsonValue& s : recovery.value("steps").toArray()) steps << s.toObject().value("step").toString();
  return steps;
}

std::string transcriptOf(const std::vector<std::string>& commands) {
  std::string all;
  for (const std::string& c : commands) all += c;
  return all;
}

bool sent(const std::vector<std::string>& commands, const std::string& command) {
  return std::find(commands.begin(), commands.end(), command + "\r") != commands.end();
}

}  // namespace

class TestCheckRecoveryDrills : public QObject {
  Q_OBJECT

  CheckRuns runs;
  QTemporaryDir FState;
  QSerialPort FHolder;
  QSerialPort FStrayHolder;  // holds a COMn of the ports folder that no port of the run checks

 private slots:
  void initTestCase() {
    QVERIFY(FState.isValid());
    const QStringList json{"--recover", "--json", "--reboot-wait", "10"};
    // First: its wait of a minute sets the suite's pace.
    runs.startOnModem("busy", saying("\r\n^BOOT:12345678,0,0,0,6\r\n"), json + QStringList{"com=4"});
    runs.startOnModem("data mode", saying("\r\nCONNECT 115200\r\n"), json + QStringList{"com=4"});
    runs.startOnModem("escape", hung(Kind::Esc, kBeforeSendTest), json + QStringList{"com=4"});
    runs.startOnModem("reopen", hung(Kind::Reopen, kBeforeAt), json + QStringList{"com=4"});
    // The hooks around the radio step: a program (no shell) that writes
    // what its environment says of the modem.
    QFile hook(FState.filePath("hook.sh"));
    QVERIFY(hook.open(QIODevice::WriteOnly));
    hook.write("#!/bin/sh\necho \"$1 $KALVORAN_PORT $KALVORAN_IMEI\" >> \"$0.log\"\n");
    hook.close();
    hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    runs.startOnModem("radio", hung(Kind::Cfun, kBeforeListTest),
                      json + QStringList{"--before-reset", hook.fileName() + " before", "--after-reset",
                                         hook.fileName() + " after", "com=4"});
    // A --before-reset that fails: the radio step is held back, and the
    // gateway started again all the same.
    QVERIFY(QFile::copy(hook.fileName(), FState.filePath("after.sh")));
    runs.startOnModem("hook fails", hung(Kind::Cfun, kBeforeListTest),
                      json + QStringList{"--before-reset", "/bin/false", "--after-reset",
                                         FState.filePath("after.sh") + " after", "com=4"});
    CheckBench& rack = runs.bench("moved");
    rack.plugIn(hung(Kind::Reset, kBeforeListTest, rack.ports.filePath("COM7").toStdString()), 4);
    modemsim::Options other;
    other.hang.imei = kOtherImei;
    rack.plugIn(other, 5);
    runs.start("moved", json + QStringList{"--ports", "4,5", ""});
    // The search after the reboot meets a port another program holds
    // before it reaches the modem's new name.
    CheckBench& past = runs.bench("moved past a held port");
    past.plugIn(hung(Kind::Reset, kBeforeListTest, past.ports.filePath("COM7").toStdString()), 4);
    past.plugIn(other, 6);
    FStrayHolder.setPortName(QString::fromStdString(past.modem(6).slavePath()));
    QVERIFY2(FStrayHolder.open(QIODevice::ReadWrite), qPrintable(FStrayHolder.errorString()));
    runs.start("moved past a held port", json + QStringList{"com=4"});
    runs.startOnModem("dead", hung(Kind::Never, 0), {"--recover", "--json", "--reboot-wait", "3", "com=4"});
    runs.startOnModem("dry run", hung(Kind::Cfun, kBeforeListTest),
                      {"--recover", "--recover-dry-run", "--json", "com=4"});
    runs.startOnModem("up to reopen", hung(Kind::Cfun, kBeforeListTest),
                      {"--recover", "--recover-up-to", "reopen", "--json", "com=4"});
    CheckBench& held = runs.bench("held");
    held.plugIn(hung(Kind::Cfun, kBeforeListTest));
    FHolder.setPortName(QString::fromStdString(held.modem().slavePath()));
    QVERIFY2(FHolder.open(QIODevice::ReadWrite), qPrintable(FHolder.errorString()));
    runs.start("held", json + QStringList{"com=4"});
    runs.startOnModem("state, first", hung(Kind::Reset, kBeforeListTest),
                      json + QStringList{"--recover-state", FState.path(), "com=4"});
  }

  // Stuck at a prompt: ESC mends it; no Ctrl-Z, no radio, no reboot.
  void escapeMendsAPromptAndNothingHigherRuns() {
    const CheckOutcome o = runs.outcome("escape");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(recovery.value("class").toString(), QString("prompt-stuck"));
    QCOMPARE(stepsOf(recovery), QStringList{"escape"});
    QCOMPARE(recovery.value("fixedBy").toString(), QString("escape"));
    const std::vector<std::string> commands = runs.bench("escape").commands();
    const std::string all = runs.bench("escape").modem().transcript();
    QVERIFY(all.find('\x1b') != std::string::npos);
    QVERIFY2(all.find('\x1a') == std::string::npos, "a Ctrl-Z was sent");
    QVERIFY(!sent(commands, "AT+CFUN=0") && !sent(commands, "AT+CFUN=1,1"));
  }

  void reopenMendsASilentModem() {
    const CheckOutcome o = runs.outcome("reopen");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(recovery.value("class").toString(), QString("silent"));
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen"}));
    QCOMPARE(recovery.value("fixedBy").toString(), QString("reopen"));
    const std::vector<std::string> commands = runs.bench("reopen").commands();
    QVERIFY(!sent(commands, "AT+CFUN=0") && !sent(commands, "AT+CFUN=1,1"));
  }

  // Wedged: escape and reopen get AT's answer but not the test command's;
  // the radio cycle mends it, and no reboot command follows.
  void radioMendsAWedgeAndNoRebootFollows() {
    const CheckOutcome o = runs.outcome("radio");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(recovery.value("class").toString(), QString("command-wedged"));
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio"}));
    QCOMPARE(recovery.value("fixedBy").toString(), QString("radio"));
    QVERIFY(recovery.value("held").isNull());
    const std::vector<std::string> commands = runs.bench("radio").commands();
    QVERIFY(sent(commands, "AT+CFUN=0") && sent(commands, "AT+CFUN=1"));
    QVERIFY(!sent(commands, "AT+CFUN=1,1"));
    QCOMPARE(runs.bench("radio").modem().reboots(), 0);
    QFile log(FState.filePath("hook.sh.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray expected = QByteArray("before COM4 ") + kImei + "\nafter COM4 " + kImei + "\n";
    QCOMPARE(log.readAll(), expected);
  }

  // The gateway may still hold the modem: held as in use, the hook's
  // failure its reason, nothing of the radio step (nor higher) sent, and
  // --after-reset run once, in case the failed hook stopped part of it.
  void aFailingHookHoldsTheStepWithItsReason() {
    const CheckOutcome o = runs.outcome("hook fails");
    QCOMPARE(o.exitCode, 1);
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio"}));
    QCOMPARE(recovery.value("steps").toArray().last().toObject().value("result").toString(),
             QString("held: --before-reset: /bin/false exited 1"));
    QVERIFY(recovery.value("fixedBy").isNull());
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("in_use"));
    QCOMPARE(recovery.value("note").toString(), QString("--before-reset failed: /bin/false exited 1"));
    const std::vector<std::string> commands = runs.bench("hook fails").commands();
    QVERIFY(!sent(commands, "AT+CFUN=0") && !sent(commands, "AT+CFUN=1") && !sent(commands, "AT+CFUN=1,1"));
    QCOMPARE(runs.bench("hook fails").modem().reboots(), 0);
    QFile log(FState.filePath("after.sh.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("after COM4 ") + kImei + "\n");
  }

  void rebootFindsTheModemUnderItsNewNameAndLeavesTheOtherAlone() {
    const CheckOutcome o = runs.outcome("moved");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject recovery = portObject(o, "7").value("recovery").toObject();
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio", "reboot"}));
    QCOMPARE(recovery.value("fixedBy").toString(), QString("reboot"));
    QCOMPARE(recovery.value("movedFrom").toString(), QString("COM4"));
    QCOMPARE(recovery.value("movedTo").toString(), QString("COM7"));
    QCOMPARE(portObject(o, "7").value("reading").toString(), QString("SUCCESS"));
    CheckBench& rack = runs.bench("moved");
    QCOMPARE(rack.modem(4).reboots(), 1);
    // The other modem had its own check and nothing of the ladder's.
    const std::vector<std::string> other = rack.commands(5);
    QCOMPARE(std::count(other.begin(), other.end(), std::string("ATE0\r")), 1L);
    QVERIFY2(transcriptOf(other).find("AT+CGSN") == std::string::npos, transcriptOf(other).c_str());
    QVERIFY(portObject(o, "5").value("recovery").isUndefined());
  }

  // A port held by someone else among the candidates is passed over, and
  // neither holds the ladder back as in use nor is written to.
  void theSearchPassesOverAPortHeldBySomeoneElse() {
    const CheckOutcome o = runs.outcome("moved past a held port");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject recovery = portObject(o, "7").value("recovery").toObject();
    QCOMPARE(recovery.value("fixedBy").toString(), QString("reboot"));
    QVERIFY(recovery.value("held").isNull());
    QCOMPARE(recovery.value("movedTo").toString(), QString("COM7"));
    QVERIFY(runs.bench("moved past a held port").modem(6).transcript().empty());
    FStrayHolder.close();
  }

  // Starting (a boot line): waited for up to a minute, nothing done to it.
  void aBusyModemIsWaitedForAndNotTouched() {
    const CheckOutcome o = runs.outcome("busy");
    QCOMPARE(o.exitCode, 1);
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(recovery.value("class").toString(), QString("busy"));
    QVERIFY(recovery.value("steps").toArray().isEmpty());
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("exhausted"));
    QVERIFY2(o.ms >= 55000, qPrintable(QString::number(o.ms)));  // the minute's wait, less the self-test's own time
    const std::vector<std::string> commands = runs.bench("busy").commands();
    QVERIFY(transcriptOf(commands).find('\x1b') == std::string::npos);
    QVERIFY(!sent(commands, "AT+CFUN=0") && !sent(commands, "AT+CFUN=1,1"));
    QVERIFY(std::count(commands.begin(), commands.end(), std::string("AT+CMGL=?\r")) > 2);  // asked again meanwhile
  }

  // CONNECT seen, AT answering again after escape: mended there, no data-escape, radio or reboot.
  void dataModeIsMendedByTheLowestStep() {
    const CheckOutcome o = runs.outcome("data mode");
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(recovery.value("class").toString(), QString("data-mode"));
    QCOMPARE(stepsOf(recovery), QStringList{"escape"});
    QCOMPARE(recovery.value("fixedBy").toString(), QString("escape"));
    QCOMPARE(o.exitCode, 1);  // the whole check again, whose reading test is still refused
    const std::vector<std::string> commands = runs.bench("data mode").commands();
    QVERIFY(transcriptOf(commands).find("+++") == std::string::npos);
    QVERIFY(!sent(commands, "ATH") && !sent(commands, "AT+CFUN=0") && !sent(commands, "AT+CFUN=1,1"));
  }

  void aDeadModemIsHeldAsExhausted() {
    const CheckOutcome o = runs.outcome("dead");
    QCOMPARE(o.exitCode, 2);
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(recovery.value("class").toString(), QString("silent"));
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "reboot"}));
    QVERIFY(recovery.value("fixedBy").isNull());
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("exhausted"));
  }

  void theDryRunSendsNothingPastTheSelfTest() {
    const CheckOutcome o = runs.outcome("dry run");
    QCOMPARE(o.exitCode, 1);
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio", "reboot"}));
    for (const QJsonValue& s : recovery.value("steps").toArray())
      QCOMPARE(s.toObject().value("result").toString(), QString("planned"));
    const std::vector<std::string> commands = runs.bench("dry run").commands();
    QCOMPARE(commands.back(), std::string("AT+CMGS=?\r"));  // the self-test's last
    QCOMPARE(std::count(commands.begin(), commands.end(), std::string("AT\r")), 1L);
  }

  void upToIsObeyed() {
    const CheckOutcome o = runs.outcome("up to reopen");
    QCOMPARE(o.exitCode, 1);
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen"}));
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("up-to"));
    QVERIFY(!sent(runs.bench("up to reopen").commands(), "AT+CFUN=0"));
  }

  void aHeldPortIsNeverWrittenTo() {
    const CheckOutcome o = runs.outcome("held");
    QCOMPARE(o.exitCode, 2);
    const QJsonObject recovery = portObject(o).value("recovery").toObject();
    QCOMPARE(recovery.value("held").toObject().value("reason").toString(), QString("in_use"));
    QVERIFY(recovery.value("steps").toArray().isEmpty());
    QVERIFY(runs.bench("held").modem().transcript().empty());
    FHolder.close();
  }

  // The state file remembers the first run's reboot: the next run's
  // reboot of the same IMEI is held as backoff, with its end.
  void aSecondRebootIsHeldAcrossRuns() {
    const CheckOutcome first = runs.outcome("state, first");
    QVERIFY2(first.exitCode == 0, qPrintable(details(first)));
    QCOMPARE(portObject(first).value("recovery").toObject().value("fixedBy").toString(), QString("reboot"));
    QVERIFY(QFile::exists(FState.filePath(QString("imei-") + kImei + ".state")));
    CheckBench again;
    again.plugIn(hung(Kind::Reset, kBeforeListTest));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const CheckOutcome second = again.run({"--recover", "--json", "--recover-state", FState.path(), "com=4"});
    QCOMPARE(second.exitCode, 1);
    const QJsonObject recovery = portObject(second).value("recovery").toObject();
    QCOMPARE(stepsOf(recovery), (QStringList{"escape", "reopen", "radio"}));
    const QJsonObject held = recovery.value("held").toObject();
    QCOMPARE(held.value("reason").toString(), QString("backoff"));
    QVERIFY(held.value("until").toInteger() >= before + 25 * 60);
    QCOMPARE(again.modem().reboots(), 0);
  }
};

QTEST_GUILESS_MAIN(TestCheckRecoveryDrills)
#include "test_check_recovery_drills.moc"
