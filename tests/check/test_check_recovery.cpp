// --recover's rules without a port: the fault classes from what a port did,
// the ladder each class climbs within --recover-up-to, the makers' reboot
// commands and the commands never sent, the limits over time, and the
// state file's form.
#include "tools/check/recovery/FaultClass.h"
#include "tools/check/recovery/Ladder.h"
#include "tools/check/recovery/Limits.h"
#include "tools/check/recovery/StateFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using namespace check::recovery;

// Registering these types with the Qt metatype system lets them be stored as QTest data columns
// and read back by QFETCH; the column and fetch types must match exactly, which is why rows wrap
// values in std::optional or std::string explicitly.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(FaultEvidence)
Q_DECLARE_METATYPE(std::optional<FaultClass>)
Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(FaultClass)

namespace {

// Builds evidence from pointers to its bool members: each listed flag is set true and every other
// field keeps its default-constructed value, so an empty list gives the bare evidence the "silent"
// row classifies.
FaultEvidence evidence(std::initializer_list<bool FaultEvidence::*> flags, std::vector<int> cme = {},
                       std::vector<int> cms = {}) {
  FaultEvidence e;
  // A pointer-to-member picks the field at run time, so one helper can set any mix of the flags.
  for (auto flag : flags) e.*flag = true;
  e.cmeErrors = std::move(cme);
  e.cmsErrors = std::move(cms);
  return e;
}

// Joins the steps' names with single spaces and no leading space; an empty plan gives an empty
// string, which the rows for a gone port, a busy modem and a locked SIM compare against.
std::string names(const std::vector<Step>& steps) {
  std::string text;
  for (Step s : steps) text += (text.empty() ? "" : " ") + stepName(s);
  return text;
}

// Every time handed to gateStep, recordStep, settle and unregisteredFor below is T0 plus an
// offset, so only those offsets matter.
constexpr long long T0 = 1766000000;  // some moment; the limits only care about differences

}  // namespace

// Each private slot is one test; a slot named X_data supplies rows, and QTest runs slot X once per
// row, fetching that row's columns.
class TestCheckRecovery : public QObject {
  Q_OBJECT

