// --ussd: the request's safe form, the +CUSD line as devices give it, the
// text in each coding, and the balance read from it; the virtual modem's
// three codings read back.
//
// Sources of the rows: wdoekes/asterisk-chan-dongle#38 (Huawei, packed GSM
// 7-bit in hex: "CF2135487D2E4131DCCD25A381E02E" is "OCTATOK 187.24 p.",
// "CE325C1EB6A7D9EE7C1AE47EB7CB72507DCEAE9FD3" "Nepravilnyi nomer uslugi");
// wdoekes/asterisk-chan-dongle#116 (the request "*100#" packed, AA180C3602);
// gammu/gammu#358 (Magyar Telekom under AT+CSCS="UCS2": the answer in UCS-2
// hex, "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft, ..."); gammu/gammu#150
// (a Sony Ericsson Z710i's text answer running over a line end, "Vash balans
// 968.98 r."); gammu/gammu#374 (+CUSD: 2, ended by the network); 3GPP TS
// 27.007 (+CUSD: <m>[,<str>,<dcs>], m 0 to 5) and 23.038 (the schemes, the
// CR padding); the operators' forms the balance rows take ("Sisa pulsa Anda Rp
// 12.500", "Pulsa Rp5.000,00", "Balance: 12,500.00").
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <string>

#include "tests/check/UssdRecorded.h"
#include "tools/check/options/CheckOptions.h"
#include "tools/check/replies/UssdReplies.h"
#include "tools/check/text/ByteText.h"
#include "tools/check/text/Utf8Text.h"
#include "tools/modemsim/Ussd.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft" as gammu/gammu#358 shows it, in UCS-2 hex.
const char* const kTelekomUcs2 =
    "00480061007600690020006B0065007200650074003A0020003000460074002E002000460065006C007400F6006C007400F6007400740020"
    "0065006700790065006E006C00650067003A0020003700370037003700460074";

QString shown(const std::optional<check::CusdLine>& line) {
  if (!line) return "none";
  return QString("%1|%2|%3")
      .arg(line->m)
      .arg(line->str ? QString::fromStdString(*line->str) : QString("-"))
      .arg(line->dcs ? QString::number(*line->dcs) : QString("-"));
}

QString balanceShown(const std::optional<check::Balance>& balance) {
  if (!balance) return "none";
  return QString::fromStdString(balance->amount + "|" + balance->currency);
}

const char* const kTelekomText = "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft";

const std::string kPackedAsText(
    "\xC6\xB7\xDC\x1C\x4E\xD3\x75\xA0\x1C\x2C\x47\x0C\xBA\x40\xD2\xF2\x18\x1D\x96\x8F\xD1\xE5\x73\x59\x07\x73\xC1"
    "\x88\x41\x50\x33\xED\x06\x9D\xE5\x61\x7A\x3D\x4D\x2F\xCF\x75\x20\x58\x33\xED\x76\x81\x9A\x69\x37\x28\xED\xA6"
    "\x97\xE5\xEE\x30\x3D\xFD\x76\x87\xD9\xE5\x39\x48\x5E\x9E\xD3\xC3\x6E\x7A\x79\x0E\xD2\xC1\x9A\x69\x37");

// The request's exchange stops at the first moment the answer is whole; what
// is read then must be what the whole bytes read, wherever the bytes were cut.
// Every prefix is such a moment (the bytes byte by byte, or in two pieces cut
// there). Empty when all agree, else the first prefix that differs.
QString firstDifferentPrefix(const std::string& bytes, const std::string& final, const std::string& charset) {
  const std::string whole = check::ussdJson(check::readUssd("*888#", true, bytes, final, charset, std::nullopt));
  for (size_t length = 1; length < bytes.size(); ++length) {
    const std::string prefix = bytes.substr(0, length);
    if (!check::ussdAnswerWhole(prefix, std::chrono::milliseconds(0))) continue;
    if (check::ussdJson(check::readUssd("*888#", true, prefix, final, charset, std::nullopt)) != whole)
      return QString::fromStdString(prefix);
  }
  return QString();
}

std::string cusdTextLine(const char* text) { return "\r\n+CUSD: 0,\"" + std::string(text) + "\",15\r\n"; }

}  // namespace

class UssdTest : public QObject {
  Q_OBJECT

