// What kalvoran-check reads of the network's messages and what it makes of
// them: the unsolicited codes in every cut of the port's bytes, the AT+CMGS,
// AT+CMGR, AT+CMGL and AT+CNUM replies, the AT+CNMI choice for every recorded
// device, the delivery proof built from real status reports and the loopback
// proof from real SMS-DELIVER parts.
#include <QJsonDocument>
#include <QtTest>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "datamodule/pdu/Deliver.h"
#include "datamodule/pdu/Gsm7.h"
#include "datamodule/pdu/StatusReport.h"
#include "tools/check/replies/NetworkProof.h"
#include "tools/check/replies/NetworkReplies.h"

namespace {

// A report the network sends back for one part.
struct SentReport {
  // Matched against the reference the modem gave in its +CMGS reply.
  int reference = 0;
  std::string recipient;
  // The status octet. The rows use 0x00 for delivered, 0x20 and 0x21 for pending, and 0x41, 0x46
  // and 0x62 for failed.
  int status = 0;
};

}  // namespace

// These declarations let the custom types serve as QTest column types, which QFETCH needs.
Q_DECLARE_METATYPE(std::string)
using Replies = std::vector<std::string>;
Q_DECLARE_METATYPE(Replies)
using Reports = std::vector<SentReport>;
Q_DECLARE_METATYPE(Reports)
using Parts = std::vector<check::PartDelivery>;
Q_DECLARE_METATYPE(Parts)
Q_DECLARE_METATYPE(check::Routing)
Q_DECLARE_METATYPE(check::LoopbackProof)

