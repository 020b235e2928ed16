// What a test send's delivery reports prove (NetworkProof, --wait-report):
// the parts submitted, the real status reports each is matched with, when
// the proof is settled and confirmed, and how it reads as text and JSON.
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "NetworkSamples.h"
#include "tools/check/replies/NetworkProof.h"

namespace {

// A report the network sends back for one part.
struct SentReport {
  // Message reference the report names; takeReport matches it against the reference a part got
  // from its +CMGS reply.
  int reference = 0;
  // Recipient number as the report writes it; the rows compare it with the number the send went
  // to, which may be written in another form.
  std::string recipient;
  // Status byte of the report; the expected rows read 0x00 as delivered, 0x20 and 0x21 as pending,
  // and 0x41 and 0x62 as failed.
  int status = 0;
};

}  // namespace

// Declared so that QTest::addColumn and QFETCH can carry std::string and the vector types as
// column types.
Q_DECLARE_METATYPE(std::string)
using Replies = std::vector<std::string>;
Q_DECLARE_METATYPE(Replies)
using Reports = std::vector<SentReport>;
Q_DECLARE_METATYPE(Reports)
using Parts = std::vector<check::PartDelivery>;
Q_DECLARE_METATYPE(Parts)

namespace {

using check::PartDelivery;
using networksample::framed;
using networksample::isJson;
using networksample::kOwnNumber;
using networksample::kSent;
using networksample::reportPdu;
using networksample::text;

// Gives the word the expected strings use for each state; "?" is reached only for a value outside
// the four enumerators.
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
  return "?";
}

// "1/2 ref 17 delivered 0, 2/2 ref none no report -1"
QString described(const check::DeliveryProof& proof) {
  // Parts are written in the proof's order; a part whose optional reference is empty shows "none",
  // and in the expected rows a part without a taken report shows status -1.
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

// Only reference and state are set and every other field keeps its default, which is all the
// settled and confirmed rows look at.
PartDelivery partOf(std::optional<int> reference, PartDelivery::State state) {
  PartDelivery part;
  part.reference = reference;
  part.state = state;
  return part;
}

// Feeds each report through the PDU, as a modem would pass it on; "taken"
// or "refused" for each.
QString takeAll(check::DeliveryProof& proof, const Reports& reports, const std::string& number) {
  // The first report that does not decode ends the loop, and only its error text comes back, so
  // words for reports before it are lost; deliveryForms checks for that text.
  QStringList out;
  for (const SentReport& sent : reports) {
    // A fresh report each time, so no decoded field carries over from the report before.
    pdu::StatusReport report;
    const std::string error =
        pdu::DecodeStatusReport(reportPdu(sent.reference, sent.recipient, sent.status, kSent), report);
    if (!error.empty()) return text("undecodable: " + error);
    // takeReport changes the proof in place and returns whether any part took the report.
    out << (check::takeReport(proof, report, number) ? "taken" : "refused");
  }
  return out.join(" ");
}

}  // namespace

class DeliveryProofTest : public QObject {
  Q_OBJECT

 private slots:
  // Each reply answers one part, so the number of replies becomes partCount; a reply without +CMGS
  // still makes a part, but it has no reference.
  void proofOfSubmission_data() {
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<QString>("parts");
    QTest::newRow("two parts") << Replies{framed("+CMGS: 17"), framed("+CMGS: 18")}
                               << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    // The error reply is written out with its CR LF framing instead of using framed, and it gives
    // the second part no reference.
    QTest::newRow("second without +CMGS") << Replies{framed("+CMGS: 17"), "\r\n+CMS ERROR: 304\r\n"}
                                          << QString("1/2 ref 17 no report -1, 2/2 ref none no report -1");
    QTest::newRow("one part") << Replies{framed("+CMGS: 0")} << QString("1/1 ref 0 no report -1");
    // With no replies there are no parts and described joins an empty list; QString compares a
    // null and an empty string as equal.
    QTest::newRow("nothing sent") << Replies{} << QString();
  }
  void proofOfSubmission() {
    QFETCH(Replies, replies);
    QFETCH(QString, parts);
    // The wait given here is kept unchanged as waitSeconds.
    const check::DeliveryProof proof = check::proofOfSubmission(replies, 45);
    QCOMPARE(proof.waitSeconds, 45);
    QCOMPARE(described(proof), parts);
  }

