// kalvoran-check --recover over in-process virtual modems that hang: each
// hang kind alone (its ladder step by step, from the JSON's recovery.steps),
// then a rack of 64 healthy ports and the same rack with 16 of them hung in
// mixed ways. Goals: the healthy ports end within 1.2x of their time in the
// rack with no hung port (each port's end is its last traced byte), and the
// whole run within the slowest hang's run alone plus 10 %.
//   kalvoran-bench-recovery [--delay MS] [--rounds N] [--reboot-wait SECONDS]
// The modems live in a private ports folder (KALVORAN_PORTS); the ladder
// stops at reboot, so no USB step is ever planned.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/modemsim/VirtualModem.h"

namespace {

using Kind = modemsim::HangOptions::Kind;

constexpr int kRackPorts = 64;
constexpr int kHungEvery = 4;    // ports 4, 8, ... 64 hang: 16 of 64
constexpr int kMovedBase = 100;  // a rebooted modem of port N comes back as COM(100+N)

// The self-test's commands, in the order the window sends them (the
// default model's set-up first): a hang after N of them begins with the N+1st.
constexpr int kBeforeAt = 6;
constexpr int kBeforeListTest = 7;
constexpr int kBeforeSendTest = 8;

struct HangKind {
  const char* name;
  Kind kind;
  int after;
};

// The hung ports of the rack take these in turn.
const HangKind kKinds[] = {{"esc", Kind::Esc, kBeforeSendTest},
                           {"reopen", Kind::Reopen, kBeforeAt},
                           {"cfun", Kind::Cfun, kBeforeListTest},
                           {"reset", Kind::Reset, kBeforeListTest},
                           {"never", Kind::Never, kBeforeAt}};

struct Settings {
  int delayMs = 50;
  int rounds = 3;
  int rebootWait = 10;
};

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double bestOf(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

std::string loadText() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A rack of virtual modems linked as COM1..COMn in a folder of its own;
// `hung` gives the hang of port n (nullptr: a healthy modem).
class Rack {
 public:
  Rack(int ports, int delayMs, const std::function<const HangKind*(int)>& hung) {
    for (int port = 1; port <= ports; ++port) {
      modemsim::Options options;
      options.replyDelayMs = delayMs;
      options.hang.imei = "3569380356" + QString::number(10000 + port).toStdString();
      if (const HangKind* kind = hung(port)) {
        options.hang.kind = kind->kind;
        options.hang.after = kind->after;
        options.hang.rebootMs = 1500;
        options.hang.reappearAs = linkOf(kMovedBase + port);
      }
      FModems.push_back(std::make_unique<modemsim::VirtualModem>(options));
      if (!FModems.back()->start(linkOf(port))) {
        std::fprintf(stderr, "virtual modem %d did not start: %s\n", port, FModems.back()->errorText().c_str());
        std::exit(1);
      }
    }
  }
  QString folder() const { return FFolder.path(); }

 private:
  std::string linkOf(int port) const { return (FFolder.path() + "/COM" + QString::number(port)).toStdString(); }
  QTemporaryDir FFolder;
  std::vector<std::unique_ptr<modemsim::VirtualModem>> FModems;
};

struct PortEnd {
  QString port;
  QJsonObject object;
  double endMs = 0;  // the port's last traced byte, since the run's start
};

struct RunResult {
  double wallMs = 0;
  int exitCode = -1;
  std::vector<PortEnd> ports;
};

// kalvoran-check --recover on the rack's ports, with the trace kept to
// time each port's end.
RunResult checkRack(const Rack& rack, int ports, const Settings& settings) {
  QProcess check;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KALVORAN_PORTS", rack.folder());  // never this machine's own serial ports
  check.setProcessEnvironment(environment);
  const QString trace = rack.folder() + "/trace.txt";
  check.setStandardErrorFile(trace);
  const QString count = QString::number(ports);
  QElapsedTimer clock;
  clock.start();
  check.start(QStringLiteral(KALVORAN_CHECK_EXE),
              {"--recover", "--recover-up-to", "reboot", "--reboot-wait", QString::number(settings.rebootWait),
               "--json", "--trace", "--ports", "1-" + count, ""});
  if (!check.waitForFinished(600000)) {
    std::fprintf(stderr, "kalvoran-check did not end\n");
    std::exit(1);
  }
  RunResult result;
  result.wallMs = static_cast<double>(clock.elapsed());
  result.exitCode = check.exitCode();
  QMap<QString, double> ends;
  QFile traced(trace);
  if (traced.open(QIODevice::ReadOnly)) {
    static const QRegularExpression line("^\\s*(\\d+) ms \\[([^\\]]+)\\]");
    while (!traced.atEnd()) {
      const QRegularExpressionMatch m = line.match(QString::fromUtf8(traced.readLine()));
      if (m.hasMatch()) ends[m.captured(2)] = std::max(ends.value(m.captured(2)), m.captured(1).toDouble());
    }
  }
  for (const QByteArray& text : check.readAllStandardOutput().split('\n')) {
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    if (object.contains("port"))
      result.ports.push_back({object.value("port").toString(), object, ends.value(object.value("port").toString())});
  }
  return result;
}

double ladderMs(const QJsonObject& port) {
  double sum = 0;
  for (const QJsonValue& step : port.value("recovery").toObject().value("steps").toArray())
    sum += step.toObject().value("ms").toDouble();
  return sum;
}

std::string stepsText(const QJsonObject& port) {
  const QJsonObject recovery = port.value("recovery").toObject();
  std::string text = recovery.value("class").toString().toStdString() + ":";
  for (const QJsonValue& value : recovery.value("steps").toArray()) {
    const QJsonObject step = value.toObject();
    text += " " + step.value("step").toString().toStdString() + " " + std::to_string(step.value("ms").toInt()) +
            " ms (" + step.value("result").toString().toStdString() + ")";
  }
  const QJsonValue fixedBy = recovery.value("fixedBy");
  text += fixedBy.isString() ? "; fixed by " + fixedBy.toString().toStdString() : "; not mended";
  const QJsonValue held = recovery.value("held");
  if (held.isObject()) text += ", held " + held.toObject().value("reason").toString().toStdString();
  return text;
}

const HangKind* noHang(int) { return nullptr; }

const HangKind* mixedHang(int port) {
  if (port % kHungEvery != 0) return nullptr;
  return &kKinds[(port / kHungEvery - 1) % std::size(kKinds)];
}

// A port of the mixed rack by its report's name (a rebooted modem is
// reported under the name it came back as).
const HangKind* kindOfPort(const QString& port) {
  const int number = port.toInt();
  return mixedHang(number > kMovedBase ? number - kMovedBase : number);
}

// The latest end of the healthy ports, and their median end.
struct HealthyEnds {
  double latest = 0, median = 0;
};

HealthyEnds healthyEndsOf(const RunResult& run) {
  std::vector<double> ends;
  for (const PortEnd& port : run.ports)
    if (!kindOfPort(port.port)) ends.push_back(port.endMs);
  HealthyEnds h;
  h.latest = ends.empty() ? 0 : *std::max_element(ends.begin(), ends.end());
  h.median = medianOf(ends);
  return h;
}

// Per kind: each alone, its run's wall time and its ladder.
struct Alone {
  std::vector<double> wallMs, ladderMs;
};

void runAlone(const HangKind& kind, const Settings& settings, Alone& alone) {
  Rack rack(1, settings.delayMs, [&kind](int) { return &kind; });
  const RunResult run = checkRack(rack, 1, settings);
  if (run.ports.empty()) return;
  alone.wallMs.push_back(run.wallMs);
  alone.ladderMs.push_back(ladderMs(run.ports.front().object));
  const double ladder = ladderMs(run.ports.front().object);
  std::printf(
      "  %-7s run %6.0f ms, ladder %6.0f ms (the rest, %.0f ms: the self-test and the identity read before it, "
      "the check after it), exit %d; %s\n",
      kind.name, run.wallMs, ladder, run.wallMs - ladder, run.exitCode, stepsText(run.ports.front().object).c_str());
}

struct RackRound {
  double cleanWall = 0, cleanHealthy = 0, hungWall = 0, hungHealthy = 0, slowestLadder = 0;
};

// One rack of 64 checked, its run and its healthy ports' end printed.
RunResult checkPrinted(const char* label, const std::function<const HangKind*(int)>& hung, const Settings& settings,
                       double& wallMs, double& healthyMs) {
  Rack rack(kRackPorts, settings.delayMs, hung);
  RunResult run = checkRack(rack, kRackPorts, settings);
  const HealthyEnds ends = healthyEndsOf(run);
  wallMs = run.wallMs;
  healthyMs = ends.latest;
  std::printf("  %-14s run %6.0f ms, exit %d; healthy ports end by %6.0f ms (median %.0f)\n", label, run.wallMs,
              run.exitCode, ends.latest, ends.median);
  return run;
}

RackRound runRacks(const Settings& settings) {
  RackRound round;
  checkPrinted("no hung port:", noHang, settings, round.cleanWall, round.cleanHealthy);
  const RunResult run = checkPrinted("16 hung:", mixedHang, settings, round.hungWall, round.hungHealthy);
  for (const PortEnd& port : run.ports)
    if (const HangKind* kind = kindOfPort(port.port)) {
      round.slowestLadder = std::max(round.slowestLadder, ladderMs(port.object));
      std::printf("    COM%-3s %-7s ladder %6.0f ms; %s\n", qPrintable(port.port), kind->name, ladderMs(port.object),
                  stepsText(port.object).c_str());
    }
  return round;
}

void printFigures(const char* what, const std::vector<double>& values, const char* unit) {
  std::printf("%-44s best %8.2f%s  median %8.2f%s  (%zu rounds)\n", what, bestOf(values), unit, medianOf(values), unit,
              values.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes, also into a file
  // Each rack takes two pseudo-terminal ends a port here and one in the check.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 4096));
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--delay") == 0) settings.delayMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) settings.rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--reboot-wait") == 0) settings.rebootWait = std::max(1, std::atoi(argv[i + 1]));
  }
  std::printf("kalvoran-check --recover, modems answering after %d ms, --reboot-wait %d, %d rounds; load %s\n",
              settings.delayMs, settings.rebootWait, settings.rounds, loadText().c_str());
  std::vector<Alone> alone(std::size(kKinds));
  std::vector<double> healthyRatio, wallRatio, slowestAlone, ladderRatio, wallToLadder;
  for (int round = 1; round <= settings.rounds; ++round) {
    std::printf("round %d (load %s)\n each hang alone:\n", round, loadText().c_str());
    for (size_t k = 0; k < std::size(kKinds); ++k) runAlone(kKinds[k], settings, alone[k]);
    double slowest = 0, slowestLadder = 0;
    for (const Alone& a : alone) {
      slowest = std::max(slowest, a.wallMs.empty() ? 0 : a.wallMs.back());
      slowestLadder = std::max(slowestLadder, a.ladderMs.empty() ? 0 : a.ladderMs.back());
    }
    std::printf(" a rack of %d:\n", kRackPorts);
    const RackRound rack = runRacks(settings);
    healthyRatio.push_back(rack.hungHealthy / rack.cleanHealthy);
    wallRatio.push_back(rack.hungWall / slowest);
    slowestAlone.push_back(slowest);
    ladderRatio.push_back(rack.slowestLadder / slowestLadder);
    wallToLadder.push_back(rack.hungWall / slowestLadder);
    std::printf(
        "  healthy ports %.2fx (goal <= 1.20x); whole run %.0f ms against the slowest hang alone %.0f ms: "
        "%+.1f %% (goal <= +10 %%)\n",
        healthyRatio.back(), rack.hungWall, slowest, (wallRatio.back() - 1) * 100);
    std::printf(
        "  the slowest ladder %.0f ms in the rack, %.0f ms alone (%+.1f %%); the whole run is %.2fx the slowest "
        "ladder itself (its self-test before it counts too)\n",
        rack.slowestLadder, slowestLadder, (ladderRatio.back() - 1) * 100, wallToLadder.back());
  }
  std::printf("\nover %d rounds (load now %s):\n", settings.rounds, loadText().c_str());
  for (size_t k = 0; k < std::size(kKinds); ++k) {
    const std::string what = std::string(kKinds[k].name) + " alone: ladder";
    printFigures(what.c_str(), alone[k].ladderMs, " ms");
  }
  printFigures("slowest hang alone: its run", slowestAlone, " ms");
  printFigures("healthy ports' end, 16 hung / none hung", healthyRatio, "x");
  printFigures("whole run / slowest hang alone", wallRatio, "x");
  printFigures("slowest ladder, in the rack / alone", ladderRatio, "x");
  printFigures("whole run / slowest ladder alone", wallToLadder, "x");
  return 0;
}
