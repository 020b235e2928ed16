// --health's SIM and network readers (operator, ICCID, message store, PIN
// tries): tables of the reply forms real devices give, and the recorded
// profiles' own replies through the virtual modem's dialect for each knob.
//
// Sources of the rows: ModemManager's src/tests/test-modem-helpers.c (the
// ICCID in the SIM file's nibble-swapped form, quoted and not, 19 and 20
// digits, and the forms it refuses); arduino-libraries/MKRNB#5 (u-blox
// "+CCID: 8901260882217768982"); vshymanskyy/TinyGSM#336 (SIM868, the bare
// ICCID with a lower-case f); 4IceG/luci-app-3ginfo-lite#25 (Huawei E3372
// "^ICCID: 896..."); Nordic's nRF91 AT command reference ("+CPINR: "SIM
// PIN",3"); Huawei's AT interface specifications ("^CPIN: READY,,10,3,10,3");
// 3GPP TS 27.007 (+COPS?, +CPINR, +CRSM), 27.005 (+CPMS?); the +COPS and
// +CPMS lines of public parsers' tests ("+COPS: 0,2,"25020",7",
// "+CPMS: "ME",3,100,"ME",3,100,"ME",3,100", "+CPMS: "SM",0,30,...").
#include <QtTest>
#include <string>

#include "tests/check/ReadingShown.h"
#include "tools/check/replies/SimReplies.h"
#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/Profile.h"

// Tests the SIM and network reply parsers by feeding them raw modem reply bytes and comparing the
// text describe gives for each reading, with a show function per reading type. Four tables cover
// operator, ICCID, message store and PIN try replies, including those that must come out unparsed
// or busy; operatorUnanswered covers no reply at all. recordedProfiles then asks
// modemsim::answerCommand, with each recorded profile and set knobs, for the replies. It passes
// them to the same parsers, so what was set must be read back.
Q_DECLARE_METATYPE(std::string)

namespace {

using check::ReadingState;

// framed gives the shape of a reply that succeeded: the line between CR LF pairs, a blank line,
// then OK. bare gives the line alone, as for an error or a reply with no OK.
std::string framed(const std::string& line) { return "\r\n" + line + "\r\n\r\nOK\r\n"; }
std::string bare(const std::string& line) { return "\r\n" + line + "\r\n"; }

// An operator shows as name/code/AcT, with - for no AcT; an unread name or code leaves its slot
// empty, so //- means nothing was read.
QString operatorShown(const check::Operator& op) {
  return QString("%1/%2/%3")
      .arg(QString::fromStdString(op.name), QString::fromStdString(op.mccMnc),
           op.act ? QString::number(*op.act) : QString("-"));
}
QString text(const std::string& value) { return QString::fromStdString(value); }
QString storeShown(const std::vector<check::StoreMemory>& store) { return text(check::storeText(store)); }
// Tries show in the order PIN, PUK, PIN2, PUK2, with - for a count not read; 3/10/3/10 is 3 PIN,
// 10 PUK, 3 PIN2 and 10 PUK2 tries.
QString triesShown(const check::PinRetries& t) {
  const auto n = [](const std::optional<int>& v) { return v ? QString::number(*v) : QString("-"); };
  return n(t.pin) + "/" + n(t.puk) + "/" + n(t.pin2) + "/" + n(t.puk2);
}

}  // namespace

class SimRepliesTest : public QObject {
  Q_OBJECT