namespace {

using check::PartDelivery;
using check::Unsolicited;

QString text(const std::string& value) { return QString::fromStdString(value); }
// Maps an absent value to "none", so a row can state "nothing found" as text.
QString orNone(const std::optional<std::string>& value) { return value ? text(*value) : QString("none"); }
// Wraps one reply line the way a modem frames it. framed("+CMGS: 17") gives "\r\n+CMGS:
// 17\r\n\r\nOK\r\n".
std::string framed(const std::string& line) { return "\r\n" + line + "\r\n\r\nOK\r\n"; }
// Checks only that the text parses as JSON. The exact content is compared separately.
bool isJson(const std::string& written) {
  QJsonParseError error;
  QJsonDocument::fromJson(QByteArray::fromStdString(written), &error);
  return error.error == QJsonParseError::NoError;
}

// The service-centre time that every built report and message carries. The last field is the zone
// in quarter hours, and 28 quarters is 25200 seconds ahead of UTC.
const pdu::TimeStamp kSent{26, 12, 16, 10, 40, 1, 28};

// Encodes a status report through the pdu library with a fixed service centre. This lets the
// reader and takeReport be fed real PDUs rather than hand-written hex.
std::string reportPdu(int reference, const std::string& recipient, int status, const pdu::TimeStamp& discharge) {
  pdu::StatusReportFields f;
  f.serviceCentre = "+6281100000";
  f.messageReference = reference;
  f.recipient = recipient;
  f.serviceCentreTime = kSent;
  f.dischargeTime = discharge;
  f.status = status;
  return pdu::BuildStatusReportPdu(f);
}

// Returns one PDU per part. A text too long for one part comes back split, all parts sharing the
// given reference.
std::vector<std::string> deliverPdus(const std::string& originator, const std::string& message, int reference) {
  pdu::DeliverFields f;
  f.serviceCentre = "+6281100000";
  f.originator = originator;
  f.serviceCentreTime = kSent;
  return pdu::BuildDeliverPdus(f, message, reference);
}

// The sample PDUs the reader is fed: a real report and a real message.
const std::string& reportHex() {
  // Built once and kept, so every row compares against the same hex.
  static const std::string hex = reportPdu(17, "+6281234567", 0, pdu::TimeStamp{26, 12, 16, 10, 40, 5, 28});
  return hex;
}
const std::string& messageHex() {
  // Only the first PDU is used, as the single message line a +CMT or +CMGR carries.
  static const std::string hex = deliverPdus("+6281234567", "Kalvoran loopback KLVT3STQWXYZ2", 0).front();
  return hex;
}
// A message of a full 160 characters: the longest PDU line a modem passes on.
const std::string& longestMessageHex() {
  static const std::string hex = deliverPdus("+6281234567", std::string(160, 'x'), 0).front();
  return hex;
}

// Turns the codes into one line joined by " | ". A row can then check kind, PDU and store place of
// every code, in order, with one comparison.
QString described(const std::vector<Unsolicited>& codes) {
  QStringList out;
  for (const Unsolicited& code : codes) {
    switch (code.kind) {
      case Unsolicited::StatusReport:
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

std::vector<Unsolicited> fedInPieces(const std::vector<std::string>& pieces) {
  // One reader serves all the pieces. Its buffered state carries over between feeds, which is what
  // the cut and byte-by-byte checks rely on.
  check::UnsolicitedReader reader;
  std::vector<Unsolicited> codes;
  for (const std::string& piece : pieces) {
    const std::vector<Unsolicited> found = reader.feed(piece);
    codes.insert(codes.end(), found.begin(), found.end());
  }
  return codes;
}

const char* stateWord(PartDelivery::State state) {
  switch (state) {
    case PartDelivery::State::NoReport:
      return "no report";
    case PartDelivery::State::Pending:
      return "pending";
    case PartDelivery::State::Delivered:
      return "delivered";
    case PartDelivery::State::Failed:
      return "failed";
  }
  // Reached only for a value outside the four states.
  return "?";
}

// "1/2 ref 17 delivered 0, 2/2 ref none no report -1"
QString described(const check::DeliveryProof& proof) {
  QStringList out;
  for (const PartDelivery& part : proof.parts)
    out << QString("%1/%2 ref %3 %4 %5")
               .arg(part.part)
               .arg(part.partCount)
               .arg(part.reference ? QString::number(*part.reference) : QString("none"))
               .arg(stateWord(part.state))
               .arg(part.status);
  return out.join(", ");
}

// Sets only the reference and the state. These two are all the settled and confirmed checks below
// look at.
PartDelivery partOf(std::optional<int> reference, PartDelivery::State state) {
  PartDelivery part;
  part.reference = reference;
  part.state = state;
  return part;
}

// Feeds each report through the PDU, as a modem would pass it on; "taken"
// or "refused" for each.
QString takeAll(check::DeliveryProof& proof, const Reports& reports, const std::string& number) {
  QStringList out;
  for (const SentReport& sent : reports) {
    pdu::StatusReport report;
    const std::string error =
        pdu::DecodeStatusReport(reportPdu(sent.reference, sent.recipient, sent.status, kSent), report);
    // The first undecodable report ends the run, and the verdicts collected so far are dropped.
    if (!error.empty()) return text("undecodable: " + error);
    out << (check::takeReport(proof, report, number) ? "taken" : "refused");
  }
  return out.join(" ");
}

const std::string kToken = "KLVT3STQWXYZ2";
const std::string kOwnNumber = "+6281234567";

// The loopback's messages, by letter: A holds the token across its second
// and third part; B and C are other messages, C from the same number; D is
// a single part with the token; E and F come from another number, E with
// D's text and F with A's reference and count; G carries every GSM escape
// character; H is an older message from the own number with A's reference
// and count, whose parts a store may still hold.
std::string messageText(char letter) {
  switch (letter) {
    case 'A': {
      // The filler is cut to exactly 300 characters, so the token starts at character 301. With
      // 153 characters per concatenated part, part 2 covers characters 153 to 305. The
      // 13-character token therefore runs from part 2 into part 3, and the whole 351-character
      // text needs three parts.
      std::string filler;
      while (filler.size() < 300) filler += "The quick brown fox jumps over the lazy dog. ";
      return filler.substr(0, 300) + " " + kToken + " and the end of the loopback message.";
    }
    case 'B':
      return "Your balance is low";
    case 'C':
      return std::string(200, 'c');
    case 'D':
    case 'E':
      return "Kalvoran loopback " + kToken;
    case 'F':
      return std::string(350, 'f');
    case 'H':
      return std::string(350, 'h');
    case 'G': {
      std::string escapes;
      // Nine copies of nine characters, each written with an escape in the GSM 7-bit alphabet.
      // This makes the text long enough to need two parts, as findToken asserts.
      for (int i = 0; i < 9; ++i) escapes += "[]{}~\x80|^\\";
      return "Escapes " + escapes + " " + kToken;
    }
  }
  // An unknown letter gives empty text.
  return std::string();
}

const std::vector<std::string>& messageParts(char letter) {
  // A cache per letter, so a message's PDUs are built once. Every label naming that part then
  // reuses identical hex.
  static std::map<char, std::vector<std::string>> built;
  auto found = built.find(letter);
  if (found == built.end()) {
    // B, E and F come from another number. Every other letter comes from the own number.
    const std::string from = letter == 'B' || letter == 'E' || letter == 'F' ? "+6285550000" : kOwnNumber;
    // C and G get their own references. A, F and H share 42, so F and H collide with A's
    // reference, as the fixture intends.
    const int reference = letter == 'C' ? 43 : letter == 'G' ? 44 : 42;
    found = built.emplace(letter, deliverPdus(from, messageText(letter), reference)).first;
  }
  return found->second;
}

// "A3 A1 B1": the parts in the order they arrive, each at store place
// (its position + 1).
std::vector<check::ArrivedPart> arrivalsOf(const QString& order) {
  std::vector<check::ArrivedPart> arrived;
  for (const QString& label : order.split(' ', Qt::SkipEmptyParts)) {
    check::ArrivedPart part;
    // Store place is position plus one, and arrival time is 100 ms per place. For example, the
    // third label gets place 3 at 300 ms.
    part.index = static_cast<int>(arrived.size()) + 1;
    part.atMs = 100 * part.index;
    // "A3" reads as letter A, part 3, which is at(2). A part number beyond the message's parts
    // throws from at().
    const std::string& hex = messageParts(label[0].toLatin1()).at(label.mid(1).toUInt() - 1);
    const std::string error = pdu::DecodeDeliver(hex, part.pdu);
    // A decode failure is only logged. The part is still pushed, so the row goes on with an empty
    // PDU.
    if (!error.empty()) qWarning() << label << error.c_str();
    arrived.push_back(part);
  }
  return arrived;
}

// A successful two-part loopback. Its deleted places 3 and 4 appear as "Loopback deleted: 3 4" in
// the text form.
check::LoopbackProof returnedProof() {
  check::LoopbackProof proof;
  proof.number = kOwnNumber;
  proof.token = kToken;
  proof.waitSeconds = 60;
  proof.routing = "2,1,0,0,0";
  proof.returned = true;
  proof.textIntact = true;
  proof.from = kOwnNumber;
  proof.serviceCentreTime = "26/12/16,10:40:01+28";
  proof.parts = 2;
  proof.roundTripMs = 1840;
  proof.deletedIndexes = {3, 4};
  return proof;
}

}  // namespace

// Feeds hand-built replies and real PDUs into the check functions and compares their decisions and
// rendered forms row by row.
class NetworkTest : public QObject {
  Q_OBJECT

 private slots:
  void unsolicited_data() {
    // An empty codes value means the reader must produce nothing for those bytes.
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("codes");
    const std::string report = reportHex(), message = messageHex();
    const QString reportCode = "report " + text(report), messageCode = "message " + text(message);
    QTest::newRow("+CDS and its PDU") << "\r\n+CDS: 25\r\n" + report + "\r\n" << reportCode;
    QTest::newRow("+CDSI") << std::string("\r\n+CDSI: \"SR\",3\r\n") << QString("report stored SR 3");
    QTest::newRow("+CMTI") << std::string("\r\n+CMTI: \"SM\",12\r\n") << QString("message stored SM 12");
    QTest::newRow("+CMT without alpha") << "\r\n+CMT: ,24\r\n" + message + "\r\n" << messageCode;
    QTest::newRow("+CMT with alpha") << "\r\n+CMT: \"Kalvoran\",24\r\n" + message + "\r\n" << messageCode;
    QTest::newRow("+CMT alpha with a comma") << "\r\n+CMT: \"Doe, J\",24\r\n" + message + "\r\n" << messageCode;
    QTest::newRow("blank line before the PDU") << "\r\n+CDS: 25\r\n\r\n" + report + "\r\n" << reportCode;
    QTest::newRow("PDU in lower case, blanks around")
        << "\r\n+CDS: 25\r\n  " + QString::fromStdString(report).toLower().toStdString() + " \r\n"
        << "report " + text(report).toLower();
    QTest::newRow("longest PDU kept") << "\r\n+CMT: ,153\r\n" + longestMessageHex() + "\r\n"
                                      << "message " + text(longestMessageHex());
    QTest::newRow("several codes") << "\r\n+CMTI: \"SM\",1\r\n\r\n+CDS: 25\r\n" + report + "\r\n\r\n+CDSI: \"SR\",9\r\n"
                                   << "message stored SM 1 | " + reportCode + " | report stored SR 9";
    // Text-mode reports and messages yield no code. This holds even when the following line looks
    // like hex or is a bare number.
    QTest::newRow("text-mode +CDS")
        << std::string("\r\n+CDS: 6,17,\"+6281234567\",145,\"26/12/16,10:40:01+28\",\"26/12/16,10:40:05+28\",0\r\n")
        << QString();
    QTest::newRow("text-mode +CDS, then an IMEI")
        << std::string(
               "\r\n+CDS: 6,17,\"+6281234567\",145,\"26/12/16,10:40:01+28\",\"26/12/16,10:40:05+28\",0\r\n"
               "\r\n490154203237518\r\n\r\nOK\r\n")
        << QString();
    QTest::newRow("text-mode +CMT, its text looks like hex")
        << std::string("\r\n+CMT: \"+6281234567\",,\"26/12/16,10:40:01+28\"\r\nCAFE\r\n") << QString();
    QTest::newRow("text-mode +CMT with its header in full")
        << std::string(
               "\r\n+CMT: \"+6281234567\",,\"26/12/16,10:40:01+28\",145,4,0,0,\"+6281100000\",145,4\r\nCAFE\r\n")
        << QString();
    // An OK right after +CDS is not taken as its PDU, and the line after it is still read as a new
    // code.
    QTest::newRow("+CDS then OK, the next line read")
        << std::string("\r\n+CDS: 25\r\nOK\r\n\r\n+CDSI: \"SR\",4\r\n") << QString("report stored SR 4");
    QTest::newRow("+CDS then another code")
        << std::string("\r\n+CDS: 25\r\n+CMTI: \"SM\",2\r\n") << QString("message stored SM 2");
    QTest::newRow("one PDU line per code")
        << "\r\n+CMT: ,24\r\n" + message + "\r\n\r\n+CMGL: 1,0,,24\r\n" + message + "\r\n\r\nOK\r\n"
        << messageCode;
    QTest::newRow("+CMT then another +CMT") << "\r\n+CMT: ,24\r\n+CMT: ,24\r\n" + message + "\r\n" << messageCode;
    // A length outside the range drops the whole code along with its PDU line.
    QTest::newRow("+CDS length out of range") << "\r\n+CDS: 256\r\n" + report + "\r\n" << QString();
    QTest::newRow("+CMTI without index") << std::string("\r\n+CMTI: \"SM\"\r\n+CMTI: \"SM\",x\r\n") << QString();
    QTest::newRow("lines ending CR") << "+CDSI: \"SR\",3\r+CDS: 25\r" + report + "\r"
                                     << "report stored SR 3 | " + reportCode;
    QTest::newRow("lines ending LF") << "+CDSI: \"SR\",3\n+CDS: 25\n" + report + "\n"
                                     << "report stored SR 3 | " + reportCode;
    // An over-long line is dropped, but the reader recovers and still reads the code after it.
    QTest::newRow("over-long line dropped") << std::string(5000, 'A') + "\r\n+CMTI: \"SM\",7\r\n"
                                            << QString("message stored SM 7");
    QTest::newRow("over-long code dropped") << "+CMTI: \"SM\",1" + std::string(5000, '1') + "\r\n+CMTI: \"SM\",7\r\n"
                                            << QString("message stored SM 7");
    QTest::newRow("over-long PDU dropped") << "\r\n+CDS: 25\r\n" + std::string(5000, 'F') + "\r\n+CDSI: \"SR\",5\r\n"
                                           << QString("report stored SR 5");
    QTest::newRow("inside a command reply")
        << std::string("\r\n+CMGS: 17\r\n\r\n+CDSI: \"SR\",2\r\n\r\nOK\r\n") << QString("report stored SR 2");
    QTest::newRow("after an echo, before OK") << "AT+CMGL=4\r\r\n+CMT: ,24\r\n" + message + "\r\n\r\nOK\r\n"
                                              << messageCode;
    // A code is reported only once its line has ended, so the unterminated second +CMTI yields
    // nothing.
    QTest::newRow("last line not ended") << std::string("\r\n+CMTI: \"SM\",1\r\n+CMTI: \"SM\",2")
                                         << QString("message stored SM 1");
  }
  void unsolicited() {
    QFETCH(std::string, bytes);
    QFETCH(QString, codes);
    // Every row is run three ways: as one piece, one byte at a time, and split at every possible
    // point. All three must give the same codes.
    QCOMPARE(described(fedInPieces({bytes})), codes);
    std::vector<std::string> bytewise;
    for (char c : bytes) bytewise.push_back(std::string(1, c));
    QCOMPARE(described(fedInPieces(bytewise)), codes);
    // Cuts run from 1 to size-1, so both halves are non-empty.
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      const QString split = described(fedInPieces({bytes.substr(0, cut), bytes.substr(cut)}));
      // QFAIL names the offending cut offset, which QCOMPARE alone would not show.
      if (split != codes) QFAIL(qPrintable(QString("cut at %1: %2").arg(cut).arg(split)));
    }
  }

  // A code waits for its line end, which may come in a later piece.
  void unsolicitedWaitsForTheLineEnd() {
    check::UnsolicitedReader reader;
    // The PDU line is still open, so nothing comes out yet.
    QCOMPARE(described(reader.feed("\r\n+CDS: 25\r\n" + reportHex())), QString());
    // A lone CR ends the PDU line, so the report appears at once. The LF that follows in the next
    // feed must not produce anything extra.
    QCOMPARE(described(reader.feed("\r")), "report " + text(reportHex()));
    QCOMPARE(described(reader.feed("\n+CMTI: \"SM\",3")), QString());
    QCOMPARE(described(reader.feed("\r\n")), QString("message stored SM 3"));
  }

  void messageReference_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<int>("reference");  // -1: none
    // References run from 0 to 255. Anything outside that range, anything that is not a number, or
    // no +CMGS line at all counts as no reference.
    QTest::newRow("sent") << std::string("\r\n+CMGS: 17\r\n\r\nOK\r\n") << 17;
    // The echoed command, the prompt and the PDU before the +CMGS line are skipped.
    QTest::newRow("after the prompt and PDU")
        << std::string("AT+CMGS=25\r\r\n> 0011000B912618325476F70000AA03C8F40C\x1a\r\n+CMGS: 42\r\n\r\nOK\r\n") << 42;
    // Fields after the first comma are ignored.
    QTest::newRow("with the acknowledgement PDU") << framed("+CMGS: 5,\"0790\"") << 5;
    QTest::newRow("lowest") << framed("+CMGS: 0") << 0;
    QTest::newRow("highest") << framed("+CMGS: 255") << 255;
    QTest::newRow("out of range") << framed("+CMGS: 256") << -1;
    QTest::newRow("negative") << framed("+CMGS: -1") << -1;
    QTest::newRow("not a number") << framed("+CMGS: abc") << -1;
    QTest::newRow("refused") << std::string("\r\n+CMS ERROR: 304\r\n") << -1;
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << -1;
    QTest::newRow("OK alone") << std::string("\r\nOK\r\n") << -1;
  }
  void messageReference() {
    QFETCH(std::string, reply);
    QFETCH(int, reference);
    QCOMPARE(check::messageReferenceOf(reply).value_or(-1), reference);
  }

  void pduOfRead_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("pdu");
    const std::string message = messageHex(), report = reportHex();
    // The PDU is the line after the +CMGR header, whether or not the alpha field is filled.
    QTest::newRow("empty alpha") << "\r\n+CMGR: 0,,24\r\n" + message + "\r\n\r\nOK\r\n" << text(message);
    QTest::newRow("with alpha") << "\r\n+CMGR: 1,\"Kalvoran\",24\r\n" + message + "\r\n\r\nOK\r\n" << text(message);
    QTest::newRow("a stored report") << "\r\n+CMGR: 0,,25\r\n" + report + "\r\n\r\nOK\r\n" << text(report);
    // A length of 0 marks an empty store place, so there is no PDU.
    QTest::newRow("empty place") << framed("+CMGR: 0,,0") << QString("none");
    QTest::newRow("no PDU line") << std::string("\r\n+CMGR: 1,,24\r\nOK\r\n") << QString("none");
    // A length that is not a number rejects the entry, even though a PDU line follows.
    QTest::newRow("length not a number") << "\r\n+CMGR: 1,,x\r\n" + message + "\r\n\r\nOK\r\n" << QString("none");
    QTest::newRow("invalid index") << std::string("\r\n+CMS ERROR: 321\r\n") << QString("none");
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << QString("none");
  }
  void pduOfRead() {
    QFETCH(std::string, reply);
    QFETCH(QString, pdu);
    QCOMPARE(orNone(check::pduOfRead(reply)), pdu);
  }

