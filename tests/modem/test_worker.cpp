// The worker against the virtual modem: the exact bytes each model's run
// sends, the echo-off judgement, the verdicts, and what a user can do to a
// running worker.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/support/ModemBench.h"
#include "tests/support/SimulatedTime.h"

using modemsim::Options;
using modemsim::Reply;
using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(Strings)

namespace {
const Strings kTests = {"AT\r", "AT+CMGL=?\r", "AT+CMGS=?\r"};
const Strings kThirdSetup = {"AT+CMGF=0\r", "AT+STSF=2,\"5FFFFFFF7F\"\r", "AT+STSF=1\r", "AT+CNMI=0,1,0,0,0\r",
                             "AT+CUSD=1\r"};

Strings concat(std::initializer_list<Strings> parts) {
  Strings all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string run(const std::string& model) { return "com=4#baudrate=115200#handshake=2#modem=" + model; }

struct Fields {
  std::string at, read, send;
};
Fields fields(TFRMain& f) { return {textOf(f.sat), textOf(f.sread), textOf(f.ssend)}; }
}  // namespace

class WorkerTest : public QObject {
  Q_OBJECT
  std::unique_ptr<ModemBench> bench;

 private slots:
  void init() { bench = std::make_unique<ModemBench>(); }
  void cleanup() { bench.reset(); }

  // Each model's whole command sequence, byte for byte, and three SUCCESS.
  void modelSequences_data() {
    QTest::addColumn<std::string>("model");
    QTest::addColumn<Strings>("commands");
    QTest::newRow("WAVECOM") << std::string("WAVECOM") << concat({{"ATE0\r"}, kThirdSetup, kTests});
    QTest::newRow("SIEMENS") << std::string("SIEMENS")
                             << concat({{"ATE0\r", "AT+CMGF=0\r", "AT+CNMI = 1,1,0,2\r", "AT+CMEC=2\r", "AT+CSMS=0\r"},
                                        kTests});
    QTest::newRow("NOKCDMA_6235") << std::string("NOKCDMA_6235") << concat({{"ATE0\r"}, kTests});
    QTest::newRow("empty model") << std::string() << concat({{"ATE0\r"}, kThirdSetup, kTests});
    QTest::newRow("typed model") << std::string("huawei") << concat({{"ATE0\r"}, kThirdSetup, kTests});
  }
  void modelSequences() {
    QFETCH(std::string, model);
    QFETCH(Strings, commands);
    bench->plugIn();
    QElapsedTimer clock;
    clock.start();
    auto form = bench->runSelfTest(run(model));
    qInfo("self-test of %s took %lld ms", model.c_str(), clock.elapsed());
    QCOMPARE(listed(bench->modem->commands()), listed(commands));
    std::string all;
    for (const auto& c : commands) all += c;
    QCOMPARE(bench->modem->transcript(), all);
    QCOMPARE(verdicts(*form), std::string("SUCCESS\r\n|SUCCESS\r\n|SUCCESS\r\n"));
    // The run's record keeps each set-up command with the reply it got,
    // between the echo-off and the tests.
    const std::vector<modem::TSetupReply> setup = form->Outcome().setupReplies;
    QCOMPARE(setup.size(), commands.size() - 1 - kTests.size());
    for (size_t i = 0; i < setup.size(); ++i) {
      QCOMPARE(setup[i].command, commands[i + 1]);
      QCOMPARE(shown(setup[i].reply), shown("\r\nOK\r\n"));
    }
    QVERIFY(form->Button1->isEnabled());
    QVERIFY(WindowSeam::port(*form).Connected());  // stays open for the test send
    // Echo was on: the first reply holds the echoed command before OK.
    QCOMPARE(shown(textOf(form->msaldo)), shown("hasil=ATE0\r\r\nOK\r\n4"));
  }

  // A modem that answers nothing: two echo-off tries, the pause, the
  // message, the port closed. In simulated time from x.000: two waits to
  // the end of the third second each, then the 300 ms pause.
  void silentModem() {
    Options silent;
    silent.silent = true;
    bench->plugIn(silent);
    SimulatedClock clock(0);
    auto form = runSelfTestSimulated(clock, run("WAVECOM"), 0);
    QCOMPARE(bench->modem->commands(), Strings({"ATE0\r", "ATE0\r"}));
    QCOMPARE(verdicts(*form), std::string("Modem ERROR COM4||"));
    QCOMPARE(textOf(form->msaldo), std::string("ulanghasilat="));
    QVERIFY(!WindowSeam::port(*form).Connected());
    QVERIFY(form->Button1->isEnabled());
    QVERIFY(WindowSeam::stopped(*form));
    const auto ms = clock.elapsed().count();
    QVERIFY2(ms >= 6300 && ms <= 6400, qPrintable(QString::number(ms)));
  }

