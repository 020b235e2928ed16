#pragma once
// --recover with --ports scan --map DIR: a modem that a reboot brought back
// under another name keeps its number in the map. The entry of the number
// it had leads to the device it answers on now, the file is replaced and,
// on Linux, its COMn link follows, so the next check finds it where the
// map says.
#include <string>
#include <vector>

#include "tools/check/report/PortMap.h"

namespace check {

struct PortReport;

struct MovedModem {
  int fromCom = 0;     // the number the map gave it
  std::string device;  // where it answers now, as the map's target
};

// The ports' moves, as --recover reported them.
std::vector<MovedModem> movesIn(const std::vector<PortReport>& reports);

// The entries with each moved modem's present entry leading to its new
// device; an entry no move names stays as it was.
std::vector<MapEntry> followMoves(std::vector<MapEntry> entries, const std::vector<MovedModem>& moves);

// The map in DIR follows the moves: taken as a scan takes it, then file,
// then links. What went wrong is said on stderr; false then.
bool followMovedModems(const std::string& dir, const std::vector<MovedModem>& moves);

}  // namespace check
