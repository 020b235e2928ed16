// The pure rules of the modem link, each a table: port names, baud rate
// and flow control, marker search, deadlines, reply judgement, set-up per
// model, and the test send's clean-up.
#include <QtTest>
#include <set>

#include "modem/ExchangeRules.h"
#include "modem/ReplyBuffer.h"
#include "modem/SmsRules.h"
#include "modem/WorkerRules.h"
#include "platform/PortNames.h"

using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(platform::TComFlowControl)
using OptionalText = std::optional<std::string>;
Q_DECLARE_METATYPE(OptionalText)
const OptionalText kUnset;

using platform::TComFlowControl;

static std::string onLinuxOr(const char* linuxDevice, const char* windowsName) {
#ifdef _WIN32
  (void)linuxDevice;
  return windowsName;
#else
  (void)windowsName;
  return linuxDevice;
#endif
}

class RulesTest : public QObject {
  Q_OBJECT

 private slots:
  // Status panel 2 holds one line: a reply that starts with CR LF must not
  // show as blank, a NUL not as a box.
  void panelText_data() {
    QTest::addColumn<std::string>("received");
    QTest::addColumn<std::string>("panel");
    QTest::newRow("nothing") << std::string() << std::string();
    QTest::newRow("OK framed by CR LF") << std::string("\r\nOK\r\n") << std::string("  OK  ");
    QTest::newRow("echo then OK") << std::string("AT\r\r\nOK\r\n") << std::string("AT   OK  ");
    QTest::newRow("NUL kept visible") << std::string("\0\0OK", 4) << std::string("\\0\\0OK");
    QTest::newRow("prompt") << std::string("\r\n> ") << std::string("  > ");
    QTest::newRow("other bytes as they came") << std::string("\x1a\tA\xe9\x7f") << std::string("\x1a\tA\xe9\x7f");
  }
  void panelText() {
    QFETCH(std::string, received);
    QFETCH(std::string, panel);
    QCOMPARE(modem::panelText(received), panel);
  }

  void portNames_data() {
    QTest::addColumn<std::string>("name");
    QTest::addColumn<OptionalText>("portsDir");  // nothing: KALVORAN_PORTS unset
    QTest::addColumn<std::string>("device");     // empty: opens nothing
    // A good name opens its tty on Linux; on Windows the system opens the
    // name itself, and KALVORAN_PORTS means nothing there.
    QTest::newRow("COM4 unmapped") << std::string("COM4") << kUnset << onLinuxOr("/dev/ttyS3", "COM4");
    QTest::newRow("COM1") << std::string("COM1") << kUnset << onLinuxOr("/dev/ttyS0", "COM1");
    QTest::newRow("COM10") << std::string("COM10") << kUnset << onLinuxOr("/dev/ttyS9", "COM10");
    QTest::newRow("bare COM") << std::string("COM") << kUnset << std::string();
    QTest::newRow("COM0") << std::string("COM0") << kUnset << std::string();
    QTest::newRow("leading zero") << std::string("COM04") << kUnset << std::string();
    QTest::newRow("trailing letter") << std::string("COM3x") << kUnset << std::string();
    QTest::newRow("path") << std::string("COM/../x") << kUnset << std::string();
    QTest::newRow("sign") << std::string("COM-1") << kUnset << std::string();
    QTest::newRow("blank") << std::string("COM 4") << kUnset << std::string();
    QTest::newRow("lower case") << std::string("com4") << kUnset << std::string();
    QTest::newRow("NUL") << std::string("COM4\0", 5) << kUnset << std::string();
    QTest::newRow("huge") << std::string("COM") + std::string(40, '9') << kUnset << std::string();
    QTest::newRow("doubled COM") << std::string("COMCOM4") << kUnset << std::string();
    // A set variable is the whole map, the empty one too: no /dev/ttyS fallback.
    QTest::newRow("COM4, map set but empty") << std::string("COM4") << OptionalText("") << onLinuxOr("", "COM4");
    QTest::newRow("COM1, map set but empty") << std::string("COM1") << OptionalText("") << onLinuxOr("", "COM1");
  }
  void portNames() {
    QFETCH(std::string, name);
    QFETCH(OptionalText, portsDir);
    QFETCH(std::string, device);
    const auto path = platform::devicePathFor(name, portsDir);
    QCOMPARE(path.value_or(std::string()), device);
  }

