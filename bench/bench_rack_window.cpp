// kalvoran-rack's window over 64 virtual modems (offscreen): the longest
// stall of the window's event loop at start-up and during "Check all" (goal
// 50 ms), the time from "Check all" to the last tile's verdict against
// kalvoran-check's wall time on the same rack (goal 1.1x), the time to lay
// out and draw 256 tiles (goal 100 ms) and the resident memory per tile.
//   kalvoran-bench-rack-window [--ports N]
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "datamodule/umodul.h"
#include "tools/check/rack/RunPlan.h"
#include "tools/rack/RackModel.h"
#include "tools/rack/RackOptions.h"
#include "tools/rack/RackRunner.h"
#include "tools/rack/RackWindow.h"

namespace {

const char* const kItems = "com=4#baudrate=115200#handshake=2#modem=WAVECOM";

struct Rack {
  std::unique_ptr<rack::RackRunner> runner;
  std::unique_ptr<rack::RackModel> model;
  std::unique_ptr<rack::RackWindow> window;
};

Rack rackOf(int ports, const QString& data) {
  const std::string list = "4-" + std::to_string(3 + ports);
  const auto parsed = rack::parseRackArguments({"--health", "--ports", list, kItems});
  if (!parsed.options) bench::fail(parsed.error);
  const check::Plan plan = check::planOf(parsed.options->check);
  Rack made;
  made.runner = std::make_unique<rack::RackRunner>(parsed.options->check, plan);
  made.model = std::make_unique<rack::RackModel>(plan.portTexts, rack::HistoryStore(data));
  made.window = std::make_unique<rack::RackWindow>(*made.runner, *made.model, 0);
  return made;
}

double checkWallMs(int ports, const QString& folder) {
  QProcess check;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KALVORAN_PORTS", folder);
  check.setProcessEnvironment(environment);
  check.setStandardOutputFile(QProcess::nullDevice());
  check.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  check.start(QStringLiteral(KALVORAN_CHECK_EXE),
              {"--health", "--ports", QString("4-%1").arg(3 + ports), QString::fromLatin1(kItems)});
  if (!check.waitForFinished(120000)) bench::fail("kalvoran-check did not end");
  return static_cast<double>(clock.elapsed());
}

// "Check all" to the last verdict, and the longest gap between two looks of
// a 5 ms timer meanwhile: before the first verdict (the first ports' starts,
// the process's first port window among them) and after it.
struct Stalls {
  double beforeFirstMs = 0, afterFirstMs = 0;
  double longest() const { return std::max(beforeFirstMs, afterFirstMs); }
};

void checkAll(Rack& rack, double& wallMs, Stalls& stalls) {
  QElapsedTimer clock, gap;
  QTimer look;
  bool anyVerdict = false;
  stalls = Stalls();
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    double& longest = anyVerdict ? stalls.afterFirstMs : stalls.beforeFirstMs;
    longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6 - 5);
    gap.restart();
  });
  QObject::connect(rack.runner.get(), &rack::RackRunner::finished, [&anyVerdict] { anyVerdict = true; });
  clock.start();
  gap.start();
  look.start();
  rack.window->checkAll();
  const auto busy = [&rack] {
    for (size_t i = 0; i < rack.runner->ports(); ++i)
      if (rack.runner->busy(i)) return true;
    return false;
  };
  while (busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  wallMs = static_cast<double>(clock.elapsed());
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreenPlatform();
  QApplication app(argc, argv);
  int ports = 64;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--ports") == 0) ports = std::atoi(argv[i + 1]);
  if (!dtModul) dtModul = new TdtModul(&app);
  QTemporaryDir folder, data;
  std::vector<std::unique_ptr<modemsim::VirtualModem>> modems;
  for (int com = 4; com < 4 + ports; ++com) {
    modemsim::Options options;
    options.profile = "WAVECOM";
    modems.push_back(std::make_unique<modemsim::VirtualModem>(options));
    if (!modems.back()->start((folder.path() + "/COM" + QString::number(com)).toStdString()))
      bench::fail("a virtual modem did not start");
  }
  qputenv("KALVORAN_PORTS", folder.path().toLocal8Bit());

  const double checkMs = checkWallMs(ports, folder.path());
  Rack rack = rackOf(ports, data.path());
  // As kalvoran-rack starts: shown and checked at once, so the first
  // paint and the process's first port window fall in this run; then
  // Check all on the window as it stands.
  rack.window->show();
  const char* const runs[] = {"start-up (shown, then Check all at once)", "Check all"};
  for (const char* run : runs) {
    double rackMs = 0;
    Stalls stalls;
    checkAll(rack, rackMs, stalls);
    std::printf("%d ports, --health, %s: kalvoran-check %.0f ms, to the last verdict %.0f ms (%.2fx, goal <= 1.1x)\n",
                ports, run, checkMs, rackMs, rackMs / checkMs);
    std::printf(
        "  longest event-loop stall: %.1f ms (goal <= 50 ms); before the first verdict %.1f ms, after it %.1f ms\n",
        stalls.longest(), stalls.beforeFirstMs, stalls.afterFirstMs);
  }

  const long before = bench::residentKb();
  QElapsedTimer draw;
  draw.start();
  Rack big = rackOf(256, data.path());
  big.window->resize(1280, 800);
  big.window->show();
  big.window->grab();  // lays out and paints every visible tile
  const double drawMs = static_cast<double>(draw.elapsed());
  const long after = bench::residentKb();
  std::printf("256 tiles: made, laid out and drawn in %.0f ms (goal <= 100 ms); %.1f KB resident per tile\n", drawMs,
              static_cast<double>(after - before) / 256);
  return 0;
}