 private slots:
  void safeCodes_data() {
    QTest::addColumn<std::string>("code");
    QTest::addColumn<bool>("safe");
    QTest::newRow("balance") << std::string("*888#") << true;
    QTest::newRow("menu choice") << std::string("*123*1*2#") << true;
    QTest::newRow("with +") << std::string("*100*+628123#") << true;
    QTest::newRow("hash code") << std::string("#102#") << true;
    QTest::newRow("empty") << std::string() << false;
    QTest::newRow("a quote closes the string") << std::string("*888#\",15\r\nAT+CMGD=1,4") << false;
    QTest::newRow("a line end") << std::string("*888#\r") << false;
    QTest::newRow("a letter") << std::string("*888#A") << false;
    QTest::newRow("a blank") << std::string("*888 #") << false;
    QTest::newRow("33 characters") << std::string(33, '1') << false;
  }
  void safeCodes() {
    QFETCH(std::string, code);
    QFETCH(bool, safe);
    QCOMPARE(check::isSafeUssdCode(code), safe);
    const auto parsed = check::parseArguments({"--ussd", code, "com=4"});
    QCOMPARE(parsed.options.has_value(), safe);
    if (safe) QCOMPARE(*parsed.options->ussd, code);
  }

  void options() {
    QVERIFY(!check::parseArguments({"--balance-pattern", "Rp ([0-9.]+)", "com=4"}).options);  // needs --ussd
    QVERIFY(!check::parseArguments({"--ussd", "*888#", "--balance-pattern", "no group", "com=4"}).options);
    QVERIFY(!check::parseArguments({"--ussd", "*888#", "--balance-pattern", "([0-9", "com=4"}).options);
    // What a linear-time engine cannot do is refused, not run: a back-reference, a look-ahead.
    for (const char* refused : {"(a)\\1", "(?=Rp)([0-9]+)", "Saldo (?!0)([0-9]+)"}) {
      const auto parsed = check::parseArguments({"--ussd", "*888#", "--balance-pattern", refused, "com=4"});
      QVERIFY2(!parsed.options, refused);
      QVERIFY2(QString::fromStdString(parsed.error).startsWith("--balance-pattern needs a REGEX"), refused);
    }
    const auto parsed = check::parseArguments({"--ussd", "*888#", "--balance-pattern", "egyenleg: ([0-9.,]+)", "x"});
    QVERIFY(parsed.options);
    QCOMPARE(*parsed.options->balancePattern, std::string("egyenleg: ([0-9.,]+)"));
    QCOMPARE(check::ussdRequest("*888#"), std::string("AT+CUSD=1,\"*888#\",15"));
  }

