// kalvoran-check over a rack: several virtual modems, each in its own state
// (working, silent, hung up, PIN-locked, unregistered, missing), checked at
// once by one child process; its blocks, JSON Lines, summary, exit code,
// metrics, --ports, --repeat and an interruption.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "modem/WorkerRules.h"
#include "tests/support/CheckBench.h"
#include "tests/support/CheckRuns.h"
#include "tools/modemsim/VirtualModem.h"

using modemsim::Options;

namespace {

Options speaking(const char* profile, modemsim::Knobs knobs = {}) {
  Options o;
  o.profile = profile;
  o.knobs = knobs;
  return o;
}

Options silent() {
  Options o;
  o.silent = true;
  return o;
}

// Answers the echo-off command, then the line goes dead.
Options hungUp() {
  Options o;
  o.hangUpAfter = 1;
  return o;
}

modemsim::Knobs pinLocked() {
  modemsim::Knobs k;
  k.sim = modemsim::SimState::PinNeeded;
  return k;
}

modemsim::Knobs unregistered() {
  modemsim::Knobs k;
  k.registration = modemsim::Registration::NotRegistered;
  return k;
}

QList<QJsonObject> jsonLines(const QByteArray& out) {
  QList<QJsonObject> objects;
  for (const QByteArray& line : out.split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) qWarning("not a JSON object: %s", line.constData());
    objects << document.object();
  }
  return objects;
}

// The names in a folder, hidden ones too.
QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The thread count of a running process; 0 once it is gone.
int threadsOf(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
  return 0;
}

// promtool check metrics on a metrics file (Debian's prometheus package).
bool promtoolAccepts(const QString& file) {
  const QString promtool = QStandardPaths::findExecutable("promtool");
  if (promtool.isEmpty()) qWarning("promtool not found (Debian's prometheus package)");
  QProcess check;
  check.setStandardInputFile(file);
  check.start(promtool.isEmpty() ? QString("promtool") : promtool, {"check", "metrics"});
  const bool ended = check.waitForFinished(30000);
  if (check.exitCode() != 0) qWarning("%s", check.readAllStandardError().constData());
  return ended && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

// The rows of healthReadsWholeRepliesInStep: the modem's profile and the
// command it answers late (with the delay), the field read and its value,
// the field after it and its value, and the bound of the whole check.
struct HealthStep {
  const char* row;
  const char* profile;
  const char* slow;
  const char* field;
  const char* value;
  const char* after;
  const char* afterValue;
  int withinMs;
};
const HealthStep kHealthSteps[] = {
    {"+CPIN without OK", "WAVECOM_M1306B", "", "sim", "ready", "manufacturer", "WAVECOM MODEM", 2500},
    {"a late manufacturer", "HUAWEI_E1750", "AT+CGMI=5000", "manufacturer", "", "model", "E1750", 20000},
};

const char* const kRackItems[] = {"com=4#modem=WAVECOM", "com=5", "com=6", "com=7#modem=WAVECOM",
                                  "com=8#modem=WAVECOM", "com=9"};

}  // namespace

