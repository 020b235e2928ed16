// How kalvoran-check shows bytes and texts (ByteText): a field on the
// terminal, a path or port name, a trace line, and a JSON string from a
// Windows-1252 text or a UTF-8 one.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include <string>

#include "platform/Win1252Table.h"
#include "tools/check/text/ByteText.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// Expected texts are written as UTF-8 literals; inputs are 8-bit bytes.
QByteArray utf8(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

const std::string kOk = "SUCCESS\r\n";

}  // namespace

class ByteTextTest : public QObject {
  Q_OBJECT

 private slots:
  void displayText_data() {
    QTest::addColumn<std::string>("field");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("verdict") << kOk << QByteArray("SUCCESS");
    QTest::newRow("only one CR LF left off") << std::string("a\r\n\r\n") << QByteArray("a\\r\\n");
    QTest::newRow("CR LF alone") << std::string("\r\n") << QByteArray();
    QTest::newRow("empty") << std::string() << QByteArray();
    QTest::newRow("exchange error") << std::string("Error ATCOMMAND AT+CMGL=?\r")
                                    << QByteArray("Error ATCOMMAND AT+CMGL=?\\r");
    QTest::newRow("LF CR kept") << std::string("x\n\r") << QByteArray("x\\n\\r");
    QTest::newRow("NUL, Ctrl-Z, BEL, DEL") << std::string("\0\x1a\x07\x7f", 4) << QByteArray("\\0\\z\\x07\\x7F");
    QTest::newRow("backslash doubled") << std::string("a\\rb") << QByteArray("a\\\\rb");
    QTest::newRow("Windows-1252 as UTF-8") << std::string("\x80 caf\xe9 \x9c") << QByteArray("\u20ac caf\u00e9 \u0153");
    QTest::newRow("undefined byte escaped") << std::string("a\x81z\x9d") << QByteArray("a\\x81z\\x9D");
  }
  void displayText() {
    QFETCH(std::string, field);
    QFETCH(QByteArray, shown);
    QCOMPARE(utf8(check::displayText(field)), shown);
  }

  // Paths and port names: a backslash is plain, control bytes still
  // escaped, nothing left off.
  void displayName_data() {
    QTest::addColumn<std::string>("name");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("Windows path") << std::string("C:\\textfile\\int.prom") << QByteArray("C:\\textfile\\int.prom");
    QTest::newRow("device namespace") << std::string("\\\\.\\COM9") << QByteArray("\\\\.\\COM9");
    QTest::newRow("CR LF kept, escaped") << std::string("a\r\n") << QByteArray("a\\r\\n");
    QTest::newRow("Windows-1252 as UTF-8") << std::string("caf\xe9") << QByteArray("caf\u00e9");
  }
  void displayName() {
    QFETCH(std::string, name);
    QFETCH(QByteArray, shown);
    QCOMPARE(utf8(check::displayName(name)), shown);
  }

  void traceBytes_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("command") << std::string("ATE0\r") << QByteArray("ATE0\\r");
    QTest::newRow("reply") << std::string("\r\nOK\r\n") << QByteArray("\\r\\nOK\\r\\n");
    QTest::newRow("prompt keeps its blank") << std::string("\r\n> ") << QByteArray("\\r\\n> ");
    QTest::newRow("PDU body") << std::string("0011\x1a") << QByteArray("0011\\z");
    QTest::newRow("NUL-led reply") << std::string("\0OK", 3) << QByteArray("\\0OK");
    QTest::newRow("quotes") << std::string("AT+STSF=2,\"5F\"\r") << QByteArray("AT+STSF=2,\\\"5F\\\"\\r");
    QTest::newRow("backslash") << std::string("\\") << QByteArray("\\\\");
    QTest::newRow("other controls") << std::string("\x1b\x11\x13\x7f") << QByteArray("\\x1B\\x11\\x13\\x7F");
    QTest::newRow("high bytes stay bytes") << std::string("\x80\xe9\xff") << QByteArray("\\x80\\xE9\\xFF");
  }
  void traceBytes() {
    QFETCH(std::string, bytes);
    QFETCH(QByteArray, shown);
    QCOMPARE(utf8(check::traceBytes(bytes)), shown);
  }

  void traceLine() {
    QCOMPARE(utf8(check::traceLine(12, true, "ATE0\r")), QByteArray("     12 ms TX \"ATE0\\r\"\n"));
    QCOMPARE(utf8(check::traceLine(40321, false, "\r\nOK\r\n")), QByteArray("  40321 ms RX \"\\r\\nOK\\r\\n\"\n"));
    QCOMPARE(utf8(check::traceLine(0, false, "")), QByteArray("      0 ms RX \"\"\n"));
  }

  // Each text, put into an array and parsed back, reads as the text's
  // Windows-1252 reading; the literal itself has the expected form.
  void jsonString_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QByteArray>("literal");
    QTest::newRow("plain") << std::string("Modem ERROR COM4") << QByteArray("\"Modem ERROR COM4\"");
    QTest::newRow("verdict") << kOk << QByteArray("\"SUCCESS\\r\\n\"");
    QTest::newRow("quote and backslash") << std::string("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
    QTest::newRow("short escapes") << std::string("\t\b\f") << QByteArray("\"\\t\\b\\f\"");
    QTest::newRow("other controls") << std::string("\0\x1a\x7f", 3) << QByteArray("\"\\u0000\\u001A\\u007F\"");
    QTest::newRow("Windows-1252") << std::string("\x80\xc9") << QByteArray("\"\u20ac\u00c9\"");
    QTest::newRow("undefined byte") << std::string("\x81\x90") << QByteArray("\"\\u0081\\u0090\"");
    QTest::newRow("empty") << std::string() << QByteArray("\"\"");
  }
  void jsonString() {
    QFETCH(std::string, text);
    QFETCH(QByteArray, literal);
    const QByteArray out = utf8(check::jsonString(text));
    QCOMPARE(out, literal);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + out + "]", &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.array().at(0).toString(), QString::fromStdU16String(platform::win1252ToUtf16(text)));
  }

  // The UTF-8 texts (a USSD answer) are escaped by the one rule: every byte
  // below 128 as jsonString escapes it, a tab in one JSON line as in the
  // other, and the UTF-8 bytes as they are.
  void utf8JsonString() {
    for (int byte = 0; byte < 128; ++byte) {
      const std::string one(1, static_cast<char>(byte));
      QCOMPARE(check::utf8JsonString(one), check::jsonString(one));
    }
    QCOMPARE(check::utf8JsonString("Sisa\tRp 10.000"), std::string("\"Sisa\\tRp 10.000\""));
    const std::string text = "\xD0\x91\xD0\xB0\xD0\xBB\xD0\xB0\xD0\xBD\xD1\x81 \"\xE2\x82\xAC\"\x01";  // Баланс "€"
    const QByteArray out = utf8(check::utf8JsonString(text));
    QCOMPARE(out, QByteArray("\"\xD0\x91\xD0\xB0\xD0\xBB\xD0\xB0\xD0\xBD\xD1\x81 \\\"\xE2\x82\xAC\\\"\\u0001\""));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + out + "]", &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.array().at(0).toString(), QString::fromUtf8(text.c_str()));
  }
};

QTEST_GUILESS_MAIN(ByteTextTest)
#include "test_check_byte_text.moc"