  // How the echo-off replies are judged, and what follows.
  void echoOffReplies_data() {
    QTest::addColumn<Strings>("echoReplies");  // to the first and the second ATE0
    QTest::addColumn<int>("ate0Count");
    QTest::addColumn<std::string>("trace");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("CR LF only, then OK") << Strings{"\r\n", "\r\nOK\r\n"} << 2 << std::string("ulanghasilat=\r\nOK\r\n")
                                         << true;
    QTest::newRow("ERROR, then OK") << Strings{"\r\nERROR\r\n", "\r\nOK\r\n"} << 2
                                    << std::string("ulanghasilat=\r\nOK\r\n") << true;
    QTest::newRow("ERROR, then echo and OK")
        << Strings{"\r\nERROR\r\n", "ATE0\r\r\nOK\r\n"} << 2 << std::string("ulanghasilat=ATE0\r\r\nOK\r\n") << true;
    QTest::newRow("OK with ERROR twice") << Strings{"OK\r\nERROR\r\n", "OK\r\nERROR\r\n"} << 2
                                         << std::string("ulanghasilat=OK\r\nERROR\r\n") << false;
    QTest::newRow("first OK") << Strings{"\r\nOK\r\n", "unused"} << 1 << std::string("hasil=\r\nOK\r\n4") << true;
  }
  void echoOffReplies() {
    QFETCH(Strings, echoReplies);
    QFETCH(int, ate0Count);
    QFETCH(std::string, trace);
    QFETCH(bool, goesOn);
    Options o;
    o.echo = false;
    o.responder = [echoReplies](const std::string& cmd, int index) {
      if (cmd == "ATE0" && index < 2) return std::optional<Reply>(Reply{echoReplies[index]});
      return std::optional<Reply>();
    };
    bench->plugIn(o);
    SimulatedClock clock(0);
    auto form = runSelfTestSimulated(clock, run("NOKCDMA_6235"));
    const Strings commands = bench->modem->commands();
    QCOMPARE(int(std::count(commands.begin(), commands.end(), std::string("ATE0\r"))), ate0Count);
    QCOMPARE(shown(textOf(form->msaldo)), shown(trace));
    if (goesOn) {
      QCOMPARE(commands.back(), std::string("AT+CMGS=?\r"));
      QCOMPARE(verdicts(*form), std::string("SUCCESS\r\n|SUCCESS\r\n|SUCCESS\r\n"));
    } else {
      QCOMPARE(commands.size(), size_t(2));
      QCOMPARE(verdicts(*form), std::string("Modem ERROR COM4||"));
    }
  }

  // Each test is judged on its own reply only.
  void verdictsFromReplies_data() {
    QTest::addColumn<std::string>("model");
    QTest::addColumn<QStringList>("errorCommands");
    QTest::addColumn<std::string>("expected");
    QTest::newRow("ERROR to every set-up command")
        << std::string("SIEMENS") << QStringList{"AT+CMGF=0", "AT+CNMI = 1,1,0,2", "AT+CMEC=2", "AT+CSMS=0"}
        << std::string("SUCCESS\r\n|SUCCESS\r\n|SUCCESS\r\n");
    QTest::newRow("ERROR to both =? tests") << std::string("NOKCDMA_6235") << QStringList{"AT+CMGL=?", "AT+CMGS=?"}
                                            << std::string("SUCCESS\r\n|FAILED\r\n|FAILED\r\n");
    QTest::newRow("ERROR to AT only") << std::string("NOKCDMA_6235") << QStringList{"AT"}
                                      << std::string("FAILED\r\n|SUCCESS\r\n|SUCCESS\r\n");
  }
  void verdictsFromReplies() {
    QFETCH(std::string, model);
    QFETCH(QStringList, errorCommands);
    QFETCH(std::string, expected);
    Options o;
    for (const QString& c : errorCommands) o.errorCommands.insert(c.toStdString());
    bench->plugIn(o);
    auto form = bench->runSelfTest(run(model));
    QCOMPARE(verdicts(*form), expected);
    QCOMPARE(bench->modem->commands().back(), std::string("AT+CMGS=?\r"));
  }