 private slots:
  void operatorReplies_data() {
    QTest::addColumn<std::string>("numeric");
    QTest::addColumn<std::string>("named");
    QTest::addColumn<QString>("reading");
    // Each row gives the +COPS? reply after the numeric format was set, then the one after the
    // long name format was set. The code comes from the first and the name from the second.
    QTest::newRow("both formats, LTE") << framed("+COPS: 0,2,\"25020\",7") << framed("+COPS: 0,0,\"Tele2\",7")
                                       << "Tele2/25020/7";
    QTest::newRow("GSM without AcT") << framed("+COPS: 0,2,\"51010\"") << framed("+COPS: 0,0,\"TELKOMSEL\"")
                                     << "TELKOMSEL/51010/-";
    // A refused numeric query still lets the name through, with an empty code.
    QTest::newRow("no numeric format") << bare("ERROR") << framed("+COPS: 0,0,\"E-Plus\"") << "E-Plus//-";
    // A numeric query that still answers in format 0 yields no code, though AcT is kept.
    QTest::newRow("numeric format ignored")
        << framed("+COPS: 0,0,\"vodafone IT\",2") << framed("+COPS: 0,0,\"vodafone IT\",2") << "vodafone IT//2";
    QTest::newRow("not registered") << framed("+COPS: 0") << framed("+COPS: 0") << "//-";
    // A manual selection answered only in numeric form keeps the code and AcT and leaves the name
    // empty.
    QTest::newRow("manual, numeric only") << framed("+COPS: 1,2,\"51011\",2") << bare("+CME ERROR: 3") << "/51011/2";
    QTest::newRow("refused") << bare("+CME ERROR: 10") << bare("+CME ERROR: 10") << "unparsed";
    // Formats 7 and 9 make the whole reading unparsed, not a partial one.
    QTest::newRow("format out of range") << framed("+COPS: 0,7,\"x\"") << framed("+COPS: 0,9,\"y\"") << "unparsed";
    // The ^RSSI line ahead of the reply must be passed over, not taken as the reply.
    QTest::newRow("an unsolicited line beside it") << "\r\n^RSSI:13\r\n" + framed("+COPS: 0,2,\"51010\",2")
                                                   << framed("+COPS: 0,0,\"Telkomsel\",2") << "Telkomsel/51010/2";
  }
  void operatorReplies() {
    QFETCH(std::string, numeric);
    QFETCH(std::string, named);
    QFETCH(QString, reading);
    QCOMPARE(describe(check::parseOperator(numeric, named), operatorShown), reading);
  }

  // With neither reply the state is Unanswered, which is apart from unparsed.
  void operatorUnanswered() {
    QCOMPARE(check::parseOperator(std::nullopt, std::nullopt).state, ReadingState::Unanswered);
  }

  void iccidReplies_data() {
    QTest::addColumn<std::string>("command");
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("reading");
    const auto row = [](const char* name, const char* command, const std::string& reply, const char* reading) {
      QTest::newRow(name) << std::string(command) << reply << QString(reading);
    };
    // Each row pairs the command sent with its reply, as parseIccid takes both.
    row("u-blox +CCID", "AT+CCID", framed("+CCID: 8901260882217768982"), "8901260882217768982");
    row("SIM868 bare, lower-case f", "AT+CCID", framed("8944501810180244540f"), "8944501810180244540");
    row("quoted", "AT+CCID", framed("+CCID: \"89621000000000000012\""), "89621000000000000012");
    // Swapped digit pairs are put back and the F pad dropped: 98 44 02 00 35 76 01 25 94 F9
    // becomes 89 44 20 00 53 67 10 52 49 9F, read as 19 digits.
    row("swapped, quoted, 19 digits", "AT+CCID", framed("+CCID: \"984402003576012594F9\""), "8944200053671052499");
    // Twenty digits carry no pad: 98 23 14 20 ... becomes 89 32 41 02 ..., all 20 kept.
    row("swapped, 20 digits", "AT+CCID", framed("98231420326409614067"), "89324102234690160476");
    // Digits already in order lose only their trailing F.
    row("unswapped with its F", "AT+CCID", framed("8944200053671052499F"), "8944200053671052499");
    row("Huawei ^ICCID", "AT^ICCID?", framed("^ICCID: 89621000000000000012"), "89621000000000000012");
    row("+ICCID with F", "AT+ICCID", framed("+ICCID: 8901260487759545390F"), "8901260487759545390");
    // +CRSM status 144,0 carries the SIM file's bytes in swapped form; 106,130 with an empty body
    // reads as unparsed.
    row("SIM file through +CRSM", "AT+CRSM=176,12258,0,0,10", framed("+CRSM: 144,0,\"984402003576012594F9\""),
        "8944200053671052499");
    row("+CRSM file not found", "AT+CRSM=176,12258,0,0,10", framed("+CRSM: 106,130,\"\""), "unparsed");
    // Fifteen digits are too few, and letters other than the F pad refuse the whole value.
    row("too short", "AT+CCID", framed("982314203264096"), "unparsed");
    row("letters", "AT+CCID", framed("98231420326ab9614067"), "unparsed");
    row("not a telecom card (00...)", "AT+CCID", framed("\"0044200053671052499\""), "unparsed");
    row("Huawei not supported", "AT+CCID", bare("COMMAND NOT SUPPORT"), "unparsed");
    // +CME ERROR: 14 reads as busy with its code, unlike the unsupported reply above, which reads
    // as unparsed.
    row("SIM busy", "AT+CCID", bare("+CME ERROR: 14"), "busy/14");
    // Without the closing OK the reply is unparsed, though its line is well formed.
    row("no OK", "AT+CCID", bare("+CCID: 8901260882217768982"), "unparsed");
  }
  void iccidReplies() {
    QFETCH(std::string, command);
    QFETCH(std::string, reply);
    QFETCH(QString, reading);
    QCOMPARE(describe(check::parseIccid(reply, command), text), reading);
  }

