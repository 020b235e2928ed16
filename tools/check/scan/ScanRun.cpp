#include "tools/check/scan/ScanRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "tools/check/scan/MapFile.h"
#include "tools/check/scan/ScanHost.h"

namespace check {

namespace {

// The port names the probes open: COMn links in a private folder that
// KALVORAN_PORTS names for this process, so a probe opens (and locks) the
// device exactly as the window's port does.
class ProbeNames {
 public:
  ProbeNames() { qputenv("KALVORAN_PORTS", FFolder.path().toLocal8Bit()); }
  bool ready() const { return FFolder.isValid(); }
  std::string nameFor(size_t index, const std::string& realPath) {
    const QString name = "COM" + QString::number(index + 1);
    QFile::link(QString::fromStdString(realPath), FFolder.filePath(name));
    return name.toStdString();
  }

 private:
  QTemporaryDir FFolder;
};

// The map's changes after the devices' lines; 1 when a link or the file
// could not be written.
int writeMap(const ScanOptions& options, const std::vector<ScanResult>& results) {
  const MapBy by = options.mapBySim ? MapBy::Sim : MapBy::Slot;
  const MapPlan plan = planFor(options, readMap(options.mapDir), results, by);
  for (const MapChange& change : plan.changes)
    std::printf("%s\n", (options.json ? changeJson(change) : changeLine(change)).c_str());
  std::fflush(stdout);
  const std::vector<std::string> problems = keepMap(options, plan, by);
  for (const std::string& problem : problems) std::fprintf(stderr, "kalvoran-check: map: %s\n", problem.c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace

int runScan(const ScanOptions& options) {
  std::vector<ScanResult> results;
  const std::vector<std::string> devices = options.devices.empty() ? systemCandidates() : options.devices;
  for (const std::string& device : devices) {
    results.emplace_back();
    results.back().device = device;
  }
  ProbeNames names;
  if (!names.ready()) {
    std::fputs("kalvoran-check: no folder for the probes' port names\n", stderr);
    return 1;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const size_t threads = std::min(results.size(), static_cast<size_t>(options.jobs));
  for (size_t t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (size_t i = next++; i < results.size(); i = next++)
        scanOne([&names, i](const std::string& realPath) { return names.nameFor(i, realPath); }, results[i]);
    });
  for (std::thread& worker : workers) worker.join();
  attachUsbIdentities(results);
  for (const ScanResult& result : results)
    std::printf("%s\n", (options.json ? scanJson(result) : scanLine(result)).c_str());
  if (!options.mapDir.empty()) return writeMap(options, results);
  std::fflush(stdout);
  return 0;
}

}  // namespace check
