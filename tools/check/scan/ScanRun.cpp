#include "tools/check/scan/ScanRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <thread>

#include "tools/check/scan/MapRun.h"
#include "tools/check/scan/ScanHost.h"

namespace check {

namespace {

// The port names the probes open: COMn links in a private folder that
// KALVORAN_PORTS names for this process while the scan runs, so a probe
// opens (and locks) the device exactly as the window's port does; the
// variable is given back afterwards, for a check of what the scan found.
class ProbeNames {
 public:
  ProbeNames() : FWas(qEnvironmentVariableIsSet("KALVORAN_PORTS")), FOld(qgetenv("KALVORAN_PORTS")) {
    qputenv("KALVORAN_PORTS", FFolder.path().toLocal8Bit());
  }
  ~ProbeNames() {
    if (FWas) qputenv("KALVORAN_PORTS", FOld);
    if (!FWas) qunsetenv("KALVORAN_PORTS");
  }
  ProbeNames(const ProbeNames&) = delete;
  ProbeNames& operator=(const ProbeNames&) = delete;
  bool ready() const { return FFolder.isValid(); }
  std::string nameFor(size_t index, const std::string& realPath) {
    const QString name = "COM" + QString::number(index + 1);
    QFile::link(QString::fromStdString(realPath), FFolder.filePath(name));
    return name.toStdString();
  }
  // A port's reason in the user's words: the device as named for the
  // probe's link ("/tmp/Kalvoran-.../COM1") and its port name ("COM1").
  std::string inUserTerms(std::string reason, const std::string& name, const std::string& device) const {
    reason = replacedWhole(reason, FFolder.filePath(QString::fromStdString(name)).toStdString(), device);
    return replacedWhole(reason, name, device);
  }

 private:
  // Every `word` in `text` that no letter or digit goes on from.
  static std::string replacedWhole(const std::string& text, const std::string& word, const std::string& by) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) {
      const size_t end = at + word.size();
      if (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) continue;
      out += text.substr(from, at - from) + by;
      from = end;
    }
    return out + text.substr(from);
  }

  bool FWas;
  QByteArray FOld;
  QTemporaryDir FFolder;
};

// One device probed; its reason named as the user named the device.
void probeInUserTerms(ProbeNames& names, size_t index, ScanResult& result) {
  std::string name;
  scanOne(
      [&](const std::string& realPath) {
        name = names.nameFor(index, realPath);
        return name;
      },
      result);
  if (!name.empty()) result.reason = names.inUserTerms(result.reason, name, result.device);
}

// For each result, the index of the first that is the same device (itself
// for the first): a device named twice is opened once, not found "in use"
// by the scan's own other probe.
std::vector<size_t> firstOfEach(const std::vector<ScanResult>& results) {
  std::map<std::string, size_t> first;
  std::vector<size_t> of;
  for (size_t i = 0; i < results.size(); ++i)
    of.push_back(results[i].realPath.empty() ? i : first.emplace(results[i].realPath, i).first->second);
  return of;
}

void scanAll(std::vector<ScanResult>& results, ProbeNames& names, int jobs) {
  std::vector<size_t> pending;
  for (size_t i = 0; i < results.size(); ++i)
    if (prepareScan(results[i])) pending.push_back(i);
  const std::vector<size_t> first = firstOfEach(results);
  pending.erase(std::remove_if(pending.begin(), pending.end(), [&](size_t i) { return first[i] != i; }), pending.end());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  const size_t threads = std::min(pending.size(), static_cast<size_t>(jobs));
  for (size_t t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (size_t i = next++; i < pending.size(); i = next++) probeInUserTerms(names, pending[i], results[pending[i]]);
    });
  for (std::thread& worker : workers) worker.join();
  for (size_t i = 0; i < results.size(); ++i) {
    if (first[i] == i) continue;
    const std::string device = results[i].device;
    results[i] = results[first[i]];
    results[i].device = device;
  }
}

}  // namespace

bool scanDevices(const std::vector<std::string>& devices, int jobs, std::vector<ScanResult>& results) {
  results.clear();
  for (const std::string& device : devices) {
    results.emplace_back();
    results.back().device = device;
  }
  ProbeNames names;
  if (!names.ready()) return false;
  scanAll(results, names, jobs);
  attachUsbIdentities(results);
  return true;
}

int runScan(const ScanOptions& options) {
  MapRun map;
  if (!options.mapDir.empty() && !map.open(options.mapDir)) return 1;
  std::vector<ScanResult> results;
  if (!scanDevices(options.devices.empty() ? systemCandidates() : options.devices, options.jobs, results)) {
    std::fputs("kalvoran-check: no folder for the probes' port names\n", stderr);
    return 1;
  }
  for (const ScanResult& result : results)
    std::printf("%s\n", (options.json ? scanJson(result) : scanLine(result)).c_str());
  if (!options.mapDir.empty()) return map.finish(options, results);
  std::fflush(stdout);
  return 0;
}

}  // namespace check
