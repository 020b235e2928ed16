// --health's reply readers: a table of public replies with their quirks, and
// every recorded device's own replies, taken from its fixture through the
// virtual modem's dialect in every SIM, registration and signal state.
//
// Public replies: ModemManager's test tables (src/tests/test-modem-helpers.c:
// the +CREG forms of the Sierra Mercury, Sony Ericsson K850i, TM-506 and
// MD400, Huawei E160G, Novatel XU870, Iridium, Qualcomm Gobi 1000 and u-blox
// TOBY-L2), 3GPP TS 27.007 (the +CPIN codes, +CME ERROR 10 to 15, +CSQ),
// Gammu's logs (the E1752's "+CSQ: 11,99"), and SIMCom's SIM800 manual
// ("+CPIN: NOT INSERTED").
#include <QtTest>
#include <optional>
#include <string>

#include "tests/check/ReadingShown.h"
#include "tools/check/replies/HealthReplies.h"
#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Profile.h"

// Tests the --health readers in two ways. The first is a table of raw replies, each paired with
// the one-line text its reader should give. The second is a run over every built-in simulated
// device profile except the default one, in several SIM, registration, signal and error-number
// settings. Each reading is turned into a string by describe and the small formatters below, so a
// row expects text such as "home/1/8B37/0A265185", "busy/515" or "unparsed". The command indices
// used by readAs, the k-enum and parseHealth all follow the order of kHealthCommands. One
// DialectState is threaded through each device's commands, so the AT+CMEE= and AT+CREG= sent first
// shape every later reply. std::string is registered as a metatype so it can be a QTest column.
Q_DECLARE_METATYPE(std::string)

