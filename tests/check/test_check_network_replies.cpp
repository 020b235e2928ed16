// What kalvoran-check reads of the network's replies (NetworkReplies): the
// unsolicited codes in every cut of the port's bytes, the AT+CMGS, AT+CMGR,
// AT+CMGL and AT+CNUM replies, and the AT+CNMI choice for every recorded
// device.
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "NetworkSamples.h"
#include "tools/check/replies/NetworkReplies.h"

// Declaring these two types as metatypes is what lets QTest::addColumn and QFETCH carry
// std::string and check::Routing as data-table columns.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(check::Routing)

namespace {

using check::Unsolicited;
using networksample::deliverPdus;
using networksample::framed;
using networksample::reportPdu;
using networksample::text;

// Maps an absent result to the word "none", so the rows for pduOfRead and ownNumber can state
// "nothing found" in the same QString column as a real value.
QString orNone(const std::optional<std::string>& value) { return value ? text(*value) : QString("none"); }

// The sample PDUs the reader is fed: a real report and a real message.
const std::string& reportHex() {
  // The static local is built on the first call and reused by every row, so the returned reference
  // stays valid for the whole run and each row compares against identical bytes.
  static const std::string hex = reportPdu(17, "+6281234567", 0, pdu::TimeStamp{26, 12, 16, 10, 40, 5, 28});
  return hex;
}
const std::string& messageHex() {
  // Only the first PDU that deliverPdus returns is used; the unsolicited rows frame it after a
  // +CMT header and the +CMGR and +CMGL rows after their own headers.
  static const std::string hex = deliverPdus("+6281234567", "Kalvoran loopback KLVT3STQWXYZ2", 0).front();
  return hex;
}
// A message of a full 160 characters: the longest PDU line a modem passes on.
const std::string& longestMessageHex() {
  // Fed after a +CMT header with length 153 in the "longest PDU kept" row, which checks that the
  // reader's limit on line length leaves this line whole.
  static const std::string hex = deliverPdus("+6281234567", std::string(160, 'x'), 0).front();
  return hex;
}

// Renders the codes in one fixed form per kind, joined by " | ", so that a whole feed compares as
// one QString; an empty vector gives an empty string, which is what the rows expecting nothing
// hold.
QString described(const std::vector<Unsolicited>& codes) {
  QStringList out;
  for (const Unsolicited& code : codes) {
    switch (code.kind) {
      case Unsolicited::StatusReport:
        // Only the two PDU kinds print code.pdu; the two stored kinds print code.storage and
        // code.index instead.
        out << "report " + text(code.pdu);
        break;
      case Unsolicited::ReportStored:
        out << QString("report stored %1 %2").arg(text(code.storage)).arg(code.index);
        break;
      case Unsolicited::Message:
        out << "message " + text(code.pdu);
        break;
      case Unsolicited::MessageStored:
        out << QString("message stored %1 %2").arg(text(code.storage)).arg(code.index);
        break;
    }
  }
  return out.join(" | ");
}

// One reader is kept across all pieces, so a line split between two feeds is completed by the
// later feed; the codes come back in the order the reader returned them.
std::vector<Unsolicited> fedInPieces(const std::vector<std::string>& pieces) {
  // A fresh reader on each call means every cut in unsolicited() starts from an empty state, with
  // nothing left over from the previous cut.
  check::UnsolicitedReader reader;
  std::vector<Unsolicited> codes;
  for (const std::string& piece : pieces) {
    const std::vector<Unsolicited> found = reader.feed(piece);
    codes.insert(codes.end(), found.begin(), found.end());
  }
  return codes;
}

}  // namespace

class NetworkRepliesTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the raw bytes of the port and the described() text expected from them; an empty
  // QString means the reader must report nothing at all.
  void unsolicited_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("codes");
    const std::string report = reportHex(), message = messageHex();
    const QString reportCode = "report " + text(report), messageCode = "message " + text(message);
    // A PDU-mode +CDS header is followed by its PDU on the next line, and the code carries that
    // PDU's text.
    QTest::newRow("+CDS and its PDU") << "\r\n+CDS: 25\r\n" + report + "\r\n" << reportCode;
    QTest::newRow("+CDSI") << std::string("\r\n+CDSI: \"SR\",3\r\n") << QString("report stored SR 3");
    QTest::newRow("+CMTI") << std::string("\r\n+CMTI: \"SM\",12\r\n") << QString("message stored SM 12");
    QTest::newRow("+CMT without alpha") << "\r\n+CMT: ,24\r\n" + message + "\r\n" << messageCode;
    QTest::newRow("+CMT with alpha") << "\r\n+CMT: \"Kalvoran\",24\r\n" + message + "\r\n" << messageCode;
    // The comma inside the quoted alpha must not be taken as the field separator, or the length
    // field would be misread.
    QTest::newRow("+CMT alpha with a comma") << "\r\n+CMT: \"Doe, J\",24\r\n" + message + "\r\n" << messageCode;
    // A blank line between the header and the PDU is skipped rather than taken as the PDU.
    QTest::newRow("blank line before the PDU") << "\r\n+CDS: 25\r\n\r\n" + report + "\r\n" << reportCode;
    // The expected text is lower case too: the reader trims the blanks around the PDU but keeps
    // its case.
    QTest::newRow("PDU in lower case, blanks around")
        << "\r\n+CDS: 25\r\n  " + QString::fromStdString(report).toLower().toStdString() + " \r\n"
        << "report " + text(report).toLower();
    QTest::newRow("longest PDU kept") << "\r\n+CMT: ,153\r\n" + longestMessageHex() + "\r\n"
                                      << "message " + text(longestMessageHex());
    QTest::newRow("several codes") << "\r\n+CMTI: \"SM\",1\r\n\r\n+CDS: 25\r\n" + report + "\r\n\r\n+CDSI: \"SR\",9\r\n"
                                   << "message stored SM 1 | " + reportCode + " | report stored SR 9";
    // A text-mode header, with its many fields, is not taken as a PDU-mode code, so it yields
    // nothing.
    QTest::newRow("text-mode +CDS")
        << std::string("\r\n+CDS: 6,17,\"+6281234567\",145,\"26/12/16,10:40:01+28\",\"26/12/16,10:40:05+28\",0\r\n")
        << QString();
    // The digits line after the text-mode +CDS must not be taken as that header's PDU.
    QTest::newRow("text-mode +CDS, then an IMEI")
        << std::string(
               "\r\n+CDS: 6,17,\"+6281234567\",145,\"26/12/16,10:40:01+28\",\"26/12/16,10:40:05+28\",0\r\n"
               "\r\n490154203237518\r\n\r\nOK\r\n")
        << QString();
    // The body "CAFE" is valid hex, yet it follows a text-mode header, so it must not become a
    // message.
    QTest::newRow("text-mode +CMT, its text looks like hex")
        << std::string("\r\n+CMT: \"+6281234567\",,\"26/12/16,10:40:01+28\"\r\nCAFE\r\n") << QString();
    QTest::newRow("text-mode +CMT with its header in full")
        << std::string(
               "\r\n+CMT: \"+6281234567\",,\"26/12/16,10:40:01+28\",145,4,0,0,\"+6281100000\",145,4\r\nCAFE\r\n")
        << QString();
    // An OK line in place of the PDU ends the wait, and the reader goes on to read the next code.
    QTest::newRow("+CDS then OK, the next line read")
        << std::string("\r\n+CDS: 25\r\nOK\r\n\r\n+CDSI: \"SR\",4\r\n") << QString("report stored SR 4");
    // A code arriving where the PDU was expected is read as a code of its own, and the pending
    // +CDS is dropped.
    QTest::newRow("+CDS then another code")
        << std::string("\r\n+CDS: 25\r\n+CMTI: \"SM\",2\r\n") << QString("message stored SM 2");
    // +CMGL is a command reply and not an unsolicited code, so its PDU line is not reported; only
    // the +CMT gives a code.
    QTest::newRow("one PDU line per code")
        << "\r\n+CMT: ,24\r\n" + message + "\r\n\r\n+CMGL: 1,0,,24\r\n" + message + "\r\n\r\nOK\r\n"
        << messageCode;
    // A second +CMT arriving before any PDU takes the place of the first, so only one message code
    // comes out.
    QTest::newRow("+CMT then another +CMT") << "\r\n+CMT: ,24\r\n+CMT: ,24\r\n" + message + "\r\n" << messageCode;
    // A length of 256 is refused, and the PDU line after it is then not reported either.
    QTest::newRow("+CDS length out of range") << "\r\n+CDS: 256\r\n" + report + "\r\n" << QString();
    // A +CMTI needs a numeric index; both of these lines give nothing.
    QTest::newRow("+CMTI without index") << std::string("\r\n+CMTI: \"SM\"\r\n+CMTI: \"SM\",x\r\n") << QString();
    // A lone CR ends a line just as CRLF does; the next row checks a lone LF the same way.
    QTest::newRow("lines ending CR") << "+CDSI: \"SR\",3\r+CDS: 25\r" + report + "\r"
                                     << "report stored SR 3 | " + reportCode;
    QTest::newRow("lines ending LF") << "+CDSI: \"SR\",3\n+CDS: 25\n" + report + "\n"
                                     << "report stored SR 3 | " + reportCode;
    // Each of these three rows has a 5000-byte line that is dropped whole, and each checks that
    // the reader recovers at the next line end.
    QTest::newRow("over-long line dropped") << std::string(5000, 'A') + "\r\n+CMTI: \"SM\",7\r\n"
                                            << QString("message stored SM 7");
    QTest::newRow("over-long code dropped") << "+CMTI: \"SM\",1" + std::string(5000, '1') + "\r\n+CMTI: \"SM\",7\r\n"
                                            << QString("message stored SM 7");
    QTest::newRow("over-long PDU dropped") << "\r\n+CDS: 25\r\n" + std::string(5000, 'F') + "\r\n+CDSI: \"SR\",5\r\n"
                                           << QString("report stored SR 5");
    // Unsolicited codes can arrive between the lines of a command's reply and are still read
    // there.
    QTest::newRow("inside a command reply")
        << std::string("\r\n+CMGS: 17\r\n\r\n+CDSI: \"SR\",2\r\n\r\nOK\r\n") << QString("report stored SR 2");
    // The echoed command ends with a CR that is directly followed by CRLF, giving an empty line
    // the reader must pass over.
    QTest::newRow("after an echo, before OK") << "AT+CMGL=4\r\r\n+CMT: ,24\r\n" + message + "\r\n\r\nOK\r\n"
                                              << messageCode;
    // Bytes with no line end yet give nothing, so only the first +CMTI is reported.
    QTest::newRow("last line not ended") << std::string("\r\n+CMTI: \"SM\",1\r\n+CMTI: \"SM\",2")
                                         << QString("message stored SM 1");
  }
  // Every row is fed three ways: whole, one byte at a time, and as two pieces at every possible
  // cut; all three ways must give the same codes.
  void unsolicited() {
    QFETCH(std::string, bytes);
    QFETCH(QString, codes);
    QCOMPARE(described(fedInPieces({bytes})), codes);
    std::vector<std::string> bytewise;
    for (char c : bytes) bytewise.push_back(std::string(1, c));
    QCOMPARE(described(fedInPieces(bytewise)), codes);
    // Cuts run from 1 to size-1, so both pieces are never empty; a 10-byte row gives 9 cuts, and
    // the failure message names the cut and what it produced.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      const QString split = described(fedInPieces({bytes.substr(0, cut), bytes.substr(cut)}));
      if (split != codes) QFAIL(qPrintable(QString("cut at %1: %2").arg(cut).arg(split)));
    }
  }

  // A code waits for its line end, which may come in a later piece.
  void unsolicitedWaitsForTheLineEnd() {
    check::UnsolicitedReader reader;
    // The PDU has arrived but its line end has not, so nothing is reported yet.
    QCOMPARE(described(reader.feed("\r\n+CDS: 25\r\n" + reportHex())), QString());
    // A CR alone is enough to end the PDU line, so the report appears before its LF arrives.
    QCOMPARE(described(reader.feed("\r")), "report " + text(reportHex()));
    // The LF left over from the CRLF adds nothing, and the +CMTI that follows waits for its own
    // line end.
    QCOMPARE(described(reader.feed("\n+CMTI: \"SM\",3")), QString());
    QCOMPARE(described(reader.feed("\r\n")), QString("message stored SM 3"));
  }

  // A reference of -1 stands for "none" and matches value_or(-1) in messageReference(); the rows
  // accept references from 0 to 255 only.
  void messageReference_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<int>("reference");  // -1: none
    QTest::newRow("sent") << std::string("\r\n+CMGS: 17\r\n\r\nOK\r\n") << 17;
    // The echoed command, the "> " prompt and the sent PDU, ended with Ctrl-Z (\x1a), come before
    // +CMGS and must be passed over.
    QTest::newRow("after the prompt and PDU")
        << std::string("AT+CMGS=25\r\r\n> 0011000B912618325476F70000AA03C8F40C\x1a\r\n+CMGS: 42\r\n\r\nOK\r\n") << 42;
    // Anything after a comma that follows the reference is ignored.
    QTest::newRow("with the acknowledgement PDU") << framed("+CMGS: 5,\"0790\"") << 5;
    QTest::newRow("lowest") << framed("+CMGS: 0") << 0;
    QTest::newRow("highest") << framed("+CMGS: 255") << 255;
    QTest::newRow("out of range") << framed("+CMGS: 256") << -1;
    QTest::newRow("negative") << framed("+CMGS: -1") << -1;
    QTest::newRow("not a number") << framed("+CMGS: abc") << -1;
    // Neither an error reply nor an OK without a +CMGS line gives a reference.
    QTest::newRow("refused") << std::string("\r\n+CMS ERROR: 304\r\n") << -1;
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << -1;
    QTest::newRow("OK alone") << std::string("\r\nOK\r\n") << -1;
  }
  void messageReference() {
    QFETCH(std::string, reply);
    QFETCH(int, reference);
    QCOMPARE(check::messageReferenceOf(reply).value_or(-1), reference);
  }

  // The +CMGR header's last field is the PDU length, and the PDU follows on the next line; "none"
  // marks the replies from which no PDU is read.
  void pduOfRead_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("pdu");
    const std::string message = messageHex(), report = reportHex();
    QTest::newRow("empty alpha") << "\r\n+CMGR: 0,,24\r\n" + message + "\r\n\r\nOK\r\n" << text(message);
    QTest::newRow("with alpha") << "\r\n+CMGR: 1,\"Kalvoran\",24\r\n" + message + "\r\n\r\nOK\r\n" << text(message);
    QTest::newRow("a stored report") << "\r\n+CMGR: 0,,25\r\n" + report + "\r\n\r\nOK\r\n" << text(report);
    // A length of 0 means the storage place is empty, so no PDU is returned.
    QTest::newRow("empty place") << framed("+CMGR: 0,,0") << QString("none");
    // When OK comes where the PDU line should be, nothing is taken.
    QTest::newRow("no PDU line") << std::string("\r\n+CMGR: 1,,24\r\nOK\r\n") << QString("none");
    // A non-numeric length refuses the reply, even though a valid PDU follows it.
    QTest::newRow("length not a number") << "\r\n+CMGR: 1,,x\r\n" + message + "\r\n\r\nOK\r\n" << QString("none");
    QTest::newRow("invalid index") << std::string("\r\n+CMS ERROR: 321\r\n") << QString("none");
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << QString("none");
  }
  void pduOfRead() {
    QFETCH(std::string, reply);
    QFETCH(QString, pdu);
    QCOMPARE(orNone(check::pduOfRead(reply)), pdu);
  }

  // Each entry is written as "index/stat/pdu" and the entries are separated by blanks; an empty
  // string means no entries.
  void pdusOfList_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("listed");  // "index/stat/pdu", blank-separated
    const std::string m = messageHex(), r = reportHex();
    const QString mt = text(m), rt = text(r);
    QTest::newRow("two entries") << "\r\n+CMGL: 1,0,,24\r\n" + m + "\r\n+CMGL: 3,1,\"Kalvoran\",25\r\n" + r +
                                        "\r\n\r\nOK\r\n"
                                 << QString("1/0/%1 3/1/%2").arg(mt, rt);
    // The entry whose index is not a number is skipped together with its PDU line; the entries
    // before and after it are kept.
    QTest::newRow("malformed entry between")
        << "\r\n+CMGL: 1,0,,24\r\n" + m + "\r\n+CMGL: x,1,,24\r\n" + m + "\r\n+CMGL: 4,1,,25\r\n" + r + "\r\n\r\nOK\r\n"
        << QString("1/0/%1 4/1/%2").arg(mt, rt);
    // Entry 2 has no PDU line; the +CMGL header that follows is not taken as its PDU, so entry 4
    // is still read.
    QTest::newRow("entry without its PDU between")
        << "\r\n+CMGL: 1,0,,24\r\n" + m + "\r\n+CMGL: 2,1,,24\r\n+CMGL: 4,1,,25\r\n" + r + "\r\n\r\nOK\r\n"
        << QString("1/0/%1 4/1/%2").arg(mt, rt);
    // A stat of 5 is refused, while a stat of 4 is accepted.
    QTest::newRow("stat out of range") << "\r\n+CMGL: 1,5,,24\r\n" + m + "\r\n+CMGL: 2,4,,24\r\n" + m + "\r\n\r\nOK\r\n"
                                       << QString("2/4/%1").arg(mt);
    QTest::newRow("empty store") << std::string("\r\nOK\r\n") << QString();
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << QString();
  }
  // Each entry is rendered in the same "index/stat/pdu" form as the data column, so the whole list
  // compares as one string.
  void pdusOfList() {
    QFETCH(std::string, reply);
    QFETCH(QString, listed);
    QStringList out;
    for (const check::ListedPdu& entry : check::pdusOfList(reply))
      out << QString("%1/%2/%3").arg(entry.index).arg(entry.stat).arg(text(entry.pdu));
    QCOMPARE(out.join(' '), listed);
  }

  void ownNumber_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("number");
    // With type 145 a "+" is put in front of the number when it lacks one; with type 129 the
    // number is kept as given, including any "+".
    QTest::newRow("145 without +") << framed("+CNUM: \"\",\"6281234567\",145") << QString("+6281234567");
    QTest::newRow("145 with +") << framed("+CNUM: \"Own\",\"+6281234567\",145") << QString("+6281234567");
    QTest::newRow("129 national") << framed("+CNUM: ,\"081234567\",129") << QString("081234567");
    QTest::newRow("129 with +") << framed("+CNUM: ,\"+6281234567\",129") << QString("+6281234567");
    QTest::newRow("alpha with a comma") << framed("+CNUM: \"Doe, J\",\"081234567\",129") << QString("081234567");
    // An entry with an empty number is skipped, and the next +CNUM line supplies the number.
    QTest::newRow("first line has no number")
        << std::string("\r\n+CNUM: \"Voice\",\"\",129\r\n+CNUM: \"Data\",\"6281234567\",145\r\n\r\nOK\r\n")
        << QString("+6281234567");
    // A number that is not digits, and an entry with no type field, both give "none".
    QTest::newRow("not digits") << framed("+CNUM: ,\"unknown\",129") << QString("none");
    QTest::newRow("no type") << framed("+CNUM: ,\"081234567\"") << QString("none");
    QTest::newRow("no number stored") << std::string("\r\nOK\r\n") << QString("none");
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << QString("none");
    QTest::newRow("CME ERROR") << std::string("\r\n+CME ERROR: 10\r\n") << QString("none");
  }
  void ownNumber() {
    QFETCH(std::string, reply);
    QFETCH(QString, number);
    QCOMPARE(orNone(check::ownNumberOf(reply)), number);
  }

  // The recorded devices' ranges (tools/modemsim/profiles), with the choice
  // worked out by hand from the preferences.
  void cnmi_data() {
    // understood is false when the ranges cannot be parsed; settings is the chosen
    // mode,mt,bm,ds,bfr as five numbers, or empty when nothing fits the wanted routing.
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<check::Routing>("want");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<QString>("settings");
    const check::Routing reports = check::Routing::Reports, messages = check::Routing::Messages;
    const std::string huawei = framed("+CNMI: (0,1,2),(0,1,2,3),(0,2),(0,1,2),(0,1)");
    const std::string nokia = framed("+CNMI: (0-2),(0-1),(0),(0),(0)");
    // The echoed "AT+CNMI=?" line before the reply must be passed over.
    const std::string siemens = "AT+CNMI=?\r" + framed("+CNMI: (0-3),(0,1),(0,2),(0,2),(1)");
    const std::string wavecom = framed("+CNMI: (0-3),(0-3),(0-3),(0-2),(0-1)");
    QTest::newRow("Huawei, reports") << huawei << reports << true << QString("2,1,0,1,0");
    QTest::newRow("Huawei, messages") << huawei << messages << true << QString("2,1,0,1,0");
    // The ds range here is only (0), so there is no way to route reports; the reply is still
    // understood, but the settings are empty.
    QTest::newRow("Nokia, reports: no way") << nokia << reports << true << QString();
    QTest::newRow("Nokia, messages") << nokia << messages << true << QString("2,1,0,0,0");
    // Traced from the ranges (0-3),(0,1),(0,2),(0,2),(1): mode 2 is picked from 0-3, mt 1, bm 0;
    // ds is 2 because 1 is not offered; bfr is 1, the only value offered.
    QTest::newRow("Siemens, reports") << siemens << reports << true << QString("2,1,0,2,1");
    QTest::newRow("Siemens, messages") << siemens << messages << true << QString("2,1,0,0,1");
    QTest::newRow("Wavecom, reports") << wavecom << reports << true << QString("2,1,0,1,0");
    QTest::newRow("Wavecom, messages") << wavecom << messages << true << QString("2,1,0,1,0");
    const std::string mode1 = framed("+CNMI: (0,1),(0,2),(0),(0,2),(0)");
    // With 2 absent the mode falls to 1 and mt to 2; ds is 2 for reports and 0 for messages.
    QTest::newRow("mode 1, mt 2, reports") << mode1 << reports << true << QString("1,2,0,2,0");
    QTest::newRow("mode 1, mt 2, messages") << mode1 << messages << true << QString("1,2,0,0,0");
    const std::string mode3 = framed("+CNMI: (0,3),(3),(0),(2),(0)");
    // The choice for both routings is the same here, since mt offers only 3 and ds only 2.
    QTest::newRow("mode 3, only ds 2, reports") << mode3 << reports << true << QString("3,3,0,2,0");
    QTest::newRow("mode 3, only ds 2, messages") << mode3 << messages << true << QString("3,3,0,2,0");
    // When no preferred value is offered, each field takes the one value it has.
    QTest::newRow("nothing preferred offered")
        << framed("+CNMI: (0),(0),(2),(1),(1)") << reports << true << QString("0,0,2,1,1");
    QTest::newRow("blanks between ranges")
        << framed("+CNMI: (0-3), (0,1), (0,2), (0,2), (1)") << reports << true << QString("2,1,0,2,1");
    // Every row that is not understood also has empty settings.
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << reports << false << QString();
    QTest::newRow("garbage") << framed("+CNMI: hello") << messages << false << QString();
    QTest::newRow("four ranges") << framed("+CNMI: (0-2),(0-1),(0),(0)") << reports << false << QString();
    QTest::newRow("six ranges") << framed("+CNMI: (0-2),(0-1),(0),(0),(0),(0)") << reports << false << QString();
    QTest::newRow("an empty range") << framed("+CNMI: (0-2),(0-1),(),(0),(0)") << messages << false << QString();
    QTest::newRow("letters in a range") << framed("+CNMI: (0-2),(a-b),(0),(0),(0)") << messages << false << QString();
  }
  // Both the understood flag and the settings text are checked, so a reply that was understood but
  // has no settings is told apart from one that could not be parsed.
  void cnmi() {
    QFETCH(std::string, reply);
    QFETCH(check::Routing, want);
    QFETCH(bool, understood);
    QFETCH(QString, settings);
    const check::CnmiChoice choice = check::cnmiFor(reply, want);
    QCOMPARE(choice.understood, understood);
    QCOMPARE(text(choice.settings), settings);
  }
};

QTEST_GUILESS_MAIN(NetworkRepliesTest)
#include "test_check_network_replies.moc"
