// kalvoran-check: the window's self-test for scripts, on a window that is
// never shown. See CheckOptions.cpp for the command line and exit status.
#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/Win1252.h"
#include "shell/KalvoranApplication.h"
#include "tools/check/options/CheckOptions.h"
#include "tools/check/report/PortReport.h"
#include "tools/check/rack/CheckRun.h"
#include "tools/check/rack/RunOutput.h"
#include "tools/check/scan/MapFollow.h"
#include "tools/check/scan/ScanPorts.h"
#include "tools/check/scan/ScanRun.h"

namespace {

// --ports scan: the check of the ports where the scan finds a modem. When
// it finds none, that is said, --output's file is replaced by the report of
// no port (so it holds no last run's metrics), and the exit status is one
// of its own: a rack with no modem is no rack that works.
int checkWhatTheScanFinds(check::CheckOptions options, std::chrono::steady_clock::time_point started) {
  if (const auto refused = check::refusalOfOutput(options)) return *refused;
  const check::FoundPorts found =
      check::portsTheScanFinds(options.scanMap, options.jobs ? options.jobs : check::kDefaultJobs);
  if (!found.error.empty()) {
    std::fprintf(stderr, "kalvoran-check: --ports scan: %s\n", found.error.c_str());
    return 1;
  }
  if (found.ports.empty()) {
    if (found.probed == 0) std::fputs("kalvoran-check: --ports scan: there is no port to scan\n", stderr);
    if (found.probed > 0)
      std::fprintf(stderr, "kalvoran-check: --ports scan: no modem answers on any of the %zu ports scanned\n",
                   found.probed);
    if (options.output && !check::writeReport(options, {})) return check::kReportNotWritten;
    return check::kNoModemFound;
  }
  options.ports = check::portListText(found.ports);
  if (options.scanMap.empty() || !options.recover.enabled) return check::runCheck(options, started);
  // A modem a reboot moved keeps its number: the map follows it.
  return check::runCheck(options, started, [&options](const std::vector<check::PortReport>& reports) {
    check::followMovedModems(options.scanMap, check::movesIn(reports));
  });
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
#ifdef _WIN32
  // The reports are LF text on every system (promtool refuses CR LF): the
  // C library must not turn each LF into CR LF on the way out.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // No display is needed; Qt's -platform option still wins over this. Qt
  // for Windows is built without the offscreen platform: its minimal one
  // draws nothing either.
#ifdef _WIN32
  const char* const headless = "minimal";
#else
  const char* const headless = "offscreen";
#endif
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", headless);
#ifndef _WIN32
  // Every port has an event thread of its own. Qt's own event loop serves
  // it with less memory and fewer system calls than GLib's (about 20 KB
  // less a port in a rack of 256), and Qt reads this for every thread it
  // starts, so it stays set.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
#endif
  KalvoranApplication app(argc, argv);  // takes Qt's own options out of argv

  const QStringList all = QCoreApplication::arguments();
  std::vector<std::string> arguments;
  for (qsizetype i = 1; i < all.size(); ++i) arguments.push_back(platform::toWin1252(all.at(i)));
  // --scan is another command; among the options only (after "--" an
  // argument is ITEMS or DEVICE), and --help still wins.
  const auto optionsEnd = std::find(arguments.begin(), arguments.end(), "--");
  if (std::find(arguments.begin(), optionsEnd, "--scan") != optionsEnd &&
      std::find(arguments.begin(), optionsEnd, "--help") == optionsEnd) {
    check::ScanOptions scan;
    std::string error;
    if (!check::parseScanArguments(arguments, scan, error)) {
      std::fprintf(stderr, "kalvoran-check: %s\nTry 'kalvoran-check --help'.\n", error.c_str());
      return check::kUsageError;
    }
    return check::runScan(scan);
  }
  const check::ParsedArguments parsed = check::parseArguments(arguments);
  if (!parsed.options) {
    std::fprintf(stderr, "kalvoran-check: %s\nTry 'kalvoran-check --help'.\n", parsed.error.c_str());
    return check::kUsageError;
  }
  if (parsed.options->help) {
    std::fputs(check::kUsage, stdout);
    return check::kAllSucceeded;
  }
  if (parsed.options->ports == check::kPortsByScan) return checkWhatTheScanFinds(*parsed.options, started);
  return check::runCheck(*parsed.options, started);
}