  void cusdLines_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("line");
    QTest::newRow("text, after OK") << std::string("\r\nOK\r\n\r\n+CUSD: 0,\"Saldo Rp 5.000\",15\r\n")
                                    << "0|Saldo Rp 5.000|15";
    QTest::newRow("before OK") << std::string("\r\n+CUSD: 1,\"1. Paket\",15\r\n\r\nOK\r\n") << "1|1. Paket|15";
    QTest::newRow("over a line end (Z710i)")
        << std::string("\r\n+CUSD: 0,\" Vash balans 968.98 r.\nDlya vas\"\r\nOK\r\n")
        << "0| Vash balans 968.98 r.\nDlya vas|-";
    QTest::newRow("refused (+CUSD: 4)") << std::string("\r\n+CUSD: 4\r\n") << "4|-|-";
    QTest::newRow("ended by network (+CUSD: 2)") << std::string("\r\n+CUSD: 2\r\n") << "2|-|-";
    QTest::newRow("blanks") << std::string("\r\n+CUSD: 0, \"AB\" , 72\r\n") << "0|AB|72";
    QTest::newRow("string still coming") << std::string("\r\n+CUSD: 0,\"Saldo") << "none";
    QTest::newRow("line end not yet") << std::string("\r\n+CUSD: 0,\"Saldo\",15") << "none";
    QTest::newRow("echo is no answer") << std::string("AT+CUSD=1,\"*888#\",15\r\r\nOK\r\n") << "none";
    QTest::newRow("does not read") << std::string("\r\n+CUSD: x\r\n") << "-1|x|-";
  }
  void cusdLines() {
    QFETCH(std::string, bytes);
    QFETCH(QString, line);
    QCOMPARE(shown(check::cusdLineIn(bytes)), line);
  }

  void decodings_data() {
    QTest::addColumn<std::string>("str");
    QTest::addColumn<int>("dcs");  // -1: none given
    QTest::addColumn<std::string>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("coding");
    const auto row = [](const char* name, const std::string& str, int dcs, const char* charset, const QString& text,
                        const char* coding) {
      QTest::newRow(name) << str << dcs << std::string(charset) << text << QString(coding);
    };
    row("text as it came", "Sisa pulsa Anda Rp 12.500", 15, "IRA", "Sisa pulsa Anda Rp 12.500", "text");
    row("Huawei packed balance", "CF2135487D2E4131DCCD25A381E02E", 15, "IRA", "OCTATOK 187.24 p.", "gsm7 packed");
    row("Huawei packed refusal", "CE325C1EB6A7D9EE7C1AE47EB7CB72507DCEAE9FD3", 15, "GSM", "Nepravilnyi nomer uslugi",
        "gsm7 packed");
    row("packed, its CR padding off", "AA180C3602", 15, "IRA", "*100#", "gsm7 packed");
    row("UCS-2 under AT+CSCS=UCS2", kTelekomUcs2, 15, "UCS2",
        QString::fromUtf8("Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft"), "ucs2");
    row("UCS-2 scheme, Cyrillic", "04110430043B0430043D0441003A0020003100320033002C0034003500200440002E", 72, "IRA",
        QString::fromUtf8("Баланс: 123,45 р."), "ucs2");
    row("UCS-2 scheme the modem converted", "Saldo 5.000", 72, "IRA", "Saldo 5.000", "text");
    row("8-bit data kept", "0102FF", 0x44, "IRA", "0102FF", "undecodable");
    row("compressed kept", "A1B2", 0x60, "IRA", "A1B2", "undecodable");
    row("no scheme, text", "Saldo Anda Rp 1.000", -1, "IRA", "Saldo Anda Rp 1.000", "text");
    // The schemes of 3GPP TS 23.038 beyond the common ones. No recorded answer
    // in these schemes was found: the texts are constructed, the bytes packed
    // as the standard lays them out.
    row("dcs 16: GSM 7-bit after a language indication", "657743186687DDE3B20E1493B96A3050B12A05", 16, "IRA",
        "Balance: 12.50 EUR", "gsm7 packed");
    row("dcs 16 as text, the language first", "en\rBalance: 12.50 EUR", 16, "IRA", "Balance: 12.50 EUR", "text");
    row("dcs 17: UCS-2 after a language indication",
        "6537041E0441044204300442043E043A003A00200031003500300020044004430431", 17, "IRA",
        QString::fromUtf8("Остаток: 150 руб"), "ucs2");
    row("0x98: UCS-2 after a user data header", "05000301010100530061006C0064006F00200052007000200035002E003000300030",
        0x98, "IRA", "Saldo Rp 5.000", "ucs2");
    row("0x90: septets after a user data header and a fill bit", "050003010101A66136F90D92C24135170C0603", 0x90, "IRA",
        "Saldo Rp 5.000", "gsm7 packed");
    row("0x94: 8-bit after a header kept", "0500030101010102", 0x94, "IRA", "0500030101010102", "undecodable");
    row("0x59: class bits, UCS-2", "04110430043B0430043D0441003A0032003200320030002C003700360440", 0x59, "IRA",
        QString::fromUtf8("Баланс:2220,76р"), "ucs2");
    row("0x51: class bits, GSM 7-bit", "CF2135487D2E4131DCCD25A381E02E", 0x51, "IRA", "OCTATOK 187.24 p.",
        "gsm7 packed");
    row("0xF1: class 1, GSM 7-bit", "CF2135487D2E4131DCCD25A381E02E", 0xF1, "IRA", "OCTATOK 187.24 p.", "gsm7 packed");
    row("0xA0: reserved kept", "A1B2", 0xA0, "IRA", "A1B2", "undecodable");
    // Mislabelled: recorded bytes under a label that firmware gives them
    // (obsy/sms_tool#4's UCS-2, wdoekes/asterisk-chan-dongle#38's septets).
    row("UCS-2 hex labelled dcs 15", "04110430043B0430043D0441003A0032003200320030002C003700360440", 15, "IRA",
        QString::fromUtf8("Баланс:2220,76р"), "ucs2");
    row("UCS-2 hex labelled dcs 7", "04110430043B0430043D0441003A0032003200320030002C003700360440", 7, "IRA",
        QString::fromUtf8("Баланс:2220,76р"), "ucs2");
    row("packed septets labelled UCS-2", "CF2135487D2E4131DCCD25A381E02E", 72, "IRA", "OCTATOK 187.24 p.",
        "gsm7 packed");
    // stackguides.com/questions/31638873: a modem that passes the septets on as
    // bytes; the page's bytes were partly lost to the terminal ("Æ·ÜNÓu..."),
    // these are the text the phone showed, packed, and begin alike.
    row("packed septets as text", kPackedAsText, 15, "IRA",
        "Forfait: 909DA. Recharchege:0.0DA Min gratuites: 0Min. Min internationales restantes :0Min", "gsm7 packed");
    // AT+CSCS="GSM": the bytes are the alphabet's codes, the escape table included (constructed).
    row("the GSM set: umlauts", "Guthaben f\x7Cr Anrufe: 5,00 \x1B\x65", 15, "GSM",
        QString::fromUtf8("Guthaben för Anrufe: 5,00 €"), "text");
    row("the GSM set: the table's letters and signs", "\x7B\x5B\x7C\x5C\x02\x1B\x3C\x1B\x3E\x11", 15, "GSM",
        QString::fromUtf8("äÄöÖ$[]_"), "text");
    row("Windows-1252 text to UTF-8",
        "Cr\xE9"
        "dit 5,00 \x80",
        15, "IRA", QString::fromUtf8("Crédit 5,00 €"), "text");
  }
  void decodings() {
    QFETCH(std::string, str);
    QFETCH(int, dcs);
    QFETCH(std::string, charset);
    QFETCH(QString, text);
    QFETCH(QString, coding);
    const check::UssdText decoded =
        check::decodeUssdText(str, dcs < 0 ? std::nullopt : std::optional<int>(dcs), charset);
    QCOMPARE(QString::fromUtf8(decoded.text.c_str()), text);
    QCOMPARE(QString(check::ussdCodingName(decoded.coding)), coding);
    QVERIFY(!decoded.garbled);
  }

  void balances_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");  // empty: none
    QTest::addColumn<QString>("balance");
    const auto row = [](const char* name, const char* text, const char* pattern, const char* balance) {
      QTest::newRow(name) << QString::fromUtf8(text) << QString(pattern) << QString::fromUtf8(balance);
    };
    row("Rp with a dot for thousands", "Sisa pulsa Anda Rp 12.500 s/d 31-12-2026", "", "12500|Rp");
    row("Rp, comma decimals", "Pulsa Rp5.000,00. Aktif s/d 30/12", "", "5000.00|Rp");
    row("Rp. and a date first", "Aktif s/d 31.12.2026. Saldo Rp. 10.000", "", "10000|Rp");
    row("balance word, no currency", "Balance: 12,500.00", "", "12500.00|");
    row("currency after (Huawei packed, decoded)", "OCTATOK 187.24 p.", "", "187.24|p");
    row("Sony Ericsson text", " Vash balans 968.98 r.\nDlya vas", "", "968.98|r");
    row("the balance word's amount beats the limit before it", "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft", "",
        "7777|Ft");
    row("the pattern's group instead", "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft", "egyenleg: ([0-9.,]+)", "7777|");
    row("the first group must hold the number", "Sisa pulsa Anda Rp 12.500", "(Rp) ([0-9.]+)", "none");
    row("the pattern, number then currency", "Sisa pulsa Anda Rp 12.500", "([0-9.]+)", "12500|");
    row("Cyrillic", "Баланс: 123,45 р.", "", "123.45|р");
    row("dollars", "Your balance is $5.20, valid until 2026-12-31", "", "5.20|$");
    row("no amount", "Maaf, layanan sedang sibuk", "", "none");
    row("a package size is no amount", "Paket 2 GB aktif s/d 31-12-2026", "", "none");
    row("a menu is no amount", "1. Paket Internet\n2. Cek Kuota", "", "none");
    row("the pattern finds nothing", "Maaf", "Rp ([0-9.]+)", "none");
    row("the pattern overrides the balance word", kTelekomText, "Havi keret: ([0-9]+)", "0|");
    row("the pattern's group is no number", "Saldo: habis", "Saldo: (\\w+)", "none");
    // The amount's bounds: 15 digits before the mark, 6 after it; beyond them no balance.
    // (Nine bare digits or more read as a phone number to the default
    // reader, so the long figures go through a pattern or in groups.)
    row("15 digits", "Saldo 999999999999999", "Saldo ([0-9]+)", "999999999999999|");
    row("16 digits are out of bounds", "Saldo 1000000000000000", "Saldo ([0-9]+)", "none");
    row("15 digits in groups", "Saldo Rp 999.999.999.999.999", "", "999999999999999|Rp");
    row("16 digits in groups are out of bounds", "Saldo Rp 1.000.000.000.000.000", "", "none");
    row("leading zeros do not count", "Saldo 0000000000000000012", "Saldo ([0-9]+)", "12|");
    row("6 decimals", "Saldo 1,123456", "", "1.123456|");
    row("7 decimals are out of bounds", "Saldo 1,1234567", "", "none");
    row("400 digits by the pattern", ("Saldo " + std::string(400, '9')).c_str(), "Saldo ([0-9]+)", "none");
    // A pattern a back-tracking engine takes exponential time on reads in linear time.
    row("a catastrophic pattern", ("Saldo " + std::string(34, 'a') + "!").c_str(), "(a+)+$", "none");
    row("a catastrophic pattern that matches", "aaaa 12.500", "(?:a+)+ ([0-9.]+)$", "12500|");
  }
  void balances() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, balance);
    const std::optional<std::string> regex =
        pattern.isEmpty() ? std::nullopt : std::optional<std::string>(pattern.toStdString());
    QCOMPARE(balanceShown(check::balanceIn(text.toUtf8().toStdString(), regex)), balance);
  }

  // However long the network's answer, the balance reader reads only the
  // text as kept (256 bytes): a longer one once crashed the run.
  void longAnswersReadOnlyTheirKeptText_data() {
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("pattern");  // empty: none
    for (int digits : {27000, 65000})
      for (const char* pattern : {"", "Saldo ([0-9.,]+)"})
        QTest::newRow(qPrintable(QString("%1 digits, pattern '%2'").arg(digits).arg(pattern))) << digits << pattern;
  }
  void longAnswersReadOnlyTheirKeptText() {
    QFETCH(int, digits);
    QFETCH(QString, pattern);
    const std::string bytes = "\r\n+CUSD: 0,\"Saldo " + std::string(static_cast<size_t>(digits), '7') + "\",15\r\n";
    const check::UssdResult result =
        check::readUssd("*888#", true, bytes, "OK", "IRA",
                        pattern.isEmpty() ? std::nullopt : std::optional<std::string>(pattern.toStdString()));
    QVERIFY(result.text);
    QCOMPARE(result.text->text, "Saldo " + std::string(250, '7') + " [cut]");
    QVERIFY(!result.balance);  // 250 digits are out of the amount's bounds
  }

  // Under AT+CSCS="UTF-8" the modem's bytes may be anything; what leaves is
  // valid UTF-8, each bad part one U+FFFD, a long text cut between characters.
  void utf8Made_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar(0xFFFD));
    QTest::newRow("valid as it is") << std::string("Баланс 5 € 𝄞") << QString::fromUtf8("Баланс 5 € 𝄞");
    QTest::newRow("a stray continuation") << std::string(
                                                 "a\x80"
                                                 "b")
                                          << "a" + bad + "b";
    QTest::newRow("a character cut short") << std::string("a\xD0") << "a" + bad;
    QTest::newRow("three bytes cut short, one mark") << std::string("\xE2\x82x") << bad + "x";
    QTest::newRow("over-long") << std::string("\xC0\xAF") << bad + bad;
    QTest::newRow("a surrogate") << std::string("\xED\xA0\x80") << bad + bad + bad;
    QTest::newRow("above U+10FFFF") << std::string("\xF4\x90\x80\x80") << bad + bad + bad + bad;
    QTest::newRow("no such lead byte") << std::string("\xFF\xFEok") << bad + bad + "ok";
  }
  void utf8Made() {
    QFETCH(std::string, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(check::validUtf8(bytes)), text);
    const std::string json = check::utf8JsonString(bytes);
    QCOMPARE(check::validUtf8(json), json);
    QCOMPARE(check::validUtf8(check::utf8Shown(bytes)), check::utf8Shown(bytes));
  }

  void utf8AnswersLeaveValid() {
    // 200 Cyrillic letters (400 bytes): cut at 256 bytes lands between two of them.
    std::string cyrillic;
    for (int i = 0; i < 200; ++i) cyrillic += "Б";
    const check::UssdResult longOne =
        check::readUssd("*888#", true, "\r\n+CUSD: 0,\"x" + cyrillic + "\",15\r\n", "OK", "UTF-8", std::nullopt);
    QVERIFY(longOne.text);
    QCOMPARE(check::validUtf8(longOne.text->text), longOne.text->text);
    QCOMPARE(longOne.text->text, "x" + cyrillic.substr(0, 254) + " [cut]");
    const check::UssdResult bad = check::readUssd("*888#", true, "\r\n+CUSD: 0,\"Saldo 5 \xC3(\xFF\",15\r\n", "OK",
                                                  "UTF-8", std::string("Saldo ([0-9]+) (.+)"));
    const std::string json = check::ussdJson(bad);
    QCOMPARE(check::validUtf8(json), json);
    QVERIFY(json.find("\"currency\": \"\xEF\xBF\xBD(\xEF\xBF\xBD\"") != std::string::npos);
    QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(json)).isObject());
    QCOMPARE(check::validUtf8(check::ussdText(bad)), check::ussdText(bad));
  }

  // Networks' recorded answers (tests/check/UssdRecorded.h): the balance in
  // each, read from the text and from its +CUSD line cut anywhere.
  void recordedBalances_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("balance");
    for (const recorded::BalanceAnswer& answer : recorded::kBalanceAnswers)
      QTest::newRow(answer.name) << QString::fromUtf8(answer.text) << QString::fromUtf8(answer.balance);
  }
  void recordedBalances() {
    QFETCH(QString, text);
    QFETCH(QString, balance);
    const std::string utf8 = text.toUtf8().toStdString();
    QCOMPARE(balanceShown(check::balanceIn(utf8, std::nullopt)), balance);
    const std::string bytes = "\r\nOK\r\n" + cusdTextLine(utf8.c_str());
    QVERIFY(check::ussdAnswerWhole(bytes, std::chrono::milliseconds(0)));
    const check::UssdResult result = check::readUssd("*888#", true, bytes, "OK", "UTF-8", std::nullopt);
    QCOMPARE(balanceShown(result.balance), balance);
    QCOMPARE(firstDifferentPrefix(bytes, "OK", "UTF-8"), QString());
  }

  // Answers of more than one +CUSD line, and refusals after the OK.
  void answers_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<bool>("wholeAtOnce");  // whole without waiting for quiet after a notice
    QTest::addColumn<QString>("json");
    const auto row = [](const char* name, const std::string& bytes, bool wholeAtOnce, const std::string& json) {
      QTest::newRow(name) << bytes << wholeAtOnce << QString::fromStdString(json);
    };
    const auto refused = [](const std::string& line) {
      return "{\"code\": \"*888#\", \"text\": null, \"coding\": null, \"dcs\": null, \"status\": \"refused\", "
             "\"balance\": null, \"currency\": null, \"reason\": \"" +
             line + "\"}";
    };
    // gammu/gammu#689 (Cinterion MC55i): OK, then in a write of its own "+CME ERROR: 132".
    row("a refusal after the OK (MC55i)", "\r\nOK\r\n+CME ERROR: 132\r\n", true, refused("+CME ERROR: 132"));
    // gammu/gammu#492: OK, then "+CME ERROR: 100".
    row("a refusal after the OK (unknown error)", "AT+CUSD=1,\"*888#\",15\r\r\nOK\r\n+CME ERROR: 100\r\n", true,
        refused("+CME ERROR: 100"));
    // stackguides.com/questions/31638873 (under AT+CSCS="HEX"): two notices, then ERROR.
    row("two notices, then ERROR",
        "\r\nOK\r\n+CUSD: 2,\"Unexpected Data Value\",15\r\n+CUSD: 2,\"Unexpected Data Value\",15\r\nERROR\r\n", true,
        "{\"code\": \"*888#\", \"text\": \"Unexpected Data Value\", \"coding\": \"text\", \"dcs\": 15, \"status\": "
        "\"ended by network\", \"balance\": null, \"currency\": null, \"reason\": null, \"notice\": \"Unexpected Data "
        "Value\"}");
    // Constructed (no recorded pair found): a release notice, then the answer.
    row("a notice, then the answer",
        "\r\nOK\r\n+CUSD: 2,\"Sesi berakhir\",15\r\n\r\n+CUSD: 0,\"Saldo Rp 5.000\",15\r\n", true,
        "{\"code\": \"*888#\", \"text\": \"Saldo Rp 5.000\", \"coding\": \"text\", \"dcs\": 15, \"status\": "
        "\"answered\", \"balance\": 5000, \"currency\": \"Rp\", \"reason\": null, \"notice\": \"Sesi berakhir\"}");
    row("the answer, then a notice", "\r\nOK\r\n+CUSD: 0,\"Saldo Rp 5.000\",15\r\n+CUSD: 2\r\n", true,
        "{\"code\": \"*888#\", \"text\": \"Saldo Rp 5.000\", \"coding\": \"text\", \"dcs\": 15, \"status\": "
        "\"answered\", \"balance\": 5000, \"currency\": \"Rp\", \"reason\": null}");
    // gammu/gammu#374 and Seeed-Studio/GPRS_SIM900#22: a bare +CUSD: 2 is all some networks send.
    row("a bare notice, whole after the quiet", "\r\nOK\r\n\r\n+CUSD: 2\r\n", false,
        "{\"code\": \"*888#\", \"text\": null, \"coding\": null, \"dcs\": null, \"status\": \"ended by network\", "
        "\"balance\": null, \"currency\": null, \"reason\": null}");
  }
  void answers() {
    QFETCH(std::string, bytes);
    QFETCH(bool, wholeAtOnce);
    QFETCH(QString, json);
    QCOMPARE(check::ussdAnswerWhole(bytes, std::chrono::milliseconds(0)), wholeAtOnce);
    QVERIFY(check::ussdAnswerWhole(bytes, check::kAfterNoticeQuiet));
    const check::UssdResult result = check::readUssd("*888#", true, bytes, "OK", "IRA", std::nullopt);
    QCOMPARE(QString::fromStdString(check::ussdJson(result)), json);
    QVERIFY(QJsonDocument::fromJson(json.toUtf8()).isObject());
    QCOMPARE(firstDifferentPrefix(bytes, "OK", "IRA"), QString());
    // A notice alone is not whole until the quiet after it has passed.
    const size_t notice = bytes.find("+CUSD: 2");
    if (notice != std::string::npos && bytes.find("+CUSD: 0") > notice) {
      const std::string upToNotice = bytes.substr(0, bytes.find('\n', notice) + 1);
      QVERIFY(!check::ussdAnswerWhole(upToNotice, std::chrono::milliseconds(1999)));
      QVERIFY(check::ussdAnswerWhole(upToNotice, check::kAfterNoticeQuiet));
    }
  }

  // A text's quote stays open across its line ends: a "+CUSD:" line inside
  // it is part of the text, and the answer is not whole until the quote
  // closes (found by fuzzing: the exchange stopped on the line inside).
  void linesInsideAnOpenQuoteAreText() {
    const std::string whole = "\r\nOK\r\n+CUSD: 0,\"Menu\r\n+CUSD: 0\r\nOK\r\n1. Saldo\",15\r\n";
    const std::string inside = whole.substr(0, whole.find("OK\r\n1."));
    QVERIFY(!check::ussdAnswerWhole(inside, std::chrono::milliseconds(0)));
    QVERIFY(check::ussdAnswerWhole(whole, std::chrono::milliseconds(0)));
    const check::UssdResult result = check::readUssd("*888#", true, whole, "OK", "IRA", std::nullopt);
    QVERIFY(result.text);
    QCOMPARE(result.text->text, std::string("Menu\r\n+CUSD: 0\r\nOK\r\n1. Saldo"));
    QCOMPARE(check::cusdLinesIn(whole).size(), size_t(1));
  }

  // The virtual modem's answer in each of its codings reads back as the text it was given.
  void virtualModemCodings_data() {
    QTest::addColumn<int>("coding");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("codingName");
    QTest::newRow("text") << int(modemsim::UssdCoding::Text) << "answered"
                          << "text";
    QTest::newRow("gsm7hex") << int(modemsim::UssdCoding::Gsm7Hex) << "answered"
                             << "gsm7 packed";
    QTest::newRow("ucs2") << int(modemsim::UssdCoding::Ucs2) << "answered"
                          << "ucs2";
  }
  void virtualModemCodings() {
    QFETCH(int, coding);
    QFETCH(QString, status);
    QFETCH(QString, codingName);
    for (const char* reply : {"Sisa pulsa Anda Rp 12.500", "Saldo 7 @ 1 [ok]", "Paket 30 hari"}) {
      modemsim::UssdKnobs knobs;
      knobs.reply = reply;
      knobs.coding = static_cast<modemsim::UssdCoding>(coding);
      const check::UssdResult result =
          check::readUssd("*888#", true, "\r\nOK\r\n" + modemsim::ussdAnswer(knobs), "OK", "IRA", std::nullopt);
      QCOMPARE(QString(check::ussdStatusName(result.status)), status);
      QVERIFY(result.text);
      QCOMPARE(QString::fromStdString(result.text->text), QString(reply));
      QCOMPARE(QString(check::ussdCodingName(result.text->coding)), codingName);
    }
  }

  // Each class of answer, as the virtual modem sends it with its knobs (a
  // scheme of its own, lines of their own), reads as the recorded one does.
  void virtualModemClasses_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("dcs");  // -1: the coding's own
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");  // status|coding|balance
    QTest::newRow("a notice, then the answer")
        << QStringList{"+CUSD: 2,\"Sesi berakhir\",15", "+CUSD: 0,\"Saldo Rp 5.000\",15"} << -1 << ""
        << "answered|text|5000";
    QTest::newRow("a refusal after the OK") << QStringList{"+CME ERROR: 132"} << -1 << ""
                                            << "refused|-|-";
    QTest::newRow("a language indication (dcs 17)")
        << QStringList{"+CUSD: 0,\"6537041E0441044204300442043E043A003A00200031003500300020044004430431\",17"} << -1
        << ""
        << "answered|ucs2|150";
    QTest::newRow("UCS-2 labelled dcs 15") << QStringList() << 15 << "Saldo 7.500 Ft"
                                           << "answered|ucs2 (labelled gsm7 packed)|7500";
    QTest::newRow("the recorded balance")
        << QStringList() << -1 << recorded::kBalanceAnswers[0].text << "answered|text|56.78";
  }
  void virtualModemClasses() {
    QFETCH(QStringList, lines);
    QFETCH(int, dcs);
    QFETCH(QString, reply);
    QFETCH(QString, shown);
    modemsim::UssdKnobs knobs;
    for (const QString& line : lines) knobs.lines.push_back(line.toStdString());
    if (dcs >= 0) {
      knobs.dcs = dcs;
      knobs.coding = modemsim::UssdCoding::Ucs2;
    }
    if (!reply.isEmpty()) knobs.reply = reply.toLatin1().toStdString();
    const std::string bytes = "\r\nOK\r\n" + modemsim::ussdAnswer(knobs);
    QVERIFY(check::ussdAnswerWhole(bytes, std::chrono::milliseconds(0)));
    const check::UssdResult r = check::readUssd("*888#", true, bytes, "OK", "IRA", std::nullopt);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(check::ussdJson(r))).object();
    const QString coding = json.value("coding").isNull() ? "-" : json.value("coding").toString();
    const QString balance = r.balance ? QString::fromStdString(r.balance->amount) : "-";
    QCOMPARE(json.value("status").toString() + "|" + coding + "|" + balance, shown);
  }

  void results_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("final");
    QTest::addColumn<QString>("json");
    const auto row = [](const char* name, const std::string& bytes, const char* final, const char* json) {
      QTest::newRow(name) << bytes << QString(final) << QString(json);
    };
    row("answered with a balance", "\r\nOK\r\n\r\n+CUSD: 0,\"Sisa pulsa Anda Rp 12.500\",15\r\n", "OK",
        "{\"code\": \"*888#\", \"text\": \"Sisa pulsa Anda Rp 12.500\", \"coding\": \"text\", \"dcs\": 15, "
        "\"status\": \"answered\", \"balance\": 12500, \"currency\": \"Rp\", \"reason\": null}");
    row("refused by the network", "\r\nOK\r\n\r\n+CUSD: 4\r\n", "OK",
        "{\"code\": \"*888#\", \"text\": null, \"coding\": null, \"dcs\": null, \"status\": \"not supported\", "
        "\"balance\": null, \"currency\": null, \"reason\": null}");
    row("refused by the modem", "\r\n+CME ERROR: 258\r\n", "+CME ERROR: 258",
        "{\"code\": \"*888#\", \"text\": null, \"coding\": null, \"dcs\": null, \"status\": \"refused\", "
        "\"balance\": null, \"currency\": null, \"reason\": \"+CME ERROR: 258\"}");
    row("no answer in time", "\r\nOK\r\n", "OK",
        "{\"code\": \"*888#\", \"text\": null, \"coding\": null, \"dcs\": null, \"status\": \"no answer\", "
        "\"balance\": null, \"currency\": null, \"reason\": null}");
    row("mislabelled: the coding names both", "\r\nOK\r\n+CUSD: 0,\"CF2135487D2E4131DCCD25A381E02E\",72\r\n", "OK",
        "{\"code\": \"*888#\", \"text\": \"OCTATOK 187.24 p.\", \"coding\": \"gsm7 packed (labelled ucs2)\", \"dcs\": "
        "72, "
        "\"status\": \"answered\", \"balance\": 187.24, \"currency\": \"p\", \"reason\": null}");
    // Constructed: bytes that are no text in any coding, a figure among them.
    row("garbled: no balance", "\r\nOK\r\n+CUSD: 0,\"\x81\x8D\x8F\x90\x9DRp 5\x81\x8D\x8F\x90\x9D\x81\x8D\x8F\",15\r\n",
        "OK",
        "{\"code\": \"*888#\", \"text\": \"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9DRp "
        "5\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC2\x81\xC2\x8D\xC2\x8F\", "
        "\"coding\": \"text\", \"dcs\": 15, "
        "\"status\": \"answered\", \"balance\": null, \"currency\": null, \"reason\": null}");
    row("undecodable kept", "\r\nOK\r\n\r\n+CUSD: 0,\"0102FF\",68\r\n", "OK",
        "{\"code\": \"*888#\", \"text\": \"0102FF\", \"coding\": \"undecodable\", \"dcs\": 68, \"status\": "
        "\"answered\", \"balance\": null, \"currency\": null, \"reason\": null}");
  }
  void results() {
    QFETCH(std::string, bytes);
    QFETCH(QString, final);
    QFETCH(QString, json);
    const check::UssdResult result = check::readUssd("*888#", true, bytes, final.toStdString(), "IRA", std::nullopt);
    QCOMPARE(QString::fromStdString(check::ussdJson(result)), json);
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    QVERIFY(document.isObject());
  }

  void textLines() {
    const check::UssdResult result = check::readUssd(
        "*888#", true, "\r\nOK\r\n\r\n+CUSD: 0,\"CF2135487D2E4131DCCD25A381E02E\",15\r\n", "OK", "IRA", std::nullopt);
    QCOMPARE(QString::fromStdString(check::ussdText(result)),
             QString("USSD *888#: answered: OCTATOK 187.24 p.\nBalance: 187.24 p\n"));
    const check::UssdResult kept =
        check::readUssd("*888#", true, "\r\n+CUSD: 0,\"0102FF\",68\r\n", "OK", "IRA", std::nullopt);
    QCOMPARE(QString::fromStdString(check::ussdText(kept)),
             QString("USSD *888#: answered: 0102FF (undecodable, kept as it came)\n"));
  }
};

QTEST_GUILESS_MAIN(UssdTest)
#include "test_check_ussd.moc"