class CheckManyTest : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckBench> bench;
  // The runs that take seconds of real time each, started together by
  // initTestCase, each case's on a bench of its own.
  CheckRuns runs;

  // Ports 4 to 9: works, silent, hung up, PIN-locked, unregistered, missing.
  // The modems that answer take kReplyDelayMs over each reply, so that
  // each port's check takes seconds of its own.
  static constexpr int kReplyDelayMs = 300;
  static void plugInRack(CheckBench& rack) {
    rack.plugIn(slow(speaking("WAVECOM")), 4);
    rack.plugIn(silent(), 5);
    rack.plugIn(hungUp(), 6);
    rack.plugIn(slow(speaking("WAVECOM", pinLocked())), 7);
    rack.plugIn(slow(speaking("WAVECOM", unregistered())), 8);
  }
  static Options slow(Options o) {
    o.replyDelayMs = kReplyDelayMs;
    return o;
  }

  static QStringList rackArguments(QStringList options) {
    for (const char* items : kRackItems) options << items;
    return options;
  }

 private slots:
  // The slow cases' runs, longest first: each waits for time-outs and
  // late answers of its own, and they wait together.
  void initTestCase() {
    startFloodingPortBeside();
    startHealthReadsWholeRepliesInStep();
    startRackSimAndUssd();
    startPrometheusFile();
    startRackAtOnce();
  }
  void init() {
    bench = std::make_unique<CheckBench>();
    QVERIFY(bench->ready());
  }
  void cleanup() { bench.reset(); }

  // --ports: the ports of the list with the rest of one ITEMS.
  void portsList() {
    for (int com : {4, 5, 6}) bench->plugIn(speaking("SIEMENS"), com);
    const CheckOutcome o = bench->run({"--json", "--ports", "4-6", "baudrate=115200#modem=SIEMENS"});
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QList<QJsonObject> ports = jsonLines(o.out);
    QCOMPARE(ports.size(), 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(ports[i].value("port").toString(), QString::number(4 + i));
      QCOMPARE(ports[i].value("model").toString(), QString("SIEMENS"));
      QCOMPARE(ports[i].value("exitCode").toInt(), 0);
    }
    for (int com : {4, 5, 6}) QVERIFY(!bench->modems[com]->commands().empty());
  }

  // --jobs 1: one port after the other, the same results.
  void jobsBound() {
    bench->plugIn({}, 4);
    bench->plugIn({}, 5);
    const CheckOutcome o = bench->run({"--jobs", "1", "com=4", "com=5", "com=6"});
    QVERIFY2(o.exitCode == 2, qPrintable(details(o)));
    QVERIFY2(o.out.endsWith("\n3 ports: 2 work, 1 no modem\n"), qPrintable(details(o)));
    const auto first = bench->modems[4]->arrivals();
    const auto second = bench->modems[5]->arrivals();
    QVERIFY(!first.empty() && !second.empty());
    QVERIFY2(first.back().at < second.front().at, "the second port began before the first had ended");
  }

  // --repeat: the port opened afresh for every run, the failures counted
  // per test: the second of three AT+CMGL=? is refused.
  void repeatCounts() {
    Options o;
    auto listings = std::make_shared<int>(0);
    o.responder = [listings](const std::string& command, int) -> std::optional<modemsim::Reply> {
      if (command == "AT+CMGL=?" && ++*listings == 2) return modemsim::Reply{"\r\nERROR\r\n"};
      return std::nullopt;
    };
    bench->plugIn(o, 4);
    const CheckOutcome out = bench->run({"--json", "--repeat", "3", "com=4"});
    QVERIFY2(out.exitCode == 1, qPrintable(details(out)));  // the worst of the runs
    const QList<QJsonObject> ports = jsonLines(out.out);
    QCOMPARE(ports.size(), 1);
    const QJsonObject repeat = ports[0].value("repeat").toObject();
    QCOMPARE(repeat.value("runs").toInt(), 3);
    const QJsonObject failures = repeat.value("failures").toObject();
    QCOMPARE(failures.value("at").toInt(), 0);
    QCOMPARE(failures.value("reading").toInt(), 1);
    QCOMPARE(failures.value("sending").toInt(), 0);
    QCOMPARE(ports[0].value("reading").toString(), QString("SUCCESS"));  // the last run's verdicts
    std::vector<std::string> once = {"ATE0\r"};
    for (const auto& step : modem::setupCommandsFor("WAVECOM")) once.push_back(step.command);
    for (const char* test : {"AT\r", "AT+CMGL=?\r", "AT+CMGS=?\r"}) once.push_back(test);
    std::vector<std::string> thrice;
    for (int run = 0; run < 3; ++run) thrice.insert(thrice.end(), once.begin(), once.end());
    QCOMPARE(bench->modems[4]->commands(), thrice);
  }

  // --output over what is not a report: a FIFO, a symlink to a file, a
  // symlink to a device; each is refused with exit 74 and left as it was,
  // no temporary file left beside it.
  void outputRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("symlink to a file") << "link";
    QTest::newRow("symlink to /dev/null") << "device";
  }
  void outputRefusesWhatIsNoFile() {
    QFETCH(QString, kind);
    bench->plugIn({}, 4);
    const QString folder = bench->work.path() + "/metrics";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/kalvoran.prom";
    const QString target = bench->work.path() + "/elsewhere.txt";
    QFile elsewhere(target);
    QVERIFY(elsewhere.open(QIODevice::WriteOnly) && elsewhere.write("keep me\n") == 8);
    elsewhere.close();
    if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    if (kind == "link") QVERIFY(QFile::link(target, file));
    if (kind == "device") QVERIFY(QFile::link("/dev/null", file));
    const CheckOutcome o = bench->run({"--prometheus", "--output", file, "com=4"});
    QVERIFY2(o.exitCode == 74, qPrintable(details(o)));
    QVERIFY2(o.err.contains("is no regular file"), qPrintable(details(o)));
    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(file).constData(), &after), 0);
    QVERIFY(kind == "fifo" ? S_ISFIFO(after.st_mode) : S_ISLNK(after.st_mode));
    QVERIFY(elsewhere.open(QIODevice::ReadOnly));
    QCOMPARE(elsewhere.readAll(), QByteArray("keep me\n"));
    QCOMPARE(entriesOf(folder), QStringList{"kalvoran.prom"});
  }

  // SIGTERM (systemctl stop) while a port still runs: the last whole
  // report stays in --output's file; the exit says it was interrupted.
  void interruptLeavesTheOutput() {
    bench->plugIn({}, 4);
    bench->plugIn(silent(), 5);
    const QString folder = bench->work.path() + "/metrics";  // the silent port's debug log goes beside
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/kalvoran.prom";
    const QByteArray old = "kalvoran_modem_working{port=\"4\"} 1\nkalvoran_modem_working{port=\"5\"} 1\n";
    QFile report(file);
    QVERIFY(report.open(QIODevice::WriteOnly) && report.write(old) == old.size());
    report.close();
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    bench->start(process, {"--prometheus", "--output", file, "com=4", "com=5"});
    QVERIFY(process.waitForStarted(5000));
    const size_t selfTest = 1 + modem::setupCommandsFor("WAVECOM").size() + 3;
    QTRY_VERIFY_WITH_TIMEOUT(bench->modems[4]->commands().size() == selfTest, 20000);
    QTest::qWait(500);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    const CheckOutcome o = bench->finish(process, clock, 20000);
    QVERIFY2(o.exitCode == 143, qPrintable(details(o)));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.readAll(), old);
    QVERIFY2(o.err.contains("interrupted; 1 of 2 ports finished; " + QFile::encodeName(file) + " left as it was"),
             qPrintable(details(o)));
    QCOMPARE(entriesOf(folder), QStringList{"kalvoran.prom"});
  }

  // A file-size limit below the report's size: the write fails cleanly
  // (exit 74, the reason), the old file stays, the temporary one goes.
  void fileSizeLimit() {
    bench->plugIn({}, 4);
    const QString folder = bench->work.path() + "/metrics";
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/kalvoran.prom";
    QFile report(file);
    QVERIFY(report.open(QIODevice::WriteOnly) && report.write("old\n") == 4);
    report.close();
    QProcess process;
    process.setChildProcessModifier([] {
      const struct rlimit limit { 256, 256 };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QElapsedTimer clock;
    clock.start();
    bench->start(process, {"--prometheus", "--health", "--output", file, "com=4"});
    const CheckOutcome o = bench->finish(process, clock, 60000);
    QVERIFY2(o.exitCode == 74, qPrintable(details(o)));
    QVERIFY2(o.err.contains("File too large"), qPrintable(details(o)));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.readAll(), QByteArray("old\n"));
    QCOMPARE(entriesOf(folder), QStringList{"kalvoran.prom"});
  }

  // A long LIST with nothing behind it: without --jobs only a bounded
  // number of ports run at once, so the threads stay few, and it ends.
  void longListIsBounded() {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    bench->start(process, {"--ports", "1-600", "com=4"});
    QVERIFY(process.waitForStarted(5000));
    int peak = 0;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
      peak = std::max(peak, threadsOf(process.processId()));
      (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 50);  // the other runs go on
    }
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(3000);
      QFAIL("--ports 1-600 did not end within 120 s");
    }
    CheckOutcome o;
    o.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.out = process.readAllStandardOutput();
    o.err = process.readAllStandardError();
    QVERIFY2(o.exitCode == 2, qPrintable(details(o)));
    QVERIFY2(o.out.endsWith("\n600 ports: 600 no modem\n"), qPrintable(details(o)));
    qInfo("peak threads: %d", peak);
    QVERIFY2(peak > 0 && peak <= 200, qPrintable(QString::number(peak)));
  }

  // --send on every port, each on its own thread: one sent, one refused by
  // the network; with --trace each line names its port.
  void sendAndTraceOnEveryPort() {
    bench->plugIn({}, 4);
    modemsim::Knobs refusing;
    refusing.refuseCms = 500;
    bench->plugIn(speaking("WAVECOM", refusing), 5);
    const CheckOutcome o = bench->run({"--trace", "--send", "0812345678", "--", "com=4", "com=5#modem=WAVECOM"});
    QVERIFY2(o.exitCode == 3, qPrintable(details(o)));
    QVERIFY2(o.out.contains("Port: 4\nAT: SUCCESS\nReading SMS: SUCCESS\nSending SMS: SUCCESS\nAT field: SUCCESS\n"
                            "Test send: OK\nPort: 5\n"),
             qPrintable(details(o)));
    QVERIFY2(o.out.contains("Test send: FAILED\nReason: the modem did not confirm the message\n"),
             qPrintable(details(o)));
    QVERIFY2(o.out.endsWith("\n2 ports: 1 works, 1 failed the test send\n"), qPrintable(details(o)));
    for (const char* port : {"4", "5"}) {
      const QByteArray tx = QByteArray(" ms [") + port + "] TX \"ATE0\\r\"\n";
      QVERIFY2(o.err.contains(tx), qPrintable(details(o)));
    }
    for (int com : {4, 5}) QVERIFY(bench->modems[com]->commands().back().back() == '\x1a');  // a PDU body each
  }

  // SIGINT while the silent port still waits: every port closes at once and
  // the finished port is printed.
  void interruptPrintsFinished() {
    bench->plugIn({}, 4);
    bench->plugIn(silent(), 5);
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    bench->start(process, {"com=4", "com=5"});
    QVERIFY(process.waitForStarted(5000));
    // The working port's last test reply has gone out; give the window's
    // thread a moment to take it in.
    const size_t selfTest = 1 + modem::setupCommandsFor("WAVECOM").size() + 3;
    QTRY_VERIFY_WITH_TIMEOUT(bench->modems[4]->commands().size() == selfTest, 20000);
    QTest::qWait(500);
    QVERIFY(clock.elapsed() < 4000);  // the silent port is still in its echo-off time-outs
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QElapsedTimer closing;
    closing.start();
    const CheckOutcome o = bench->finish(process, clock, 20000);
    QVERIFY2(o.exitCode == 130, qPrintable(details(o)));
    QVERIFY2(closing.elapsed() < 2000, qPrintable(details(o)));
    QCOMPARE(o.out, QByteArray("Port: 4\nAT: SUCCESS\nReading SMS: SUCCESS\nSending SMS: SUCCESS\nAT field: SUCCESS\n"
                               "1 port: 1 works\n"));
    QVERIFY2(o.err.contains("interrupted; 1 of 2 ports finished"), qPrintable(details(o)));
  }

  // The cases whose runs initTestCase started come last, so that the cases
  // above run while those wait.
 private:
  // Each row of healthReadsWholeRepliesInStep on a modem of its own in the
  // row's profile, at 115200 bit/s, with the row's command answered late.
  void startHealthReadsWholeRepliesInStep() {
    for (const HealthStep& step : kHealthSteps) {
      Options options;
      options.profile = step.profile;
      options.paceBitsPerSecond = 115200;
      const QString slow = step.slow;
      if (!slow.isEmpty()) {
        const int equals = slow.lastIndexOf('=');
        options.slowCommands.emplace_back(slow.left(equals).toStdString(), slow.mid(equals + 1).toInt());
      }
      runs.startOnModem(QString("health ") + step.row, options, {"--json", "--health", "com=4#modem=WAVECOM"});
    }
  }
  void startRackAtOnce() {
    plugInRack(runs.bench("rackAtOnceJson"));
    runs.start("rackAtOnceJson", rackArguments({"--json", "--health"}));
    plugInRack(runs.bench("rackAtOnceText"));
    runs.start("rackAtOnceText", rackArguments({}));
  }
 private slots:
  // Each port's own result, in the order given, whatever order they end
  // in; the worst code; and the silent port holds no other port up: the
  // whole run takes about as long as its slowest port, not their sum.
  void rackAtOnceJson() {
    const CheckOutcome o = runs.outcome("rackAtOnceJson");
    QVERIFY2(o.exitCode == 4, qPrintable(details(o)));
    const QList<QJsonObject> ports = jsonLines(o.out);
    QCOMPARE(ports.size(), 6);
    const char* const names[] = {"4", "5", "6", "7", "8", "9"};
    const int codes[] = {0, 2, 1, 4, 4, 2};
    qint64 sum = 0, slowest = 0;
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(ports[i].value("port").toString(), QString(names[i]));
      QVERIFY2(ports[i].value("exitCode").toInt() == codes[i], qPrintable(details(o)));
      const qint64 ms = static_cast<qint64>(ports[i].value("durationMs").toDouble());
      sum += ms;
      slowest = std::max(slowest, ms);
    }
    QCOMPARE(ports[0].value("opened").toBool(), true);
    QCOMPARE(ports[5].value("opened").toBool(), false);
    QCOMPARE(ports[1].value("reason").toString(), QString("the modem took no echo-off command (ATE0, tried twice)"));
    QCOMPARE(ports[1].value("atField").toString(), QString("Modem ERROR COM5"));
    QVERIFY(ports[1].value("health").isUndefined());  // no health without the echo-off step
    QVERIFY(ports[5].value("health").isUndefined());

    const QJsonObject health = ports[0].value("health").toObject();
    QCOMPARE(health.value("manufacturer").toString(), QString("WAVECOM MODEM"));
    QCOMPARE(health.value("sim").toString(), QString("ready"));
    QCOMPARE(health.value("registration").toObject().value("state").toString(), QString("home"));
    QCOMPARE(health.value("signal").toObject().value("csq").toInt(), 20);
    QCOMPARE(health.value("signal").toObject().value("dBm").toInt(), -73);
    QCOMPARE(health.value("serviceCentre").toString(), QString("+6281100000"));
    QCOMPARE(ports[3].value("health").toObject().value("sim").toString(), QString("pin"));
    QCOMPARE(ports[4].value("health").toObject().value("registration").toObject().value("state").toString(),
             QString("not registered"));
    // The hung-up modem answered nothing after ATE0: each health reply
    // null, and the health exchanges stop at the first write the dead line
    // refuses (the self-test's own write or the first health command's,
    // whichever comes first after the line went dead).
    const QString deadLine = ports[2].value("atField").toString();
    QVERIFY2(deadLine.startsWith("Error ATCOMMAND AT"), qPrintable(deadLine));
    for (const char* later : {"AT+CGMM", "AT+CGMR", "AT+CGSN", "AT+CPIN?", "AT+CIMI", "AT+CREG?", "AT+CSQ", "AT+CSCA?",
                              "AT+COPS", "AT+CCID", "AT+CPMS?", "AT+CPINR"})
      QVERIFY2(!deadLine.contains(later), qPrintable(deadLine));
    const QJsonObject gone = ports[2].value("health").toObject();
    QCOMPARE(gone.size(), 13);  // the nine and the SIM's four: operator, iccid, store, pinRetries
    for (const QString& key : gone.keys()) QVERIFY2(gone.value(key).isNull(), qPrintable(key));

    // The working port ended well before the silent one, and the whole run
    // took about as long as its slowest port (the silent port's two
    // echo-off time-outs, or the hung-up port's health time-outs).
    // (Its self-test: with the SIM's fields its whole check, each reply 300 ms late, runs as long as the silent
    // port's.)
    QVERIFY2(ports[0].value("selfTestMs").toDouble() < ports[1].value("durationMs").toDouble(), qPrintable(details(o)));
    qInfo("rack of six: %lld ms in all; the ports' own times add up to %lld ms, the slowest %lld ms", o.ms, sum,
          slowest);
    // Slack for a loaded machine under the sanitizers; at once all the same (below).
    QVERIFY2(o.ms < slowest + 8000, qPrintable(details(o)));
    QVERIFY2(o.ms < sum * 2 / 3, qPrintable(details(o)));
  }

  // The text form: one block per port, each with its "Port: " line, and the
  // summary line last.
  void rackAtOnceText() {
    const CheckOutcome o = runs.outcome("rackAtOnceText");
    QVERIFY2(o.exitCode == 2, qPrintable(details(o)));  // without --health nothing says "cannot send"
    const QList<QByteArray> lines = o.out.split('\n');
    QList<QByteArray> portLines;
    for (const QByteArray& line : lines)
      if (line.startsWith("Port: ")) portLines << line;
    QCOMPARE(portLines, (QList<QByteArray>{"Port: 4", "Port: 5", "Port: 6", "Port: 7", "Port: 8", "Port: 9"}));
    QVERIFY2(o.out.endsWith("\n6 ports: 3 work, 1 failed a test, 2 no modem\n"), qPrintable(details(o)));
    QVERIFY2(o.out.contains("Port: 9\nAT: none\nReading SMS: none\nSending SMS: none\nAT field: Error Access com 9\n"),
             qPrintable(details(o)));
  }

 private:
  void startFloodingPortBeside() {
    Options flood = silent();
    flood.floodAlways = true;
    CheckBench& rack = runs.bench("floodingPortBeside");
    rack.plugIn(flood, 4);
    rack.plugIn(slow(speaking("WAVECOM")), 5);
    runs.start("floodingPortBeside", {"--json", "com=4#modem=NOKCDMA_6235", "com=5#modem=WAVECOM"});
  }
 private slots:
  // A port that streams garbage at full speed (a diagnostic port) for the
  // whole run: its own exchanges end by their time-outs, while the working
  // port beside it ends as soon as it would alone, with its own result.
  void floodingPortBeside() {
    const CheckOutcome o = runs.outcome("floodingPortBeside");
    QVERIFY2(o.exitCode == 1, qPrintable(details(o)));
    const QList<QJsonObject> ports = jsonLines(o.out);
    QCOMPARE(ports.size(), 2);
    QCOMPARE(ports[0].value("exitCode").toInt(), 1);
    QCOMPARE(ports[1].value("exitCode").toInt(), 0);
    const double floodMs = ports[0].value("durationMs").toDouble();
    const double workingMs = ports[1].value("durationMs").toDouble();
    qInfo("flooding port %.0f ms, the working port beside it %.0f ms", floodMs, workingMs);
    // Alone it takes about 3 s (its exchanges, each reply 300 ms late);
    // the bound is generous for a busy 2-core machine.
    QVERIFY2(workingMs < 6000, qPrintable(details(o)));
    QVERIFY2(workingMs * 3 < floodMs, qPrintable(details(o)));
  }

 private:
  void startPrometheusFile() {
    CheckBench& rack = runs.bench("prometheusFile");
    plugInRack(rack);
    runs.start("prometheusFile",
               rackArguments({"--prometheus", "--health", "--output", rack.work.path() + "/kalvoran.prom"}));
  }
 private slots:
  // --prometheus --output: the file holds what promtool accepts, with each
  // port's values.
  void prometheusFile() {
    const QString file = runs.bench("prometheusFile").work.path() + "/kalvoran.prom";
    const CheckOutcome o = runs.outcome("prometheusFile");
    QVERIFY2(o.exitCode == 4, qPrintable(details(o)));
    QVERIFY(o.out.isEmpty());
    QFile metrics(file);
    QVERIFY(metrics.open(QIODevice::ReadOnly));
    const QByteArray text = metrics.readAll();
    for (const char* sample :
         {"kalvoran_modem_working{port=\"4\"} 1", "kalvoran_modem_port_open{port=\"9\"} 0",
          "kalvoran_modem_check_exit_code{port=\"7\"} 4", "kalvoran_modem_signal_dbm{port=\"4\"} -73",
          "kalvoran_modem_sim_state{port=\"7\",state=\"pin\"} 1"})
      QVERIFY2(text.contains(QByteArray(sample) + "\n"), sample);
    QVERIFY2(promtoolAccepts(file), "promtool check metrics refused the file");
  }

 private:
  // The rack of rackSimAndUssd, plugged in twice: once for the JSON form,
  // once, the same modems again, for the metrics, both checked at once.
  static void plugInSimRack(CheckBench& rack) {
    modemsim::Knobs huawei;
    huawei.storeUsed = 19;
    huawei.storeTotal = 20;
    huawei.pinRetries[0] = 1;
    huawei.ussd.reply = "Sisa pulsa Anda Rp 12.500 s/d 31-12-2026";
    huawei.ussd.coding = modemsim::UssdCoding::Gsm7Hex;
    huawei.ussd.menu = true;
    modemsim::Knobs wavecom;
    wavecom.operatorName = "XL Axiata";
    wavecom.operatorCode = "51011";
    wavecom.iccid = "8962110000000000123";
    wavecom.ussd.reply = "Pulsa Rp5.000,00";
    wavecom.ussd.coding = modemsim::UssdCoding::Ucs2;
    wavecom.ussd.delayMs = 6000;
    modemsim::Knobs simcom;
    simcom.ussd.refused = true;
    rack.plugIn(speaking("HUAWEI_E1750", huawei), 4);
    rack.plugIn(speaking("WAVECOM", wavecom), 5);
    rack.plugIn(speaking("SIMCOM_SIM800C", simcom), 6);
  }
  static QStringList simRackItems() { return {"com=4#modem=WAVECOM", "com=5#modem=WAVECOM", "com=6#modem=WAVECOM"}; }
  void startRackSimAndUssd() {
    plugInSimRack(runs.bench("rackSimAndUssd"));
    runs.start("rackSimAndUssd", QStringList{"--json", "--health", "--ussd", "*888#"} + simRackItems());
    CheckBench& metricsRack = runs.bench("rackSimAndUssd metrics");
    plugInSimRack(metricsRack);
    runs.start("rackSimAndUssd metrics", QStringList{"--prometheus", "--health", "--ussd", "*888#", "--output",
                                                     metricsRack.work.path() + "/sim.prom"} +
                                             simRackItems());
  }
 private slots:
  // The SIM's fields and a USSD balance check on several ports at once, each
  // modem with its own SIM and network: a Huawei stick with a nearly full
  // store, one PIN try left and a packed answer; a Wavecom with a UCS-2
  // answer that comes after 6 s; a SIMCom whose network refuses USSD. The
  // USSD outcome changes no exit code; the metrics carry every field.
  void rackSimAndUssd() {
    const CheckOutcome o = runs.outcome("rackSimAndUssd");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QList<QJsonObject> ports = jsonLines(o.out);
    QVERIFY2(ports.size() == 3, qPrintable(details(o)));
    const QJsonObject h4 = ports[0].value("health").toObject();
    QCOMPARE(h4.value("operator").toObject().value("name").toString(), QString("TELKOMSEL"));
    QCOMPARE(h4.value("operator").toObject().value("mccMnc").toString(), QString("51010"));
    QCOMPARE(h4.value("operator").toObject().value("act").toInt(), 2);
    QCOMPARE(h4.value("iccid").toString(), QString("89621000000000000012"));
    QCOMPARE(h4.value("store").toArray().at(0).toObject().value("used").toInt(), 19);
    QCOMPARE(h4.value("pinRetries").toObject().value("pin").toInt(), 1);
    QCOMPARE(h4.value("pinRetries").toObject().value("puk").toInt(), 10);
    const QJsonObject u4 = ports[0].value("ussd").toObject();
    QCOMPARE(u4.value("coding").toString(), QString("gsm7 packed"));
    QCOMPARE(u4.value("text").toString(), QString("Sisa pulsa Anda Rp 12.500 s/d 31-12-2026"));
    QCOMPARE(u4.value("status").toString(), QString("menu"));
    QCOMPARE(u4.value("reason").toString(), QString("session ended (AT+CUSD=2)"));
    QCOMPARE(u4.value("balance").toDouble(), 12500.0);
    QCOMPARE(u4.value("currency").toString(), QString("Rp"));
    const auto sent4 = runs.bench("rackSimAndUssd").modems[4]->commands();
    QVERIFY(std::find(sent4.begin(), sent4.end(), std::string("AT+CUSD=2\r")) != sent4.end());

    const QJsonObject h5 = ports[1].value("health").toObject();
    QCOMPARE(h5.value("operator").toObject().value("name").toString(), QString("XL Axiata"));
    QVERIFY(h5.value("operator").toObject().value("act").isNull());
    QCOMPARE(h5.value("iccid").toString(), QString("8962110000000000123"));
    QVERIFY(h5.value("pinRetries").toObject().contains("unparsed"));  // the Wavecom answers neither form
    const QJsonObject u5 = ports[1].value("ussd").toObject();
    QCOMPARE(u5.value("coding").toString(), QString("ucs2"));
    QCOMPARE(u5.value("balance").toDouble(), 5000.0);
    QVERIFY2(ports[1].value("durationMs").toDouble() > 6000, qPrintable(details(o)));  // the late answer waited for

    const QJsonObject h6 = ports[2].value("health").toObject();
    QCOMPARE(h6.value("iccid").toString(), QString("89621000000000000012"));
    QCOMPARE(h6.value("pinRetries").toObject().value("pin2").toInt(), 3);
    QCOMPARE(ports[2].value("ussd").toObject().value("status").toString(), QString("not supported"));
    QVERIFY(ports[2].value("ussd").toObject().value("balance").isNull());
    for (const QJsonObject& port : ports) QCOMPARE(port.value("exitCode").toInt(), 0);
    qInfo("three ports with the SIM's fields and USSD: %lld ms in all", o.ms);

    // The same rack's metrics, as promtool reads them.
    const QString file = runs.bench("rackSimAndUssd metrics").work.path() + "/sim.prom";
    const CheckOutcome m = runs.outcome("rackSimAndUssd metrics");
    QVERIFY2(m.exitCode == 0, qPrintable(details(m)));
    QFile metrics(file);
    QVERIFY(metrics.open(QIODevice::ReadOnly));
    const QByteArray text = metrics.readAll();
    for (const char* sample :
         {"kalvoran_modem_operator_info{port=\"5\",operator=\"XL Axiata\",mcc_mnc=\"51011\"} 1",
          "kalvoran_modem_sim_info{port=\"4\",iccid=\"89621000000000000012\",imsi=\"510101234567890\"} 1",
          "kalvoran_modem_store_used{port=\"4\",memory=\"SM\"} 19",
          "kalvoran_modem_store_size{port=\"4\",memory=\"SM\"} 20",
          "kalvoran_modem_pin_retries{port=\"4\",code=\"pin\"} 1",
          "kalvoran_modem_balance{port=\"4\",currency=\"Rp\"} 12500",
          "kalvoran_modem_balance{port=\"5\",currency=\"Rp\"} 5000.00"})
      QVERIFY2(text.contains(QByteArray(sample) + "\n"), sample);
    QVERIFY(!text.contains("kalvoran_modem_balance{port=\"6\""));
    QVERIFY2(promtoolAccepts(file), "promtool check metrics refused the file");
  }

  // --health's own exchanges at 115200 bit/s: a reply without its OK ends a
  // quiet moment after its answer, not at the time-out; a late answer is
  // waited out before the next command, so it is never read as the next
  // field (before: the model read the late manufacturer's answer).
  void healthReadsWholeRepliesInStep_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("afterValue");
    QTest::addColumn<int>("withinMs");
    for (const HealthStep& step : kHealthSteps)
      QTest::newRow(step.row) << step.profile << step.field << step.value << step.after << step.afterValue
                              << step.withinMs;
  }
  void healthReadsWholeRepliesInStep() {
    QFETCH(QString, profile);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, after);
    QFETCH(QString, afterValue);
    QFETCH(int, withinMs);
    const CheckOutcome o = runs.outcome(QString("health ") + QTest::currentDataTag());
    const QList<QJsonObject> ports = jsonLines(o.out);
    QVERIFY2(ports.size() == 1, qPrintable(details(o)));
    const QJsonObject health = ports[0].value("health").toObject();
    QCOMPARE(health.value(field).toString(), value);
    QCOMPARE(health.value(after).toString(), afterValue);
    const qint64 ms = static_cast<qint64>(ports[0].value("durationMs").toDouble());
    qInfo("%s: the whole check took %lld ms (self-test %d ms)", qPrintable(profile), ms,
          ports[0].value("selfTestMs").toInt());
#ifdef KALVORAN_SANITIZED
    withinMs += 1000;  // the sanitizers' slowness beside the whole suite; still short of a missed reply's wait
#endif
    QVERIFY2(ms < withinMs, qPrintable(details(o)));
  }
};

QTEST_GUILESS_MAIN(CheckManyTest)
#include "test_check_many.moc"
