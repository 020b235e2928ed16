#pragma once
// What a scan asks of the system it runs on, one file per system (CMake
// chooses): ScanHostLinux.cpp reads sysfs, /dev and /proc and opens each
// device through a COMn link of KALVORAN_PORTS; ScanHostWin32.cpp opens the
// COM ports the registry lists by their own names.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/check/options/ScanOptions.h"
#include "tools/check/report/PortMap.h"
#include "tools/check/scan/MapFile.h"

namespace check {

// The devices to scan when none are named.
std::vector<std::string> systemCandidates();

// The COMn name a probe opens the device at `realPath` by (Linux only).
using ProbeName = std::function<std::string(const std::string& realPath)>;

// What is known of a device before it is opened (its real path, its USB
// place); false, with the skipped state and its reason, when it is no
// serial device and is not to be opened.
bool prepareScan(ScanResult& result);
// Opens and asks a device prepareScan let through.
void scanOne(const ProbeName& probeName, ScanResult& result);

// What the system knows of the ports' USB devices beyond their probes.
void attachUsbIdentities(std::vector<ScanResult>& results);

// Where a modem's map entry leads: its link's target on Linux
// (MapLinks.h's stableNameOf), its COM port on Windows.
std::string mapTargetOf(const ScanResult& result);
// An entry's target with its links followed (Linux) or as it is
// (Windows); empty when it leads nowhere.
std::string resolvedTarget(const std::string& target);

// The map's plan against the last scan's file, the entries in `unscanned`
// left as they are; and its links from the plan (Linux; on Windows the
// file is the whole map): the problems met, in words.
MapPlan planFor(const ScanOptions& options, const MapFileRead& old, const std::vector<ScanResult>& results, MapBy by,
                const std::set<int>& unscanned);
std::vector<std::string> keepLinks(const ScanOptions& options, const std::vector<MapEntry>& old, const MapPlan& plan);

}  // namespace check