  void storeReplies_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("reading");
    // Memories named alike show once; different ones are listed in reply order.
    QTest::newRow("three memories alike") << framed("+CPMS: \"SM\",0,20,\"SM\",0,20,\"SM\",0,20") << "SM 0/20";
    QTest::newRow("ME, 3 of 100") << framed("+CPMS: \"ME\",3,100,\"ME\",3,100,\"ME\",3,100") << "ME 3/100";
    QTest::newRow("two memories (E1752)") << framed("+CPMS: \"SM\",0,25,\"SM\",0,25") << "SM 0/25";
    QTest::newRow("CDMA phone's MT and MO") << framed("+CPMS: \"MT\",0,30,\"MO\",0,30") << "MT 0/30, MO 0/30";
    // The full warning comes at 90 % or more: 18 of 20 is 90 % and gets it, while 17 of 20 is 85 %
    // and does not.
    QTest::newRow("at 90 %") << framed("+CPMS: \"SM\",18,20,\"ME\",5,100")
                             << "SM 18/20, ME 5/100 (SM 90 % or more full)";
    QTest::newRow("just under 90 %") << framed("+CPMS: \"SM\",17,20") << "SM 17/20";
    QTest::newRow("full") << framed("+CPMS: \"SM\",20,20,\"SM\",20,20,\"SM\",20,20")
                          << "SM 20/20 (SM 90 % or more full)";
    // A memory with 0 places is shown without the full warning.
    QTest::newRow("no places (capacity 0) is not full") << framed("+CPMS: \"SM\",0,0") << "SM 0/0";
    // A used count above the total, or a count that is no number, makes the whole reply unparsed.
    QTest::newRow("more used than places") << framed("+CPMS: \"SM\",21,20") << "unparsed";
    QTest::newRow("counts missing") << framed("+CPMS: \"SM\",used,50") << "unparsed";
    QTest::newRow("SIM not ready") << bare("+CMS ERROR: 310") << "unparsed";
  }
  void storeReplies() {
    QFETCH(std::string, reply);
    QFETCH(QString, reading);
    QCOMPARE(describe(check::parseStore(reply), storeShown), reading);
  }

  void pinTries_data() {
    QTest::addColumn<std::string>("command");
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("reading");
    const auto row = [](const char* name, const char* command, const std::string& reply, const char* reading) {
      QTest::newRow(name) << std::string(command) << reply << QString(reading);
    };
    // +CPINR gives each code on its own line; only SIM PIN, SIM PUK, SIM PIN2 and SIM PUK2 are
    // taken.
    row("3GPP, every code", "AT+CPINR",
        "\r\n+CPINR: SIM PIN,3,3\r\n+CPINR: SIM PUK,10,10\r\n+CPINR: SIM PIN2,3,3\r\n+CPINR: SIM "
        "PUK2,10,10\r\n\r\nOK\r\n",
        "3/10/3/10");
    row("Nordic, quoted, no default", "AT+CPINR", framed("+CPINR: \"SIM PIN\",1"), "1/-/-/-");
    // PH-SIM PIN is ignored, and SIM PUK 2,10 shows 2, so the first number is the one kept.
    row("other codes left out", "AT+CPINR", "\r\n+CPINR: PH-SIM PIN,3,3\r\n+CPINR: SIM PUK,2,10\r\n\r\nOK\r\n",
        "-/2/-/-");
    row("not supported", "AT+CPINR", bare("ERROR"), "unparsed");
    // An OK with no +CPINR line is unparsed, not all dashes.
    row("no lines", "AT+CPINR", "\r\nOK\r\n", "unparsed");
    row("count not a number", "AT+CPINR", framed("+CPINR: SIM PIN,x,3"), "unparsed");
    // The four counts after the state and one more field are PUK, PIN, PUK2, PIN2 tries, shown
    // reordered: READY,,10,3,10,3 gives PIN 3, PUK 10, PIN2 3, PUK2 10.
    row("Huawei, ready", "AT^CPIN?", framed("^CPIN: READY,,10,3,10,3"), "3/10/3/10");
    row("Huawei, PIN asked, one left", "AT^CPIN?", framed("^CPIN: SIM PIN,1,10,1,10,3"), "1/10/3/10");
    // Fewer than four counts is unparsed.
    row("Huawei, too few fields", "AT^CPIN?", framed("^CPIN: READY,,10,3"), "unparsed");
  }
  void pinTries() {
    QFETCH(std::string, command);
    QFETCH(std::string, reply);
    QFETCH(QString, reading);
    QCOMPARE(describe(check::parsePinRetries(reply, command), triesShown), reading);
  }

  // The recorded profiles that answer these commands, with knobs set: what
  // the virtual modem says is read back as it was set.
  void recordedProfiles_data() {
    // An empty pinCommand marks a profile whose PIN tries are not asked.
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("iccidCommand");
    QTest::addColumn<QString>("pinCommand");
    QTest::newRow("HUAWEI_E1750") << "HUAWEI_E1750"
                                  << "AT^ICCID?"
                                  << "AT^CPIN?";
    QTest::newRow("WAVECOM") << "WAVECOM"
                             << "AT+CRSM=176,12258,0,0,10"
                             << "";
    QTest::newRow("WAVECOM +CCID") << "WAVECOM"
                                   << "AT+CCID"
                                   << "";
    QTest::newRow("SIMCOM_SIM800C") << "SIMCOM_SIM800C"
                                    << "AT+CCID"
                                    << "AT+CPINR";
  }
  void recordedProfiles() {
    QFETCH(QString, profile);
    QFETCH(QString, iccidCommand);
    QFETCH(QString, pinCommand);
    // A profile name missing from the recorded set fails the row before anything is asked.
    const modemsim::Profile* device = modemsim::findProfile(profile.toStdString());
    QVERIFY(device);
    modemsim::Knobs knobs;
    knobs.operatorName = "XL Axiata";
    knobs.operatorCode = "51011";
    knobs.iccid = "8962110000000000123";  // 19 digits: the SIM file pads it with F
    // 19 of 20 is 95 %, so the store must show the full warning.
    knobs.storeUsed = 19;
    knobs.storeTotal = 20;
    // Only the PIN count is set, to 1; the expected reading still has 10/3/10 for the other three.
    knobs.pinRetries[0] = 1;
    // One dialect state is shared by every ask, so a format set by one command holds for the query
    // after it.
    modemsim::DialectState state = modemsim::startState(false);
    const auto ask = [&](const std::string& command) {
      return modemsim::answerCommand(*device, knobs, state, command).bytes;
    };
    // The order matters: the query after the numeric format gives the code and the one after the
    // long format gives the name, matching parseOperator's two arguments.
    ask(check::kOperatorNumericFormat);
    const std::string numeric = ask(check::kOperatorQuery);
    ask(check::kOperatorLongFormat);
    const std::string named = ask(check::kOperatorQuery);
    // A profile whose act is below 0 answers with no AcT, so the expected reading ends in -.
    const QString act = device->act >= 0 ? QString::number(device->act) : QString("-");
    QCOMPARE(describe(check::parseOperator(numeric, named), operatorShown), "XL Axiata/51011/" + act);
    const std::string command = iccidCommand.toStdString();
    QCOMPARE(describe(check::parseIccid(ask(command), command), text), QString("8962110000000000123"));
    QCOMPARE(describe(check::parseStore(ask(check::kStoreQuery)), storeShown),
             QString("SM 19/20 (SM 90 % or more full)"));
    if (!pinCommand.isEmpty())
      QCOMPARE(describe(check::parsePinRetries(ask(pinCommand.toStdString()), pinCommand.toStdString()), triesShown),
               QString("1/10/3/10"));
    // Unregistered, the operator is none chosen.
    knobs.registration = modemsim::Registration::Searching;
    // ask captures knobs by reference, so the changed registration takes effect on the next
    // answer; a searching modem's reply reads as //- in both formats.
    const std::string searching = ask(check::kOperatorQuery);
    QCOMPARE(describe(check::parseOperator(searching, searching), operatorShown), QString("//-"));
  }
};

QTEST_GUILESS_MAIN(SimRepliesTest)
#include "test_check_sim.moc"
