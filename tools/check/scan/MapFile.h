#pragma once
// The port map's own file in its folder, on both systems: read at the start
// of a scan, replaced whole at its end (the COMn links of Linux are
// MapLinks.h's).
#include <string>
#include <vector>

#include "tools/check/report/PortMap.h"

namespace check {

// DIR/kalvoran-ports.map; on Windows DIR is Windows-1252 text, as the
// command line gives it.
std::string mapFilePath(const std::string& dir);
// The map's entries, none when there is no file yet.
std::vector<MapEntry> readMap(const std::string& dir);
// The file replaced atomically; why not, empty when it was.
std::string writeMapFile(const std::string& dir, const std::vector<MapEntry>& entries, MapBy by);

}  // namespace check
