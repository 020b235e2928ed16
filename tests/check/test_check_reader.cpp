// kalvoran-check's one AT reply reader and the watch that tells when an
// exchange's reply is whole: tables of real replies, each fed whole, byte by
// byte and split in two at every position, which must all read alike.
//
// The forms: 3GPP TS 27.007 / 27.005 (final result codes, +CME/+CMS ERROR,
// the unsolicited +CREG, +CMTI, +CDS), Huawei's "COMMAND NOT SUPPORT" and
// "^..." reports (Gammu's E1752 logs, gammu/gammu#126 and #138), Wavecom's
// +WIND and its M1306B's +CPIN without OK (faucamp/python-gsmmodem#19),
// SIMCom's "Call Ready" / "SMS Ready" (Seeed-Studio/GPRS_SIM900#39).
#include <QtTest>
#include <string>
#include <vector>

#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/ReplyWatch.h"

// Tests the AT reply reader and the reply watch. readReply takes a whole reply and the command it
// answers, and returns the answer lines and the final result. ReplyWatch is fed the same bytes
// piece by piece; it tells whether the reply is waiting, answered without a final code, or ended,
// and keeps the bytes it was fed. Each reply row is fed whole, one byte at a time and split in two
// at every position, and each way must give the same watch state and kept bytes. Smaller slots
// check field splitting, bounded numbers, busy SIM errors, the in-step check after a time-out and
// the cut of long text.
Q_DECLARE_METATYPE(std::string)

namespace {

// What the watch says after the bytes, as one comparable text.
QString watched(const check::ReplyWatch& watch) {
  // Ended takes precedence over answered. A final result adds its kind as a number and its code,
  // so a plain OK reads "ended/0/" and "+CME ERROR: 10" reads "ended/2/10".
  QString out = watch.ended() ? "ended" : watch.answered() ? "answered" : "waiting";
  if (watch.final())
    out += "/" + QString::number(int(watch.final()->kind)) + "/" + QString::fromStdString(watch.final()->code);
  return out;
}

// The answer lines the reader finds, joined by "|".
QString answered(const std::string& bytes, const std::string& command) {
  QStringList lines;
  for (const std::string& line : check::at::readReply(bytes, command).answer) lines << QString::fromStdString(line);
  return lines.join('|');
}

// For n bytes this gives n + 1 ways: the whole, the n one-byte pieces and the n - 1 two-piece
// splits. For "OK" that is {"OK"}, {"O","K"} and {"O","K"} again; a duplicate only repeats a
// check.
std::vector<std::vector<std::string>> everySplit(const std::string& bytes) {
  std::vector<std::vector<std::string>> ways;
  ways.push_back({bytes});
  std::vector<std::string> single;
  for (char c : bytes) single.push_back(std::string(1, c));
  ways.push_back(single);
  for (size_t at = 1; at < bytes.size(); ++at) ways.push_back({bytes.substr(0, at), bytes.substr(at)});
  return ways;
}

}  // namespace

class ReaderTest : public QObject {
  Q_OBJECT

