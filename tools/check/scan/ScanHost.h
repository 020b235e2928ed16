#pragma once
// What a scan asks of the system it runs on, one file per system (CMake
// chooses): ScanHostLinux.cpp reads sysfs, /dev and /proc and opens each
// device through a COMn link of KALVORAN_PORTS; ScanHostWin32.cpp opens the
// COM ports the registry lists by their own names.
#include <functional>
#include <string>
#include <vector>

#include "tools/check/options/ScanOptions.h"
#include "tools/check/report/PortMap.h"

namespace check {

// The devices to scan when none are named.
std::vector<std::string> systemCandidates();

// The COMn name a probe opens the device at `realPath` by (Linux only).
using ProbeName = std::function<std::string(const std::string& realPath)>;

// Probes one device into `result`, whose device is set: skipped with its
// reason when it is no serial device, otherwise opened and asked.
void scanOne(const ProbeName& probeName, ScanResult& result);

// What the system knows of the ports' USB devices beyond their probes.
void attachUsbIdentities(std::vector<ScanResult>& results);

// The map's plan against the last scan's entries, and keeping it: its file,
// and on Linux its links; the problems met, in words.
MapPlan planFor(const ScanOptions& options, const std::vector<MapEntry>& old, const std::vector<ScanResult>& results,
                MapBy by);
std::vector<std::string> keepMap(const ScanOptions& options, const MapPlan& plan, MapBy by);

}  // namespace check