 private slots:
  // Rows pair evidence with the class expected, or with none; several rows pin the precedence
  // between classes when more than one would match.
  void classifies_data() {
    using E = FaultEvidence;
    QTest::addColumn<FaultEvidence>("evidence");
    QTest::addColumn<std::optional<FaultClass>>("expected");
    // The lambda keeps rows short; a FaultClass argument converts to the optional column type, and
    // std::nullopt stands for no class.
    auto row = [](const char* name, FaultEvidence e, std::optional<FaultClass> c) { QTest::newRow(name) << e << c; };
    row("open fails: gone", evidence({&E::portMissing}), FaultClass::PortGone);
    // Failed writes give PortDead even when bytes did come back.
    row("writes fail: dead", evidence({&E::writeFailed, &E::anyByteBack}), FaultClass::PortDead);
    row("no byte back: silent", evidence({}), FaultClass::Silent);
    row("a prompt and no final result", evidence({&E::anyByteBack, &E::prompt}), FaultClass::PromptStuck);
    row("only the echo", evidence({&E::anyByteBack, &E::echoOnly}), FaultClass::PromptStuck);
    row("CONNECT", evidence({&E::anyByteBack, &E::connect}), FaultClass::DataMode);
    row("PPP frames", evidence({&E::anyByteBack, &E::pppFrames}), FaultClass::DataMode);
    row("CME 14: SIM busy", evidence({&E::anyByteBack, &E::atAnswered}, {14}), FaultClass::Busy);
    row("CME 515: wait", evidence({&E::anyByteBack, &E::atAnswered}, {515}), FaultClass::Busy);
    // With a boot line present the same hang that would be CommandWedged is Busy instead, so the
    // boot line is checked first.
    row("boot line beats a hang", evidence({&E::anyByteBack, &E::bootLine, &E::atAnswered, &E::testCommandHung}),
        FaultClass::Busy);
    row("AT answers, the test hangs", evidence({&E::anyByteBack, &E::atAnswered, &E::testCommandHung}),
        FaultClass::CommandWedged);
    row("CMS 500 each time", evidence({&E::anyByteBack, &E::atAnswered}, {}, {500}), FaultClass::CommandWedged);
    // A hung test command counts as a wedge only when plain AT did answer.
    row("a hang without AT's answer is no wedge", evidence({&E::anyByteBack, &E::testCommandHung}), std::nullopt);
    // Registration flags are set apart from the helper because registered must be false and the
    // unregistered time given in seconds.
    FaultEvidence unregistered = evidence({&E::anyByteBack, &E::atAnswered, &E::simReady});
    unregistered.registered = false;
    unregistered.unregisteredSeconds = kNoNetworkAfterSeconds + 1;
    row("unregistered past the threshold", unregistered, FaultClass::NoNetwork);
    // At exactly the threshold no class results, while one second more gives NoNetwork, so the
    // comparison is strictly greater than.
    unregistered.unregisteredSeconds = kNoNetworkAfterSeconds;
    row("unregistered within the threshold", unregistered, std::nullopt);
    // The row name is built at run time, so newRow is called directly rather than through the
    // lambda.
    for (int code : {10, 13, 15})
      QTest::newRow(qPrintable(QString("CME %1: SIM fault").arg(code)))
          << evidence({&E::anyByteBack, &E::atAnswered}, {code}) << std::optional<FaultClass>(FaultClass::SimFault);
    // A PIN request gives SimLocked whether it shows as the simLocked flag or as CME 11 or 12.
    row("PIN asked for", evidence({&E::anyByteBack, &E::atAnswered, &E::simLocked}), FaultClass::SimLocked);
    row("CME 11: SIM PIN required", evidence({&E::anyByteBack, &E::atAnswered}, {11}), FaultClass::SimLocked);
    row("CME 12: SIM PUK required", evidence({&E::anyByteBack, &E::atAnswered}, {12}), FaultClass::SimLocked);
    // Locked outranks what a step could mend: no radio cycle for a SIM that waits for its PIN.
    row("CME 11 beside a SIM failure", evidence({&E::anyByteBack, &E::atAnswered}, {13, 11}), FaultClass::SimLocked);
    // CME 12 also outranks a hung test command that would otherwise be CommandWedged.
    row("CME 12 beside a wedge", evidence({&E::anyByteBack, &E::atAnswered, &E::testCommandHung}, {12}),
        FaultClass::SimLocked);
    // CMS 302 is only recorded as a code and gives no class.
    row("a plain refusal is none of ours", evidence({&E::anyByteBack, &E::atAnswered}, {}, {302}), std::nullopt);
  }

  // Runs once per row of classifies_data.
  void classifies() {
    QFETCH(FaultEvidence, evidence);
    QFETCH(std::optional<FaultClass>, expected);
    QCOMPARE(classify(evidence), expected);
  }

  // Rows here go through the byte reader first, so they test what readReceivedBytes sets and
  // classify together.
  void readsTheBytesBack_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::optional<FaultClass>>("expected");
    auto row = [](const char* name, std::string bytes, std::optional<FaultClass> c) {
      QTest::newRow(name) << bytes << c;
    };
    // No bytes at all leave the evidence bare, which classifies as Silent.
    row("nothing", "", FaultClass::Silent);
    // A prompt with nothing after it counts as stuck.
    row("a prompt left open", "AT+CMGS=20\r\r\n> ", FaultClass::PromptStuck);
    // The same prompt followed by a result and OK is a finished exchange, so no class results.
    row("a prompt that ended", "\r\n> \r\n+CMGS: 4\r\n\r\nOK\r\n", std::nullopt);
    // Only command lines, each ending in a carriage return, with no reply line between them.
    row("echo only", "AT\rAT\rAT+CMGL=?\r", FaultClass::PromptStuck);
    row("CONNECT", "\r\nCONNECT 115200\r\n", FaultClass::DataMode);
    row("PPP", std::string("\x7e\xff\x7d\x23\xc0\x21", 6), FaultClass::DataMode);
    // An unsolicited boot line read from the bytes gives Busy, as CME 14 does.
    row("Huawei boot line", "\r\n^BOOT:12345,0,0,0,6\r\n", FaultClass::Busy);
    row("SIM busy", "\r\n+CME ERROR: 14\r\n", FaultClass::Busy);
    row("SIM failure", "\r\n+CME ERROR: 13\r\n", FaultClass::SimFault);
    // A PIN report gives SimLocked even though the reply ends with OK.
    row("PIN", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", FaultClass::SimLocked);
    // The CME code is found after the echoed test command, not only at the start of the bytes.
    row("CME 11 to the list test", "AT+CMGL=?\r\r\n+CME ERROR: 11\r\n", FaultClass::SimLocked);
    row("CME 12 to the send test", "AT+CMGS=?\r\r\n+CME ERROR: 12\r\n", FaultClass::SimLocked);
    // Only the codes for the PINs in use lock; CME 17 gives no class.
    row("CME 17 (PIN2) locks nothing we use", "\r\n+CME ERROR: 17\r\n", std::nullopt);
    // The verbose form of the error carries no number, and no class results from its words.
    row("words, no code", "\r\n+CME ERROR: SIM failure\r\n", std::nullopt);
  }