 private slots:
  // Going by the rows, final kinds number 0 for OK, 1 for ERROR, 2 for +CME ERROR, 3 for +CMS
  // ERROR, 4 for the not-supported reply and 5 for too many parameters. A final line counts only
  // once its line end has come.
  void replies_data() {
    QTest::addColumn<std::string>("command");
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("watch");
    QTest::addColumn<QString>("answer");
    const auto row = [](const char* name, const char* command, const std::string& bytes, const char* watch,
                        const char* answer) {
      QTest::newRow(name) << std::string(command) << bytes << QString(watch) << QString(answer);
    };
    row("OK", "AT+CGMI", "\r\nhuawei\r\n\r\nOK\r\n", "ended/0/", "huawei");
    row("OK not yet whole", "AT+CGMI", "\r\nhuawei\r\n\r\nOK", "waiting", "huawei");
    // A +CME error is final, carries its code and leaves no answer line.
    row("CME ERROR whole", "AT+CPIN?", "\r\n+CME ERROR: 10\r\n", "ended/2/10", "");
    // At serial speed the ERROR arrives before its code: no end yet.
    row("CME ERROR without its code yet", "AT+CPIN?", "\r\n+CME ERROR", "waiting", "+CME ERROR");
    // Once the colon has come, the line is no longer an answer line, yet its code may still grow,
    // so the watch keeps waiting.
    row("CME ERROR, code on its way", "AT+CPIN?", "\r\n+CME ERROR: 1", "waiting", "");
    row("CME ERROR verbose", "AT+CPIN?", "\r\n+CME ERROR: SIM not inserted\r\n", "ended/2/SIM not inserted", "");
    row("CMS ERROR", "AT+CSCA?", "\r\n+CMS ERROR: 330\r\n", "ended/3/330", "");
    row("Huawei not supported", "AT+CSCS=?", "\r\nCOMMAND NOT SUPPORT\r\n", "ended/4/", "");
    row("too many parameters", "AT+CMEE=1,2", "\r\nTOO MANY PARAMETERS\r\n", "ended/5/", "");
    row("plain ERROR", "AT+CGMI", "\r\nERROR\r\n", "ended/1/", "");
    // The final OK is recognised in lower case too.
    row("lower case ok", "AT+CGMI", "\r\nhuawei\r\nok\r\n", "ended/0/", "huawei");
    // A +CPIN line answering AT+CPIN? counts as answered even with no OK after it.
    row("CPIN without OK", "AT+CPIN?", "\r\n+CPIN: READY\r\n", "answered", "+CPIN: READY");
    row("CPIN line not yet whole", "AT+CPIN?", "\r\n+CPIN: REA", "waiting", "+CPIN: REA");
    // Whether a +CPIN line is an answer depends on the command: to AT+CGMI it is unsolicited, so
    // the answer is empty and the watch keeps waiting.
    row("unsolicited CPIN is no answer to CGMI", "AT+CGMI", "\r\n+CPIN: READY\r\n", "waiting", "");
    // The echoed command, ended by its own CR, is not an answer line.
    row("echo", "AT+CGMI", "AT+CGMI\r\r\nhuawei\r\n\r\nOK\r\n", "ended/0/", "huawei");
    row("Huawei reports around", "AT+CGMI", "\r\n^RSSI:13\r\n\r\nhuawei\r\n\r\nOK\r\n\r\n^MODE:5,4\r\n", "ended/0/",
        "huawei");
    row("Wavecom WIND before", "AT+CGMI", "\r\n+WIND: 5,1\r\n\r\nWAVECOM MODEM\r\n\r\nOK\r\n", "ended/0/",
        "WAVECOM MODEM");
    row("SIMCom Call Ready before", "AT+CGMI", "\r\nCall Ready\r\n\r\nSMS Ready\r\n\r\nSIMCOM_Ltd\r\n\r\nOK\r\n",
        "ended/0/", "SIMCOM_Ltd");
    row("RING and CRING", "AT+CSQ", "\r\nRING\r\n\r\n+CRING: VOICE\r\n\r\n+CSQ: 20,99\r\n\r\nOK\r\n", "ended/0/",
        "+CSQ: 20,99");
    row("CMTI and CDSI", "AT+CSQ", "\r\n+CMTI: \"SM\",1\r\n\r\n+CDSI: \"SR\",2\r\n\r\n+CSQ: 20,99\r\n\r\nOK\r\n",
        "ended/0/", "+CSQ: 20,99");
    // A +CDS report is followed by its PDU line, and both are dropped rather than taken as
    // answers.
    row("CDS and its PDU", "AT+CSQ", "\r\n+CDS: 25\r\n07912618230000F0\r\n\r\n+CSQ: 20,99\r\n\r\nOK\r\n", "ended/0/",
        "+CSQ: 20,99");
    // For AT+CREG? both +CREG lines are the answer; beside another command, a +CREG line is
    // dropped as unsolicited.
    row("CREG is its own answer", "AT+CREG?", "\r\n+CREG: 1,\"8B37\",\"0A265185\",7\r\n\r\n+CREG: 2,1\r\n\r\nOK\r\n",
        "ended/0/", "+CREG: 1,\"8B37\",\"0A265185\",7|+CREG: 2,1");
    row("CREG beside another command", "AT+CSQ", "\r\n+CREG: 5\r\n\r\n+CSQ: 9,99\r\n\r\nOK\r\n", "ended/0/",
        "+CSQ: 9,99");
    // A +CMGR answer's following PDU line is kept as part of the answer.
    row("CMGR answer with its PDU", "AT+CMGR=5", "\r\n+CMGR: 0,,23\r\n07912618230000F0\r\n\r\nOK\r\n", "ended/0/",
        "+CMGR: 0,,23|07912618230000F0");
    // Lines may end in CR alone or LF alone as well as CR LF.
    row("CR alone", "AT+CGMI", "\rhuawei\r\rOK\r", "ended/0/", "huawei");
    row("LF alone", "AT+CGMI", "\nhuawei\n\nOK\n", "ended/0/", "huawei");
  }
  void replies() {
    QFETCH(std::string, command);
    QFETCH(std::string, bytes);
    QFETCH(QString, watch);
    QFETCH(QString, answer);
    // The answer is read from the whole bytes only, while the watch is checked against every way
    // of splitting them.
    QCOMPARE(answered(bytes, command), answer);
    for (const auto& pieces : everySplit(bytes)) {
      check::ReplyWatch watcher(command);
      for (const std::string& piece : pieces) watcher.feed(piece);
      QCOMPARE(watched(watcher), watch);
      // However the bytes were split, the watch keeps exactly the bytes fed.
      QCOMPARE(watcher.bytes(), bytes);
    }
  }

