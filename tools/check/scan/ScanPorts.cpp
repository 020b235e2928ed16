/*
 * Gathers the ports to probe from a map folder, the KALVORAN_PORTS folder or the system's own
 * list, scans them through scanDevices, and keeps the port texts of those where a modem answered.
 * Candidates and scan results are matched by position, so their order must stay the same from
 * gathering to filtering.
 */
#include "tools/check/scan/ScanPorts.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "platform/PortNames.h"
#include "tools/check/options/PortList.h"
#include "tools/check/scan/MapFile.h"
#include "tools/check/scan/ScanHost.h"
#include "tools/check/scan/ScanRun.h"

namespace check {

namespace {

#ifdef _WIN32
// False on Windows, where a candidate is opened by its bare COM name rather than by a link inside
// a folder.
constexpr bool kLinks = false;
#else
constexpr bool kLinks = true;
#endif

// A port as the scan opens it: DIR's COMn link on Linux, the COM port's own
// name on Windows.
PortCandidate candidateOf(const std::string& dir, int com) {
  const std::string name = "COM" + std::to_string(com);
  return {kLinks ? dir + "/" + name : name, std::to_string(com)};
}

// The COMn entries of a folder, by number.
std::vector<PortCandidate> folderCandidates(const std::string& dir) {
  // The set sorts the numbers and drops repeats, so the candidates come out in rising COM order.
  std::set<int> numbers;
  // Passing an error_code means a missing or unreadable folder gives no candidates instead of
  // throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error))
    if (const auto com = platform::comPortNumber(entry.path().filename().string())) numbers.insert(*com);
  std::vector<PortCandidate> candidates;
  for (int com : numbers) candidates.push_back(candidateOf(dir, com));
  return candidates;
}

// The system's ports that have a COM name: on Windows all of them, on
// Linux the ttyS ones (COMn is /dev/ttyS(n-1) there).
std::vector<PortCandidate> systemPortCandidates() {
  std::vector<PortCandidate> candidates;
  for (const std::string& device : systemCandidates())
    if (const auto com = comNumberOfDevice(device, kLinks)) candidates.push_back({device, std::to_string(*com)});
  return candidates;
}

// The candidates, or why there are none to be had.
std::vector<PortCandidate> candidatesFor(const std::string& mapDir, std::string& error) {
  std::vector<PortCandidate> candidates;
  if (!mapDir.empty()) {
    const MapFileRead map = readMap(mapDir);
    // The refusal is recorded but any entries are still gathered; portsTheScanFinds stops on the
    // error anyway.
    if (!map.refusal.empty()) error = "--map " + mapDir + ": " + map.refusal;
    for (const MapEntry& entry : map.entries)
      if (entry.present) candidates.push_back(candidateOf(mapDir, entry.com));
    return candidates;
  }
  if (kLinks && qEnvironmentVariableIsSet("KALVORAN_PORTS"))
    return folderCandidates(qEnvironmentVariable("KALVORAN_PORTS").toStdString());
  return systemPortCandidates();
}

}  // namespace

std::optional<int> comNumberOfDevice(const std::string& device, bool onLinux) {
  if (!onLinux) return platform::comPortNumber(device);
  const std::string prefix = "/dev/ttyS";
  // A device outside /dev/ttyS has no COM number on Linux.
  if (device.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string digits = device.substr(prefix.size());
  if (digits == "0") return 1;
  const auto number = platform::comPortNumber("COM" + digits);
  // The number is shifted up by one, so k must stay below kHighestPort: /dev/ttyS3 reads as
  // "COM3", gives 3 and returns COM4.
  if (!number || *number >= kHighestPort) return std::nullopt;
  return *number + 1;
}

std::vector<std::string> portsWithModem(const std::vector<PortCandidate>& candidates,
                                        const std::vector<ScanResult>& results) {
  std::vector<std::string> ports;
  std::set<std::string> devices;
  for (size_t i = 0; i < candidates.size() && i < results.size(); ++i)
    if (results[i].state == ScanState::Answers && devices.insert(results[i].realPath).second)
      ports.push_back(candidates[i].portText);
  return ports;
}

FoundPorts portsTheScanFinds(const std::string& mapDir, int jobs) {
  FoundPorts found;
  const std::vector<PortCandidate> candidates = candidatesFor(mapDir, found.error);
  if (!found.error.empty()) return found;
  std::vector<std::string> devices;
  for (const PortCandidate& candidate : candidates) devices.push_back(candidate.device);
  std::vector<ScanResult> results;
  if (!scanDevices(devices, jobs, results)) {
    found.error = "no folder for the probes' port names";
    return found;
  }
  // probed is set only after a successful scan, so it stays 0 on either error.
  found.probed = candidates.size();
  found.ports = portsWithModem(candidates, results);
  // Set after scanDevices returns, because the scan's own ProbeNames puts back the old
  // KALVORAN_PORTS when it is destroyed.
  if (kLinks && !mapDir.empty()) qputenv("KALVORAN_PORTS", QByteArray::fromStdString(mapDir));
  return found;
}

std::string portListText(const std::vector<std::string>& ports) {
  std::string list;
  // The comma goes only between entries, so an empty list gives an empty string.
  for (const std::string& port : ports) list += (list.empty() ? "" : ",") + port;
  return list;
}

}  // namespace check