  // A report is taken only when its reference and its recipient both match a part. The number
  // comparison bridges a leading national 0 and the +62 country code in both directions, and any
  // other difference is refused.
  void takeReport_data() {
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<std::string>("number");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("parts");
    const Replies two{framed("+CMGS: 17"), framed("+CMGS: 18")};
    // The rows treat own as the international form of 081234567, so a report for either form
    // counts as a match.
    const std::string own = kOwnNumber;
    QTest::newRow("matching reference and number") << two << own << Reports{{17, own, 0x00}} << QString("taken")
                                                   << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    QTest::newRow("both parts, second first")
        << two << own << Reports{{18, own, 0x00}, {17, own, 0x00}} << QString("taken taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 delivered 0");
    QTest::newRow("sent national, reported international")
        << two << std::string("081234567") << Reports{{17, own, 0x00}} << QString("taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    QTest::newRow("sent international, reported national")
        << two << own << Reports{{18, "081234567", 0x00}} << QString("taken")
        << QString("1/2 ref 17 no report -1, 2/2 ref 18 delivered 0");
    // A national number shorter than own's still matches when the report writes it with the
    // country code in place of the 0.
    QTest::newRow("short national number, reported with its country code")
        << two << std::string("0812345") << Reports{{17, "+62812345", 0x00}} << QString("taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    QTest::newRow("short national number, reported as sent")
        << two << std::string("0812345") << Reports{{18, "0812345", 0x00}} << QString("taken")
        << QString("1/2 ref 17 no report -1, 2/2 ref 18 delivered 0");
    // The same length but a different last digit is another subscriber, so the report is refused
    // and no part changes.
    QTest::newRow("short number, another subscriber")
        << two << std::string("0812345") << Reports{{17, "+62812346", 0x00}} << QString("refused")
        << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    QTest::newRow("wrong recipient") << two << own << Reports{{17, "+6289999999", 0x00}} << QString("refused")
                                     << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    QTest::newRow("last digit differs") << two << own << Reports{{17, "+6281234568", 0x00}} << QString("refused")
                                        << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    QTest::newRow("wrong reference") << two << own << Reports{{19, own, 0x00}} << QString("refused")
                                     << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    // A pending part still takes later reports, and the final one replaces the pending state.
    QTest::newRow("pending, then delivered")
        << two << own << Reports{{17, own, 0x20}, {17, own, 0x00}} << QString("taken taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    // Both reports are taken and the last status stays: 0x21 is printed as 33.
    QTest::newRow("pending twice") << two << own << Reports{{17, own, 0x20}, {17, own, 0x21}} << QString("taken taken")
                                   << QString("1/2 ref 17 pending 33, 2/2 ref 18 no report -1");
    // Once a part has failed it refuses later reports, even a delivered one, and status 65 (0x41)
    // stays.
    QTest::newRow("failed is final") << two << own << Reports{{18, own, 0x41}, {18, own, 0x00}}
                                     << QString("taken refused")
                                     << QString("1/2 ref 17 no report -1, 2/2 ref 18 failed 65");
    // 0x62 is taken as failed at once; no further report is needed to settle this part.
    QTest::newRow("failed, SC not trying") << two << own << Reports{{17, own, 0x62}} << QString("taken")
                                           << QString("1/2 ref 17 failed 98, 2/2 ref 18 no report -1");
    // Delivered is final in the same way, so a later failure report for that part is refused.
    QTest::newRow("second report for a delivered part")
        << two << own << Reports{{17, own, 0x00}, {17, own, 0x41}} << QString("taken refused")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 18 no report -1");
    // Each other number differs from the national one in a way the matcher must not bridge: a
    // single digit, a tail of the digits, a foreign country code, the digits without their 0, and
    // the country code kept together with the 0.
    const std::string national = "0812345678";
    for (const char* other : {"8", "5678", "+44812345678", "812345678", "+620812345678"})
      QTest::newRow(qPrintable(QString("sent %1, reported for %2").arg(national.c_str(), other)))
          << two << national << Reports{{17, other, 0x00}} << QString("refused")
          << QString("1/2 ref 17 no report -1, 2/2 ref 18 no report -1");
    // When two parts share a reference, one report fills only the first of them and the second
    // stays without a report.
    QTest::newRow("the same reference twice, one report")
        << Replies{framed("+CMGS: 17"), framed("+CMGS: 17")} << own << Reports{{17, own, 0x00}} << QString("taken")
        << QString("1/2 ref 17 delivered 0, 2/2 ref 17 no report -1");
    // A part without a reference never matches, not even a report with reference 0, so the report
    // goes to part 2, whose reference is 0.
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
    // Fresh proof for each row with a 30 s wait; the taken words and the part states are both
    // checked.
    check::DeliveryProof proof = check::proofOfSubmission(replies, 30);
    QCOMPARE(takeAll(proof, reports, number), taken);
    QCOMPARE(described(proof), parts);
  }

  // A report stamped before the send (beyond the clocks' slack) is another
  // send's; the zone is applied before comparing.
  void takeReportNotBeforeTheSend_data() {
    // Offset in seconds from sentAt in UTC; the stamp itself is written in local time.
    QTest::addColumn<int>("secondsAfterSend");  // the report's submission time stamp
    // Zone offset in quarter hours, as the time stamp carries it; 28 is UTC+7.
    QTest::addColumn<int>("zoneQuarters");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the same second") << 0 << 0 << true;
    QTest::newRow("a minute later") << 60 << 0 << true;
    // A report 100 s early is taken but one 300 s early is refused, so the slack lies somewhere in
    // between.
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
    // Local time is UTC plus the zone. For the UTC+7 row: 0 + 28 * 15 * 60 = 25200 s, so the stamp
    // reads 17:00.
    const long long stampedAt = sentAt + secondsAfterSend + zoneQuarters * 15 * 60;  // written in local time
    // Time of day and day of month are split off by hand. This holds because every row stays in
    // December and stampedAt is positive.
    const long long secondOfDay = stampedAt % 86400;
    // The day is counted from the 16th by whole days; the "a day before" row gives 15.
    const int day = 16 + static_cast<int>(stampedAt / 86400 - sentAt / 86400);
    pdu::TimeStamp stamp{26,
                         12,
                         day,
                         static_cast<int>(secondOfDay / 3600),
                         static_cast<int>(secondOfDay / 60 % 60),
                         static_cast<int>(secondOfDay % 60),
                         zoneQuarters};
    // utcSecondsOf must take the zone back out, so its result is the same UTC instant whatever
    // zoneQuarters is.
    QCOMPARE(check::utcSecondsOf(stamp), sentAt + secondsAfterSend);
    check::DeliveryProof proof = check::proofOfSubmission({framed("+CMGS: 17")}, 30);
    // takeReport compares the report's stamp with this send time, taking the slack into account.
    proof.sentAtSeconds = sentAt;
    // Built from fields instead of reportPdu so that the service centre stamp and the discharge
    // stamp are both the computed stamp.
    pdu::StatusReportFields f;
    f.messageReference = 17;
    f.recipient = kOwnNumber;
    f.serviceCentreTime = stamp;
    f.dischargeTime = stamp;
    pdu::StatusReport report;
    // An empty error string means the built PDU decoded.
    QCOMPARE(pdu::DecodeStatusReport(pdu::BuildStatusReportPdu(f), report), std::string());
    QCOMPARE(check::takeReport(proof, report, kOwnNumber), taken);
  }

  // The taken report's meaning text and its discharge time are stored on the part. The time is
  // written yy/MM/dd,hh:mm:ss with the zone in signed quarter hours, so -16 stays "-16".
  void takeReportKeepsItsWords() {
    check::DeliveryProof proof = check::proofOfSubmission({framed("+CMGS: 17")}, 30);
    pdu::StatusReport report;
    QCOMPARE(pdu::DecodeStatusReport(reportPdu(17, kOwnNumber, 0x46, pdu::TimeStamp{26, 12, 17, 9, 5, 0, -16}), report),
             std::string());
    QVERIFY(check::takeReport(proof, report, kOwnNumber));
    QCOMPARE(proof.parts[0].meaning, std::string("failed (permanent error): SM validity period expired"));
    QCOMPARE(proof.parts[0].dischargeTime, std::string("26/12/17,09:05:00-16"));
  }

  // Settled means no part can still receive a report. A part with no reference can never get one,
  // so it counts as settled. Confirmed needs at least one part, and every part must be delivered.
  void settledAndConfirmed_data() {
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("confirmed");
    using S = PartDelivery::State;
    QTest::newRow("all delivered") << Parts{partOf(17, S::Delivered), partOf(18, S::Delivered)} << true << true;
    QTest::newRow("one pending") << Parts{partOf(17, S::Delivered), partOf(18, S::Pending)} << false << false;
    QTest::newRow("one without report") << Parts{partOf(17, S::NoReport), partOf(18, S::Delivered)} << false << false;
    QTest::newRow("one failed") << Parts{partOf(17, S::Failed), partOf(18, S::Delivered)} << true << false;
    QTest::newRow("all failed") << Parts{partOf(17, S::Failed)} << true << false;
    QTest::newRow("delivered and one without reference")
        << Parts{partOf(17, S::Delivered), partOf(std::nullopt, S::NoReport)} << true << false;
    QTest::newRow("only without reference") << Parts{partOf(std::nullopt, S::NoReport)} << true << false;
    // An empty proof is settled but not confirmed.
    QTest::newRow("no parts") << Parts{} << true << false;
  }
  void settledAndConfirmed() {
    QFETCH(Parts, parts);
    QFETCH(bool, settled);
    QFETCH(bool, confirmed);
    // Default proof with only its parts set; neither check looks at the other fields.
    check::DeliveryProof proof;
    proof.parts = parts;
    QCOMPARE(check::proofSettled(proof), settled);
    QCOMPARE(check::proofConfirmed(proof), confirmed);
  }

  // The routing column holds the AT+CNMI parameters the modem accepted. An empty one prints a line
  // saying none was taken, and JSON routing becomes null.
  void deliveryForms_data() {
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<std::string>("routing");
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("json");
    const std::string own = kOwnNumber;
    // A part still pending when the wait ends gets a line that says no final report came within
    // waitSeconds; confirmed stays false.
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
    // A part without a reference prints only its no-reference line and has null in every JSON
    // field after its state.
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
    // Without any report the line names the wait, and the JSON status, meaning and discharge time
    // are null.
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
    // Routing is set after proofOfSubmission, which the text and JSON both read.
    proof.routing = routing;
    // This only makes sure every report decoded; whether each was taken shows in the lines and
    // JSON compared below.
    QVERIFY(!takeAll(proof, reports, kOwnNumber).contains("undecodable"));
    QCOMPARE(text(check::deliveryText(proof)), lines);
    const std::string written = check::deliveryJson(proof);
    QCOMPARE(text(written), json);
    // The JSON must also parse, beyond matching the expected string.
    QVERIFY(isJson(written));
  }
};

QTEST_GUILESS_MAIN(DeliveryProofTest)
#include "test_check_delivery_proof.moc"