  // "ok" in lower case is no OK; the wait runs to its 5 s deadline.
  void lowerCaseOkFails() {
    Options o;
    o.responder = [](const std::string& cmd, int) {
      if (cmd == "AT+CMGL=?") return std::optional<Reply>(Reply{"\r\nok\r\n"});
      return std::optional<Reply>();
    };
    bench->plugIn(o);
    SimulatedClock clock(0);
    auto form = runSelfTestSimulated(clock, run("NOKCDMA_6235"));
    QCOMPARE(verdicts(*form), std::string("SUCCESS\r\n|FAILED\r\n|SUCCESS\r\n"));
    QVERIFY2(clock.elapsed() >= std::chrono::seconds(5), qPrintable(QString::number(clock.elapsed().count())));
  }

  // The modem hangs up right after a successful AT test: the failure is
  // logged and shown, the later tests fail, nothing crashes.
  void hangUpAfterTheAtTest() {
    Options o;
    o.hangUpAfter = 7;  // ATE0, five set-up commands, AT
    bench->plugIn(o);
    auto form = bench->runSelfTest(run("WAVECOM"));
    const Fields v = fields(*form);
    QVERIFY2(v.at.rfind("Error ATCOMMAND AT+CMG", 0) == 0, shown(v.at).constData());
    QCOMPARE(v.read, std::string("FAILED\r\n"));
    QCOMPARE(v.send, std::string("FAILED\r\n"));
    QVERIFY(bench->logText().find(" Port COM4 is not open\r\n") != std::string::npos);
    QVERIFY(form->Button1->isEnabled());
    QVERIFY(!WindowSeam::port(*form).Connected());
  }

  // START TEST becomes enabled only once the third verdict stands.
  void startTestEnabledAfterTheLastVerdict() {
    bench->plugIn();
    auto form = std::make_unique<TFRMain>("com=4");
    std::string sendAtEnable = "<never enabled>";
    form->Button1Click();
    QVERIFY(!form->Button1->isEnabled());
    struct Watch : QObject {
      TFRMain* f;
      std::string* seen;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange && f->Button1->isEnabled()) *seen = textOf(f->ssend);
        return false;
      }
    } watch;
    watch.f = form.get();
    watch.seen = &sendAtEnable;
    form->Button1->installEventFilter(&watch);
    QVERIFY(form->WaitForSequence(30000));
    QCOMPARE(sendAtEnable, std::string("SUCCESS\r\n"));
  }

  // Pressing START TEST again during a run starts no second worker: the
  // modem hears exactly one sequence.
  void startTestAgainDuringARun() {
    Options o;
    o.replyDelayMs = 200;  // the run lasts about 800 ms, longer than the presses
    bench->plugIn(o);
    auto form = std::make_unique<TFRMain>("com=4#modem=NOKCDMA_6235");
    form->Button1Click();
    for (int i = 0; i < 20; ++i) {
      QTest::qWait(15);
      form->Button1Click();  // as a user could once an error re-enabled it
    }
    QVERIFY(form->WaitForSequence(30000));
    QCOMPARE(listed(bench->modem->commands()), listed(concat({{"ATE0\r"}, kTests})));
    QCOMPARE(verdicts(*form), std::string("SUCCESS\r\n|SUCCESS\r\n|SUCCESS\r\n"));
    // Once it has ended, START TEST runs again.
    bench->modem->clearRecords();
    form->Button1Click();
    QVERIFY(form->WaitForSequence(30000));
    QCOMPARE(listed(bench->modem->commands()), listed(concat({{"ATE0\r"}, kTests})));
  }

  // Closing the window during a wait ends the program promptly: the wait
  // ends at its next check and the worker skips what is left.
  void closeDuringARun() {
    Options silent;
    silent.silent = true;
    bench->plugIn(silent);
    auto* form = new TFRMain("com=4#x#y");
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    delete form;
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCoreApplication::processEvents();
    QCOMPARE(bench->modem->commands(), Strings({"ATE0\r"}));
  }
};

QTEST_MAIN(WorkerTest)
#include "test_worker.moc"
#include "tests/support/WindowSeam.h"
