// The dialect without a pty: the recorded profile files against the built-in
// profiles, the quirks each device shows, the state knobs, and the PDU checks.
#include "Devices.h"
#include "DialectSteps.h"
#include "Printable.h"

#include "modem/WorkerRules.h"
#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Profile.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <string>
#include <vector>

using namespace modemsim;
using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(modemsim::Knobs)

namespace {

const std::string OK = "\r\nOK\r\n";
const std::string ERR = "\r\nERROR\r\n";
const char CTRL_Z = 26;
const char ESC = 27;

using modemsimtest::kDevices;

// A submitted message as Gammu writes it, with the service centre
// +6281100000 in front of the TPDU (18 octets).
const std::string TPDU = "11000A8180214365870000AA05E8329BFD06";
const std::string WITH_SCA = "06912618010000" + TPDU;

std::string framed(const std::string& line) { return "\r\n" + line + "\r\n"; }

std::string fileText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
  return file.readAll().toStdString();
}

QStringList profileFiles() {
  QStringList files{QStringLiteral(KALVORAN_DEFAULT_PROFILE)};
  const QDir recorded(QStringLiteral(KALVORAN_MODEM_PROFILES));
  for (const QString& name : recorded.entryList({"*.txt"}, QDir::Files, QDir::Name)) files << recorded.filePath(name);
  return files;
}

using modemsimtest::profileNamed;

// The reply to the last of commands from the start state.
std::string lastReply(const std::string& profile, const Knobs& knobs, const Strings& commands,
                      DialectState* end = nullptr) {
  DialectState state = startState(false);
  const std::string reply = modemsimtest::lastReplyIn(state, profile, knobs, commands);
  if (end) *end = state;
  return reply;
}

Knobs knobsWith(SimState sim, Registration registration = Registration::Home) {
  Knobs k;
  k.sim = sim;
  k.registration = registration;
  return k;
}

// The character set a device starts with, from its AT+CSCS? line.
std::string unquotedCharset(const std::string& profile) {
  const std::string line = modemsimtest::firstLine(profile, "AT+CSCS?");
  const size_t open = line.find('"');
  return line.substr(open + 1, line.size() - open - 2);
}

bool hasPlaceholder(const Entry& e) {
  for (const ReplyPart& part : e.reply) {
    if (part.text.find('{') != std::string::npos) return true;
  }
  return false;
}

std::string recorded(const Entry& e) {
  std::string out;
  for (const ReplyPart& part : e.reply) out += part.framed ? framed(part.text) : part.text;
  return out;
}

}  // namespace

class DialectTest : public QObject {
  Q_OBJECT

 private slots:
  // The program's profiles are the files, one each, and every recorded
  // command gets its recorded bytes.
  void builtInProfilesAreTheFixtureFiles() {
    const QStringList files = profileFiles();
    QCOMPARE(builtInProfiles().size(), size_t(files.size()));
    QCOMPARE(defaultProfile().name, std::string("default"));
    int checked = 0;
    for (const QString& path : files) {
      Profile fromFile;
      std::string why;
      QVERIFY2(parseProfile(fileText(path), fromFile, why), qPrintable(path + ": " + QString::fromStdString(why)));
      const Profile& builtIn = profileNamed(fromFile.name);
      QCOMPARE(builtIn.entries.size(), fromFile.entries.size());
      for (const Entry& e : fromFile.entries) {
        if (e.key.find('*') != std::string::npos || e.key[0] == '@' || e.textModeOnly || hasPlaceholder(e)) continue;
        QCOMPARE(lastReply(fromFile.name, Knobs{}, {e.key}), recorded(e));
        ++checked;
      }
    }
    QVERIFY(checked > 60);
  }