  // A fresh evidence per row; readReceivedBytes fills it in place before it is classified.
  void readsTheBytesBack() {
    QFETCH(std::string, bytes);
    QFETCH(std::optional<FaultClass>, expected);
    FaultEvidence e;
    readReceivedBytes(bytes, e);
    QCOMPARE(classify(e), expected);
  }

  // Silence after the earlier commands' answers is silence to the AT that failed.
  void silentAfterEarlierAnswers() {
    // Only final results came back, so with nothing else known no class applies.
    FaultEvidence e;
    readReceivedBytes("\r\nOK\r\n\r\nOK\r\n", e);
    QCOMPARE(classify(e), std::nullopt);
    // Once atFailed is set, the earlier OKs no longer count as an answer and the same bytes give
    // Silent.
    e.atFailed = true;
    QCOMPARE(classify(e), std::optional<FaultClass>(FaultClass::Silent));
    FaultEvidence echoing;
    // An echoed AT after the answers makes it PromptStuck rather than Silent when AT failed.
    readReceivedBytes("\r\nOK\r\nAT\r", echoing);
    echoing.atFailed = true;
    QCOMPARE(classify(echoing), std::optional<FaultClass>(FaultClass::PromptStuck));
  }

  // Each class and step name maps back to its value, and the counts fix how many of each exist.
  void namesRoundTrip() {
    QCOMPARE(allClasses().size(), size_t(10));
    for (FaultClass c : allClasses()) QCOMPARE(classNamed(className(c)), std::optional<FaultClass>(c));
    QCOMPARE(allSteps().size(), size_t(8));
    for (Step s : allSteps()) QCOMPARE(stepNamed(stepName(s)), std::optional<Step>(s));
    // Steps are also found by their hyphenated names directly.
    QCOMPARE(stepNamed("usb-reset"), std::optional<Step>(Step::UsbReset));
    // A name outside the step list gives no step.
    QCOMPARE(stepNamed("hard-reset"), std::nullopt);
    // Each held reason's name maps to a reason whose name is the same text.
    for (const char* n : {"in_use", "backoff", "flapping", "exhausted", "up-to", "privilege"})
      QCOMPARE(heldName(*heldNamed(n)), std::string(n));
  }