namespace {

using check::Reading;
using check::ReadingState;

QString text(const std::string& value) { return QString::fromStdString(value); }
// Shows the SIM state's name, then the code the reply carried. That code is the +CPIN text
// ("pin/SIM PIN") or the +CME ERROR number or text ("not inserted/10").
QString sim(const check::Sim& s) { return QString("%1/%2").arg(check::simStateName(s.state), text(s.code)); }
// Lac and ci are added only when either one is present. So "+CREG: 0,1" shows "home/1", while
// "+CREG: 1,1,84CD,00D30173" shows "home/1/84CD/00D30173".
QString registration(const check::NetworkRegistration& r) {
  QString out = QString("%1/%2").arg(check::registrationName(r.state)).arg(r.stat);
  if (!r.lac.empty() || !r.ci.empty()) out += QString("/%1/%2").arg(text(r.lac), text(r.ci));
  return out;
}
// An unset dBm shows as "none", as for csq 99. The rows all fit dBm = -113 + 2 × csq: 0 gives
// -113, 11 gives -91 and 31 gives -51.
QString signalShown(const check::Signal& s) {
  return QString("%1/%2").arg(s.csq).arg(s.dBm ? QString::number(*s.dBm) : QString("none"));
}

// What the reader for command index `command` of kHealthCommands makes of reply.
QString readAs(int command, const check::Reply& reply) {
  // Indices 0 to 2 share parseIdentity, which is given its own command text from kHealthCommands.
  // Any index above 7 falls to the service-centre reader, which is kCsca (8) in the enum below.
  switch (command) {
    case 0:
    case 1:
    case 2:
      return describe(check::parseIdentity(reply, check::kHealthCommands[command]), text);
    case 3:
      return describe(check::parseImei(reply), text);
    case 4:
      return describe(check::parseSim(reply), sim);
    case 5:
      return describe(check::parseImsi(reply), text);
    case 6:
      return describe(check::parseRegistration(reply), registration);
    case 7:
      return describe(check::parseSignal(reply), signalShown);
    default:
      return describe(check::parseServiceCentre(reply), text);
  }
}

// These values must stay in the order of kHealthCommands. readAs switches on them, and
// recordedDevices hands parseHealth its replies in that same order.
enum { kCgmi, kCgmm, kCgmr, kCgsn, kCpin, kCimi, kCreg, kCsq, kCsca };

// framed is a complete answer: CRLF, the line, CRLF, a blank line and the final OK. bare has no
// final line, which is how errors and cut-off replies arrive. Most readers give "unparsed" without
// the OK (see "manufacturer without its OK"), but +CPIN still reads.
std::string framed(const std::string& line) { return "\r\n" + line + "\r\n\r\nOK\r\n"; }
std::string bare(const std::string& line) { return "\r\n" + line + "\r\n"; }

// The quirks of the devices surveyed: each row read wrong before the one
// reader (an unsolicited line glued on or blanking the value, the
// unsolicited +CREG taken for the answer, a quoted list, a label, a busy
// modem, a type-145 centre, a reply without its OK, a final line cut).
template <typename Row>
void addRecordedQuirks(const Row& row) {
  // Unlike the identity readers, a +CPIN line reads without its OK.
  row("SIM ready without an OK (Wavecom M1306B)", kCpin, bare("+CPIN: READY"), "ready/READY");
  row("SIM PIN without an OK", kCpin, bare("+CPIN: SIM PIN"), "pin/SIM PIN");
  row("Wavecom +WIND before the value", kCgmi, "\r\n+WIND: 5,1\r\n" + framed("WAVECOM MODEM"), "WAVECOM MODEM");
  row("SIMCom Call Ready before the value", kCgmi, "\r\nCall Ready\r\n\r\nSMS Ready\r\n" + framed("SIMCOM_Ltd"),
      "SIMCOM_Ltd");
  // Lines after the OK are ignored whatever they are, whether ^MODE, RING or +CMTI.
  row("a line after the OK", kCgmm, framed("E1752") + "\r\n^MODE:5,4\r\n", "E1752");
  row("RING after the OK", kCgsn, framed("353443041234579") + "\r\nRING\r\n", "353443041234579");
  row("+CMTI after the OK", kCimi, framed("510101234567892") + "\r\n+CMTI: \"SM\",3\r\n", "510101234567892");
  row("+CRING before the value", kCgmr, "\r\n+CRING: VOICE\r\n" + framed("15.90"), "15.90");
  row("an unsolicited +CREG beside an identity", kCgmi, "\r\n+CREG: 1,\"8B37\",\"0A265185\",7\r\n" + framed("u-blox"),
      "u-blox");
  row("+CDS and its PDU before the value", kCgmi, "\r\n+CDS: 25\r\n0791261823000000\r\n" + framed("huawei"), "huawei");
  // The unsolicited line carries a fifth field (AcT 7), and the three-field answer is the one
  // read. That is why the stat is 1 with the cell, not the unsolicited 1 taken as a stat.
  row("u-blox unsolicited with AcT beside the answer", kCreg,
      "\r\n+CREG: 1,\"8B37\",\"0A265185\",7\r\n" + framed("+CREG: 2,1,\"8B37\",\"0A265185\",7"),
      "home/1/8B37/0A265185");
  row("u-blox unsolicited with AcT after the answer", kCreg,
      framed("+CREG: 0,5") + "\r\n+CREG: 1,\"8B37\",\"0A265185\",7\r\n", "roaming/5");
  // With no solicited +CREG line at all, the unsolicited form with AcT is read: its first field is
  // the stat (5, roaming).
  row("unsolicited with AcT alone", kCreg, bare("+CREG: 5,\"8B37\",\"0A265185\",7"), "roaming/5/8B37/0A265185");
  row("Option IMEI and serial", kCgsn, framed("354533022786588,PR29A1F08T"), "354533022786588");
  // A serial number of letters and digits is not an IMEI. An IMEI followed by a comma keeps only
  // the part before the comma.
  row("serial alone is no IMEI", kCgsn, framed("PR29A1F08T"), "unparsed");
  row("quoted model list", kCgmm, framed("+CGMM: \"L850 LTE Module\",\"L850\""), "L850 LTE Module");
  row("band list with MODEL=", kCgmm, framed("\"GSM900\",\"GSM1800\",\"GSM1900\",\"MODEL=I250-000\""), "I250-000");
  row("model label with a blank", kCgmm, framed("Model CDX-650"), "CDX-650");
  row("model label with a colon", kCgmm, framed("Model:LG-LX265"), "LG-LX265");
  row("manufacturer label", kCgmi, framed("Manufacturer: Novatel Wireless Incorporated"),
      "Novatel Wireless Incorporated");
  // Type 145 is the international number type of TS 27.005, so the reader puts back the missing
  // plus.
  row("centre of type 145 without its plus", kCsca, framed("+CSCA: \"6281100000\",145"), "+6281100000");
  row("device busy", kCimi, bare("+CME ERROR: 515"), "busy/515");
  row("device busy to the signal", kCsq, bare("+CME ERROR: 515"), "busy/515");
  // The same code means different things by command. Error 14 to AT+CIMI is a busy reading, while
  // to AT+CPIN? (the next row but one) it is the SIM's own state, "other".
  row("SIM busy to the IMSI", kCimi, bare("+CME ERROR: 14"), "busy/14");
  row("device busy to the SIM state", kCpin, bare("+CME ERROR: 515"), "busy/515");
  row("SIM busy, numeric, is the SIM's state", kCpin, bare("+CME ERROR: 14"), "other/14");
  row("text error to the IMSI", kCimi, bare("+CME ERROR: SIM not inserted"), "unparsed");
  row("Huawei not supported to the signal", kCsq, bare("COMMAND NOT SUPPORT"), "unparsed");
  row("too many parameters", kCsca, bare("TOO MANY PARAMETERS"), "unparsed");
  // The final OK is matched in any case, and so is the +CPIN head below.
  row("final line in lower case", kCgmi, "\r\nhuawei\r\n\r\nok\r\n", "huawei");
  row("response head in lower case", kCpin, framed("+cpin: READY"), "ready/READY");
  // An 8 MB value is cut to its first 256 characters plus the " [cut]" mark. The expected text is
  // built the same way from the value.
  const std::string huge(8 * 1024 * 1024, 'A');
  row("8 MB manufacturer cut", kCgmi, framed(huge), qPrintable(QString::fromStdString(huge.substr(0, 256) + " [cut]")));
}

// A recorded device's reply to command in the given state.
std::string deviceReply(const modemsim::Profile& profile, const modemsim::Knobs& knobs, modemsim::DialectState& state,
                        const std::string& command) {
  // Only the bytes of the simulated answer are kept. state is taken by reference, so a mode the
  // command sets carries over into the commands that follow.
  return modemsim::answerCommand(profile, knobs, state, command).bytes;
}

}  // namespace