  // A reply beyond the watch's bound keeps its head and its latest bytes,
  // and its final line still ends it.
  void hugeReplyKeepsHeadAndTail() {
    check::ReplyWatch watcher("AT+CGMI");
    // One 8 MiB answer line, fed in 4096-byte pieces.
    const std::string huge = "\r\n" + std::string(8 * 1024 * 1024, 'A') + "\r\n\r\nOK\r\n";
    for (size_t at = 0; at < huge.size(); at += 4096) watcher.feed(huge.substr(at, 4096));
    QVERIFY(watcher.ended());
    // The kept bytes stay within kKeptReplyBytes plus two, yet the kept tail still holds the final
    // OK, so the reader finds a final result in it.
    QVERIFY(watcher.bytes().size() <= check::ReplyWatch::kKeptReplyBytes + 2);
    QVERIFY(check::at::readReply(watcher.bytes(), "AT+CGMI").final.has_value());
  }

  // A quoted field is shown in single quotes. Blanks around fields outside quotes are dropped, a
  // comma inside quotes does not split, and trailing commas give empty fields.
  void fields_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QString>("read");
    QTest::newRow("plain") << std::string("2,1") << QString("2|1");
    QTest::newRow("quoted with a comma inside") << std::string("\"a,b\",145") << QString("'a,b'|145");
    QTest::newRow("blanks after commas") << std::string(" 2, \"0EE3\" , 7") << QString("2|'0EE3'|7");
    QTest::newRow("empty fields") << std::string("2,,") << QString("2||");
    QTest::newRow("quoted empty") << std::string("\"\",129") << QString("''|129");
  }
  void fields() {
    QFETCH(std::string, text);
    QFETCH(QString, read);
    QStringList out;
    for (const check::at::Field& f : check::at::fields(text)) {
      const QString value = QString::fromStdString(f.text);
      out << (f.quoted ? "'" + value + "'" : value);
    }
    QCOMPARE(out.join('|'), read);
  }

  // A number must fit the given maximum. Leading zeros are accepted, so "001" is 1; a value above
  // the maximum, empty text or any non-digit gives none. isHex accepts either case of letter and
  // refuses empty text.
  void numbers() {
    QCOMPARE(check::at::number("001", 3), std::optional<int>(1));
    QCOMPARE(check::at::number("4", 3), std::optional<int>());
    QCOMPARE(check::at::number("", 3), std::optional<int>());
    QCOMPARE(check::at::number("1x", 99), std::optional<int>());
    QCOMPARE(check::at::number("9999999999", 2000000000), std::optional<int>());
    QVERIFY(check::at::isHex("0aF9") && !check::at::isHex("0g") && !check::at::isHex(""));
  }

  // busyAnswerIn returns the code of a busy SIM answer: 515, 14 or the verbose "SIM busy". Another
  // code, an unfinished line or silence give none, shown here as empty text.
  void busy_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("code");
    QTest::newRow("515 twice") << std::string("\r\n+CME ERROR: 515\r\n\r\n+CME ERROR: 515\r\n") << QString("515");
    QTest::newRow("SIM busy") << std::string("\r\n+CME ERROR: 14\r\n") << QString("14");
    QTest::newRow("verbose") << std::string("\r\n+CME ERROR: SIM busy\r\n") << QString("SIM busy");
    QTest::newRow("not busy") << std::string("\r\n+CME ERROR: 3\r\n") << QString();
    QTest::newRow("not yet whole") << std::string("\r\n+CME ERROR: 51") << QString();
    QTest::newRow("silence") << std::string() << QString();
  }
  void busy() {
    QFETCH(std::string, bytes);
    QFETCH(QString, code);
    QCOMPARE(QString::fromStdString(check::at::busyAnswerIn(bytes).value_or("")), code);
  }

  // After a time-out, the AT that gets back in step counts only its own OK.
  void ownOk_data() {
    // An OK counts only if no answer line comes before it that it could close: a late +CMGR answer
    // with one OK is that answer's, so a second OK is needed. An ERROR, silence or answer lines
    // after the OK leave the check out of step, while an unsolicited report after the OK does not.
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<bool>("inStep");
    QTest::newRow("its OK") << std::string("\r\nOK\r\n") << true;
    QTest::newRow("echo and OK") << std::string("AT\r\r\nOK\r\n") << true;
    QTest::newRow("the late answer's OK only")
        << std::string("\r\n+CMGR: 0,,23\r\n07912618230000F0\r\n\r\nOK\r\n") << false;
    QTest::newRow("the late answer, then its OK")
        << std::string("\r\n+CMGR: 0,,23\r\n07912618230000F0\r\n\r\nOK\r\n\r\nOK\r\n") << true;
    QTest::newRow("late CGMI then OK") << std::string("\r\nhuawei\r\n\r\nOK\r\n\r\nOK\r\n") << true;
    QTest::newRow("an unsolicited line after") << std::string("\r\nOK\r\n\r\n^RSSI:13\r\n") << true;
    QTest::newRow("an error") << std::string("\r\nERROR\r\n") << false;
    QTest::newRow("nothing") << std::string() << false;
    QTest::newRow("answer lines after the OK") << std::string("\r\nOK\r\n\r\nhuawei\r\n") << false;
  }
  void ownOk() {
    QFETCH(std::string, bytes);
    QFETCH(bool, inStep);
    QCOMPARE(check::endsInOwnOk(bytes), inStep);
  }

  // Text up to the limit is kept as is; a 300-character text is cut to its first 256 characters
  // plus " [cut]".
  void keptText() {
    QCOMPARE(check::at::kept("short"), std::string("short"));
    const std::string longText(300, 'x');
    QCOMPARE(check::at::kept(longText), std::string(256, 'x') + " [cut]");
  }
};

QTEST_GUILESS_MAIN(ReaderTest)
#include "test_check_reader.moc"