  // A named ports folder is the whole map: present entries open, others not.
  void portsFolderIsTheWholeMap() {
#ifdef _WIN32
    QSKIP("Windows has no ports folder: the system opens COMn itself");
#endif
    QTemporaryDir dir;
    QVERIFY(QFile::link("/dev/null", dir.path() + "/COM7"));
    const std::string d = dir.path().toStdString();
    QCOMPARE(platform::devicePathFor("COM7", d).value_or(""), d + "/COM7");
    QVERIFY(!platform::devicePathFor("COM8", d));
    QVERIFY(!platform::devicePathFor("COM07", d));
    // The lock goes by the device a link finally names.
    QVERIFY(QFile::link(dir.path() + "/COM7", dir.path() + "/COM9"));
    QCOMPARE(platform::realDevicePath(d + "/COM9").value_or(""), std::string("/dev/null"));
    QVERIFY(QFile::link(dir.path() + "/gone", dir.path() + "/COM5"));
    QVERIFY(platform::devicePathFor("COM5", d));  // listed in the map, leading nowhere
    QVERIFY(!platform::realDevicePath(d + "/COM5"));
  }

  void baudRate_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("rate");
    QTest::newRow("115200") << std::string("115200") << int(platform::br115200);
    QTest::newRow("9600") << std::string("9600") << int(platform::br9600);
    QTest::newRow("57600") << std::string("57600") << int(platform::br9600);
    QTest::newRow("empty") << std::string() << int(platform::br9600);
    QTest::newRow("padded") << std::string(" 115200") << int(platform::br9600);
  }
  void baudRate() {
    QFETCH(std::string, text);
    QFETCH(int, rate);
    QCOMPARE(int(modem::baudRateFor(text)), rate);
  }

  void flowControl_data() {
    TComFlowControl hardware;
    hardware.OutCTSFlow = true;
    hardware.ControlRTS = platform::rtsHandshake;
    const TComFlowControl none;  // every switch off, DTR and RTS off
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<QVariant>("flow");
    const auto v = [](const TComFlowControl& f) { return QVariant::fromValue(f); };
    QTest::newRow("2 hardware") << std::string("2") << true << v(hardware);
    QTest::newRow("1 none") << std::string("1") << true << v(none);
    QTest::newRow("3 none") << std::string("3") << true << v(none);
    QTest::newRow("empty none") << std::string() << true << v(none);
    QTest::newRow("2 with blank none") << std::string("2 ") << true << v(none);
    QTest::newRow("0 keeps") << std::string("0") << false << QVariant();
  }
  void flowControl() {
    QFETCH(std::string, text);
    QFETCH(bool, assigned);
    QFETCH(QVariant, flow);
    const auto result = modem::flowControlFor(text);
    QCOMPARE(result.has_value(), assigned);
    if (assigned) {
      QVERIFY(*result == flow.value<TComFlowControl>());
      QCOMPARE(int(result->ControlDTR), int(platform::dtrDisable));
      QCOMPARE(int(result->XonChar), 17);
      QCOMPARE(int(result->XoffChar), 19);
    }
  }

  void designTimeFlowControl() {
    const TComFlowControl f = TComFlowControl::designTime();
    QVERIFY(f.OutCTSFlow);
    QVERIFY(!f.OutDSRFlow);
    QCOMPARE(int(f.ControlDTR), int(platform::dtrEnable));
    QCOMPARE(int(f.ControlRTS), int(platform::rtsHandshake));
  }

  // The markers are found wherever the arrivals cut them, NUL bytes do not
  // stop the search, and an empty marker never matches.
  void markerScan_data() {
    QTest::addColumn<Strings>("arrivals");
    QTest::addColumn<std::string>("ok");
    QTest::addColumn<std::string>("error");
    QTest::addColumn<int>("endsAt");  // index of the arrival that ends the wait; -1: never
    QTest::newRow("whole") << Strings{"\r\nOK\r\n"} << std::string("OK\r\n") << std::string("ERROR") << 0;
    QTest::newRow("split O|K") << Strings{"\r\nO", "K\r\n"} << std::string("OK\r\n") << std::string("ERROR") << 1;
    QTest::newRow("byte by byte") << Strings{"\r", "\n", "O", "K", "\r", "\n"} << std::string("OK\r\n")
                                  << std::string("ERROR") << 5;
    QTest::newRow("error marker") << Strings{"ERR", "OR\r\n"} << std::string("OK\r\n") << std::string("ERROR") << 1;
    QTest::newRow("NUL before") << Strings{std::string("\0\0", 2), std::string("\0OK\r\n", 5)} << std::string("OK\r\n")
                                << std::string("ERROR") << 1;
    QTest::newRow("NUL inside marker") << Strings{std::string("O\0K\r\n", 5)} << std::string("OK\r\n")
                                       << std::string("ERROR") << -1;
    QTest::newRow("no line feed") << Strings{"OK\r"} << std::string("OK\r\n") << std::string("ERROR") << -1;
    QTest::newRow("lower case") << Strings{"ok\r\n"} << std::string("OK\r\n") << std::string("ERROR") << -1;
    QTest::newRow("empty markers") << Strings{"anything", ""} << std::string() << std::string() << -1;
    QTest::newRow("prompt") << Strings{"\r\n", "> "} << std::string(">") << std::string("ERROR") << 1;
    QTest::newRow("marker after much") << Strings{std::string(5000, 'x'), std::string(3000, 'y') + "OK", "\r\n"}
                                       << std::string("OK\r\n") << std::string("ERROR") << 2;
  }
  void markerScan() {
    QFETCH(Strings, arrivals);
    QFETCH(std::string, ok);
    QFETCH(std::string, error);
    QFETCH(int, endsAt);
    modem::MarkerScan scan;
    std::string buffer;
    int ended = -1;
    for (size_t i = 0; i < arrivals.size(); ++i) {
      buffer += arrivals[i];
      if (scan.found(buffer, ok, error) && ended < 0) ended = static_cast<int>(i);
    }
    QCOMPARE(ended, endsAt);
    scan.reset();
    QVERIFY(!scan.found(std::string(), ok, error));
  }

  // The reply buffer past its limit keeps its latest bytes, and a marker
  // among them, or cut by the limit, still ends the wait (limit 16, keeps 8).
  void boundedReplyBuffer_data() {
    QTest::addColumn<Strings>("arrivals");
    QTest::addColumn<std::string>("buffer");
    QTest::addColumn<int>("endsAt");
    QTest::newRow("within the limit") << Strings{"0123456789", "abcdef"} << std::string("0123456789abcdef") << -1;
    QTest::newRow("past it: the last 8") << Strings{"0123456789", "abcdefg"} << std::string("9abcdefg") << -1;
    QTest::newRow("one arrival past keeps") << Strings{"0123456789abcdefghij"} << std::string("cdefghij") << -1;
    QTest::newRow("marker across the cut") << Strings{"0123456789abcdO", "K\r\n"} << std::string("abcdOK\r\n") << 1;
    QTest::newRow("marker in the kept tail") << Strings{"01234567OK\r\n", "xxxxxxx"} << std::string("\nxxxxxxx") << 0;
    QTest::newRow("a flood, then the marker")
        << Strings{"xxxxxxxxxxxx", "yyyyyyyyyyyy", "zzzzzzzzzzzz", "ERROR"} << std::string("zzzzzzzzERROR") << 3;
  }
  void boundedReplyBuffer() {
    QFETCH(Strings, arrivals);
    QFETCH(std::string, buffer);
    QFETCH(int, endsAt);
    modem::MarkerScan scan;
    std::string held;
    int ended = -1;
    for (size_t i = 0; i < arrivals.size(); ++i) {
      modem::appendWithinLimit(held, arrivals[i], 16, 8);
      QVERIFY(held.size() <= 16);
      if (scan.found(held, "OK\r\n", "ERROR") && ended < 0) ended = static_cast<int>(i);
    }
    QCOMPARE(held, buffer);
    QCOMPARE(ended, endsAt);
  }

  // A deadline T ahead passes at the end of the whole second T after the
  // present one: T + 1 - f seconds after it was fixed.
  void deadlines_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("millisIntoSecond");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("2 s at x.700") << 2 << 700 << 2300;
    QTest::newRow("2 s at x.000") << 2 << 0 << 3000;
    QTest::newRow("2 s at x.999") << 2 << 999 << 2001;
    QTest::newRow("5 s at x.500") << 5 << 500 << 5500;
    QTest::newRow("10 s at x.250") << 10 << 250 << 10750;
    QTest::newRow("20 s at x.000") << 20 << 0 << 21000;
  }
  void deadlines() {
    QFETCH(int, seconds);
    QFETCH(int, millisIntoSecond);
    QFETCH(int, expectedMs);
    const platform::WallTime wall =
        std::chrono::system_clock::from_time_t(1766000000) + std::chrono::milliseconds(millisIntoSecond);
    const modem::SteadyTime now{};
    const auto d = modem::deadlineAfter(seconds, now, wall);
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(d - now).count(), (long long)expectedMs);
    const auto both = modem::fixDeadlines(seconds, now, wall);
    QCOMPARE(both.reply, d);
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(both.noReply - now).count(),
             (long long)(11000 - millisIntoSecond));
  }

  void noReply_data() {
    QTest::addColumn<std::string>("buffer");
    QTest::addColumn<bool>("noReply");
    QTest::newRow("empty") << std::string() << true;
    QTest::newRow("NUL first") << std::string("\0OK", 3) << true;
    QTest::newRow("text") << std::string("x") << false;
    QTest::newRow("NUL later") << std::string("x\0", 2) << false;
  }
  void noReply() {
    QFETCH(std::string, buffer);
    QFETCH(bool, noReply);
    QCOMPARE(modem::looksLikeNoReply(buffer), noReply);
  }

  void echoJudgement_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<bool>("bad");
    QTest::newRow("OK") << std::string("\r\nOK\r\n") << false;
    QTest::newRow("echo then OK") << std::string("ATE0\r\r\nOK\r\n") << false;
    QTest::newRow("empty") << std::string() << true;
    QTest::newRow("CR LF only") << std::string("\r\n") << true;
    QTest::newRow("controls and blanks") << std::string("\0 \t\r\n \x1f", 7) << true;
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << true;
    QTest::newRow("OK and ERROR") << std::string("OK ERROR") << true;
    QTest::newRow("lower error is text") << std::string("error") << false;
    QTest::newRow("garbage") << std::string("\xff") << false;
    QTest::newRow("DEL") << std::string("\x7f") << false;
  }
  void echoJudgement() {
    QFETCH(std::string, reply);
    QFETCH(bool, bad);
    QCOMPARE(modem::isBadEchoReply(reply), bad);
  }

  void verdicts_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<std::string>("verdict");
    QTest::newRow("OK") << std::string("\r\nOK\r\n") << std::string("SUCCESS\r\n");
    QTest::newRow("OK without LF") << std::string("OK\r") << std::string("SUCCESS\r\n");
    QTest::newRow("OK and ERROR") << std::string("ERROR OK") << std::string("SUCCESS\r\n");
    QTest::newRow("lower ok") << std::string("\r\nok\r\n") << std::string("FAILED\r\n");
    QTest::newRow("ERROR") << std::string("\r\nERROR\r\n") << std::string("FAILED\r\n");
    QTest::newRow("nothing") << std::string() << std::string("FAILED\r\n");
  }
  void verdicts() {
    QFETCH(std::string, reply);
    QFETCH(std::string, verdict);
    QCOMPARE(modem::verdictFor(reply), verdict);
  }

  void setupCommands_data() {
    QTest::addColumn<std::string>("model");
    QTest::addColumn<Strings>("commands");  // command and time-out, "cmd|s"
    const Strings third = {"AT+CMGF=0\r|2", "AT+STSF=2,\"5FFFFFFF7F\"\r|2", "AT+STSF=1\r|5", "AT+CNMI=0,1,0,0,0\r|2",
                           "AT+CUSD=1\r|5"};
    QTest::newRow("NOKCDMA_6235") << std::string("NOKCDMA_6235") << Strings{};
    QTest::newRow("SIEMENS") << std::string("SIEMENS")
                             << Strings{"AT+CMGF=0\r|2", "AT+CNMI = 1,1,0,2\r|2", "AT+CMEC=2\r|2", "AT+CSMS=0\r|2"};
    QTest::newRow("WAVECOM") << std::string("WAVECOM") << third;
    QTest::newRow("empty") << std::string() << third;
    QTest::newRow("typed") << std::string("HUAWEI E173") << third;
    QTest::newRow("near miss") << std::string("SIEMENS ") << third;
  }
  void setupCommands() {
    QFETCH(std::string, model);
    QFETCH(Strings, commands);
    Strings got;
    for (const auto& s : modem::setupCommandsFor(model)) got.push_back(s.command + "|" + std::to_string(s.timeOut));
    QCOMPARE(got, commands);
  }

  void numberCleanUp_data() {
    QTest::addColumn<std::string>("number");
    QTest::addColumn<std::string>("cleaned");
    QTest::addColumn<bool>("passes");
    QTest::newRow("+62 with blanks") << std::string("+62 812 345") << std::string("0812345") << true;
    QTest::newRow("blanks inside prefix") << std::string("+ 6 2 81") << std::string("081") << true;
    QTest::newRow("0062 unchanged") << std::string("0062812") << std::string("0062812") << true;
    QTest::newRow("62 unchanged") << std::string("62812") << std::string("62812") << true;
    QTest::newRow("two prefixes") << std::string("+62+62") << std::string("00") << true;
    QTest::newRow("hyphen") << std::string("0812-345") << std::string("0812-345") << false;
    QTest::newRow("tab") << std::string("0812\t345") << std::string("0812\t345") << false;
    QTest::newRow("letter") << std::string("08a") << std::string("08a") << false;
    QTest::newRow("bare plus") << std::string("+1555") << std::string("+1555") << false;
    QTest::newRow("empty") << std::string() << std::string() << true;
    QTest::newRow("high byte") << std::string("08\xb2") << std::string("08\xb2") << false;
  }
  void numberCleanUp() {
    QFETCH(std::string, number);
    QFETCH(std::string, cleaned);
    QFETCH(bool, passes);
    QCOMPARE(modem::cleanNumber(number), cleaned);
    QCOMPARE(modem::isDigitsOnly(cleaned), passes);
  }

  void textCleanUp() {
    QCOMPARE(modem::cleanText("a\r\nb"), std::string("a\rb"));
    QCOMPARE(modem::cleanText("a\rb\nc\n\r"), std::string("a\rb\nc\n\r"));
    QCOMPARE(modem::cleanText("\r\r\n\n"), std::string("\r\r\n"));
  }

  // A send other than the window's may ask for no status report: only
  // TP-SRR goes, behind a service-centre field of any length.
  void withoutReportRequest_data() {
    QTest::addColumn<std::string>("pdu");
    QTest::addColumn<std::string>("cleared");
    QTest::newRow("the window's single part")
        << std::string("0031000A918021436587000AA0361F118") << std::string("0011000A918021436587000AA0361F118");
    QTest::newRow("the window's part with a header") << std::string("0071000A91802143658700AA0A0608040007020178")
                                                     << std::string("0051000A91802143658700AA0A0608040007020178");
    QTest::newRow("a service-centre field first")
        << std::string("07912618010000F031000A9180") << std::string("07912618010000F011000A9180");
    QTest::newRow("no report asked for") << std::string("0011000A9180") << std::string("0011000A9180");
    QTest::newRow("too short to hold the first octet") << std::string("00") << std::string("00");
  }
  void withoutReportRequest() {
    QFETCH(std::string, pdu);
    QFETCH(std::string, cleared);
    QCOMPARE(modem::withoutReportRequest(pdu), cleared);
  }

  void tpduLength() {
    QCOMPARE(modem::tpduLength(std::string(196, 'A')), 97);
    QCOMPARE(modem::tpduLength(std::string(34, 'A')), 16);
    QCOMPARE(modem::tpduLength(std::string(2 * 40 + 2, 'A')), 40);
  }

  void fixedTestValues() {
    const std::string number = modem::kTestNumber, text = modem::kTestText;
    QCOMPARE(number.size(), size_t(10));
    QVERIFY(number.rfind("08", 0) == 0);
    QVERIFY(modem::isDigitsOnly(number));
    QCOMPARE(text.size(), size_t(95));
    QCOMPARE(text.back(), ' ');
    for (char c : text) QVERIFY((c >= 'a' && c <= 'z') || c == ' ');
  }

  // Uniform over 1..79: never 0 or 80, and every value turns up.
  void referenceRange() {
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
      const int r = modem::drawReference();
      QVERIFY2(r >= 1 && r <= 79, qPrintable(QString::number(r)));
      seen.insert(r);
    }
    QCOMPARE(seen.size(), size_t(79));
  }
};

QTEST_MAIN(RulesTest)
#include "test_rules.moc"