  // Rows give a class, the highest step allowed, whether port power is listed, and the steps
  // planned in order.
  void plans_data() {
    QTest::addColumn<FaultClass>("faultClass");
    QTest::addColumn<Step>("upTo");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<std::string>("plan");
    using F = FaultClass;
    using S = Step;
    // With the default ceiling the plans reach reboot and stop there; the USB steps need a higher
    // ceiling named.
    QTest::newRow("silent, default") << F::Silent << kDefaultUpTo << false << std::string("escape reopen reboot");
    QTest::newRow("silent, up to reopen") << F::Silent << S::Reopen << false << std::string("escape reopen");
    QTest::newRow("wedged, default") << F::CommandWedged << kDefaultUpTo << false
                                     << std::string("escape reopen radio reboot");
    QTest::newRow("wedged, up to radio") << F::CommandWedged << S::Radio << false << std::string("escape reopen radio");
    QTest::newRow("wedged, USB named") << F::CommandWedged << S::UsbReauth << false
                                       << std::string("escape reopen radio reboot usb-reset usb-reauth");
    // Port power is left out, though under the ceiling, while it is not listed.
    QTest::newRow("wedged, port power, unlisted")
        << F::CommandWedged << S::PortPower << false << std::string("escape reopen radio reboot usb-reset usb-reauth");
    QTest::newRow("wedged, port power, listed")
        << F::CommandWedged << S::PortPower << true
        << std::string("escape reopen radio reboot usb-reset usb-reauth port-power");
    // A stuck prompt is only ever escaped and reopened, whatever the ceiling allows.
    QTest::newRow("prompt stuck never reboots")
        << F::PromptStuck << S::PortPower << true << std::string("escape reopen");
    // Data mode adds data-escape after reopen and never climbs to radio or reboot.
    QTest::newRow("data mode") << F::DataMode << kDefaultUpTo << false << std::string("escape reopen data-escape");
    QTest::newRow("no network") << F::NoNetwork << kDefaultUpTo << false << std::string("escape reopen radio");
    QTest::newRow("sim fault") << F::SimFault << kDefaultUpTo << false << std::string("escape reopen radio");
    // A gone port has nothing to reopen; only a USB reset can be tried, and only once the ceiling
    // reaches it.
    QTest::newRow("gone, default: nothing to try") << F::PortGone << kDefaultUpTo << false << std::string();
    QTest::newRow("gone, USB named") << F::PortGone << S::UsbReset << false << std::string("usb-reset");
    // A dead port gets reopen alone, with no escape written to it.
    QTest::newRow("dead") << F::PortDead << kDefaultUpTo << false << std::string("reopen");
    // Busy and locked plans are empty even with every step allowed.
    QTest::newRow("busy waits") << F::Busy << S::PortPower << true << std::string();
    QTest::newRow("locked is only reported") << F::SimLocked << S::PortPower << true << std::string();
  }

  // Facts other than the ceiling and the port-power listing keep their defaults, which allow the
  // radio, since the wedged rows include it.
  void plans() {
    QFETCH(FaultClass, faultClass);
    QFETCH(Step, upTo);
    QFETCH(bool, listed);
    QFETCH(std::string, plan);
    PlanFacts facts;
    facts.upTo = upTo;
    facts.portPowerListed = listed;
    QCOMPARE(names(planFor(faultClass, facts)), plan);
  }

  // With the radio refused, the wedged ladder skips radio and keeps the steps on either side of
  // it.
  void radioLeftOutWhenNotAllowed() {
    PlanFacts facts;
    facts.radioAllowed = false;
    QCOMPARE(names(planFor(FaultClass::CommandWedged, facts)), std::string("escape reopen reboot"));
    // The argument chooses CFUN=4 instead of CFUN=0 for the off half; the on half is CFUN=1 either
    // way.
    QCOMPARE(radioCommands(false), (std::vector<std::string>{"AT+CFUN=0", "AT+CFUN=1"}));
    QCOMPARE(radioCommands(true), (std::vector<std::string>{"AT+CFUN=4", "AT+CFUN=1"}));
  }

  // The maker and model strings are matched together: one maker's two models get different
  // commands, and an unknown model or maker falls back to the generic reset.
  void rebootCommands_data() {
    QTest::addColumn<std::string>("maker");
    QTest::addColumn<std::string>("model");
    QTest::addColumn<std::string>("command");
    // AT+CGMI/AT+CGMM as the recorded profiles in tools/modemsim/profiles give them.
    QTest::newRow("Huawei E1750") << std::string("huawei") << std::string("E1750") << std::string("AT^RESET");
    QTest::newRow("Huawei MU736") << std::string("Huawei Technologies") << std::string("MU736")
                                  << std::string("AT+CFUN=16");
    QTest::newRow("SIMCom SIM800C") << std::string("SIMCOM_Ltd") << std::string("SIMCOM_SIM800C")
                                    << std::string("AT+CRESET");
    QTest::newRow("u-blox TOBY") << std::string("u-blox") << std::string("TOBY-L201") << std::string("AT+CFUN=16");
    QTest::newRow("Telit") << std::string("Telit") << std::string("LE910") << std::string("AT#REBOOT");
    QTest::newRow("Sierra") << std::string("Sierra Wireless, Incorporated") << std::string("MC7455")
                            << std::string("AT!RESET");
    QTest::newRow("Siemens M20") << std::string("SIEMENS") << std::string("M20") << std::string("AT^SRESET");
    QTest::newRow("Siemens MC35i: generic")
        << std::string("SIEMENS") << std::string("MC35i") << std::string("AT+CFUN=1,1");
    // Odd spacing in the strings still leads to the generic command.
    QTest::newRow("Wavecom: generic") << std::string("WAVECOM MODEM") << std::string("MULTIBAND  900E  1800")
                                      << std::string("AT+CFUN=1,1");
    // Nothing read from the modem gives the generic command too.
    QTest::newRow("nothing read: generic") << std::string() << std::string() << std::string("AT+CFUN=1,1");
  }

