// The virtual modem engine, driven from the slave side of its pty with plain
// POSIX calls, as a serial program would.
#include "tools/modemsim/VirtualModem.h"

#include "PtyClient.h"
#include "Printable.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using modemsim::Options;
using modemsim::Reply;
using modemsim::VirtualModem;
using ptyclient::Client;
using ptyclient::Clock;
using ptyclient::exists;
using ptyclient::linkTarget;
using ptyclient::msSince;
using ptyclient::nodeGone;
using ptyclient::NodeStamp;
using ptyclient::nodeStamp;

// Drives the virtual modem from the client side of its pseudo-terminal, writing raw bytes and
// checking each reply byte for byte against the modem's own records in commands(), sent(),
// transcript() and arrivals(). Every test builds its own modem from Options through started(), so
// message references, echo state and records start fresh each time. Only the temporary directory,
// which holds the named links, is shared across tests. The groups cover echo and line framing,
// AT+CMGS length checks, chosen errors, responder overrides and delays, how reply bytes are
// written out, and finally hang-up, unplug and link handling. Q_DECLARE_METATYPE lets std::string
// be a QTest data column type.
Q_DECLARE_METATYPE(std::string)

namespace {

// Result codes framed with CR LF on both sides: OK is 6 bytes and ERR is 9, which is where the
// byte counts passed to exchange() below come from.
const std::string OK = "\r\nOK\r\n";
const std::string ERR = "\r\nERROR\r\n";
// The prompt has no trailing CR LF, so reading PROMPT.size() (4) bytes stops right where the
// message body is to be written.
const std::string PROMPT = "\r\n> ";
// Ends a message body; the tests use ESC (0x1B) instead to cancel one.
const std::string CTRL_Z = "\x1A";

// A real SMS-SUBMIT ("hello" to 0812345678), and the fixed test message's
// size: 196 hex digits announced as 97.
const std::string HELLO_PDU = "0011000A8180214365870000AA05E8329BFD06";
const std::string LONG_PDU = "00" + std::string(194, 'A');

// Counts the hex digit pairs after the first pair and adds delta to get a deliberately wrong
// length. For example, HELLO_PDU has 38 digits, so (38 - 2) / 2 = 18 and the line is
// "AT+CMGS=18\r". The cast to int comes before the delta, so a negative delta cannot wrap the
// unsigned size.
std::string announcement(const std::string& pdu, int delta = 0) {
  return "AT+CMGS=" + std::to_string(static_cast<int>((pdu.size() - 2) / 2) + delta) + "\r";
}

// Reads exactly the expected number of bytes, then a short while more, so
// that a test sees both a wrong reply and any extra bytes after a right one.
std::string exchange(Client& client, const std::string& command, size_t expectedSize, int timeoutMs = 2000) {
  // Returns a marker instead of bytes, so a failed write shows up as a QCOMPARE mismatch rather
  // than as a read timeout.
  if (!client.write(command)) return "<write failed>";
  std::string got = client.readCount(expectedSize, timeoutMs);
  // Any bytes that arrive in this 40 ms tail make the caller's comparison fail, which is how
  // unwanted extra output is caught.
  got += client.readFor(40);
  return got;
}

}  // namespace

// Each private slot is one test run by QTEST_GUILESS_MAIN; a slot ending in _data supplies the
// rows for the slot of the same name, which reads them with QFETCH.
class TestModemsimEngine : public QObject {
  Q_OBJECT

 private:
  // Created once for the whole test object and holds every named link; each test picks its own
  // link name so that tests do not collide.
  QTemporaryDir FDir;

  // Only builds a path inside FDir; it creates nothing on disk.
  std::string link(const char* name) const { return FDir.filePath(name).toStdString(); }

  // Still returns the modem after a failed start, after only a warning, so the failure shows up in
  // the test's own checks that follow. With an empty linkPath no named link is made, and tests
  // open slavePath() directly.
  static std::unique_ptr<VirtualModem> started(Options options, const std::string& linkPath = {}) {
    auto modem = std::make_unique<VirtualModem>(std::move(options));
    if (!modem->start(linkPath)) qWarning("start failed: %s", modem->errorText().c_str());
    return modem;
  }

  // With echo off, replies can be compared without the command bytes in front of them.
  static Options noEcho() {
    Options o;
    o.echo = false;
    return o;
  }

 private slots:
  // Runs once before all tests; every link() path depends on this directory.
  void initTestCase() { QVERIFY(FDir.isValid()); }

  // ---- echo and framing -------------------------------------------------

  void echoIsOnUntilAte0AndBackWithAte1() {
    // ATE0 is still echoed (3 + 6 and 5 + 6 bytes), because echo changes only after that command
    // is handled; the ATE1 answer is likewise unechoed, and echo resumes with the next command.
    auto modem = started({});
    Client client(modem->slavePath());
    QVERIFY(client.isOpen());
    QCOMPARE(exchange(client, "AT\r", 9), std::string("AT\r" + OK));
    QCOMPARE(exchange(client, "ATE0\r", 11), std::string("ATE0\r" + OK));
    QCOMPARE(exchange(client, "AT\r", 6), OK);
    QCOMPARE(exchange(client, "ATE1\r", 6), OK);
    QCOMPARE(exchange(client, "AT\r", 9), std::string("AT\r" + OK));
    // Each command is recorded with its CR, including the echo-switching ones.
    QCOMPARE(modem->commands(), (std::vector<std::string>{"AT\r", "ATE0\r", "AT\r", "ATE1\r", "AT\r"}));
    // sent() holds every byte written to the client, echoes included, in order.
    QCOMPARE(modem->sent(), std::string("AT\r" + OK + "ATE0\r" + OK + OK + OK + "AT\r" + OK));
  }