  // What the issue lists, and the window's self-test, in each device's form.
  void everyDeviceAnswersTheUsualCommands() {
    const Strings usual = {
        "ATE0",      "ATE1",      "ATZ",       "ATI",       "AT+CGMI",           "AT+CGMM",  "AT+CGMR",
        "AT+CGSN",   "AT+CIMI",   "AT+CPIN?",  "AT+CREG?",  "AT+CREG=1",         "AT+CSQ",   "AT+CSCA?",
        "AT+CMEE=1", "AT+CSCS=?", "AT+CMGF=?", "AT+CMGF=0", "AT+CPMS=?",         "AT+CPMS?", "AT+CNMI=?",
        "AT+CMGL=?", "AT+CMGS=?", "AT",        "AT+CFUN=1", "AT+CNMI=1,1,0,0,0", "AT+CSCS?"};
    for (const auto& device : kDevices) {
      const Profile& profile = profileNamed(device.profile);
      DialectState state = startState(false);
      for (const std::string& c : usual) {
        const std::string reply = answerCommand(profile, Knobs{}, state, c).bytes;
        QVERIFY2(reply.size() > OK.size() - 1 && reply.compare(reply.size() - OK.size(), OK.size(), OK) == 0,
                 qPrintable(QString("%1 %2: %3").arg(device.profile, c.c_str(), modemsimtest::escaped(reply).c_str())));
      }
      // A character set it lists is taken, and a PDU announced.
      const std::string charset = "AT+CSCS=\"" + unquotedCharset(device.profile) + "\"";
      QCOMPARE(answerCommand(profile, Knobs{}, state, charset).bytes, OK);
      const Answer prompt = answerCommand(profile, Knobs{}, state, "AT+CMGS=18");
      QCOMPARE(prompt.bytes, std::string("\r\n> "));
      QVERIFY(prompt.awaitBody);
      QCOMPARE(answerBody(profile, Knobs{}, state, "00" + TPDU, CTRL_Z), framed("+CMGS: 1") + OK);
      // The window's set-up gets a framed final result of some kind,
      // and its three tests get OK.
      for (const auto& step : modem::setupCommandsFor(device.windowModel)) {
        std::string command = step.command;
        command.pop_back();  // the "\r"
        const std::string reply = answerCommand(profile, Knobs{}, state, command).bytes;
        QVERIFY2(
            reply.size() > 4 && reply.compare(0, 2, "\r\n") == 0 && reply.compare(reply.size() - 2, 2, "\r\n") == 0,
            qPrintable(QString("%1 %2").arg(device.profile, command.c_str())));
      }
      for (const char* test : {"AT", "AT+CMGL=?", "AT+CMGS=?"})
        QVERIFY(answerCommand(profile, Knobs{}, state, test).bytes.find("OK") != std::string::npos);
    }
  }

  void repliesFollowProfileAndState_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<Knobs>("knobs");
    QTest::addColumn<Strings>("commands");
    QTest::addColumn<std::string>("reply");  // to the last command
    const Knobs ready;
    Knobs noSignal;
    noSignal.signal = 99;
    Knobs localCentre;
    localCentre.serviceCentre = "0811000";

