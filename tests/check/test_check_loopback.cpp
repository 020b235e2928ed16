// What a message to the modem's own number proves (NetworkProof,
// --loopback): the token and the reference it is sent with, the own number
// it may go to, the token found among real SMS-DELIVER parts in any order
// beside others, and how the proof reads as text and JSON.
#include <QtTest>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NetworkSamples.h"
#include "datamodule/pdu/Gsm7.h"
#include "tools/check/replies/NetworkProof.h"

// Lets the data columns hold std::string and LoopbackProof values.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(check::LoopbackProof)

namespace {

using networksample::deliverPdus;
using networksample::isJson;
using networksample::kOwnNumber;
using networksample::text;

// A fixed token of the shape loopbackToken's test demands: 13 characters, the "KLV" prefix, and
// only letters of its alphabet. findToken rows can therefore embed it in the fixture's messages.
const std::string kToken = "KLVT3STQWXYZ2";

// The loopback's messages, by letter: A holds the token across its second
// and third part; B and C are other messages, C from the same number; D is
// a single part with the token; E and F come from another number, E with
// D's text and F with A's reference and count; G carries every GSM escape
// character; H is an older message from the own number with A's reference
// and count, whose parts a store may still hold.
std::string messageText(char letter) {
  switch (letter) {
    // The filler is cut to exactly 300 characters so the token lands past the first part; the
    // whole text then splits into three parts, as findToken checks.
    case 'A': {
      std::string filler;
      while (filler.size() < 300) filler += "The quick brown fox jumps over the lazy dog. ";
      return filler.substr(0, 300) + " " + kToken + " and the end of the loopback message.";
    }
    case 'B':
      return "Your balance is low";
    case 'C':
      // Two hundred characters give C two parts.
      return std::string(200, 'c');
    case 'D':
    case 'E':
      return "Kalvoran loopback " + kToken;
    case 'F':
      return std::string(350, 'f');
    case 'H':
      return std::string(350, 'h');
    // Each GSM escape character takes two septets, so nine repetitions push G into two parts, as
    // findToken checks.
    case 'G': {
      std::string escapes;
      for (int i = 0; i < 9; ++i) escapes += "[]{}~\x80|^\\";
      return "Escapes " + escapes + " " + kToken;
    }
  }
  // Any other letter gives an empty text. findToken passes A's text when a row expects no message.
  return std::string();
}

// Each letter's SMS-DELIVER parts are encoded once and kept in a function-static map, so rows and
// the size checks reuse the same hex. The returned reference stays valid because std::map does not
// move entries on insert. B, E and F come from another number; C uses reference 43, G uses 44, and
// every other letter, including A, D, F and H, uses 42.
const std::vector<std::string>& messageParts(char letter) {
  static std::map<char, std::vector<std::string>> built;
  auto found = built.find(letter);
  if (found == built.end()) {
    const std::string from = letter == 'B' || letter == 'E' || letter == 'F' ? "+6285550000" : kOwnNumber;
    const int reference = letter == 'C' ? 43 : letter == 'G' ? 44 : 42;
    found = built.emplace(letter, deliverPdus(from, messageText(letter), reference)).first;
  }
  return found->second;
}

// "A3 A1 B1": the parts in the order they arrive, each at store place
// (its position + 1).
std::vector<check::ArrivedPart> arrivalsOf(const QString& order) {
  // A label's letter picks the message and the rest is its 1-based part number. The string "A3 A1
  // B1" gives A3 at place 1 and 100 ms, A1 at place 2 and 200 ms, and B1 at place 3 and 300 ms. A
  // decode error only warns, and the part is still appended.
  std::vector<check::ArrivedPart> arrived;
  for (const QString& label : order.split(' ', Qt::SkipEmptyParts)) {
    check::ArrivedPart part;
    part.index = static_cast<int>(arrived.size()) + 1;
    part.atMs = 100 * part.index;
    const std::string& hex = messageParts(label[0].toLatin1()).at(label.mid(1).toUInt() - 1);
    const std::string error = pdu::DecodeDeliver(hex, part.pdu);
    if (!error.empty()) qWarning() << label << error.c_str();
    arrived.push_back(part);
  }
  return arrived;
}

// A fully filled proof of a two-part return. Its routing holds only the parameters; the JSON form
// prefixes them with "AT+CNMI=".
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

class LoopbackTest : public QObject {
  Q_OBJECT

