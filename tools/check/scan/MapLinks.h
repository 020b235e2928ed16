#pragma once
// The port map's folder on Linux: its COMn links made, its file written
// (MapFile.h) after them.
// Nothing in the folder is touched but the map's file and the COMn links
// of its own entries; each link is made under a temporary name and renamed
// over the old one, so a reader sees the old link or the new, never none.
#include <set>
#include <string>
#include <vector>

#include "tools/check/report/PortMap.h"

namespace check {

// The COM numbers of entries in DIR ("COM5") that are not the map's own.
std::set<int> foreignComNumbers(const std::string& dir, const std::vector<MapEntry>& old);
// Links and file as the plan says; what went wrong, one line each (empty: all done).
std::vector<std::string> applyMap(const std::string& dir, const MapPlan& plan, MapBy by);

// Where a modem's link leads: the udev /dev/serial/by-path name of its
// interface when it exists (it stays with the USB socket), else the device
// as it was named.
std::string stableNameOf(const ScanResult& result);

}  // namespace check