  // Each command the reboot table picks must also pass ladderMaySend, so the table and the list of
  // refused commands cannot contradict each other.
  void rebootCommands() {
    QFETCH(std::string, maker);
    QFETCH(std::string, model);
    QFETCH(std::string, command);
    QCOMPARE(rebootCommandFor(maker, model), command);
    QVERIFY(ladderMaySend(command));
  }

  // Rows pair a command with whether the ladder may send it; the refused ones include factory
  // reset, PIN entry, message deletion, power-off and facility lock commands.
  void neverSends_data() {
    QTest::addColumn<std::string>("command");
    QTest::addColumn<bool>("allowed");
    // The lower-case factory reset is refused too, so the match does not depend on case.
    for (const char* c : {"AT&F", "at&f0", "AT+CPIN=1234", "AT+CPIN=\"12345678\",\"1234\"", "AT+CMGD=1,4", "AT+CPOF",
                          "AT^SMSO", "AT+CPWROFF", "AT+QPOWD=1", "AT+CLCK=\"SC\",0,\"1234\""})
      QTest::newRow(c) << std::string(c) << false;
    // A lone Ctrl-Z byte is refused, while the ESC byte among the allowed rows passes.
    QTest::newRow("a blind Ctrl-Z") << std::string("\x1a") << false;
    for (const char* c : {"AT", "\x1b", "ATH", "+++", "AT+CFUN=0", "AT+CFUN=4", "AT+CFUN=1", "AT+CFUN=1,1", "AT+CGSN"})
      QTest::newRow(c) << std::string(c) << true;
  }

  // Runs once per row of neverSends_data.
  void neverSends() {
    QFETCH(std::string, command);
    QFETCH(bool, allowed);
    QCOMPARE(ladderMaySend(command), allowed);
  }

  // Reboot and above: once per 30 min, the back-off doubling from 15 min
  // to 6 h, three times a day; the lower steps are never held.
  void heavyStepsAreLimited() {
    RecoveryState s;
    // An empty state holds nothing.
    QVERIFY(!gateStep(s, Step::Reboot, T0).held);
    recordStep(s, FaultClass::Silent, Step::Reboot, false, T0);
    QCOMPARE(s.backoffSeconds, kFirstBackoff);
    Gate g = gateStep(s, Step::Reboot, T0 + 10 * kMinute);
    QCOMPARE(g.held, std::optional<HeldReason>(HeldReason::Backoff));
    QCOMPARE(g.until, T0 + kHeavyGap);  // the 30 minutes outlast the first back-off
    // Escape and radio pass one second after a reboot; a USB reset is held just as the reboot is.
    QVERIFY(!gateStep(s, Step::Escape, T0 + 1).held);
    QVERIFY(!gateStep(s, Step::Radio, T0 + 1).held);
    QCOMPARE(gateStep(s, Step::UsbReset, T0 + 1).held, std::optional<HeldReason>(HeldReason::Backoff));
    // The gap ends exactly at kHeavyGap: a reboot at that second passes.
    QVERIFY(!gateStep(s, Step::Reboot, T0 + kHeavyGap).held);

    recordStep(s, FaultClass::Silent, Step::Reboot, false, T0 + kHeavyGap);
    QCOMPARE(s.backoffSeconds, 2 * kFirstBackoff);
    // The back-off ends at the time of the record plus backoffSeconds, here the second reboot plus
    // twice the first back-off.
    const long long third = T0 + kHeavyGap + 2 * kFirstBackoff;
    QVERIFY(!gateStep(s, Step::Reboot, third).held);
    recordStep(s, FaultClass::Silent, Step::Reboot, false, third);
    QCOMPARE(s.backoffSeconds, 4 * kFirstBackoff);
    // Three within the day: the fourth waits for the first to be a day old.
    g = gateStep(s, Step::Reboot, third + 4 * kFirstBackoff);
    QCOMPARE(g.held, std::optional<HeldReason>(HeldReason::Backoff));
    QCOMPARE(g.until, T0 + kDay);
    // At exactly a day the first reboot drops out of the count.
    QVERIFY(!gateStep(s, Step::Reboot, T0 + kDay).held);
  }

