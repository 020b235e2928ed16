// kalvoran-rack: every modem of a rack in one window, checked on
// kalvoran-check's own per-port engine. See RackOptions.cpp for the command
// line.
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "datamodule/umodul.h"
#include "platform/Win1252.h"
#include "shell/KalvoranApplication.h"
#include "tools/check/report/PortReport.h"
#include "tools/check/rack/RunPlan.h"
#include "tools/check/scan/ScanPorts.h"
#include "tools/rack/RackModel.h"
#include "tools/rack/RackOptions.h"
#include "tools/rack/RackRunner.h"
#include "tools/rack/RackWindow.h"

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "kalvoran-rack: %s\nTry 'kalvoran-rack --help'.\n", why.c_str());
  return check::kUsageError;
}

// --ports scan: the ports where the scan finds a modem, before the window
// opens (the scan has its own bounds). None: said on stderr and, on a
// display, in a message box; the exit status is kalvoran-check's.
std::optional<int> choosePortsByScan(check::CheckOptions& options) {
  const check::FoundPorts found =
      check::portsTheScanFinds(options.scanMap, options.jobs ? options.jobs : check::kDefaultJobs);
  if (!found.ports.empty()) {
    options.ports = check::portListText(found.ports);
    return std::nullopt;
  }
  const std::string why = !found.error.empty() ? found.error
                          : found.probed == 0
                              ? std::string("there is no port to scan")
                              : "no modem answers on any of the " + std::to_string(found.probed) + " ports scanned";
  std::fprintf(stderr, "kalvoran-rack: --ports scan: %s\n", why.c_str());
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
    QMessageBox::warning(
        nullptr, QStringLiteral("Kalvoran Rack"),
        QStringLiteral("No modem to show: %1.\nGive --ports LIST to name the ports.").arg(QString::fromStdString(why)));
  return found.error.empty() ? check::kNoModemFound : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // --help needs no display (Qt for Windows has no offscreen platform).
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
#ifdef _WIN32
      qputenv("QT_QPA_PLATFORM", "minimal");
#else
      qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  KalvoranApplication app(argc, argv);  // takes Qt's own options out of argv
  QCoreApplication::setApplicationName(QStringLiteral("kalvoran-rack"));
  const QStringList all = QCoreApplication::arguments();
  std::vector<std::string> arguments;
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(platform::toWin1252(all.at(i)));
  const rack::ParsedRackArguments parsed = rack::parseRackArguments(arguments);
  if (!parsed.options) return refuse(parsed.error);
  if (parsed.options->check.help) {
    std::fputs(rack::kRackUsage, stdout);
    return check::kAllSucceeded;
  }
  if (!dtModul) dtModul = new TdtModul(&app);
  check::CheckOptions checked = parsed.options->check;
  if (checked.ports == check::kPortsByScan)
    if (const auto none = choosePortsByScan(checked)) return *none;
  check::Plan plan = check::planOf(checked);
  if (!plan.error.empty()) return refuse(plan.error);

  rack::RackRunner runner(checked, plan);
  rack::RackModel model(plan.portTexts, rack::HistoryStore());
  if (!checked.scanMap.empty()) model.nameByMap(checked.scanMap);
  rack::RackWindow window(runner, model, parsed.options->everyMinutes);
  window.show();
  runner.checkAll();
  return app.exec();
}