 private slots:
  // The seeds cover zero, one, a lone high bit, a clock-sized value and all bits set.
  void loopbackToken_data() {
    QTest::addColumn<qulonglong>("seed");
    QTest::newRow("0") << qulonglong(0);
    QTest::newRow("1") << qulonglong(1);
    QTest::newRow("2^59") << qulonglong(1ULL << 59);
    QTest::newRow("clock-like") << qulonglong(1797415543123456789ULL);
    QTest::newRow("highest") << qulonglong(~0ULL);
  }
  // The alphabet leaves out I, O, 0 and 1. Every character is one septet, so the GSM 7-bit text
  // has exactly 13 septets, and the same seed must give the same token twice.
  void loopbackToken() {
    QFETCH(qulonglong, seed);
    const std::string token = check::loopbackToken(seed);
    QCOMPARE(token.size(), size_t(13));
    QCOMPARE(token.substr(0, 3), std::string("KLV"));
    QVERIFY2(token.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789") == std::string::npos, token.c_str());
    QCOMPARE(pdu::TextToGsm7(token).size(), size_t(13));  // one septet each, no escapes
    QCOMPARE(check::loopbackToken(seed), token);
  }

  // Consecutive seeds and seeds a single bit apart, as a clock gives them.
  void loopbackTokensDiffer() {
    // Bits 0 to 10 (1 to 1024) already lie below 2000, so the set holds 2000 + 64 - 11 = 2053
    // seeds, and all 2053 tokens must differ.
    std::set<unsigned long long> seeds;
    for (unsigned long long seed = 0; seed < 2000; ++seed) seeds.insert(seed);
    for (int bit = 0; bit < 64; ++bit) seeds.insert(1ULL << bit);
    std::set<std::string> tokens;
    for (unsigned long long seed : seeds) tokens.insert(check::loopbackToken(seed));
    QCOMPARE(tokens.size(), seeds.size());
  }

  // Without a text the message is "Kalvoran loopback " plus the token; with one, it is that text,
  // a space and the token.
  void loopbackMessage() {
    QCOMPARE(check::loopbackMessage(std::nullopt, kToken), "Kalvoran loopback " + kToken);
    QCOMPARE(check::loopbackMessage(std::string("Hello from rack 4"), kToken), "Hello from rack 4 " + kToken);
  }

  // The "parts" column lists the labels of the match in arrival order. When a part of the message
  // is missing, including part 1, there is no match even though the token's parts arrived. Stale H
  // parts share A's reference, count and sender, yet A's own part 1 must be chosen.
  void findToken_data() {
    QTest::addColumn<QString>("arrivals");
    QTest::addColumn<QString>("parts");  // the parts found, in arrival order; empty: nothing found
    QTest::addColumn<QChar>("message");
    QTest::newRow("three parts out of order") << QString("A3 A1 A2") << QString("A3 A1 A2") << QChar('A');
    QTest::newRow("a part missing") << QString("A1 A3") << QString() << QChar();
    QTest::newRow("only the token's parts") << QString("A2 A3") << QString() << QChar();
    QTest::newRow("a foreign message beside") << QString("B1 A2 A1 C1 A3") << QString("A2 A1 A3") << QChar('A');
    QTest::newRow("another message from the same number")
        << QString("C1 A1 C2 A2 A3") << QString("A1 A2 A3") << QChar('A');
    QTest::newRow("same reference from another number")
        << QString("F1 A1 F2 A2 F3 A3") << QString("A1 A2 A3") << QChar('A');
    QTest::newRow("same text from another number") << QString("D1 E1") << QString("D1") << QChar('D');
    QTest::newRow("single part") << QString("B1 D1 C2") << QString("D1") << QChar('D');
    QTest::newRow("no token") << QString("B1 C1 C2") << QString() << QChar();
    QTest::newRow("nothing arrived") << QString() << QString() << QChar();
    QTest::newRow("escape characters") << QString("G2 B1 G1") << QString("G2 G1") << QChar('G');
    QTest::newRow("a stale part 1 with the same reference first")
        << QString("H1 A1 A2 A3") << QString("A1 A2 A3") << QChar('A');
    QTest::newRow("a stale part 1 after the message's own")
        << QString("A1 A2 H1 A3") << QString("A1 A2 A3") << QChar('A');
    QTest::newRow("stale parts 1 and 3 around") << QString("H3 A1 H1 A2 A3") << QString("A1 A2 A3") << QChar('A');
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
    // Store places are position + 1, so index - 1 maps each matched part back to its label.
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
    // The places are H1 = 1, A1 = 2, A2 = 3 and A3 = 4. The expected text ends in "!", so no
    // reassembly matches it, and neither part 1 can be told to be A's. Only places 3 and 4, the
    // token's parts, are offered.
    const std::vector<check::ArrivedPart> arrived = arrivalsOf("H1 A1 A2 A3");
    const std::optional<check::TokenMatch> match = check::findToken(arrived, kToken, messageText('A') + "!");
    QVERIFY(match.has_value());
    QStringList places;
    for (const check::ArrivedPart& part : match->parts) places << QString::number(part.index);
    QCOMPARE(places.join(' '), QString("3 4"));
    QVERIFY(match->message.text != messageText('A') + "!");
  }

  // Only the number sent to is kept while the loopback waits.
  void fromTheLoopbackNumber_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<std::string>("number");
    QTest::addColumn<bool>("kept");
    // The national form has a leading 0 in place of +62 and still matches the own number
    // +6281234567. A shorter number that merely shares the tail, 1234567, does not.
    QTest::newRow("own, as AT+CNUM gave it") << "D1" << std::string(kOwnNumber) << true;
    QTest::newRow("own, national NUMBER") << "D1" << std::string("081234567") << true;
    QTest::newRow("another number") << "E1" << std::string(kOwnNumber) << false;
    QTest::newRow("a number ending alike") << "D1" << std::string("1234567") << false;
  }
  void fromTheLoopbackNumber() {
    QFETCH(QString, part);
    QFETCH(std::string, number);
    QFETCH(bool, kept);
    // Each row decodes a single part and tests its originator against the number alone.
    QCOMPARE(check::fromTheLoopbackNumber(arrivalsOf(part).front().pdu, number), kept);
  }