  void pdusOfList_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("listed");  // "index/stat/pdu", blank-separated
    const std::string m = messageHex(), r = reportHex();
    const QString mt = text(m), rt = text(r);
    // Each listed entry is rendered as index/stat/pdu.
    QTest::newRow("two entries") << "\r\n+CMGL: 1,0,,24\r\n" + m + "\r\n+CMGL: 3,1,\"Kalvoran\",25\r\n" + r +
                                        "\r\n\r\nOK\r\n"
                                 << QString("1/0/%1 3/1/%2").arg(mt, rt);
    // A malformed entry is skipped without losing the entries after it.
    QTest::newRow("malformed entry between")
        << "\r\n+CMGL: 1,0,,24\r\n" + m + "\r\n+CMGL: x,1,,24\r\n" + m + "\r\n+CMGL: 4,1,,25\r\n" + r + "\r\n\r\nOK\r\n"
        << QString("1/0/%1 4/1/%2").arg(mt, rt);
    // Entry 2 has no PDU because the next line is another header, so entry 2 is dropped and entry
    // 4 is kept.
    QTest::newRow("entry without its PDU between")
        << "\r\n+CMGL: 1,0,,24\r\n" + m + "\r\n+CMGL: 2,1,,24\r\n+CMGL: 4,1,,25\r\n" + r + "\r\n\r\nOK\r\n"
        << QString("1/0/%1 4/1/%2").arg(mt, rt);
    // Stat 4 is accepted and stat 5 is rejected.
    QTest::newRow("stat out of range") << "\r\n+CMGL: 1,5,,24\r\n" + m + "\r\n+CMGL: 2,4,,24\r\n" + m + "\r\n\r\nOK\r\n"
                                       << QString("2/4/%1").arg(mt);
    QTest::newRow("empty store") << std::string("\r\nOK\r\n") << QString();
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << QString();
  }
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
    // Type 145 marks an international number, and a missing plus sign is added. Type 129 keeps the
    // number as written.
    QTest::newRow("145 without +") << framed("+CNUM: \"\",\"6281234567\",145") << QString("+6281234567");
    QTest::newRow("145 with +") << framed("+CNUM: \"Own\",\"+6281234567\",145") << QString("+6281234567");
    QTest::newRow("129 national") << framed("+CNUM: ,\"081234567\",129") << QString("081234567");
    QTest::newRow("129 with +") << framed("+CNUM: ,\"+6281234567\",129") << QString("+6281234567");
    // A comma inside the quoted alpha field does not shift the fields.
    QTest::newRow("alpha with a comma") << framed("+CNUM: \"Doe, J\",\"081234567\",129") << QString("081234567");
    // A line with an empty number is passed over for the next +CNUM line.
    QTest::newRow("first line has no number")
        << std::string("\r\n+CNUM: \"Voice\",\"\",129\r\n+CNUM: \"Data\",\"6281234567\",145\r\n\r\nOK\r\n")
        << QString("+6281234567");
    QTest::newRow("not digits") << framed("+CNUM: ,\"unknown\",129") << QString("none");
    // A number without its type field is not taken.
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
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<check::Routing>("want");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<QString>("settings");
    const check::Routing reports = check::Routing::Reports, messages = check::Routing::Messages;
    // Each reply lists five ranges, either as single values or as from-to spans such as 0-3. The
    // expected settings string gives the five values in the same order.
    const std::string huawei = framed("+CNMI: (0,1,2),(0,1,2,3),(0,2),(0,1,2),(0,1)");
    const std::string nokia = framed("+CNMI: (0-2),(0-1),(0),(0),(0)");
    const std::string siemens = "AT+CNMI=?\r" + framed("+CNMI: (0-3),(0,1),(0,2),(0,2),(1)");
    const std::string wavecom = framed("+CNMI: (0-3),(0-3),(0-3),(0-2),(0-1)");
    QTest::newRow("Huawei, reports") << huawei << reports << true << QString("2,1,0,1,0");
    QTest::newRow("Huawei, messages") << huawei << messages << true << QString("2,1,0,1,0");
    // The only value offered in the fourth range is 0, so reports cannot be routed. The reply
    // still counts as understood, but no settings are chosen.
    QTest::newRow("Nokia, reports: no way") << nokia << reports << true << QString();
    QTest::newRow("Nokia, messages") << nokia << messages << true << QString("2,1,0,0,0");
    QTest::newRow("Siemens, reports") << siemens << reports << true << QString("2,1,0,2,1");
    QTest::newRow("Siemens, messages") << siemens << messages << true << QString("2,1,0,0,1");
    QTest::newRow("Wavecom, reports") << wavecom << reports << true << QString("2,1,0,1,0");
    QTest::newRow("Wavecom, messages") << wavecom << messages << true << QString("2,1,0,1,0");
    // When mode 2 is not offered, mode 1 is chosen. When the second value 1 is not offered, 2 is
    // chosen. The fourth value then depends on the wanted routing.
    const std::string mode1 = framed("+CNMI: (0,1),(0,2),(0),(0,2),(0)");
    QTest::newRow("mode 1, mt 2, reports") << mode1 << reports << true << QString("1,2,0,2,0");
    QTest::newRow("mode 1, mt 2, messages") << mode1 << messages << true << QString("1,2,0,0,0");
    // When the only offered value in a range is one the preferences do not name, that value is
    // still used, for reports and messages alike.
    const std::string mode3 = framed("+CNMI: (0,3),(3),(0),(2),(0)");
    QTest::newRow("mode 3, only ds 2, reports") << mode3 << reports << true << QString("3,3,0,2,0");
    QTest::newRow("mode 3, only ds 2, messages") << mode3 << messages << true << QString("3,3,0,2,0");
    // With none of the preferred values offered, the first value of each range is taken.
    QTest::newRow("nothing preferred offered")
        << framed("+CNMI: (0),(0),(2),(1),(1)") << reports << true << QString("0,0,2,1,1");
    QTest::newRow("blanks between ranges")
        << framed("+CNMI: (0-3), (0,1), (0,2), (0,2), (1)") << reports << true << QString("2,1,0,2,1");
    // A reply counts as understood only with exactly five well-formed numeric ranges. Otherwise
    // settings stay empty.
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << reports << false << QString();
    QTest::newRow("garbage") << framed("+CNMI: hello") << messages << false << QString();
    QTest::newRow("four ranges") << framed("+CNMI: (0-2),(0-1),(0),(0)") << reports << false << QString();
    QTest::newRow("six ranges") << framed("+CNMI: (0-2),(0-1),(0),(0),(0),(0)") << reports << false << QString();
    QTest::newRow("an empty range") << framed("+CNMI: (0-2),(0-1),(),(0),(0)") << messages << false << QString();
    QTest::newRow("letters in a range") << framed("+CNMI: (0-2),(a-b),(0),(0),(0)") << messages << false << QString();
  }
  void cnmi() {
    QFETCH(std::string, reply);
    QFETCH(check::Routing, want);
    QFETCH(bool, understood);
    QFETCH(QString, settings);
    const check::CnmiChoice choice = check::cnmiFor(reply, want);
    QCOMPARE(choice.understood, understood);
    QCOMPARE(text(choice.settings), settings);
  }

  void proofOfSubmission_data() {
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QString>("parts");
    // One part per reply, with a part count equal to the number of replies. Each part starts with
    // no report and status -1.
    QTest::newRow("two parts") << Replies{framed("+CMGS: 17"), framed("+CMGS: 18")}
                               << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    QTest::newRow("second without +CMGS") << Replies{framed("+CMGS: 17"), "\r\n+CMS ERROR: 304\r\n"}
                                          << QString("1/2 ref 17 no report -1, 2/2 ref none no report -1");
    QTest::newRow("one part") << Replies{framed("+CMGS: 0")} << QString("1/1 ref 0 no report -1");
    QTest::newRow("nothing sent") << Replies{} << QString();
  }
  void proofOfSubmission() {
    QFETCH(Replies, replies);
    QFETCH(QString, parts);
    // The wait is passed through unchanged into the proof.
    const check::DeliveryProof proof = check::proofOfSubmission(replies, 45);
    QCOMPARE(proof.waitSeconds, 45);
    QCOMPARE(described(proof), parts);
  }

  void takeReport_data() {
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<std::string>("number");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("parts");
    const Replies two{framed("+CMGS: 17"), framed("+CMGS: 18")};
    const std::string own = kOwnNumber;
    QTest::newRow("matching reference and number") << two << own << Reports{{17, own, 0x00}} << QString("taken")
                                                   << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    QTest::newRow("both parts, second first")
        << two << own << Reports{{18, own, 0x00}, {17, own, 0x00}} << QString("taken taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 delivered 0");
    // A number sent in national form matches a report in international form, and the other way
    // round, with the 62 country code standing in for the leading 0.
    QTest::newRow("sent national, reported international")
        << two << std::string("081234567") << Reports{{17, own, 0x00}} << QString("taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    QTest::newRow("sent international, reported national")
        << two << own << Reports{{18, "081234567", 0x00}} << QString("taken")
        << QString("1/2 ref 17 no report -1, 2/2 ref 18 delivered 0");
    QTest::newRow("short national number, reported with its country code")
        << two << std::string("0812345") << Reports{{17, "+62812345", 0x00}} << QString("taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    QTest::newRow("short national number, reported as sent")
        << two << std::string("0812345") << Reports{{18, "0812345", 0x00}} << QString("taken")
        << QString("1/2 ref 17 no report -1, 2/2 ref 18 delivered 0");
    // A single differing digit refuses the report even when the country code matches.
    QTest::newRow("short number, another subscriber")
        << two << std::string("0812345") << Reports{{17, "+62812346", 0x00}} << QString("refused")
        << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    QTest::newRow("wrong recipient") << two << own << Reports{{17, "+6289999999", 0x00}} << QString("refused")
                                     << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    QTest::newRow("last digit differs") << two << own << Reports{{17, "+6281234568", 0x00}} << QString("refused")
                                        << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    QTest::newRow("wrong reference") << two << own << Reports{{19, own, 0x00}} << QString("refused")
                                     << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    // A pending report is replaced by a later final one.
    QTest::newRow("pending, then delivered")
        << two << own << Reports{{17, own, 0x20}, {17, own, 0x00}} << QString("taken taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    // A second pending report updates the status, so the latest 0x21 shows as 33.
    QTest::newRow("pending twice") << two << own << Reports{{17, own, 0x20}, {17, own, 0x21}} << QString("taken taken")
                                   << QString("1/2 ref 17 pending 33, 2/2 ref 18 no report -1");
    // Once failed, a part refuses any later report.
    QTest::newRow("failed is final") << two << own << Reports{{18, own, 0x41}, {18, own, 0x00}}
                                     << QString("taken refused")
                                     << QString("1/2 ref 17 no report -1, 2/2 ref 18 failed 65");
    QTest::newRow("failed, SC not trying") << two << own << Reports{{17, own, 0x62}} << QString("taken")
                                           << QString("1/2 ref 17 failed 98, 2/2 ref 18 no report -1");
    // A delivered part also refuses a later report.
    QTest::newRow("second report for a delivered part")
        << two << own << Reports{{17, own, 0x00}, {17, own, 0x41}} << QString("taken refused")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    const std::string national = "0812345678";
    // None of these partial, foreign or wrongly prefixed forms may match the national number
    // 0812345678.
    for (const char* other : {"8", "5678", "+44812345678", "812345678", "+620812345678"})
      QTest::newRow(qPrintable(QString("sent %1, reported for %2").arg(national.c_str(), other)))
          << two << national << Reports{{17, other, 0x00}} << QString("refused")
          << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    // With two parts on the same reference, a single report goes to the first part only.
    QTest::newRow("the same reference twice, one report")
        << Replies{framed("+CMGS: 17"), framed("+CMGS: 17")} << own << Reports{{17, own, 0x00}} << QString("taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 17 no report -1");
    // Reference 0 is a real reference and is matched. The part without a reference takes nothing.
    QTest::newRow("not for the part without reference")
        << Replies{"\r\n+CMS ERROR: 500\r\n", framed("+CMGS: 0")} << own << Reports{{0, own, 0x00}} << QString("taken")
        << QString("1/2 ref none no report -1, 2/2 ref 0 delivered 0");
  }
  void takeReport() {
    QFETCH(Replies, replies);
    QFETCH(std::string, number);
    QFETCH(Reports, reports);
    QFETCH(QString, taken);
    QFETCH(QString, parts);
    check::DeliveryProof proof = check::proofOfSubmission(replies, 30);
    QCOMPARE(takeAll(proof, reports, number), taken);
    QCOMPARE(described(proof), parts);
  }

  // A report stamped before the send (beyond the clocks' slack) is another
  // send's; the zone is applied before comparing.
  void takeReportNotBeforeTheSend_data() {
    QTest::addColumn<int>("secondsAfterSend");  // the report's submission time stamp
    QTest::addColumn<int>("zoneQuarters");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the same second") << 0 << 0 << true;
    QTest::newRow("a minute later") << 60 << 0 << true;
    QTest::newRow("within the slack") << -100 << 0 << true;
    QTest::newRow("five minutes before: the last run's") << -300 << 0 << false;
    QTest::newRow("a day before") << -86400 << 0 << false;
    QTest::newRow("the same instant, UTC+7") << 0 << 28 << true;
    QTest::newRow("an hour before, UTC+7") << -3600 << 28 << false;
  }
  void takeReportNotBeforeTheSend() {
    QFETCH(int, secondsAfterSend);
    QFETCH(int, zoneQuarters);
    QFETCH(bool, taken);
    const long long sentAt = 1797415200;                                             // 2026-12-16 10:00:00 UTC
    // Local time is UTC plus the zone. With zone 28 the stamp's fields run 28 × 15 × 60 = 25200
    // seconds ahead.
    const long long stampedAt = sentAt + secondsAfterSend + zoneQuarters * 15 * 60;  // written in local time
    const long long secondOfDay = stampedAt % 86400;
    // The day field is 16 plus however many whole days the local stamp lies past sentAt's day.
    // sentAt falls at second 36000 of its day, so -3600 with zone 28 gives second 57600, hour 16,
    // on the same day.
    const int day = 16 + static_cast<int>(stampedAt / 86400 - sentAt / 86400);
    pdu::TimeStamp stamp{26,
                         12,
                         day,
                         static_cast<int>(secondOfDay / 3600),
                         static_cast<int>(secondOfDay / 60 % 60),
                         static_cast<int>(secondOfDay % 60),
                         zoneQuarters};
    // utcSecondsOf must remove the zone, giving back sentAt plus the offset. For -3600 at zone 28
    // that is sentAt - 3600, which is past the slack and therefore refused.
    QCOMPARE(check::utcSecondsOf(stamp), sentAt + secondsAfterSend);
    check::DeliveryProof proof = check::proofOfSubmission({framed("+CMGS: 17")}, 30);
    // Only this proof carries a send time. The rows place the slack between 100 and 300 seconds
    // before it.
    proof.sentAtSeconds = sentAt;
    pdu::StatusReportFields f;
    f.messageReference = 17;
    f.recipient = kOwnNumber;
    f.serviceCentreTime = stamp;
    f.dischargeTime = stamp;
    pdu::StatusReport report;
    QCOMPARE(pdu::DecodeStatusReport(pdu::BuildStatusReportPdu(f), report), std::string());
    QCOMPARE(check::takeReport(proof, report, kOwnNumber), taken);
  }

  void takeReportKeepsItsWords() {
    check::DeliveryProof proof = check::proofOfSubmission({framed("+CMGS: 17")}, 30);
    pdu::StatusReport report;
    // Status 0x46 with a negative zone: the part keeps the status's meaning text, and its
    // discharge time is rendered with a -16 zone.
    QCOMPARE(pdu::DecodeStatusReport(reportPdu(17, kOwnNumber, 0x46, pdu::TimeStamp{26, 12, 17, 9, 5, 0, -16}), report),
             std::string());
    QVERIFY(check::takeReport(proof, report, kOwnNumber));
    QCOMPARE(proof.parts[0].meaning, std::string("failed (permanent error): SM validity period expired"));
    QCOMPARE(proof.parts[0].dischargeTime, std::string("26/12/17,09:05:00-16"));
  }

  void settledAndConfirmed_data() {
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("confirmed");
    using S = PartDelivery::State;
    // Settled means no part still awaits a final report. Confirmed additionally needs at least one
    // part and every part delivered.
    QTest::newRow("all delivered") << Parts{partOf(17, S::Delivered), partOf(18, S::Delivered)} << true << true;
    QTest::newRow("one pending") << Parts{partOf(17, S::Delivered), partOf(18, S::Pending)} << false << false;
    QTest::newRow("one without report") << Parts{partOf(17, S::NoReport), partOf(18, S::Delivered)} << false << false;
    QTest::newRow("one failed") << Parts{partOf(17, S::Failed), partOf(18, S::Delivered)} << true << false;
    QTest::newRow("all failed") << Parts{partOf(17, S::Failed)} << true << false;
    // A part without a reference can never get a report. It counts as settled but blocks
    // confirmation.
    QTest::newRow("delivered and one without reference")
        << Parts{partOf(17, S::Delivered), partOf(std::nullopt, S::NoReport)} << true << false;
    QTest::newRow("only without reference") << Parts{partOf(std::nullopt, S::NoReport)} << true << false;
    // An empty proof is settled but never confirmed.
    QTest::newRow("no parts") << Parts{} << true << false;
  }
  void settledAndConfirmed() {
    QFETCH(Parts, parts);
    QFETCH(bool, settled);
    QFETCH(bool, confirmed);
    check::DeliveryProof proof;
    proof.parts = parts;
    QCOMPARE(check::proofSettled(proof), settled);
    QCOMPARE(check::proofConfirmed(proof), confirmed);
  }

  void deliveryForms_data() {
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<std::string>("routing");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("json");
    const std::string own = kOwnNumber;
    // Status 32 is 0x20, pending. It is written with its meaning, and the text form adds that no
    // final report came within the wait.
    QTest::newRow("delivered and pending")
        << Replies{framed("+CMGS: 17"), framed("+CMGS: 18")} << std::string("2,1,0,1,0")
        << Reports{{17, own, 0x00}, {18, own, 0x20}}
        << QString(
               "Delivery: part 1 of 2, reference 17: delivered 26/12/16,10:40:01+28\n"
               "Delivery: part 2 of 2, reference 18: pending at 26/12/16,10:40:01+28 (still trying (temporary error, "
               "SC still trying): congestion), no final report within 30 s\n")
        << QString(
               "{\"waitSeconds\": 30, \"routing\": \"AT+CNMI=2,1,0,1,0\", \"confirmed\": false, \"parts\": ["
               "{\"part\": 1, \"of\": 2, \"reference\": 17, \"state\": \"delivered\", \"status\": 0, \"meaning\": "
               "\"delivered: short message received by the SME\", \"dischargeTime\": \"26/12/16,10:40:01+28\"}, "
               "{\"part\": 2, \"of\": 2, \"reference\": 18, \"state\": \"pending\", \"status\": 32, \"meaning\": "
               "\"still trying (temporary error, SC still trying): congestion\", \"dischargeTime\": "
               "\"26/12/16,10:40:01+28\"}]}");
    // Empty routing renders as the "took no AT+CNMI" line in text and as null in JSON. A part
    // without a reference gets null status, meaning and time.
    QTest::newRow("no AT+CNMI, no +CMGS, failed")
        << Replies{"\r\n+CMS ERROR: 304\r\n", framed("+CMGS: 18")} << std::string() << Reports{{18, own, 0x41}}
        << QString(
               "Delivery: the modem took no AT+CNMI that passes status reports on\n"
               "Delivery: part 1 of 2: no reference (the modem gave no +CMGS)\n"
               "Delivery: part 2 of 2, reference 18: failed 26/12/16,10:40:01+28 (failed (permanent error): "
               "incompatible destination)\n")
        << QString(
               "{\"waitSeconds\": 30, \"routing\": null, \"confirmed\": false, \"parts\": ["
               "{\"part\": 1, \"of\": 2, \"reference\": null, \"state\": \"no report\", \"status\": null, "
               "\"meaning\": null, \"dischargeTime\": null}, "
               "{\"part\": 2, \"of\": 2, \"reference\": 18, \"state\": \"failed\", \"status\": 65, \"meaning\": "
               "\"failed (permanent error): incompatible destination\", \"dischargeTime\": "
               "\"26/12/16,10:40:01+28\"}]}");
    QTest::newRow("confirmed") << Replies{framed("+CMGS: 5")} << std::string("2,1,0,2,1") << Reports{{5, own, 0x00}}
                               << QString("Delivery: part 1 of 1, reference 5: delivered 26/12/16,10:40:01+28\n")
                               << QString(
                                      "{\"waitSeconds\": 30, \"routing\": \"AT+CNMI=2,1,0,2,1\", \"confirmed\": true, "
                                      "\"parts\": [{\"part\": 1, \"of\": 1, \"reference\": 5, \"state\": "
                                      "\"delivered\", \"status\": 0, \"meaning\": \"delivered: short message received "
                                      "by the SME\", \"dischargeTime\": \"26/12/16,10:40:01+28\"}]}");
    QTest::newRow("no report came") << Replies{framed("+CMGS: 5")} << std::string("2,1,0,1,0") << Reports{}
                                    << QString("Delivery: part 1 of 1, reference 5: no report within 30 s\n")
                                    << QString(
                                           "{\"waitSeconds\": 30, \"routing\": \"AT+CNMI=2,1,0,1,0\", \"confirmed\": "
                                           "false, \"parts\": [{\"part\": 1, \"of\": 1, \"reference\": 5, \"state\": "
                                           "\"no report\", \"status\": null, \"meaning\": null, \"dischargeTime\": "
                                           "null}]}");
  }
  void deliveryForms() {
    QFETCH(Replies, replies);
    QFETCH(std::string, routing);
    QFETCH(Reports, reports);
    QFETCH(QString, lines);
    QFETCH(QString, json);
    check::DeliveryProof proof = check::proofOfSubmission(replies, 30);
    // Text without the prefix. Both forms add the "AT+CNMI=" prefix themselves.
    proof.routing = routing;
    QVERIFY(!takeAll(proof, reports, kOwnNumber).contains("undecodable"));
    QCOMPARE(text(check::deliveryText(proof)), lines);
    const std::string written = check::deliveryJson(proof);
    QCOMPARE(text(written), json);
    QVERIFY(isJson(written));
  }

  void loopbackToken_data() {
    QTest::addColumn<qulonglong>("seed");
    QTest::newRow("0") << qulonglong(0);
    QTest::newRow("1") << qulonglong(1);
    QTest::newRow("2^59") << qulonglong(1ULL << 59);
    QTest::newRow("clock-like") << qulonglong(1797415543123456789ULL);
    QTest::newRow("highest") << qulonglong(~0ULL);
  }
  void loopbackToken() {
    QFETCH(qulonglong, seed);
    const std::string token = check::loopbackToken(seed);
    // The token is 13 characters starting with "KLV", drawn from an alphabet without I, O, 0 and
    // 1. Each character costs one septet, and the same seed gives the same token.
    QCOMPARE(token.size(), size_t(13));
    QCOMPARE(token.substr(0, 3), std::string("KLV"));
    QVERIFY2(token.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789") == std::string::npos, token.c_str());
    QCOMPARE(pdu::TextToGsm7(token).size(), size_t(13));  // one septet each, no escapes
    QCOMPARE(check::loopbackToken(seed), token);
  }

  // Consecutive seeds and seeds a single bit apart, as a clock gives them.
  void loopbackTokensDiffer() {
    std::set<unsigned long long> seeds;
    // The single-bit seeds up to 1024 repeat seeds already in the range, so the set removes them.
    // Tokens are compared with the set's size rather than a fixed count.
    for (unsigned long long seed = 0; seed < 2000; ++seed) seeds.insert(seed);
    for (int bit = 0; bit < 64; ++bit) seeds.insert(1ULL << bit);
    std::set<std::string> tokens;
    for (unsigned long long seed : seeds) tokens.insert(check::loopbackToken(seed));
    QCOMPARE(tokens.size(), seeds.size());
  }

  void loopbackMessage() {
    // Without custom text a default sentence is used. With custom text, a space and the token are
    // appended.
    QCOMPARE(check::loopbackMessage(std::nullopt, kToken), "Kalvoran loopback " + kToken);
    QCOMPARE(check::loopbackMessage(std::string("Hello from rack 4"), kToken), "Hello from rack 4 " + kToken);
  }

  void findToken_data() {
    QTest::addColumn<QString>("arrivals");
    QTest::addColumn<QString>("parts");  // the parts found, in arrival order; empty: nothing found
    QTest::addColumn<QChar>("message");
    QTest::newRow("three parts out of order") << QString("A3 A1 A2") << QString("A3 A1 A2") << QChar('A');
    // A missing part means nothing is found, even though the token's own parts arrived.
    QTest::newRow("a part missing") << QString("A1 A3") << QString() << QChar();
    QTest::newRow("only the token's parts") << QString("A2 A3") << QString() << QChar();
    QTest::newRow("a foreign message beside") << QString("B1 A2 A1 C1 A3") << QString("A2 A1 A3") << QChar('A');
    QTest::newRow("another message from the same number")
        << QString("C1 A1 C2 A2 A3") << QString("A1 A2 A3") << QChar('A');
    // F reuses A's reference and part count from another number. Its parts must not mix into A.
    QTest::newRow("same reference from another number")
        << QString("F1 A1 F2 A2 F3 A3") << QString("A1 A2 A3") << QChar('A');
    // E has the same text as D but comes from another number, so only D1 is taken.
    QTest::newRow("same text from another number") << QString("D1 E1") << QString("D1") << QChar('D');
    QTest::newRow("single part") << QString("B1 D1 C2") << QString("D1") << QChar('D');
    QTest::newRow("no token") << QString("B1 C1 C2") << QString() << QChar();
    QTest::newRow("nothing arrived") << QString() << QString() << QChar();
    QTest::newRow("escape characters") << QString("G2 B1 G1") << QString("G2 G1") << QChar('G');
    // H is an earlier own-number message with A's reference and count. Its stale parts, in any
    // position, must not replace A's.
    QTest::newRow("a stale part 1 with the same reference first")
        << QString("H1 A1 A2 A3") << QString("A1 A2 A3") << QChar('A');
    QTest::newRow("a stale part 1 after the message's own")
        << QString("A1 A2 H1 A3") << QString("A1 A2 A3") << QChar('A');
    QTest::newRow("stale parts 1 and 3 around") << QString("H3 A1 H1 A2 A3") << QString("A1 A2 A3") << QChar('A');
    // With only H's first two parts, the token in A3 cannot make a complete message.
    QTest::newRow("only stale parts 1 and 2 beside the token's") << QString("H1 H2 A3") << QString() << QChar();
  }
  void findToken() {
    QFETCH(QString, arrivals);
    QFETCH(QString, parts);
    QFETCH(QChar, message);
    // The fixture's messages are cut as their letters say.
    QCOMPARE(messageParts('A').size(), size_t(3));
    QCOMPARE(messageParts('C').size(), size_t(2));
    QCOMPARE(messageParts('F').size(), size_t(3));
    QCOMPARE(messageParts('G').size(), size_t(2));
    const std::vector<check::ArrivedPart> arrived = arrivalsOf(arrivals);
    const std::optional<check::TokenMatch> match =
        check::findToken(arrived, kToken, messageText(message.isNull() ? 'A' : message.toLatin1()));
    QCOMPARE(match.has_value(), !parts.isEmpty());
    if (!match) return;
    const QStringList labels = arrivals.split(' ', Qt::SkipEmptyParts);
    QStringList found;
    // Place minus one maps a matched part back to its label, since arrivalsOf numbers places from
    // 1 in arrival order.
    for (const check::ArrivedPart& part : match->parts) found << labels.at(part.index - 1);
    QCOMPARE(found.join(' '), parts);
    QCOMPARE(match->message.text, messageText(message.toLatin1()));
    QCOMPARE(match->message.originator, kOwnNumber);
    QVERIFY(match->message.complete);
  }

  // The text came back altered and a stale part 1 shares the reference:
  // the token still proves the return, but part 1 is not offered for
  // deletion, since either could be the foreign one.
  void findTokenAlteredKeepsAmbiguousParts() {
    const std::vector<check::ArrivedPart> arrived = arrivalsOf("H1 A1 A2 A3");
    // The expected text is made to differ, so neither first part can be confirmed by its content.
    const std::optional<check::TokenMatch> match = check::findToken(arrived, kToken, messageText('A') + "!");
    QVERIFY(match.has_value());
    QStringList places;
    for (const check::ArrivedPart& part : match->parts) places << QString::number(part.index);
    // Only A2 and A3, at places 3 and 4, are offered. H1 at place 1 and A1 at place 2 are both
    // held back.
    QCOMPARE(places.join(' '), QString("3 4"));
    QVERIFY(match->message.text != messageText('A') + "!");
  }

  // Only the number sent to is kept while the loopback waits.
  void fromTheLoopbackNumber_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<std::string>("number");
    QTest::addColumn<bool>("kept");
    QTest::newRow("own, as AT+CNUM gave it") << "D1" << std::string(kOwnNumber) << true;
    // A national number matches an originator in international form.
    QTest::newRow("own, national NUMBER") << "D1" << std::string("081234567") << true;
    QTest::newRow("another number") << "E1" << std::string(kOwnNumber) << false;
    // A number that merely ends with the same digits is not the same number.
    QTest::newRow("a number ending alike") << "D1" << std::string("1234567") << false;
  }
  void fromTheLoopbackNumber() {
    QFETCH(QString, part);
    QFETCH(std::string, number);
    QFETCH(bool, kept);
    QCOMPARE(check::fromTheLoopbackNumber(arrivalsOf(part).front().pdu, number), kept);
  }

  // An own number AT+CNUM gives is sent to only when it looks like a
  // subscriber's.
  void ownNumberRefusal_data() {
    QTest::addColumn<std::string>("number");
    QTest::addColumn<bool>("refused");
    QTest::newRow("international") << std::string("+6281234567") << false;
    QTest::newRow("national") << std::string("081234567") << false;
    QTest::newRow("seven digits behind +") << std::string("+2901234") << false;
    QTest::newRow("emergency 112") << std::string("112") << true;
    QTest::newRow("0") << std::string("0") << true;
    QTest::newRow("012") << std::string("012") << true;
    QTest::newRow("service code, national") << std::string("0123456") << true;
    QTest::newRow("zeros") << std::string("+0000000000") << true;
  }
  void ownNumberRefusal() {
    QFETCH(std::string, number);
    QFETCH(bool, refused);
    const std::string reason = check::ownNumberRefusal(number);
    QCOMPARE(!reason.empty(), refused);
    // Every refusal must tell the user to give NUMBER.
    if (refused) QVERIFY2(reason.find("give NUMBER") != std::string::npos, reason.c_str());
  }

  // The loopback's reference spans the header octet's whole range.
  void loopbackReferenceSpansItsRange() {
    std::set<int> seen;
    for (unsigned long long seed = 0; seed < 20000; ++seed) {
      // Seeds are spread by multiplying by 7919. Each reference must stay within 0 to 255, and
      // across 20000 seeds all 256 values must appear.
      const int reference = check::loopbackReference(seed * 7919);
      QVERIFY(reference >= 0 && reference <= 255);
      seen.insert(reference);
    }
    QCOMPARE(seen.size(), size_t(256));
  }

  void loopbackForms_data() {
    QTest::addColumn<check::LoopbackProof>("proof");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("json");
    QTest::newRow("OK") << returnedProof()
                        << QString(
                               "Loopback: OK, 2 parts from +6281234567 in 1840 ms, text intact\n"
                               "Loopback token: KLVT3STQWXYZ2, sent to +6281234567, time stamp 26/12/16,10:40:01+28\n"
                               "Loopback deleted: 3 4\n")
                        << QString(
                               "{\"number\": \"+6281234567\", \"token\": \"KLVT3STQWXYZ2\", \"waitSeconds\": 60, "
                               "\"routing\": \"AT+CNMI=2,1,0,0,0\", \"returned\": true, \"textIntact\": true, "
                               "\"from\": \"+6281234567\", \"timeStamp\": \"26/12/16,10:40:01+28\", \"parts\": 2, "
                               "\"roundTripMs\": 1840, \"deleted\": [3, 4], \"reason\": null}");
    // With one part the text form uses the singular "part". Empty deleted places drop the
    // "Loopback deleted" line from the text, while JSON writes an empty list.
    check::LoopbackProof passedOn = returnedProof();
    passedOn.number = "081234567";
    passedOn.textIntact = false;
    passedOn.parts = 1;
    passedOn.roundTripMs = 950;
    passedOn.deletedIndexes.clear();
    QTest::newRow("OK, one part passed on, altered")
        << passedOn
        << QString(
               "Loopback: OK, 1 part from +6281234567 in 950 ms, text altered\n"
               "Loopback token: KLVT3STQWXYZ2, sent to 081234567, time stamp 26/12/16,10:40:01+28\n")
        << QString(
               "{\"number\": \"081234567\", \"token\": \"KLVT3STQWXYZ2\", \"waitSeconds\": 60, "
               "\"routing\": \"AT+CNMI=2,1,0,0,0\", \"returned\": true, \"textIntact\": false, "
               "\"from\": \"+6281234567\", \"timeStamp\": \"26/12/16,10:40:01+28\", \"parts\": 1, "
               "\"roundTripMs\": 950, \"deleted\": [], \"reason\": null}");
    check::LoopbackProof failed;
    failed.number = kOwnNumber;
    failed.token = kToken;
    failed.waitSeconds = 60;
    // Without a return the JSON writes roundTripMs as null, whatever value is stored.
    failed.roundTripMs = 1234;  // not shown: nothing came back
    failed.reason = "the message did not come back within 60 s";
    QTest::newRow("FAILED") << failed
                            << QString(
                                   "Loopback: FAILED\n"
                                   "Loopback reason: the message did not come back within 60 s\n")
                            << QString(
                                   "{\"number\": \"+6281234567\", \"token\": \"KLVT3STQWXYZ2\", \"waitSeconds\": 60, "
                                   "\"routing\": null, \"returned\": false, \"textIntact\": false, \"from\": null, "
                                   "\"timeStamp\": null, \"parts\": 0, \"roundTripMs\": null, \"deleted\": [], "
                                   "\"reason\": \"the message did not come back within 60 s\"}");
    // An empty number is written as null in JSON.
    check::LoopbackProof noNumber;
    noNumber.token = kToken;
    noNumber.waitSeconds = 60;
    noNumber.reason = "no NUMBER given and the modem's AT+CNUM gives no own number";
    QTest::newRow("FAILED, no number")
        << noNumber
        << QString(
               "Loopback: FAILED\n"
               "Loopback reason: no NUMBER given and the modem's AT+CNUM gives no own number\n")
        << QString(
               "{\"number\": null, \"token\": \"KLVT3STQWXYZ2\", \"waitSeconds\": 60, \"routing\": null, "
               "\"returned\": false, \"textIntact\": false, \"from\": null, \"timeStamp\": null, \"parts\": 0, "
               "\"roundTripMs\": null, \"deleted\": [], \"reason\": \"no NUMBER given and the modem's AT+CNUM gives "
               "no own number\"}");
  }
  void loopbackForms() {
    QFETCH(check::LoopbackProof, proof);
    QFETCH(QString, lines);
    QFETCH(QString, json);
    QCOMPARE(text(check::loopbackText(proof)), lines);
    const std::string written = check::loopbackJson(proof);
    QCOMPARE(text(written), json);
    QVERIFY(isJson(written));
  }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(NetworkTest)
#include "test_check_network.moc"