  // One climb from reboot up to the USB steps is one escalation: its later
  // heavy steps are let through, the back-off set once, and the day counts
  // the climb once; the next run is held as after one reboot.
  void oneClimbIsOneEscalation() {
    RecoveryState s;
    recordStep(s, FaultClass::CommandWedged, Step::Reboot, false, T0);
    // The last argument marks a step inside the current climb: unlike the unmarked USB reset a
    // second after a reboot, this one passes.
    QVERIFY(!gateStep(s, Step::UsbReset, T0 + 40, true).held);
    recordStep(s, FaultClass::CommandWedged, Step::UsbReset, false, T0 + 40, true);
    QVERIFY(!gateStep(s, Step::UsbReauth, T0 + 50, true).held);
    recordStep(s, FaultClass::CommandWedged, Step::UsbReauth, false, T0 + 50, true);
    // Three heavy steps in the climb still leave the back-off at its first value, not doubled.
    QCOMPARE(s.backoffSeconds, kFirstBackoff);
    // Attempts are counted per step, so each climb step is recorded on its own.
    QCOMPARE(s.attempts[Step::UsbReauth], 1LL);
    // A later unmarked reboot is held exactly as after one lone reboot.
    const Gate next = gateStep(s, Step::Reboot, T0 + 60);
    QCOMPARE(next.held, std::optional<HeldReason>(HeldReason::Backoff));
    QCOMPARE(next.until, T0 + kHeavyGap);
    // Two more such climbs in the day are allowed; the fourth is held until the first is a day old.
    for (long long at : {T0 + kHeavyGap, T0 + kHeavyGap + 2 * kFirstBackoff}) {
      QVERIFY(!gateStep(s, Step::Reboot, at).held);
      recordStep(s, FaultClass::CommandWedged, Step::Reboot, false, at);
      recordStep(s, FaultClass::CommandWedged, Step::UsbReset, false, at + 30, true);
    }
    // The three climbs count three against the day, so the next is held until T0 plus a day.
    const Gate fourth = gateStep(s, Step::Reboot, T0 + 6 * kHour);
    QCOMPARE(fourth.held, std::optional<HeldReason>(HeldReason::Backoff));
    QCOMPARE(fourth.until, T0 + kDay);
    // The flapping latch holds even inside a climb.
    s.flapping = true;
    // The flag is set by hand here; even a climb step is then held as Flapping.
    QCOMPARE(gateStep(s, Step::UsbReset, T0 + 70, true).held, std::optional<HeldReason>(HeldReason::Flapping));
  }

  void backoffStopsAtSixHours() {
    RecoveryState s;
    long long now = T0;
    // Reboots a day apart are recorded without settle between them, so the back-off keeps
    // doubling.
    for (int i = 0; i < 8; ++i) {
      recordStep(s, FaultClass::Silent, Step::Reboot, false, now);
      now += kDay;
    }
    // Eight records leave it at kLongestBackoff rather than growing past it.
    QCOMPARE(s.backoffSeconds, kLongestBackoff);
    settle(s, now + kDay);  // a day with no heavy step starts it afresh
    QCOMPARE(s.backoffSeconds, 0LL);
    // The step history is cleared as well, so the day's count starts again.
    QVERIFY(s.steps.empty());
  }

  // Three recoveries within 6 hours latch the identity: nothing above the
  // radio until a good day.
  void flappingLatches() {
    RecoveryState s;
    // The fourth argument marks the step as having mended the fault; only such mends count toward
    // the latch.
    for (int i = 0; i < 2; ++i) recordStep(s, FaultClass::CommandWedged, Step::Radio, true, T0 + i * kHour);
    QVERIFY(!s.flapping);
    // The third mend, at five hours, latches it whatever step mended it.
    recordStep(s, FaultClass::CommandWedged, Step::Escape, true, T0 + 5 * kHour);
    QVERIFY(s.flapping);
    // Reboot is held as Flapping while radio still passes.
    QCOMPARE(gateStep(s, Step::Reboot, T0 + 6 * kHour).held, std::optional<HeldReason>(HeldReason::Flapping));
    QVERIFY(!gateStep(s, Step::Radio, T0 + 6 * kHour).held);
    // A second before a day has passed since the last mend the latch still holds; at the day it
    // clears.
    settle(s, T0 + 5 * kHour + kDay - 1);
    QVERIFY(s.flapping);
    settle(s, T0 + 5 * kHour + kDay);
    QVERIFY(!s.flapping);
  }