    QTest::newRow("E1750 unknown command")
        << "HUAWEI_E1750" << ready << Strings{"AT+CPROT=?"} << framed("COMMAND NOT SUPPORT");
    QTest::newRow("E1750 unknown, CME on")
        << "HUAWEI_E1750" << ready << Strings{"AT+CMEE=1", "AT+MODE=2"} << framed("COMMAND NOT SUPPORT");
    QTest::newRow("E1750 has no +STSF") << "HUAWEI_E1750" << ready << Strings{"AT+STSF=1"}
                                        << framed("COMMAND NOT SUPPORT");
    QTest::newRow("WAVECOM unknown command") << "WAVECOM" << ready << Strings{"AT+MODE=2"} << ERR;
    QTest::newRow("WAVECOM takes +STSF") << "WAVECOM" << ready << Strings{"AT+STSF=2,\"5FFFFFFF7F\""} << OK;
    QTest::newRow("WAVECOM model with blanks")
        << "WAVECOM" << ready << Strings{"AT+CGMM"} << framed(" MULTIBAND  900E  1800 ") + OK;
    QTest::newRow("SIEMENS CNMI with blanks") << "SIEMENS" << ready << Strings{"AT+CNMI = 1,1,0,2"} << OK;
    QTest::newRow("SIEMENS CSMS answers its services")
        << "SIEMENS" << ready << Strings{"AT+CSMS=0"} << framed("+CSMS: 1,1,1") + OK;
    QTest::newRow("SIEMENS ATI, three lines")
        << "SIEMENS" << ready << Strings{"ATI"} << framed("SIEMENS") + framed("MC35i") + framed("REVISION 02.00") + OK;
    QTest::newRow("CREG mode 0") << "SIEMENS" << ready << Strings{"AT+CREG?"} << framed("+CREG: 0,1") + OK;
    QTest::newRow("CREG mode 2 with location")
        << "SIEMENS" << ready << Strings{"AT+CREG=2", "AT+CREG?"} << framed("+CREG: 2,1,\"0145\",\"291A\"") + OK;
    QTest::newRow("E1750 location, blanks, roaming")
        << "HUAWEI_E1750" << knobsWith(SimState::Ready, Registration::Roaming) << Strings{"AT+CREG=2", "AT+CREG?"}
        << framed("+CREG: 2,5, \"0EE3\", \"2CE3\"") + OK;
    QTest::newRow("searching: no location") << "WAVECOM" << knobsWith(SimState::Ready, Registration::Searching)
                                            << Strings{"AT+CREG=2", "AT+CREG?"} << framed("+CREG: 2,2") + OK;
    QTest::newRow("denied") << "WAVECOM" << knobsWith(SimState::Ready, Registration::Denied) << Strings{"AT+CREG?"}
                            << framed("+CREG: 0,3") + OK;
    QTest::newRow("not registered") << "NOKCDMA_6235" << knobsWith(SimState::Ready, Registration::NotRegistered)
                                    << Strings{"AT+CREG?"} << framed("+CREG: 0,0") + OK;
    QTest::newRow("CDMA phone: no CREG mode 2") << "NOKCDMA_6235" << ready << Strings{"AT+CREG=2"} << ERR;
    QTest::newRow("PIN needed") << "SIEMENS" << knobsWith(SimState::PinNeeded) << Strings{"AT+CPIN?"}
                                << framed("+CPIN: SIM PIN") + OK;
    QTest::newRow("PUK needed") << "WAVECOM" << knobsWith(SimState::PukNeeded) << Strings{"AT+CPIN?"}
                                << framed("+CPIN: SIM PUK") + OK;
    QTest::newRow("no SIM, CME off") << "WAVECOM" << knobsWith(SimState::NotInserted) << Strings{"AT+CPIN?"} << ERR;
    QTest::newRow("no SIM, CME numeric") << "WAVECOM" << knobsWith(SimState::NotInserted)
                                         << Strings{"AT+CMEE=1", "AT+CPIN?"} << framed("+CME ERROR: 10");
    QTest::newRow("no SIM, CME verbose") << "HUAWEI_E1750" << knobsWith(SimState::NotInserted)
                                         << Strings{"AT+CMEE=2", "AT+CPIN?"} << framed("+CME ERROR: SIM not inserted");
    QTest::newRow("IMSI behind the PIN") << "SIEMENS" << knobsWith(SimState::PinNeeded)
                                         << Strings{"AT+CMEE=1", "AT+CIMI"} << framed("+CME ERROR: 11");
    QTest::newRow("centre behind the PUK, CMS even with CME off")
        << "SIEMENS" << knobsWith(SimState::PukNeeded) << Strings{"AT+CSCA?"} << framed("+CMS ERROR: 316");
    QTest::newRow("test forms need no SIM")
        << "SIEMENS" << knobsWith(SimState::NotInserted) << Strings{"AT+CMGS=?"} << OK;
    QTest::newRow("announcement without SIM")
        << "HUAWEI_E1750" << knobsWith(SimState::NotInserted) << Strings{"AT+CMGS=18"} << framed("+CMS ERROR: 310");
    QTest::newRow("signal") << "HUAWEI_E1750" << ready << Strings{"AT+CSQ"} << framed("+CSQ: 20,99") + OK;
    QTest::newRow("signal unknown") << "SIEMENS" << noSignal << Strings{"AT+CSQ"} << framed("+CSQ: 99,99") + OK;
    QTest::newRow("international centre")
        << "WAVECOM" << ready << Strings{"AT+CSCA?"} << framed("+CSCA: \"+6281100000\",145") + OK;
    QTest::newRow("national centre") << "WAVECOM" << localCentre << Strings{"AT+CSCA?"}
                                     << framed("+CSCA: \"0811000\",129") + OK;
    QTest::newRow("CMEE beyond the list") << "WAVECOM" << ready << Strings{"AT+CMEE=2"} << ERR;
    QTest::newRow("charset not listed") << "WAVECOM" << ready << Strings{"AT+CSCS=\"UCS2\""} << ERR;
    QTest::newRow("charset starts as the first listed")
        << "HUAWEI_E1750" << ready << Strings{"AT+CSCS?"} << framed("+CSCS: \"IRA\"") + OK;
    QTest::newRow("charset chosen") << "HUAWEI_E1750" << ready << Strings{"AT+CSCS=\"UCS2\"", "AT+CSCS?"}
                                    << framed("+CSCS: \"UCS2\"") + OK;
    QTest::newRow("CDMA phone: PDU mode only") << "NOKCDMA_6235" << ready << Strings{"AT+CMGF=1"} << ERR;
    QTest::newRow("message list in text mode") << "HUAWEI_E1750" << ready << Strings{"AT+CMGF=1", "AT+CMGL=?"}
                                               << framed(
                                                      "+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\","
                                                      "\"STO SENT\",\"ALL\")") +
                                                      OK;
    QTest::newRow("ATZ turns CME off") << "WAVECOM" << knobsWith(SimState::NotInserted)
                                       << Strings{"AT+CMEE=1", "ATZ", "AT+CPIN?"} << ERR;
    QTest::newRow("bad announcement") << "SIEMENS" << ready << Strings{"AT+CMGS=0"} << framed("+CMS ERROR: 304");
    QTest::newRow("prompt") << "NOKCDMA_6235" << ready << Strings{"AT+CMGS=18"} << std::string("\r\n> ");
    QTest::newRow("default: no identity") << "default" << ready << Strings{"AT+CGMI"} << ERR;
    QTest::newRow("default: no CMEE") << "default" << ready << Strings{"AT+CMEE=1"} << ERR;
    QTest::newRow("default: every test form OK") << "default" << ready << Strings{"AT+CSCS=?"} << OK;
    QTest::newRow("default: bare test form") << "default" << ready << Strings{"AT=?"} << ERR;
    QTest::newRow("default: bad announcement") << "default" << ready << Strings{"AT+CMGS=0"} << ERR;
  }
  void repliesFollowProfileAndState() {
    QFETCH(QString, profile);
    QFETCH(Knobs, knobs);
    QFETCH(Strings, commands);
    QFETCH(std::string, reply);
    QCOMPARE(lastReply(profile.toStdString(), knobs, commands), reply);
  }

  void echoFollowsTheCommands() {
    DialectState state;
    QCOMPARE(lastReply("SIEMENS", Knobs{}, {"ATE1"}, &state), OK);
    QVERIFY(state.echo);
    QCOMPARE(lastReply("SIEMENS", Knobs{}, {"ATE1", "ATE0"}, &state), OK);
    QVERIFY(!state.echo);
    QCOMPARE(lastReply("SIEMENS", Knobs{}, {"ATE1", "ATE5"}, &state), ERR);
    QVERIFY(state.echo);
  }

  void submittedBodies_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<Knobs>("knobs");
    QTest::addColumn<int>("announced");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<char>("terminator");
    QTest::addColumn<std::string>("reply");
    const Knobs ready;
    Knobs refusing;
    refusing.refuseCms = 500;
    const std::string sent = framed("+CMGS: 1") + OK;
    const std::string empty = "00" + TPDU;

    QTest::newRow("empty centre") << "WAVECOM" << ready << 18 << empty << CTRL_Z << sent;
    QTest::newRow("centre in front") << "HUAWEI_E1750" << ready << 18 << WITH_SCA << CTRL_Z << sent;
    QTest::newRow("centre counted in") << "HUAWEI_E1750" << ready << 24 << WITH_SCA << CTRL_Z
                                       << framed("+CMS ERROR: 304");
    QTest::newRow("default: plain ERROR") << "default" << ready << 17 << empty << CTRL_Z << ERR;
    QTest::newRow("default: centre in front") << "default" << ready << 18 << WITH_SCA << CTRL_Z << sent;
    QTest::newRow("centre longer than the PDU")
        << "SIEMENS" << ready << 0 << std::string("0991") << CTRL_Z << framed("+CMS ERROR: 304");
    QTest::newRow("cancelled") << "SIEMENS" << ready << 18 << empty << ESC << OK;
    QTest::newRow("network refuses") << "SIEMENS" << refusing << 18 << empty << CTRL_Z << framed("+CMS ERROR: 500");
    QTest::newRow("no network service") << "NOKCDMA_6235" << knobsWith(SimState::Ready, Registration::Searching) << 18
                                        << empty << CTRL_Z << framed("+CMS ERROR: 331");
    QTest::newRow("roaming sends") << "NOKCDMA_6235" << knobsWith(SimState::Ready, Registration::Roaming) << 18 << empty
                                   << CTRL_Z << sent;
    QTest::newRow("default profile refuses too")
        << "default" << refusing << 18 << empty << CTRL_Z << framed("+CMS ERROR: 500");
  }
  void submittedBodies() {
    QFETCH(QString, profile);
    QFETCH(Knobs, knobs);
    QFETCH(int, announced);
    QFETCH(std::string, body);
    QFETCH(char, terminator);
    QFETCH(std::string, reply);
    const Profile& p = profileNamed(profile.toStdString());
    DialectState state = startState(false);
    state.expectedLength = announced;
    QCOMPARE(answerBody(p, knobs, state, body, terminator), reply);
  }

  void messageReferenceCountsUpOnlyOnSuccess() {
    const Profile& p = profileNamed("WAVECOM");
    DialectState state = startState(false);
    const std::string body = "00" + TPDU;
    const struct {
      long announced;
      std::string reply;
    } steps[] = {{18, framed("+CMGS: 1") + OK}, {19, framed("+CMS ERROR: 304")}, {18, framed("+CMGS: 2") + OK}};
    for (const auto& step : steps) {
      const Answer prompt = answerCommand(p, Knobs{}, state, "AT+CMGS=" + std::to_string(step.announced));
      QCOMPARE(prompt.bytes, std::string("\r\n> "));
      QVERIFY(prompt.awaitBody);
      QCOMPARE(answerBody(p, Knobs{}, state, body, CTRL_Z), step.reply);
    }
  }

  void tpduOctetsLeaveTheCentreOut_data() {
    QTest::addColumn<std::string>("pdu");
    QTest::addColumn<int>("octets");
    QTest::newRow("empty centre") << "00" + TPDU << 18;
    QTest::newRow("centre of 6 octets") << WITH_SCA << 18;
    QTest::newRow("lower case") << std::string("0011aa") << 2;
    QTest::newRow("centre only") << std::string("00") << 0;
    QTest::newRow("centre longer than the PDU") << std::string("0591") << -1;
    QTest::newRow("odd digits") << std::string("00110") << -1;
    QTest::newRow("not hex") << std::string("00G1") << -1;
    QTest::newRow("empty") << std::string() << -1;
  }
  void tpduOctetsLeaveTheCentreOut() {
    QFETCH(std::string, pdu);
    QFETCH(int, octets);
    QCOMPARE(tpduOctets(pdu), long(octets));
  }

  void patterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("exact") << "AT"
                           << "AT" << true;
    QTest::newRow("longer text") << "AT"
                                 << "ATE" << false;
    QTest::newRow("star at the end") << "AT+CNMI=*"
                                     << "AT+CNMI=1,1,0,2" << true;
    QTest::newRow("star matches nothing") << "AT+CNMI=*"
                                          << "AT+CNMI=" << true;
    QTest::newRow("star inside") << "AT*=?"
                                 << "AT+CPMS=?" << true;
    QTest::newRow("star inside, wrong end") << "AT*=?"
                                            << "AT+CPMS?" << false;
    QTest::newRow("backtracking") << "A*B*C"
                                  << "AXBXBC" << true;
    QTest::newRow("other command") << "AT+CNMI=*"
                                   << "AT+CMGF=1" << false;
  }
  void patterns() {
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(matchesPattern(pattern.toStdString(), text.toStdString()), matches);
  }

  void badProfileTextsAreRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no name") << "> AT\n< OK\n"
                             << "line 1: the first setting must be profile NAME";
    QTest::newRow("reply first") << "profile X\n< OK\n"
                                 << "line 2: a reply before any command";
    QTest::newRow("unknown setting") << "profile X\nfrob 1\n"
                                     << "line 2: unknown setting \"frob\"";
    QTest::newRow("bad escape") << "profile X\n> AT\n< \\q\n"
                                << "line 3: unknown escape \\q in \"\\q\"";
    QTest::newRow("reply without blank") << "profile X\n> AT\n<OK\n"
                                         << "line 3: a reply line begins with \"< \" or \"<= \"";
    QTest::newRow("command with blank") << "profile X\n> AT E\n"
                                        << "line 2: a command line is \"> COMMAND\" or \"> COMMAND [text]\"";
    QTest::newRow("bad-pdu not a number") << "profile X\nbad-pdu x\n"
                                          << "line 2: bad-pdu needs a number";
    QTest::newRow("empty") << ""
                           << "line 0: no profile NAME";
  }
  void badProfileTextsAreRefused() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    Profile p;
    std::string why;
    QVERIFY(!parseProfile(text.toStdString(), p, why));
    QCOMPARE(QString::fromStdString(why), reason);
  }
};

QTEST_GUILESS_MAIN(DialectTest)
#include "test_modemsim_dialect.moc"