  // An own number AT+CNUM gives is sent to only when it looks like a
  // subscriber's.
  void ownNumberRefusal_data() {
    QTest::addColumn<std::string>("number");
    QTest::addColumn<bool>("refused");
    // The accepted rows are a full international number, its national form and a short number
    // behind "+". The refused rows are an emergency number, a bare 0, short national codes and all
    // zeros.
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
    // An empty reason means the number may be used; a refusal must point the user at giving
    // NUMBER.
    const std::string reason = check::ownNumberRefusal(number);
    QCOMPARE(!reason.empty(), refused);
    if (refused) QVERIFY2(reason.find("give NUMBER") != std::string::npos, reason.c_str());
  }

  // The loopback's reference spans the header octet's whole range.
  void loopbackReferenceSpansItsRange() {
    std::set<int> seen;
    // Multiplying by 7919 spreads the seeds. Every reference must fall within 0 to 255, and all
    // 256 values must appear among the 20000.
    for (unsigned long long seed = 0; seed < 20000; ++seed) {
      const int reference = check::loopbackReference(seed * 7919);
      QVERIFY(reference >= 0 && reference <= 255);
      seen.insert(reference);
    }
    QCOMPARE(seen.size(), size_t(256));
  }

  // The text form writes the "Loopback deleted" line only when there are indexes. In JSON, fields
  // never set become null, and reason is null on success.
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
    // The number is kept in national form while "from" stays international. One part gives "1
    // part", the altered text gives "text altered", and with no deletions there is no deleted line
    // and an empty array.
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
    // Because the message never returned, the JSON writes roundTripMs as null even though it holds
    // 1234. Routing, from and timeStamp stay unset and are written as null.
    check::LoopbackProof failed;
    failed.number = kOwnNumber;
    failed.token = kToken;
    failed.waitSeconds = 60;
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
    // With no number set, JSON writes "number": null. The text form shows only the FAILED line and
    // the reason.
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
  // One proof yields both forms. The written JSON must also pass isJson, not merely match the
  // expected text.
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

// Runs the slots without a GUI application; the moc include is needed for the Q_OBJECT class
// defined in this .cpp file.
QTEST_GUILESS_MAIN(LoopbackTest)
#include "test_check_loopback.moc"