  void spreadRecoveriesDoNotLatch() {
    RecoveryState s;
    // Mends four hours apart span eight hours in all, so no three fall in the window.
    for (int i = 0; i < 3; ++i) recordStep(s, FaultClass::CommandWedged, Step::Radio, true, T0 + i * 4 * kHour);
    QVERIFY(!s.flapping);
  }

  void radioLimits() {
    RecoveryState s;
    QVERIFY(radioAllowed(s, FaultClass::NoNetwork, T0));
    // After a radio step for no-network, another waits a full hour: refused a second before,
    // allowed at the hour.
    recordStep(s, FaultClass::NoNetwork, Step::Radio, false, T0);
    QVERIFY(!radioAllowed(s, FaultClass::NoNetwork, T0 + kHour - 1));
    QVERIFY(radioAllowed(s, FaultClass::NoNetwork, T0 + kHour));
    // A radio step that did not mend a SIM fault is not allowed again for that class, even days
    // later.
    recordStep(s, FaultClass::SimFault, Step::Radio, false, T0 + 2 * kHour);
    QVERIFY(!radioAllowed(s, FaultClass::SimFault, T0 + 3 * kDay));
    // The refusal is kept per class: a wedge may still use the radio at the same moment.
    QVERIFY(radioAllowed(s, FaultClass::CommandWedged, T0 + 2 * kHour));
    // A reboot that mended the SIM fault lets the radio be used for that class again.
    recordStep(s, FaultClass::SimFault, Step::Reboot, true, T0 + 3 * kHour);
    QVERIFY(radioAllowed(s, FaultClass::SimFault, T0 + 3 * kHour));
  }

  // The count of unregistered time lives in the state: started by the
  // first run that sees it, kept while it lasts, ended by a registration
  // or a mend of no-network (and by no other class's mend).
  void unregisteredTimeIsCountedAcrossRuns() {
    RecoveryState s;
    // The first unregistered sighting starts the count at now, so it reads 0; later calls return
    // the seconds since then.
    QCOMPARE(unregisteredFor(s, false, T0), 0LL);
    QCOMPARE(unregisteredFor(s, false, T0 + 200), 200LL);
    QCOMPARE(unregisteredFor(s, false, T0 + kNoNetworkAfterSeconds + 1), kNoNetworkAfterSeconds + 1);
    // A mend of another class leaves the count running.
    recordStep(s, FaultClass::CommandWedged, Step::Radio, true, T0 + 400);
    QCOMPARE(unregisteredFor(s, false, T0 + 500), 500LL);
    // Being registered ends the count and returns 0; the next unregistered call starts from its
    // own time.
    QCOMPARE(unregisteredFor(s, true, T0 + 600), 0LL);
    QCOMPARE(unregisteredFor(s, false, T0 + 700), 0LL);  // a new count
    // Mending no-network clears the start time to 0.
    recordStep(s, FaultClass::NoNetwork, Step::Radio, true, T0 + 800);
    QCOMPARE(s.unregisteredSince, 0LL);
    // A start time later than now gives 0 instead of a negative count.
    s.unregisteredSince = T0 + 5000;  // a clock that went back: counted from now
    QCOMPARE(unregisteredFor(s, false, T0 + 900), 0LL);
  }

  void refusedForWantOfNetwork_data() {
    using E = FaultEvidence;
    QTest::addColumn<FaultEvidence>("evidence");
    QTest::addColumn<bool>("refused");
    // Only CMS 331, with AT answering, counts as refused for want of network; the same number as a
    // CME code or without AT's answer does not.
    QTest::newRow("CMS 331, AT answers") << evidence({&E::anyByteBack, &E::atAnswered}, {}, {331}) << true;
    QTest::newRow("CMS 331, AT silent") << evidence({&E::anyByteBack}, {}, {331}) << false;
    QTest::newRow("another refusal") << evidence({&E::anyByteBack, &E::atAnswered}, {}, {330}) << false;
    QTest::newRow("CME 331 is no CMS") << evidence({&E::anyByteBack, &E::atAnswered}, {331}) << false;
  }

