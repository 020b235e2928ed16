// kalvoran-check against devices and networks that push its bounds, run as
// child processes side by side: a USSD answer of 27,000 digits, a balance
// pattern a back-tracking engine never finishes, a pattern RE2 refuses, a
// modem that goes quiet in the middle of --health, and for --scan a modem
// whose answer comes after its wait and one that answers AT and then streams.
// Each case asserts the bound the README gives.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CheckBench.h"
#include "tests/support/CheckRuns.h"
#include "tools/modemsim/VirtualModem.h"

namespace {

using Clock = std::chrono::steady_clock;

QJsonObject onlyObject(const QByteArray& out) { return QJsonDocument::fromJson(out.trimmed()).object(); }

modemsim::Options answeringUssd(const std::string& reply) {
  modemsim::Options o;
  o.knobs.ussd.reply = reply;
  o.knobs.ussd.delayMs = 100;
  return o;
}

// A modem that answers the self-test and the health commands before
// AT+CSQ, and from AT+CSQ on nothing at all.
modemsim::Options quietFromSignal() {
  modemsim::Options o;
  auto quiet = std::make_shared<std::atomic<bool>>(false);
  o.responder = [quiet](const std::string& command, int) -> std::optional<modemsim::Reply> {
    if (command == "AT+CSQ") *quiet = true;
    if (*quiet) return modemsim::Reply{};  // nothing sent
    return std::nullopt;
  };
  return o;
}

// The times the modem received each command, in order, from `first` on.
std::vector<std::pair<std::string, Clock::time_point>> commandsFrom(const modemsim::VirtualModem& modem,
                                                                    const std::string& first) {
  std::vector<std::pair<std::string, Clock::time_point>> out;
  for (const modemsim::Arrival& arrival : modem.arrivals()) {
    if (out.empty() && arrival.bytes.rfind(first, 0) != 0) continue;
    out.emplace_back(arrival.bytes, arrival.at);
  }
  return out;
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

class TestCheckBounds : public QObject {
  Q_OBJECT

  CheckRuns runs;

  QString scanDevice(const QString& run, const QString& name, modemsim::Options options) {
    CheckBench& bench = runs.bench(run);
    auto& modem = bench.modems[static_cast<int>(bench.modems.size()) + 4];
    modem = std::make_unique<modemsim::VirtualModem>(std::move(options));
    const QString link = bench.work.filePath(name);
    if (!modem->start(link.toStdString())) qFatal("virtual modem did not start: %s", modem->errorText().c_str());
    return link;
  }

 private slots:
  void initTestCase() {
    runs.startOnModem("long answer", answeringUssd("Saldo " + std::string(27000, '7')),
                      {"--json", "--ussd", "*888#", "--balance-pattern", "Saldo ([0-9.,]+)", "--output", "out.json",
                       "com=4#modem=WAVECOM"});
    runs.startOnModem("catastrophic pattern", answeringUssd("Saldo " + std::string(34, 'a') + "!"),
                      {"--json", "--ussd", "*888#", "--balance-pattern", "(a+)+$", "com=4#modem=WAVECOM"});
    runs.startOnModem("quiet health", quietFromSignal(), {"--json", "--health", "com=4#modem=WAVECOM"});
    modemsim::Options late;
    late.profile = "HUAWEI_E1750";
    late.slowCommands = {{"AT+CGMI", 2500}};  // past its 2 s wait; the others wait for it
    const QString lateLink = scanDevice("late scan", "late", late);
    runs.start("late scan", {"--scan", "--json", lateLink});
    modemsim::Options streaming;
    streaming.profile = "HUAWEI_E1750";
    streaming.paceBitsPerSecond = 115200;  // 200,000 bytes: some 17 s of stream
    streaming.responder = [](const std::string& command, int) -> std::optional<modemsim::Reply> {
      if (command != "AT+CGMI") return std::nullopt;
      return modemsim::Reply{modemsim::VirtualModem::floodData(200000)};
    };
    const QString streamLink = scanDevice("streaming scan", "streaming", streaming);
    runs.start("streaming scan", {"--scan", "--json", streamLink});
  }

  // A pattern RE2 does not take is refused before any port opens.
  void refusedPatternOpensNoPort() {
    CheckBench bench;
    bench.plugIn();
    for (const char* pattern : {"(a)\\1", "(?=Rp)([0-9]+)"}) {
      const CheckOutcome o = bench.run({"--ussd", "*888#", "--balance-pattern", pattern, "com=4#modem=WAVECOM"});
      QVERIFY2(o.exitCode == 64, qPrintable(details(o)));
      QVERIFY2(o.err.contains("RE2"), qPrintable(details(o)));
    }
    QVERIFY(bench.commands().empty());
  }

  // An answer of 27,000 digits once crashed the run (SIGSEGV) and left the
  // output file as it was; the text is cut as kept, the report written.
  void longAnswerEndsTheRun() {
    const CheckOutcome o = runs.outcome("long answer");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    QFile file(runs.bench("long answer").work.filePath("out.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject ussd = onlyObject(file.readAll()).value("ussd").toObject();
    QCOMPARE(ussd.value("status").toString(), QString("answered"));
    QCOMPARE(ussd.value("text").toString(), "Saldo " + QString(250, '7') + " [cut]");
    QVERIFY(ussd.value("balance").isNull());  // 250 digits are past the amount's bounds
  }

  // (a+)+$ ran until the whole run's bound (358 s, exit 2) and the port,
  // which had passed, was reported as not ending; now the port's own
  // results stand and the check takes its usual time.
  void catastrophicPatternKeepsThePort() {
    const CheckOutcome o = runs.outcome("catastrophic pattern");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject port = onlyObject(o.out);
    QCOMPARE(port.value("at").toString(), QString("SUCCESS"));
    QCOMPARE(port.value("ussd").toObject().value("status").toString(), QString("answered"));
    QVERIFY(port.value("ussd").toObject().value("balance").isNull());
    QVERIFY2(o.ms < 30000, qPrintable(details(o)));  // the USSD wait's own 30 s bound
  }

  // A modem quiet from AT+CSQ on: each health command waits its 3 s, each
  // AT that gets back in step its 2 s, and the SIM's chain stops at its
  // first time-out (all seven were sent and waited out), and so does the
  // way in's.
  void quietHealthWaitsWhatTheReadmeSays() {
    const CheckOutcome o = runs.outcome("quiet health");
    QVERIFY2(o.exitCode == 0 || o.exitCode == 4, qPrintable(details(o)));
    const auto sent = commandsFrom(runs.bench("quiet health").modem(), "AT+CSQ");
    QStringList names;
    for (const auto& command : sent) names << QString::fromStdString(command.first).trimmed();
    // AT+CSQ; AT, AT, AT+CSCA?; AT, AT, the SIM's first; AT, AT, the way
    // in's first, and nothing more.
    QCOMPARE(names, QStringList({"AT+CSQ", "AT", "AT", "AT+CSCA?", "AT", "AT", "AT+COPS=3,2", "AT", "AT", "AT+CNMI?"}));
    const double bounds[] = {3, 2, 2, 3, 2, 2, 3, 2, 2};  // the wait that each command began
    double total = 0, allowed = 0;
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
      const double waited = secondsBetween(sent[i].second, sent[i + 1].second);
      QVERIFY2(waited <= bounds[i] + 0.5, qPrintable(QString("%1 waited %2 s").arg(names[int(i)]).arg(waited)));
      total += waited;
      allowed += bounds[i];
    }
    QVERIFY2(total <= allowed + 1.0, qPrintable(QString("%1 s against %2 s").arg(total).arg(allowed)));
    qInfo("quiet from AT+CSQ: %.1f s of waits (bound %.0f s), %lld ms in all", total, allowed, o.ms);
  }

  // A modem whose AT+CGMI answer comes after its wait: that field alone is
  // given up, every other is its own answer (the model was read as
  // "huawei", the IMSI as the IMEI, each field the one before's answer).
  void lateModemsIdentityInStep() {
    const CheckOutcome o = runs.outcome("late scan");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    const QJsonObject device = onlyObject(o.out);
    QCOMPARE(device.value("state").toString(), QString("answers"));
    QVERIFY2(device.value("manufacturer").isNull(), o.out.constData());  // given up: its answer came too late
    QCOMPARE(device.value("model").toString(), QString("E1750"));
    QCOMPARE(device.value("imei").toString(), QString("353443041234561"));
    QCOMPARE(device.value("imsi").toString(), QString("510101234567890"));
    QVERIFY2(o.ms < 18000 + 3000, qPrintable(details(o)));  // a probe's own bound, and the run's start
    qInfo("a late AT+CGMI: the scan took %lld ms", o.ms);
  }

  // A device that answers AT and then streams held the scan 10 s (every
  // identity command waited out); the reading ends at the first reply
  // with no end.
  void streamingDeviceEndsItsIdentity() {
    const CheckOutcome o = runs.outcome("streaming scan");
    QVERIFY2(o.exitCode == 0, qPrintable(details(o)));
    QCOMPARE(onlyObject(o.out).value("state").toString(), QString("answers"));
    // The AT, one identity wait of 2 s and the run's start, with slack for a
    // loaded machine under the sanitizers: well below the 10 s it held the scan.
    QVERIFY2(o.ms < 9000, qPrintable(details(o)));
    qInfo("a device streaming after its AT: the scan took %lld ms", o.ms);
  }
};

QTEST_GUILESS_MAIN(TestCheckBounds)
#include "test_check_bounds.moc"