// Each private slot ending in _data fills a table that QtTest then runs through the slot of the
// same name, once per row.
class HealthRepliesTest : public QObject {
  Q_OBJECT

 private slots:
  void publicReplies_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("reading");
    // Every row made with this lambda is answered. Only the "timed out" row below passes false,
    // which publicReplies turns into a default Reply read as "unanswered".
    const auto row = [](const char* name, int command, const std::string& reply, const char* reading) {
      QTest::newRow(name) << command << true << reply << QString(reading);
    };
    QTest::newRow("timed out") << int(kCgmi) << false << std::string() << QString("unanswered");
    row("manufacturer", kCgmi, framed("huawei"), "huawei");
    // The echoed command, ending in a bare CR, is skipped before the value.
    row("manufacturer after its echo", kCgmi, "AT+CGMI\r\r\nhuawei\r\n\r\nOK\r\n", "huawei");
    row("manufacturer with its command's head", kCgmi, framed("+CGMI: \"SIMCOM_Ltd\""), "SIMCOM_Ltd");
    row("manufacturer after a Huawei unsolicited line", kCgmi, "\r\n^RSSI:12\r\n" + framed("huawei"), "huawei");
    row("manufacturer refused", kCgmi, bare("ERROR"), "unparsed");
    row("manufacturer not supported", kCgmi, bare("COMMAND NOT SUPPORT"), "unparsed");
    // An OK with no value line is unparsed, not an empty value.
    row("manufacturer empty", kCgmi, "\r\nOK\r\n", "unparsed");
    row("manufacturer without its OK", kCgmi, bare("huawei"), "unparsed");
    // Blanks inside the value are kept as sent, and only the outer blanks are trimmed.
    row("model with the Wavecom blanks", kCgmm, framed(" MULTIBAND  900E  1800 "), "MULTIBAND  900E  1800");
    // A value spread over several lines is joined with one blank.
    row("revision on two lines", kCgmr, "\r\nREVISION 02.00\r\nBUILD 7\r\n\r\nOK\r\n", "REVISION 02.00 BUILD 7");
    row("IMEI", kCgsn, framed("353443041234561"), "353443041234561");
    row("IMEI quoted with its head", kCgsn, framed("+CGSN: \"356938035643809\""), "356938035643809");
    // Beside the 15-digit IMEI, a 16-digit IMEISV and an 8-hex-digit ESN are kept, with or without
    // 0x. Five digits or a letter among digits are not.
    row("IMEISV", kCgsn, framed("3569380356438091"), "3569380356438091");
    row("ESN of a CDMA phone", kCgsn, framed("8D2A1F3C"), "8D2A1F3C");
    row("ESN written 0x", kCgsn, framed("0x8D2A1F3C"), "0x8D2A1F3C");
    row("IMEI too short", kCgsn, framed("12345"), "unparsed");
    row("IMEI with letters", kCgsn, framed("35344304123456X"), "unparsed");
    row("SIM ready", kCpin, framed("+CPIN: READY"), "ready/READY");
    row("SIM ready without the blank", kCpin, framed("+CPIN:READY"), "ready/READY");
    row("SIM PIN", kCpin, framed("+CPIN: SIM PIN"), "pin/SIM PIN");
    row("SIM PUK", kCpin, framed("+CPIN: SIM PUK"), "puk/SIM PUK");
    row("phone-to-SIM PIN kept", kCpin, framed("+CPIN: PH-SIM PIN"), "other/PH-SIM PIN");
    row("SIM PIN2 kept", kCpin, framed("+CPIN: SIM PIN2"), "other/SIM PIN2");
    row("SIMCom not inserted", kCpin, framed("+CPIN: NOT INSERTED"), "not inserted/NOT INSERTED");
    row("no SIM, numeric", kCpin, bare("+CME ERROR: 10"), "not inserted/10");
    row("no SIM, verbose", kCpin, bare("+CME ERROR: SIM not inserted"), "not inserted/SIM not inserted");
    row("PIN, numeric error", kCpin, bare("+CME ERROR: 11"), "pin/11");
    row("PUK, verbose error", kCpin, bare("+CME ERROR: SIM PUK required"), "puk/SIM PUK required");
    row("SIM failure kept", kCpin, bare("+CME ERROR: 13"), "other/13");
    row("SIM busy kept", kCpin, bare("+CME ERROR: SIM busy"), "other/SIM busy");
    // Error 3 (operation not allowed) is not one of the SIM codes, so it gives no SIM state at
    // all.
    row("operation not allowed says nothing of the SIM", kCpin, bare("+CME ERROR: 3"), "unparsed");
    row("plain ERROR says nothing of the SIM", kCpin, bare("ERROR"), "unparsed");
    // An empty code followed by OK (Alcatel) is a SIM that asks for
    // nothing, as peers read it; without the OK it says nothing.
    row("empty code", kCpin, framed("+CPIN: "), "ready/");
    row("empty code without its OK", kCpin, bare("+CPIN: "), "unparsed");
    row("IMSI", kCimi, framed("510101234567890"), "510101234567890");
    row("IMSI with its head", kCimi, framed("+CIMI: 510101234567890"), "510101234567890");
    row("IMSI behind a PIN", kCimi, bare("+CME ERROR: 11"), "unparsed");
    // Sixteen digits is one more than an IMSI can have.
    row("IMSI too long", kCimi, framed("5101012345678901"), "unparsed");
    row("CREG=1 denied", kCreg, framed("+CREG: 1,3"), "denied/3");
    // A one-field +CREG is taken as the stat alone.
    row("unsolicited stat alone", kCreg, bare("+CREG: 3"), "denied/3");
    row("Sierra Mercury", kCreg, framed("+CREG: 1,1,84CD,00D30173"), "home/1/84CD/00D30173");
    row("Sony Ericsson K850i quoted", kCreg, framed("+CREG: 2,1,\"CE00\",\"01CEAD8F\""), "home/1/CE00/01CEAD8F");
    row("Huawei E160G unregistered", kCreg, framed("+CREG: 2,0,00,0"), "not registered/0/00/0");
    row("Iridium leading zeros, no blank", kCreg, framed("+CREG:002,001,\"18d8\",\"ffff\""), "home/1/18d8/ffff");
    row("Huawei E1550 blanks after commas", kCreg, framed("+CREG: 2,1, \"0EE3\", \"2CE3\""), "home/1/0EE3/2CE3");
    // The blank inside the lac is kept as sent; only blanks around the fields go.
    row("Gobi 1000 blank inside the lac", kCreg, framed("+CREG: 2,1,  0 5, 2715"), "home/1/0 5/2715");
    row("MD400 roaming", kCreg, framed("+CREG: 2,5,\"0502\",\"0404736D\""), "roaming/5/0502/0404736D");
    // Stat 6 (home, SMS only) counts as home and 7 as roaming. 8 (emergency only) counts as not
    // registered.
    row("u-blox LTE SMS only, with AcT", kCreg, framed("+CREG: 2,6,\"8B37\",\"0A265185\",7"), "home/6/8B37/0A265185");
    row("roaming SMS only", kCreg, framed("+CREG: 0,7"), "roaming/7");
    row("emergency only", kCreg, framed("+CREG: 0,8"), "not registered/8");
    // In the XU870 form the first field is the stat, and the empty lac and ci add nothing to the
    // reading.
    row("XU870 unsolicited empty location", kCreg, bare("+CREG: 2,,"), "searching/2");
    // When an unsolicited +CREG comes before the answer, the two-field answer wins.
    row("unsolicited before the answer", kCreg, "\r\n+CREG: 5\r\n" + framed("+CREG: 0,1"), "home/1");
    row("searching", kCreg, framed("+CREG: 0,2"), "searching/2");
    row("stat 4", kCreg, framed("+CREG: 0,4"), "unknown/4");
    // Stat above 10, a mode above 2 and a stat that is not a number all leave the reply unparsed.
    row("stat out of range", kCreg, framed("+CREG: 0,11"), "unparsed");
    row("mode out of range", kCreg, framed("+CREG: 7,1"), "unparsed");
    row("stat not a number", kCreg, framed("+CREG: 0,x"), "unparsed");
    row("no +CREG line", kCreg, bare("ERROR"), "unparsed");
    row("E1752 signal", kCsq, framed("+CSQ: 11,99"), "11/-91");
    row("weakest", kCsq, framed("+CSQ: 0,0"), "0/-113");
    row("strongest", kCsq, framed("+CSQ: 31,99"), "31/-51");
    row("unknown signal", kCsq, framed("+CSQ: 99,99"), "99/none");
    row("blank after the comma", kCsq, framed("+CSQ: 14, 99"), "14/-85");
    // csq takes only 0 to 31 and 99. The value 32 and the 100-and-up range are refused rather than
    // mapped.
    row("rssi 32 is no value", kCsq, framed("+CSQ: 32,99"), "unparsed");
    row("TD-SCDMA range not guessed", kCsq, framed("+CSQ: 101,99"), "unparsed");
    row("empty rssi", kCsq, framed("+CSQ: ,99"), "unparsed");
    row("signal refused", kCsq, bare("ERROR"), "unparsed");
    row("international centre", kCsca, framed("+CSCA: \"+6281100000\",145"), "+6281100000");
    row("national centre", kCsca, framed("+CSCA: \"0811000000\",129"), "0811000000");
    // An empty quoted centre reads as an empty value, not as unparsed.
    row("no centre on the SIM", kCsca, framed("+CSCA: \"\",129"), "");
    row("centre without its type", kCsca, framed("+CSCA: \"+6281100000\""), "+6281100000");
    // The hex is read four digits to a character, so 20 hex digits give the five characters of
    // +6281.
    row("centre in UCS2 hex", kCsca, framed("+CSCA: \"002B0036003200380031\",145"), "+6281");
    // Hex that decodes to letters is not a number, so it is refused.
    row("hex that is no number", kCsca, framed("+CSCA: \"0041004B\",145"), "unparsed");
    // Digits alone are read as digits: a UCS2 national number ("0030...")
    // cannot be told from one, and it is not guessed at.
    row("digits that could be UCS2", kCsca, framed("+CSCA: \"00300038\",129"), "00300038");
    row("centre of letters", kCsca, framed("+CSCA: \"abc\",145"), "unparsed");
    row("centre unknown", kCsca, bare("+CMS ERROR: 330"), "unparsed");
    // The device quirks are added to this same table and run through the same slot.
    addRecordedQuirks(row);
  }
  void publicReplies() {
    QFETCH(int, command);
    QFETCH(bool, answered);
    QFETCH(std::string, reply);
    QFETCH(QString, reading);
    // When answered is false, a default Reply is given, which stands for no reply at all.
    QCOMPARE(readAs(command, answered ? check::Reply(reply) : check::Reply()), reading);
  }

  // A huge reply that does not read is kept cut, and marked so.
  void unparsedTextIsCut() {
    // Although it starts like an error, the number is too long to read, so the reply is unparsed
    // rather than busy. The cut counts from the very start of the raw reply, leading CRLF
    // included.
    const std::string reply = "\r\n+CME ERROR: " + std::string(100000, '9') + "\r\n";
    const auto read = check::parseImsi(reply);
    QCOMPARE(read.state, ReadingState::Unparsed);
    QCOMPARE(read.text, reply.substr(0, 256) + " [cut]");
  }

  // An unread reply short enough to keep is stored whole, framing and all.
  void unparsedKeepsTheText() {
    const std::string reply = "\r\n+CME ERROR: 3\r\n";
    const auto read = check::parseSim(reply);
    QCOMPARE(read.state, ReadingState::Unparsed);
    QCOMPARE(read.text, reply);
  }

  // Handed one reply only, parseHealth gives it to the first reader. Every later reading is
  // Unanswered, not Unparsed.
  void missingRepliesAreUnanswered() {
    const check::Health health = check::parseHealth({framed("huawei")});
    QCOMPARE(health.manufacturer.value, std::string("huawei"));
    QCOMPARE(health.serviceCentre.state, ReadingState::Unanswered);
    QCOMPARE(health.signal.state, ReadingState::Unanswered);
  }

  // Every recorded device in each state the virtual modem's knobs give.
  void recordedDevices_data() {
    using modemsim::Registration;
    using modemsim::SimState;
    // The enums go in as ints because the columns are plain ints, and recordedDevices casts them
    // back. canSend is the expected opposite of cannotSendNow.
    QTest::addColumn<int>("sim");
    QTest::addColumn<int>("registration");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("cmee");
    QTest::addColumn<int>("cregMode");
    QTest::addColumn<QString>("simRead");
    QTest::addColumn<QString>("registrationRead");
    QTest::addColumn<QString>("signalRead");
    QTest::addColumn<bool>("canSend");
    const auto row = [](const char* name, SimState sim, Registration reg, int rssi, int cmee, int mode,
                        const char* simRead, const char* regRead, const char* signalRead, bool canSend) {
      QTest::newRow(name) << int(sim) << int(reg) << rssi << cmee << mode << QString(simRead) << QString(regRead)
                          << QString(signalRead) << canSend;
    };
    // cregMode 2 rows (roaming, denied) may gain a cell in recordedDevices when the profile
    // records a location and the device is registered.
    row("ready at home", SimState::Ready, Registration::Home, 20, 0, 0, "ready/READY", "home/1", "20/-73", true);
    row("roaming with location", SimState::Ready, Registration::Roaming, 31, 1, 2, "ready/READY", "roaming/5", "31/-51",
        true);
    row("searching", SimState::Ready, Registration::Searching, 99, 1, 1, "ready/READY", "searching/2", "99/none",
        false);
    row("denied", SimState::Ready, Registration::Denied, 0, 0, 2, "ready/READY", "denied/3", "0/-113", false);
    row("not registered", SimState::Ready, Registration::NotRegistered, 5, 0, 0, "ready/READY", "not registered/0",
        "5/-103", false);
    row("PIN", SimState::PinNeeded, Registration::Home, 20, 1, 0, "pin/SIM PIN", "home/1", "20/-73", false);
    row("PUK", SimState::PukNeeded, Registration::Home, 20, 2, 0, "puk/SIM PUK", "home/1", "20/-73", false);
    row("no SIM, numeric errors", SimState::NotInserted, Registration::Home, 20, 1, 0, "not inserted/10", "home/1",
        "20/-73", false);
    row("no SIM, verbose errors", SimState::NotInserted, Registration::Home, 20, 2, 0, "not inserted/SIM not inserted",
        "home/1", "20/-73", false);
    // Errors off: a bare ERROR to AT+CPIN? says nothing, so nothing is guessed.
    row("no SIM, errors off", SimState::NotInserted, Registration::Home, 20, 0, 0, "unparsed", "home/1", "20/-73",
        true);
  }
  void recordedDevices() {
    QFETCH(int, sim);
    QFETCH(int, registration);
    QFETCH(int, rssi);
    QFETCH(int, cmee);
    QFETCH(int, cregMode);
    QFETCH(QString, simRead);
    QFETCH(QString, registrationRead);
    QFETCH(QString, signalRead);
    QFETCH(bool, canSend);
    // Only sim, registration and signal are set. knobs.serviceCentre keeps its default and is
    // later used as the centre to expect.
    modemsim::Knobs knobs;
    knobs.sim = static_cast<modemsim::SimState>(sim);
    knobs.registration = static_cast<modemsim::Registration>(registration);
    knobs.signal = rssi;
    const bool simReady = knobs.sim == modemsim::SimState::Ready;
    for (const modemsim::Profile& profile : modemsim::builtInProfiles()) {
      // The default profile is skipped, matched by address.
      if (&profile == &modemsim::defaultProfile()) continue;
      const QByteArray device = QByteArray::fromStdString(profile.name);
      // A fresh state for each profile keeps one device's modes from reaching the next.
      modemsim::DialectState state = modemsim::startState(false);
      // A device that lists fewer modes refuses the others and stays in mode 0.
      const auto modeTaken = [&](const std::string& command) {
        // A mode counts as taken when "OK" appears anywhere in the reply.
        return deviceReply(profile, knobs, state, command).find("OK") != std::string::npos;
      };
      // Refused modes fall back to 0, the mode the device stays in.
      const int errorMode = modeTaken("AT+CMEE=" + std::to_string(cmee)) ? cmee : 0;
      const int registrationMode = modeTaken("AT+CREG=" + std::to_string(cregMode)) ? cregMode : 0;
      // Without error numbers a missing SIM is a bare ERROR, which says
      // nothing; the rows without a SIM are all at home, where it can send.
      const bool bareError = errorMode == 0 && knobs.sim == modemsim::SimState::NotInserted;
      const QString simExpected = bareError ? QString("unparsed") : simRead;
      // With a bare ERROR the SIM reads as unparsed. An unparsed SIM does not block sending (see
      // "SIM unparsed, registered" in cannotSendNow_data), and these rows are at home, so sending
      // is expected.
      const bool canSendExpected = bareError || canSend;
      std::vector<check::Reply> replies;
      // Replies are gathered in kHealthCommands order on the same state, after the mode commands.
      for (const char* command : check::kHealthCommands) replies.push_back(deviceReply(profile, knobs, state, command));
      const check::Health health = check::parseHealth(replies);

      // The identity parses whatever the state, without framing or blanks,
      // and the manufacturer is the one the device's ATI names.
      for (const auto* identity : {&health.manufacturer, &health.model, &health.revision, &health.imei}) {
        QVERIFY2(identity->parsed(), device);
        QVERIFY2(!identity->value.empty() && identity->value.find_first_of("\r\n") == std::string::npos, device);
        QVERIFY2(identity->value.front() != ' ' && identity->value.back() != ' ', device);
      }
      // The manufacturer read must appear somewhere in the device's ATI answer.
      QVERIFY2(deviceReply(profile, knobs, state, "ATI").find(health.manufacturer.value) != std::string::npos, device);

      const QString tag = QString::fromStdString(profile.name) + ": ";
      // The profile name is prefixed on both sides so a failed comparison names the device. The ::
      // picks the formatter, because the local int named sim hides it.
      QCOMPARE(tag + describe(health.sim, ::sim), tag + simExpected);
      // The IMSI reads only when the SIM is ready.
      QCOMPARE(health.imsi.parsed(), simReady);
      QCOMPARE(tag + describe(health.signal, ::signalShown), tag + signalRead);
      // With a ready SIM the centre read equals the knob's centre; otherwise it is unparsed.
      QCOMPARE(tag + describe(health.serviceCentre, text),
               tag + (simReady ? text(knobs.serviceCentre) : QString("unparsed")));
      // In mode 2 a registered device adds the cell its fixture records.
      const bool located =
          registrationMode == 2 && !profile.location.empty() &&
          (knobs.registration == modemsim::Registration::Home || knobs.registration == modemsim::Registration::Roaming);
      // The cell comes from the profile's lac and ci, in the same "/lac/ci" form the registration
      // formatter writes.
      const QString cell = located ? QString("/%1/%2").arg(text(profile.lac), text(profile.ci)) : QString();
      QCOMPARE(tag + describe(health.registration, ::registration), tag + registrationRead + cell);
      QVERIFY2(!check::cannotSendNow(health) == canSendExpected, device);
    }
  }

  // A PIN or any other non-ready SIM state blocks sending, as does a stat other than home or
  // roaming. An unparsed SIM does not block on its own, and neither does unparsed registration;
  // only an unparsed SIM with a denied stat does.
  void cannotSendNow_data() {
    QTest::addColumn<std::string>("cpin");
    QTest::addColumn<std::string>("creg");
    QTest::addColumn<bool>("cannotSend");
    QTest::newRow("ready at home") << framed("+CPIN: READY") << framed("+CREG: 0,1") << false;
    QTest::newRow("ready roaming") << framed("+CPIN: READY") << framed("+CREG: 0,5") << false;
    QTest::newRow("PIN") << framed("+CPIN: SIM PIN") << framed("+CREG: 0,1") << true;
    QTest::newRow("other SIM state") << framed("+CPIN: PH-SIM PIN") << framed("+CREG: 0,1") << true;
    QTest::newRow("searching") << framed("+CPIN: READY") << framed("+CREG: 0,2") << true;
    QTest::newRow("stat unknown") << framed("+CPIN: READY") << framed("+CREG: 0,4") << true;
    QTest::newRow("SIM unparsed, registered") << bare("ERROR") << framed("+CREG: 0,1") << false;
    QTest::newRow("both unparsed") << bare("ERROR") << bare("ERROR") << false;
    QTest::newRow("SIM unparsed, denied") << bare("ERROR") << framed("+CREG: 0,3") << true;
  }
  void cannotSendNow() {
    QFETCH(std::string, cpin);
    QFETCH(std::string, creg);
    QFETCH(bool, cannotSend);
    check::Health health;
    health.sim = check::parseSim(cpin);
    health.registration = check::parseRegistration(creg);
    QCOMPARE(check::cannotSendNow(health), cannotSend);
  }

  // A default Health, with nothing answered, is not blocked.
  void cannotSendNowWithoutAnswers() { QVERIFY(!check::cannotSendNow(check::Health{})); }
};

QTEST_GUILESS_MAIN(HealthRepliesTest)
#include "test_check_health.moc"
