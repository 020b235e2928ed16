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
#include <QtTest>
#include <string>

#include "tools/check/options/CheckOptions.h"
#include "tools/check/replies/UssdReplies.h"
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
    row("first amount, as written", "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft", "", "0|Ft");
    row("the pattern's group instead", "Havi keret: 0Ft. Feltöltött egyenleg: 7777Ft", "egyenleg: ([0-9.,]+)", "7777|");
    row("the first group must hold the number", "Sisa pulsa Anda Rp 12.500", "(Rp) ([0-9.]+)", "none");
    row("the pattern, number then currency", "Sisa pulsa Anda Rp 12.500", "([0-9.]+)", "12500|");
    row("Cyrillic", "Баланс: 123,45 р.", "", "123.45|р");
    row("dollars", "Your balance is $5.20, valid until 2026-12-31", "", "5.20|$");
    row("no amount", "Maaf, layanan sedang sibuk", "", "none");
    row("a package size is no amount", "Paket 2 GB aktif s/d 31-12-2026", "", "none");
    row("a menu is no amount", "1. Paket Internet\n2. Cek Kuota", "", "none");
    row("the pattern finds nothing", "Maaf", "Rp ([0-9.]+)", "none");
    row("the pattern's group is no number", "Saldo: habis", "Saldo: (\\w+)", "none");
  }
  void balances() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, balance);
    const std::optional<std::string> regex =
        pattern.isEmpty() ? std::nullopt : std::optional<std::string>(pattern.toStdString());
    QCOMPARE(balanceShown(check::balanceIn(text.toUtf8().toStdString(), regex)), balance);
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