  void echoComesAsEachByteArrives() {
    auto modem = started({});
    Client client(modem->slavePath());
    QVERIFY(client.write("A"));
    // Reading each byte back on its own shows the echo goes out per byte read, not per finished
    // line.
    QCOMPARE(client.readCount(1, 1000), std::string("A"));
    QVERIFY(client.write("T"));
    QCOMPARE(client.readCount(1, 1000), std::string("T"));
    QCOMPARE(client.readFor(60), std::string());  // no answer before the "\r"
    // The CR echo plus OK is 1 + 6 = 7 bytes.
    QCOMPARE(exchange(client, "\r", 7), std::string("\r" + OK));
  }

  void echoOffFromTheStart() {
    // With echo off from the start, the ATE1 answer is not echoed, but the AT after it is.
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, "AT\r", 6), OK);
    QCOMPARE(exchange(client, "ATE1\r", 6), OK);
    QCOMPARE(exchange(client, "AT\r", 9), std::string("AT\r" + OK));
  }

  // The columns are the bytes written, the single line expected in commands(), and the full reply.
  // The recorded line differs only where a LF appears, because a LF around a command is dropped.
  // Blanks around "=" are accepted for CNMI. Non-AT text, high bytes, an embedded NUL and an
  // AT+CMGS without a positive number all get ERROR but are still recorded verbatim.
  void framing_data() {
    QTest::addColumn<std::string>("command");
    QTest::addColumn<std::string>("recorded");
    QTest::addColumn<std::string>("reply");

    QTest::newRow("AT") << std::string("AT\r") << std::string("AT\r") << OK;
    QTest::newRow("lower case at") << std::string("at\r") << std::string("at\r") << OK;
    QTest::newRow("line feed ignored") << std::string("AT\r\n") << std::string("AT\r") << OK;
    QTest::newRow("leading line feed") << std::string("\nAT\r") << std::string("AT\r") << OK;
    QTest::newRow("PDU mode") << std::string("AT+CMGF=0\r") << std::string("AT+CMGF=0\r") << OK;
    QTest::newRow("text mode") << std::string("AT+CMGF=1\r") << std::string("AT+CMGF=1\r") << OK;
    QTest::newRow("CNMI") << std::string("AT+CNMI=2,1,0,0,0\r") << std::string("AT+CNMI=2,1,0,0,0\r") << OK;
    QTest::newRow("CNMI blanks") << std::string("AT+CNMI = 2,1,0,0,1\r") << std::string("AT+CNMI = 2,1,0,0,1\r") << OK;
    QTest::newRow("CNMI blank before") << std::string("AT+CNMI =1,1\r") << std::string("AT+CNMI =1,1\r") << OK;
    QTest::newRow("CMEC") << std::string("AT+CMEC=2,0,0\r") << std::string("AT+CMEC=2,0,0\r") << OK;
    QTest::newRow("CSMS") << std::string("AT+CSMS=0\r") << std::string("AT+CSMS=0\r") << OK;
    QTest::newRow("STSF") << std::string("AT+STSF=1\r") << std::string("AT+STSF=1\r") << OK;
    QTest::newRow("CUSD") << std::string("AT+CUSD=1\r") << std::string("AT+CUSD=1\r") << OK;
    QTest::newRow("CMGL test form") << std::string("AT+CMGL=?\r") << std::string("AT+CMGL=?\r")
                                    << std::string("\r\n+CMGL: (0-4)\r\n" + OK);
    QTest::newRow("CMGS test form") << std::string("AT+CMGS=?\r") << std::string("AT+CMGS=?\r") << OK;
    QTest::newRow("other test form") << std::string("AT+CPMS=?\r") << std::string("AT+CPMS=?\r") << OK;
    QTest::newRow("bad CMGF") << std::string("AT+CMGF=2\r") << std::string("AT+CMGF=2\r") << ERR;
    QTest::newRow("unknown") << std::string("ATD0812345678;\r") << std::string("ATD0812345678;\r") << ERR;
    QTest::newRow("not AT") << std::string("hello\r") << std::string("hello\r") << ERR;
    QTest::newRow("high bytes") << std::string("\x80\xff\r") << std::string("\x80\xff\r") << ERR;
    // The explicit length of 4 keeps the NUL and the CR; without it the string would stop at the
    // NUL.
    QTest::newRow("NUL inside") << std::string("AT\0\r", 4) << std::string("AT\0\r", 4) << ERR;
    QTest::newRow("CMGS no value") << std::string("AT+CMGS\r") << std::string("AT+CMGS\r") << ERR;
    QTest::newRow("CMGS not a number") << std::string("AT+CMGS=x1\r") << std::string("AT+CMGS=x1\r") << ERR;
    QTest::newRow("CMGS zero") << std::string("AT+CMGS=0\r") << std::string("AT+CMGS=0\r") << ERR;
  }

  // transcript() keeps the raw bytes exactly as read, including the LF that commands() drops;
  // since each row has its own modem, commands() holds exactly one entry.
  void framing() {
    QFETCH(std::string, command);
    QFETCH(std::string, recorded);
    QFETCH(std::string, reply);
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, command, reply.size()), reply);
    QCOMPARE(modem->commands(), std::vector<std::string>{recorded});
    QCOMPARE(modem->transcript(), command);
  }

  // Lone CR and LF bytes make empty lines that go into the transcript only. The 150 ms read shows
  // they get no reply, and commands() then holds just the AT.
  void emptyLinesAreNeitherRecordedNorAnswered() {
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    QVERIFY(client.write("\r\r\n\r"));
    QCOMPARE(client.readFor(150), std::string());
    QCOMPARE(exchange(client, "AT\r", 6), OK);
    QCOMPARE(modem->commands(), std::vector<std::string>{"AT\r"});
    QCOMPARE(modem->transcript(), std::string("\r\r\n\rAT\r"));
  }

  // Three commands in one write get 9 + 11 + 6 bytes. The third AT is not echoed, which shows each
  // line is handled in turn before the next is read.
  void commandsInOneWriteAreAnsweredInOrder() {
    auto modem = started({});
    Client client(modem->slavePath());
    const std::string expected = "AT\r" + OK + "ATE0\r" + OK + OK;
    QCOMPARE(exchange(client, "AT\rATE0\rAT\r", expected.size()), expected);
    QCOMPARE(modem->commands(), (std::vector<std::string>{"AT\r", "ATE0\r", "AT\r"}));
  }

  // ---- AT+CMGS ---------------------------------------------------------

  void submitChecksTheAnnouncedLength_data() {
    // announced is the length the client claims; hello works out to 18. Every accepted row expects
    // reference 1 because each row starts a new modem. The rejected bodies are off by one in
    // length, an odd digit count, a non-hex G, a blank, and an empty body announced as 1.
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("announced");
    QTest::addColumn<std::string>("reply");

    const int hello = static_cast<int>((HELLO_PDU.size() - 2) / 2);
    const std::string accepted = "\r\n+CMGS: 1\r\n" + OK;
    std::string lower = HELLO_PDU;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);

    QTest::newRow("length matches") << HELLO_PDU << hello << accepted;
    QTest::newRow("lower-case hex") << lower << hello << accepted;
    QTest::newRow("fixed test size 97") << LONG_PDU << 97 << accepted;
    QTest::newRow("announced one more") << HELLO_PDU << hello + 1 << ERR;
    QTest::newRow("announced one less") << HELLO_PDU << hello - 1 << ERR;
    QTest::newRow("odd digit count") << HELLO_PDU + "0" << hello << ERR;
    QTest::newRow("not hex") << std::string("0011000A81802143658700G0AA05E8329BFD06") << hello << ERR;
    QTest::newRow("blank inside") << std::string("0011000A8180214365870 00AA05E8329BFD06") << hello << ERR;
    QTest::newRow("empty body") << std::string() << 1 << ERR;
  }

  // The body line, ending in CTRL_Z, is recorded as one command after the announcement. The final
  // AT shows the modem is back in command mode whether the body was accepted or rejected.
  void submitChecksTheAnnouncedLength() {
    QFETCH(std::string, body);
    QFETCH(int, announced);
    QFETCH(std::string, reply);
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    const std::string announce = "AT+CMGS=" + std::to_string(announced) + "\r";
    QCOMPARE(exchange(client, announce, PROMPT.size()), PROMPT);
    QCOMPARE(exchange(client, body + CTRL_Z, reply.size()), reply);
    QCOMPARE(modem->commands(), (std::vector<std::string>{announce, body + CTRL_Z}));
    // Back in command mode either way.
    QCOMPARE(exchange(client, "AT\r", 6), OK);
  }

  // With echo on, the announcement is echoed before the prompt, and the body with its CTRL_Z is
  // echoed before the +CMGS reply.
  void submitWithEchoEchoesTheBody() {
    auto modem = started({});
    Client client(modem->slavePath());
    const std::string announce = announcement(HELLO_PDU);
    QCOMPARE(exchange(client, announce, announce.size() + PROMPT.size()), announce + PROMPT);
    const std::string expected = HELLO_PDU + CTRL_Z + "\r\n+CMGS: 1\r\n" + OK;
    QCOMPARE(exchange(client, HELLO_PDU + CTRL_Z, expected.size()), expected);
  }

  // The reference goes from 1 to 2 even though a wrong-length send (ERROR) and an ESC-cancelled
  // send (plain OK) came in between, so only accepted sends advance it.
  void messageReferenceCountsUpOnlyOnSuccess() {
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    const std::string announce = announcement(HELLO_PDU);
    const std::string wrong = announcement(HELLO_PDU, 3);
    const struct {
      std::string announce;
      std::string body;
      std::string reply;
    } steps[] = {
        {announce, HELLO_PDU + CTRL_Z, "\r\n+CMGS: 1\r\n" + OK},
        {wrong, HELLO_PDU + CTRL_Z, ERR},
        {announce, HELLO_PDU + "\x1B", OK},  // ESC cancels: nothing sent
        {announce, HELLO_PDU + CTRL_Z, "\r\n+CMGS: 2\r\n" + OK},
    };
    for (const auto& step : steps) {
      QCOMPARE(exchange(client, step.announce, PROMPT.size()), PROMPT);
      QCOMPARE(exchange(client, step.body, step.reply.size()), step.reply);
    }
    // Four steps of announcement plus body make 8 commands; index 5 is the third step's body,
    // recorded with its ESC.
    QCOMPARE(modem->commands().size(), size_t(8));
    QCOMPARE(modem->commands()[5], HELLO_PDU + "\x1B");
  }

  // After AT+CMGF=1, a quoted number is accepted and the body is plain text. After switching back
  // with AT+CMGF=0, the same quoted announcement gets ERROR instead of a prompt.
  void textModeTakesTheBodyAsItIs() {
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, "AT+CMGF=1\r", 6), OK);
    QCOMPARE(exchange(client, "AT+CMGS=\"0812345678\"\r", PROMPT.size()), PROMPT);
    const std::string reply = "\r\n+CMGS: 1\r\n" + OK;
    QCOMPARE(exchange(client, "hello there" + CTRL_Z, reply.size()), reply);
    QCOMPARE(exchange(client, "AT+CMGF=0\r", 6), OK);
    QCOMPARE(exchange(client, "AT+CMGS=\"0812345678\"\r", ERR.size()), ERR);
  }

  // ---- chosen errors -----------------------------------------------------

  void errorCommandsMatchTheExactText_data() {
    QTest::addColumn<std::string>("command");
    QTest::addColumn<std::string>("reply");
    QTest::newRow("listed test form") << std::string("AT+CMGL=?\r") << ERR;
    QTest::newRow("listed set-up") << std::string("AT+CNMI=2,1,0,0,0\r") << ERR;
    QTest::newRow("same with blanks") << std::string("AT+CNMI = 2,1,0,0,0\r") << OK;
    QTest::newRow("other parameters") << std::string("AT+CNMI=2,1,0,0,1\r") << OK;
    QTest::newRow("unlisted") << std::string("AT\r") << OK;
    QTest::newRow("listed announcement") << std::string("AT+CMGS=97\r") << ERR;
  }

  void errorCommandsMatchTheExactText() {
    QFETCH(std::string, command);
    QFETCH(std::string, reply);
    Options o = noEcho();
    // The entries carry no CR; they are compared against the command line without its terminator.
    o.errorCommands = {"AT+CMGL=?", "AT+CNMI=2,1,0,0,0", "AT+CMGS=97"};
    auto modem = started(o);
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, command, reply.size()), reply);
  }

  void errorToEveryCommand() {
    Options o;
    // "*" answers every command with ERROR, even the AT+CMGS=? test form that otherwise gets OK.
    o.errorCommands = {"*"};
    auto modem = started(o);
    Client client(modem->slavePath());
    // ERROR to ATE0 leaves the echo on.
    QCOMPARE(exchange(client, "ATE0\r", 5 + ERR.size()), "ATE0\r" + ERR);
    QCOMPARE(exchange(client, "AT\r", 3 + ERR.size()), "AT\r" + ERR);
    QCOMPARE(exchange(client, "AT+CMGS=?\r", 10 + ERR.size()), "AT+CMGS=?\r" + ERR);
  }

  void bodyAfterARejectedAnnouncementIsACommand() {
    Options o = noEcho();
    o.errorCommands = {"AT+CMGS=97"};
    auto modem = started(o);
    Client client(modem->slavePath());
    // Because the announcement was rejected, the modem never enters body mode.
    QCOMPARE(exchange(client, "AT+CMGS=97\r", ERR.size()), ERR);
    // The PDU is then read as an ordinary command line, ended by CTRL_Z, recorded verbatim and
    // answered ERROR; a plain AT afterwards still gets OK.
    QCOMPARE(exchange(client, LONG_PDU + CTRL_Z, ERR.size()), ERR);
    QCOMPARE(modem->commands(), (std::vector<std::string>{"AT+CMGS=97\r", LONG_PDU + CTRL_Z}));
    QCOMPARE(exchange(client, "AT\r", 6), OK);
  }

  void responderDecidesForTheStrayBody() {
    Options o = noEcho();
    o.errorCommands = {"AT+CMGS=97"};
    // The responder is given the stray line without its CTRL_Z, just as ordinary commands come
    // without their CR, so it can match LONG_PDU itself.
    o.responder = [](const std::string& command, int) -> std::optional<Reply> {
      if (command == LONG_PDU) return Reply{"\r\n+CMGS: 42\r\n" + OK};
      return std::nullopt;
    };
    auto modem = started(o);
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, "AT+CMGS=97\r", ERR.size()), ERR);
    const std::string reply = "\r\n+CMGS: 42\r\n" + OK;
    QCOMPARE(exchange(client, LONG_PDU + CTRL_Z, reply.size()), reply);
  }

  // ---- responder and timing ----------------------------------------------

  void responderOverridesChosenCommands() {
    // seenMutex guards seen because the modem invokes the responder while the test thread later
    // reads the vector.
    std::mutex seenMutex;
    std::vector<std::pair<std::string, int>> seen;
    Options o = noEcho();
    // Called for every command with its text minus the CR and a zero-based index over all
    // commands; returning nullopt keeps the modem's own answer.
    o.responder = [&](const std::string& command, int index) -> std::optional<Reply> {
      {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.emplace_back(command, index);
      }
      // Index 1 is the second AT, so only that one gets the lower-case answer.
      if (index == 1) return Reply{"\r\nok\r\n"};
      // The reply text is sent exactly as given, even an unterminated 5-byte "\r\nOK\r".
      if (command == "AT+CMGF=0") return Reply{"\r\nOK\r"};
      // An empty reply sends nothing at all, yet the command still takes index 3 and the next AT
      // is answered normally.
      if (command == "AT+CNMI=1") return Reply{""};  // no answer at all
      return std::nullopt;
    };
    auto modem = started(o);
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, "AT\r", 6), OK);
    QCOMPARE(exchange(client, "AT\r", 6), std::string("\r\nok\r\n"));
    QCOMPARE(exchange(client, "AT+CMGF=0\r", 5), std::string("\r\nOK\r"));
    QVERIFY(client.write("AT+CNMI=1\r"));
    QCOMPARE(client.readFor(150), std::string());
    QCOMPARE(exchange(client, "AT\r", 6), OK);
    std::lock_guard<std::mutex> lock(seenMutex);
    QCOMPARE(seen, (std::vector<std::pair<std::string, int>>{
                       {"AT", 0}, {"AT", 1}, {"AT+CMGF=0", 2}, {"AT+CNMI=1", 3}, {"AT", 4}}));
  }

  void responderPromptWaitsForTheBody() {
    Options o = noEcho();
    o.responder = [](const std::string& command, int) -> std::optional<Reply> {
      // The second Reply field is a delay in ms. Even after the delay the prompt starts body mode,
      // so the PDU that follows gets +CMGS: 1; 18 matches HELLO_PDU's announced length.
      if (command == "AT+CMGS=18") return Reply{PROMPT, 150};
      return std::nullopt;
    };
    auto modem = started(o);
    Client client(modem->slavePath());
    const auto start = Clock::now();
    QCOMPARE(exchange(client, "AT+CMGS=18\r", PROMPT.size()), PROMPT);
    QVERIFY(msSince(start) >= 150);
    const std::string reply = "\r\n+CMGS: 1\r\n" + OK;
    QCOMPARE(exchange(client, HELLO_PDU + CTRL_Z, reply.size()), reply);
  }

  void replyDelayHoldsTheAnswerNotTheEcho() {
    Options o;
    // replyDelayMs holds back only the answer. The echo must arrive at least 100 ms before OK to
    // show it was not delayed along with it.
    o.replyDelayMs = 200;
    o.responder = [](const std::string& command, int) -> std::optional<Reply> {
      if (command == "ATE0") return Reply{OK, 150};  // added to the modem's own delay
      return std::nullopt;
    };
    auto modem = started(o);
    Client client(modem->slavePath());

    auto start = Clock::now();
    QVERIFY(client.write("AT\r"));
    QCOMPARE(client.readCount(3, 1000), std::string("AT\r"));
    const int echoMs = msSince(start);
    QCOMPARE(client.readCount(OK.size(), 2000), OK);
    const int replyMs = msSince(start);
    QVERIFY2(replyMs >= 200, qPrintable(QString::number(replyMs)));
    QVERIFY2(echoMs < replyMs - 100, qPrintable(QString("%1 %2").arg(echoMs).arg(replyMs)));

    start = Clock::now();
    QCOMPARE(exchange(client, "ATE0\r", 5 + OK.size()), "ATE0\r" + OK);
    // The modem's 200 ms plus the responder's 150 ms gives at least 350 ms.
    QVERIFY(msSince(start) >= 350);
  }

  // The first answer is delayed 300 ms. The second command, written meanwhile, must not have its
  // echo jump ahead of that OK, so the expected order is OK, echo, OK.
  void lateAnswerComesBeforeTheNextCommandsEcho() {
    Options o;
    o.responder = [](const std::string&, int index) -> std::optional<Reply> {
      if (index == 0) return Reply{OK, 300};
      return std::nullopt;
    };
    auto modem = started(o);
    Client client(modem->slavePath());
    QVERIFY(client.write("AT\r"));
    QCOMPARE(client.readCount(3, 1000), std::string("AT\r"));
    QVERIFY(client.write("AT+CMGF=0\r"));  // sent while the first answer is still due
    const std::string expected = OK + "AT+CMGF=0\r" + OK;
    QCOMPARE(client.readCount(expected.size(), 2000), expected);
    // The second command was stamped when it arrived, not after the delay.
    const auto arrivals = modem->arrivals();
    QVERIFY(arrivals.size() >= 2);
    // The last read must end with the second command's CR, so its stamp is the time that command
    // arrived.
    QCOMPARE(arrivals.back().bytes.back(), '\r');
    const auto sentAt = std::chrono::duration_cast<std::chrono::milliseconds>(arrivals.back().at - arrivals.front().at);
    // Under 250 ms, which is less than the 300 ms delay, shows the stamp was taken on reading, not
    // when the command was handled.
    QVERIFY2(sentAt.count() < 250, qPrintable(QString::number(sentAt.count())));
  }

  // One arrival per read, here one per command write; the 120 ms sleep must show between the
  // stamps. The transcript is exactly the arrivals joined in order.
  void arrivalsStampEachRead() {
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    const auto before = Clock::now();
    QCOMPARE(exchange(client, "AT\r", 6), OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    QCOMPARE(exchange(client, "AT+CMGF=0\r", 6), OK);
    const auto arrivals = modem->arrivals();
    QCOMPARE(arrivals.size(), size_t(2));
    QCOMPARE(arrivals[0].bytes, std::string("AT\r"));
    QCOMPARE(arrivals[1].bytes, std::string("AT+CMGF=0\r"));
    QVERIFY(arrivals[0].at >= before);
    QVERIFY(arrivals[1].at - arrivals[0].at >= std::chrono::milliseconds(120));
    QCOMPARE(modem->transcript(), arrivals[0].bytes + arrivals[1].bytes);
  }

  // ---- how the bytes go out ----------------------------------------------

  void splitRepliesComeInSmallWrites_data() {
    // splitBytes 0 means one write. gapMs is the pause between writes, and leadingNul puts a NUL
    // byte before the reply, which sent() also records.
    QTest::addColumn<int>("splitBytes");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("leadingNul");
    QTest::addColumn<std::string>("reply");
    QTest::newRow("single bytes") << 1 << 25 << false << OK;
    QTest::newRow("single bytes, NUL first") << 1 << 25 << true << std::string(1, '\0') + OK;
    QTest::newRow("pairs") << 2 << 40 << false << OK;
    QTest::newRow("NUL first, one write") << 0 << 0 << true << std::string(1, '\0') + OK;
  }

  void splitRepliesComeInSmallWrites() {
    QFETCH(int, splitBytes);
    QFETCH(int, gapMs);
    QFETCH(bool, leadingNul);
    QFETCH(std::string, reply);
    Options o = noEcho();
    o.splitBytes = splitBytes;
    o.splitGapMs = gapMs;
    o.leadingNul = leadingNul;
    auto modem = started(o);
    Client client(modem->slavePath());
    QVERIFY(client.write("AT\r"));
    QCOMPARE(client.readCount(reply.size(), 3000), reply);
    QCOMPARE(client.readFor(60), std::string());
    QCOMPARE(modem->sent(), reply);
    if (splitBytes > 0) {
      const auto& chunks = client.chunks();
      // The number of writes is the reply size divided by splitBytes, rounded up. For example, a
      // 6-byte OK in pairs is 3 writes, in single bytes 6, and 7 with the NUL. Client reads may
      // merge writes, so only half of them plus one must show up as separate chunks.
      const size_t writes = (reply.size() + splitBytes - 1) / splitBytes;
      QVERIFY2(chunks.size() >= writes / 2 + 1, qPrintable(QString::number(chunks.size())));
      // One write would arrive at once; the gaps spread it out. (The
      // first read may come late on a busy machine, hence the slack.)
      const auto spread = std::chrono::duration_cast<std::chrono::milliseconds>(chunks.back().at - chunks.front().at);
      // The writes should span (writes - 1) gaps, and 60% of that is required. For example, 6
      // single bytes at 25 ms give 5 × 25 = 125 ms, so at least 75 ms.
      QVERIFY2(spread.count() >= gapMs * static_cast<int>(writes - 1) * 6 / 10,
               qPrintable(QString::number(spread.count())));
    }
  }

  // The unsolicited line goes out right after each command's echo and ahead of its delayed answer,
  // for all three commands, including with echo off.
  void unsolicitedLineComesBetweenCommandAndAnswer() {
    const std::string cmti = "\r\n+CMTI: \"SM\",3\r\n";
    Options o;
    o.unsolicited = cmti;
    o.replyDelayMs = 150;
    auto modem = started(o);
    Client client(modem->slavePath());
    QVERIFY(client.write("AT\r"));
    QCOMPARE(client.readCount(3 + cmti.size(), 1000), "AT\r" + cmti);
    QCOMPARE(client.readFor(50), std::string());  // the answer is still due
    QCOMPARE(client.readCount(OK.size(), 1000), OK);
    QCOMPARE(exchange(client, "ATE0\r", 5 + cmti.size() + OK.size()), "ATE0\r" + cmti + OK);
    QCOMPARE(exchange(client, "AT\r", cmti.size() + OK.size()), cmti + OK);
  }

  // silent still records every command but writes nothing at all: no echo, no answer and no
  // unsolicited line. waitForCommands waits until the given count is recorded or the timeout ends.
  void silentModemRecordsButNeverAnswers() {
    Options o;
    o.silent = true;
    o.unsolicited = "\r\nRING\r\n";
    auto modem = started(o);
    Client client(modem->slavePath());
    QVERIFY(client.write("ATE0\r"));
    QVERIFY(client.write("ATE0\r"));
    QVERIFY(modem->waitForCommands(2, 1000));
    QCOMPARE(client.readFor(250), std::string());
    QCOMPARE(modem->commands(), (std::vector<std::string>{"ATE0\r", "ATE0\r"}));
    QCOMPARE(modem->sent(), std::string());
    QCOMPARE(modem->transcript(), std::string("ATE0\rATE0\r"));
  }

  // Fixed at 9600: silent (no echo either) while the client's line is at
  // 115200, the usual echo and OK once it is set to 9600.
  void onlyAtBaudAnswersAtThatSpeedOnly() {
    Options o;
    o.onlyAtBaud = 9600;
    auto modem = started(o);
    Client client(modem->slavePath());
    // Sets both input and output speed on the client's descriptor.
    const auto setSpeed = [&](speed_t speed) {
      termios tio{};
      QVERIFY(::tcgetattr(client.fd(), &tio) == 0);
      ::cfsetispeed(&tio, speed);
      ::cfsetospeed(&tio, speed);
      QVERIFY(::tcsetattr(client.fd(), TCSANOW, &tio) == 0);
    };
    setSpeed(B115200);
    QVERIFY(client.write("AT\r"));
    // At the wrong speed the command is still recorded, even though nothing is sent back.
    QVERIFY(modem->waitForCommands(1, 1000));
    QCOMPARE(client.readFor(250), std::string());
    QCOMPARE(modem->sent(), std::string());
    setSpeed(B9600);
    QVERIFY(client.write("AT\r"));
    // readUntil stops at "OK\r\n", so the echo and the answer arrive together.
    QCOMPARE(client.readUntil("OK\r\n", 2000), std::string("AT\r\r\nOK\r\n"));
  }

  // floodBytes answers the first command with exactly that many bytes of floodData() instead of
  // OK.
  void floodSendsExactlyThatManyBytesWithoutAMarker() {
    const size_t size = 10 * 1024 * 1024;
    Options o = noEcho();
    o.floodBytes = size;
    auto modem = started(o);
    Client client(modem->slavePath());
    const auto start = Clock::now();
    QVERIFY(client.write("AT\r"));
    const std::string flood = client.readCount(size, 20000);
    QCOMPARE(flood.size(), size);
    QCOMPARE(client.readFor(60), std::string());
    qInfo("10 MB flood read in %d ms", msSince(start));
    // find_first_of checks each of these characters on its own, so no letter of OK or ERROR, in
    // either case, and no prompt marker may appear anywhere.
    QVERIFY(flood.find_first_of("OKERoker>") == std::string::npos);
    QVERIFY(flood.find('\0') != std::string::npos);
    QVERIFY(flood.find('\xff') != std::string::npos);
    QVERIFY(flood[0] != '\0');
    QVERIFY(flood == VirtualModem::floodData(size));
    // Only the first command is flooded.
    QCOMPARE(exchange(client, "AT\r", 6), OK);
  }

  // The garbage line holds every byte value except CR, LF and 26 (CTRL_Z), which end or split
  // lines, for 253 bytes. With the 300000-byte line, both are recorded intact, both get ERROR, and
  // a plain AT still works afterwards.
  void garbageIsRecordedExactlyAndAnsweredError() {
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    std::string garbage;
    for (int b = 0; b < 256; ++b)
      if (b != '\r' && b != '\n' && b != 26) garbage += static_cast<char>(b);
    const std::string big(300000, '\x9c');
    QCOMPARE(exchange(client, garbage + "\r", ERR.size()), ERR);
    QCOMPARE(exchange(client, big + "\r", ERR.size()), ERR);
    QCOMPARE(exchange(client, "AT\r", OK.size()), OK);
    QCOMPARE(modem->transcript(), garbage + "\r" + big + "\rAT\r");
    QCOMPARE(modem->commands(), (std::vector<std::string>{garbage + "\r", big + "\r", "AT\r"}));
  }

  // ---- the line going away -----------------------------------------------

  void hangUpAfterAnsweringNCommands_data() {
    // The value is the number of commands answered before the modem hangs up; 0 means it hangs up
    // at the first command without answering.
    QTest::addColumn<int>("after");
    QTest::newRow("at the first command") << 0;
    QTest::newRow("after one") << 1;
    QTest::newRow("after three") << 3;
  }

  void hangUpAfterAnsweringNCommands() {
    QFETCH(int, after);
    Options o = noEcho();
    o.hangUpAfter = after;
    const std::string path = link("COM_hangup");
    auto modem = started(o, path);
    QVERIFY(exists(path));
    Client client(path);
    QVERIFY(client.isOpen());
    // Even at 0 one command is needed to cause the hang-up. Every answer except the last is read
    // in the loop, leaving the last one for waitForEnd to collect as the tail.
    const int sends = std::max(after, 1);
    for (int i = 0; i < sends; ++i) {
      QVERIFY(client.write("AT\r"));
      if (i + 1 < sends) QCOMPARE(client.readCount(OK.size(), 1000), OK);
    }
    std::string tail;
    const auto end = client.waitForEnd(3000, &tail);
    QVERIFY(end.seen);
    // Either end-of-file or a read failing with EIO is accepted as the line ending.
    QVERIFY2(end.result == 0 || (end.result < 0 && end.error == EIO),
             qPrintable(QString("%1 %2").arg(end.result).arg(end.error)));
    // The last answer is read before the line goes; at 0 there is none.
    QCOMPARE(tail, after > 0 ? OK : std::string());
    QVERIFY(modem->waitForUnplugged(1000));
    QVERIFY(!modem->isPluggedIn());
    QVERIFY(!exists(path));
    // After hanging up, both the named link and the slave node are gone, and a later write fails.
    QVERIFY(!exists(modem->slavePath()));
    QCOMPARE(modem->commands().size(), size_t(sends));
    QVERIFY(!client.write("AT\r", 200));
  }

  void lastAnswerIsReadBeforeTheHangUp() {
    Options o;
    o.hangUpAfter = 1;
    o.replyDelayMs = 50;
    auto modem = started(o);
    Client client(modem->slavePath());
    QVERIFY(client.write("AT\r"));
    std::string got;
    const auto end = client.waitForEnd(3000, &got);
    QVERIFY(end.seen);
    // Even with a 50 ms delay, the echo and OK are delivered before the line ends.
    QCOMPARE(got, std::string("AT\r" + OK));
  }

  void responderCanHangUp() {
    Options o = noEcho();
    o.responder = [](const std::string& command, int) -> std::optional<Reply> {
      // The third Reply field makes the modem hang up after sending that reply, so OK arrives
      // first and then the line ends.
      if (command == "AT+CMGF=0") return Reply{OK, 0, true};
      return std::nullopt;
    };
    auto modem = started(o);
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, "AT\r", OK.size()), OK);
    QVERIFY(client.write("AT+CMGF=0\r"));
    std::string got;
    const auto end = client.waitForEnd(3000, &got);
    QVERIFY(end.seen);
    QCOMPARE(got, OK);
    QVERIFY(!modem->isPluggedIn());
  }

  void unplugMidExchange() {
    Options o;
    // A 3000 ms delay keeps the answer pending, so unplug() must cut it short; returning within
    // 500 ms shows it does not wait the delay out.
    o.replyDelayMs = 3000;
    const std::string path = link("COM_unplug");
    auto modem = started(o, path);
    Client client(path);
    QVERIFY(client.write("AT\r"));
    QCOMPARE(client.readCount(3, 1000), std::string("AT\r"));
    QVERIFY(modem->waitForCommands(1, 1000));

    const auto start = Clock::now();
    modem->unplug();
    QVERIFY2(msSince(start) < 500, qPrintable(QString::number(msSince(start))));
    QVERIFY(!modem->isPluggedIn());

    std::string tail;
    const auto end = client.waitForEnd(1000, &tail);
    QVERIFY(end.seen);
    QCOMPARE(tail, std::string());  // the OK never came
    QVERIFY(end.result == 0 || (end.result < 0 && end.error == EIO));
    // The client sees POLLHUP with no OK, and plain writes then fail with EIO.
    QVERIFY(end.revents & POLLHUP);
    errno = 0;
    QCOMPARE(::write(client.fd(), "AT\r", 3), ssize_t(-1));
    QCOMPARE(errno, EIO);

    QVERIFY(!exists(path));
    Client again(path);
    QVERIFY(!again.isOpen());
    // Opening by link fails with ENOENT, and the slave path cannot be opened either.
    QCOMPARE(again.openErrno(), ENOENT);
    Client bySlave(modem->slavePath());
    QVERIFY(!bySlave.isOpen());

    modem->unplug();  // twice is harmless
    modem->stop();
    // Records survive unplug() and stop().
    QCOMPARE(modem->commands(), std::vector<std::string>{"AT\r"});
  }

  void unplugWithoutAClient() {
    const std::string path = link("COM_unplug_idle");
    auto modem = started({}, path);
    const std::string slave = modem->slavePath();
    // The stamp taken while plugged in is what nodeGone() checks the slave path against after
    // unplug(), with no client ever attached.
    const NodeStamp plugged = nodeStamp(slave);
    QVERIFY(plugged.present);
    modem->unplug();
    QVERIFY(!exists(path));
    QVERIFY(nodeGone(slave, plugged));
  }

  void stopReturnsWhileNobodyReads() {
    Options o = noEcho();
    // A 10 MB flood with no reader cannot finish, and sent() staying below floodBytes confirms
    // that. stop() must still return within 500 ms.
    o.floodBytes = 10 * 1024 * 1024;
    auto modem = started(o);
    Client client(modem->slavePath());
    QVERIFY(client.write("AT\r"));
    QVERIFY(modem->waitForCommands(1, 1000));
    QTRY_VERIFY_WITH_TIMEOUT(!modem->sent().empty(), 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pty fills up
    QVERIFY(modem->sent().size() < o.floodBytes);
    const auto start = Clock::now();
    modem->stop();
    QVERIFY2(msSince(start) < 500, qPrintable(QString::number(msSince(start))));
    QVERIFY(!modem->isPluggedIn());
  }

  // ---- opening and closing -------------------------------------------------

  void clientsComeAndGoWhileTheModemServes() {
    // Ten clients each get echo and OK, and five more open and close without writing. The modem
    // stays plugged in through all of it, and the count of 11 is the ten plus the last.
    const std::string path = link("COM_reopen");
    auto modem = started({}, path);
    for (int i = 0; i < 10; ++i) {
      Client client(path);
      QVERIFY2(client.isOpen(), qPrintable(QString::number(i)));
      QCOMPARE(exchange(client, "AT\r", 3 + OK.size()), std::string("AT\r" + OK));
    }
    // Opened and closed without a word, too.
    for (int i = 0; i < 5; ++i) {
      Client client(path);
      QVERIFY(client.isOpen());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    QVERIFY(modem->isPluggedIn());
    Client last(path);
    QCOMPARE(exchange(last, "AT\r", 3 + OK.size()), std::string("AT\r" + OK));
    QCOMPARE(modem->commands().size(), size_t(11));
  }

  // A reply written after its client closed stays buffered and is read by the next client to open.
  // sent() is cumulative, hence OK + OK. discardUnread() drops the second, unread OK, so a fresh
  // client reads nothing.
  void unreadBytesWaitForTheNextClient() {
    Options o = noEcho();
    o.replyDelayMs = 50;
    auto modem = started(o);
    {
      Client client(modem->slavePath());
      QVERIFY(client.write("AT\r"));
    }  // closed before the answer
    QTRY_COMPARE_WITH_TIMEOUT(modem->sent(), OK, 2000);
    {
      Client next(modem->slavePath());
      QCOMPARE(next.readCount(OK.size(), 1000), OK);
    }
    {
      Client client(modem->slavePath());
      QVERIFY(client.write("AT\r"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(modem->sent(), OK + OK, 2000);
    modem->discardUnread();
    Client clean(modem->slavePath());
    QCOMPARE(clean.readFor(100), std::string());
  }

  void linkReplacesOnlyAStaleLink() {
    const std::string path = link("COM_stale");
    // A symlink to a missing target counts as stale: start() replaces it with a link to the slave,
    // and the destructor removes it.
    QCOMPARE(::symlink("/nonexistent/pts/99", path.c_str()), 0);
    {
      auto modem = started({}, path);
      QVERIFY(modem->isPluggedIn());
      QCOMPARE(linkTarget(path), modem->slavePath());
      QCOMPARE(modem->linkPath(), path);
    }
    QVERIFY(!exists(path));  // removed by the destructor

    const std::string file = link("COM_file");
    {
      QFile f(QString::fromStdString(file));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("keep me");
    }
    // A regular file at the link path makes start() fail with an error text, and the file's
    // contents are left untouched.
    VirtualModem blocked;
    QVERIFY(!blocked.start(file));
    QVERIFY(!blocked.errorText().empty());
    QVERIFY(!blocked.isPluggedIn());
    QFile f(QString::fromStdString(file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));

    VirtualModem nowhere;
    // A link path inside a missing directory also makes start() fail.
    QVERIFY(!nowhere.start(link("no-such-dir/COM4")));
    QVERIFY(!nowhere.errorText().empty());
  }

  // The link was replaced by another symlink while the modem ran; stop() leaves it in place
  // because it no longer points at the slave, and the test removes it itself.
  void stopLeavesSomeoneElsesLink() {
    const std::string path = link("COM_taken");
    auto modem = started({}, path);
    QCOMPARE(::unlink(path.c_str()), 0);
    QCOMPARE(::symlink("/dev/null", path.c_str()), 0);
    modem->stop();
    QCOMPARE(linkTarget(path), std::string("/dev/null"));
    ::unlink(path.c_str());
  }

  // A second start() fails and sets an error but leaves the first run plugged in; calling stop()
  // twice is allowed.
  void startsOnlyOnce() {
    VirtualModem modem;
    QVERIFY(modem.start());
    QVERIFY(!modem.slavePath().empty());
    QVERIFY(!modem.start());
    QVERIFY(!modem.errorText().empty());
    QVERIFY(modem.isPluggedIn());
    modem.stop();
    modem.stop();
    QVERIFY(!modem.isPluggedIn());
  }

  // clearRecords() empties the transcript, commands, sent bytes and arrivals, so only the exchange
  // after it is recorded.
  void clearRecordsForgetsTheTranscript() {
    auto modem = started(noEcho());
    Client client(modem->slavePath());
    QCOMPARE(exchange(client, "AT\r", 6), OK);
    modem->clearRecords();
    QCOMPARE(exchange(client, "AT+CMGF=0\r", 6), OK);
    QCOMPARE(modem->transcript(), std::string("AT+CMGF=0\r"));
    QCOMPARE(modem->commands(), std::vector<std::string>{"AT+CMGF=0\r"});
    QCOMPARE(modem->sent(), OK);
    QCOMPARE(modem->arrivals().size(), size_t(1));
  }
};

// Supplies main() without a GUI application; the moc include provides the meta-object code for the
// Q_OBJECT class declared in this source.
QTEST_GUILESS_MAIN(TestModemsimEngine)
#include "test_modemsim_engine.moc"