  void refusedForWantOfNetwork() {
    QFETCH(FaultEvidence, evidence);
    QFETCH(bool, refused);
    QCOMPARE(refusedForNetwork(evidence), refused);
    QCOMPARE(classify(evidence), std::nullopt);  // the class itself waits for the registration's answer
  }

  // Three steps and an unregistered count fill the fields the state file holds.
  void stateRoundTrips() {
    RecoveryState s;
    recordStep(s, FaultClass::CommandWedged, Step::Escape, false, T0);
    recordStep(s, FaultClass::CommandWedged, Step::Radio, false, T0 + 5);
    recordStep(s, FaultClass::CommandWedged, Step::Reboot, true, T0 + 40);
    // Called for its side effect: it starts the unregistered count stored in the state.
    unregisteredFor(s, false, T0 + 50);
    const std::string text = formatState(s);
    const std::optional<RecoveryState> back = parseState(text);
    QVERIFY(back);
    // Formatting the parsed state must give back the same text, so nothing is lost or reordered.
    QCOMPARE(formatState(*back), text);
    QCOMPARE(back->attempts.at(Step::Radio), 1LL);
    QCOMPARE(back->fixed.at(Step::Reboot), 1LL);
    QCOMPARE(back->unregisteredSince, T0 + 50);
    // Only the reboot set the back-off; the escape and radio steps before it did not.
    QCOMPARE(back->backoffUntil, T0 + 40 + kFirstBackoff);
    QCOMPARE(back->lastClass, std::optional<FaultClass>(FaultClass::CommandWedged));
    QCOMPARE(back->steps.size(), size_t(3));
  }

  // Each text must fail to parse: empty text, another file's text, names outside the step or class
  // lists, and a header with too little after it.
  void damagedStateIsRefused_data() {
    QTest::addColumn<std::string>("text");
    QTest::newRow("empty") << std::string();
    QTest::newRow("another file") << std::string("# HELP kalvoran_modem_up\n");
    QTest::newRow("unknown step") << std::string("kalvoran-recover 1\nattempts hard-reset 2\n");
    QTest::newRow("unknown class") << std::string("kalvoran-recover 1\nclass haunted\n");
    QTest::newRow("cut short") << std::string("kalvoran-recover 1\nbackoff 17\n");
  }

  void damagedStateIsRefused() {
    QFETCH(std::string, text);
    QVERIFY(!parseState(text));
  }

  // The IMEI is preferred and the ICCID used only when the IMEI is empty; each gets its own
  // prefix.
  void identityKeys() {
    QCOMPARE(identityKey("356938035643809", "8962100000000000001"), std::string("imei-356938035643809"));
    QCOMPARE(identityKey("", "8962100000000000001"), std::string("iccid-8962100000000000001"));
    // The slashes and dots of a path never reach the key: this input gives no key at all, the next
    // keeps only 3569.
    QCOMPARE(identityKey("../../etc/passwd", ""), std::string());
    QCOMPARE(identityKey("35/69", ""), std::string("imei-3569"));
  }

  // A state file's absence reads as an empty state rather than failing.
  void stateFileIsWrittenWholeAndReadBack() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string d = dir.path().toStdString();
    QCOMPARE(readStateFile(d, "imei-1").attempts.size(), size_t(0));
    RecoveryState s;
    recordStep(s, FaultClass::Silent, Step::Reboot, false, T0);
    // An empty string from writeStateFile means the write succeeded.
    QCOMPARE(writeStateFile(d, "imei-1", s), std::string());
    QCOMPARE(formatState(readStateFile(d, "imei-1")), formatState(s));
    // Hidden files are listed too, so nothing but the one state file is left in the folder after
    // the write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"imei-1.state"});
    // A file that does not parse reads back as a default state.
    std::ofstream(stateFilePath(d, "imei-2")) << "garbage\n";
    QCOMPARE(formatState(readStateFile(d, "imei-2")), formatState(RecoveryState{}));
  }
};

// Provides main without a GUI application; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCheckRecovery)
#include "test_check_recovery.moc"
