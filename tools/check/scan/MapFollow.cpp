/*
 * Carries modems that --recover found under a new name into the port map: movesIn gathers the
 * moves from the reports, followMoves rewrites the matching entries, and followMovedModems does
 * this on disk. On Linux it takes the folder's lock first, then reads the map, writes the file and
 * only then remakes the links; Windows writes the file alone. Each failure is said through mapSays
 * and stops the steps after it.
 */
#include "tools/check/scan/MapFollow.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/PortNames.h"
#include "tools/check/report/PortReport.h"
#include "tools/check/scan/MapFile.h"
#include "tools/check/scan/MapRun.h"

#ifndef _WIN32
#include "tools/check/scan/MapLinks.h"
#endif

namespace check {

namespace {

#ifndef _WIN32
constexpr std::chrono::seconds kMapLockWait{30};  // as a scan waits for another run's
#endif

// The file says what it is keyed by in its first line; a follow keeps it.
MapBy mapByOfFile(const std::string& dir) {
  std::ifstream in(mapFilePath(dir), std::ios::binary);
  std::string first;
  std::getline(in, first);
  // A missing file gives an empty first line and so MapBy::Slot.
  return first.find(", by sim") != std::string::npos ? MapBy::Sim : MapBy::Slot;
}

// "COM12" gives 12; a name not starting with COM, or with no digits after it, gives 0.
int comOf(const std::string& portName) { return portName.rfind("COM", 0) == 0 ? std::atoi(portName.c_str() + 3) : 0; }

}  // namespace

std::vector<MovedModem> movesIn(const std::vector<PortReport>& reports) {
  std::vector<MovedModem> moves;
  for (const PortReport& report : reports) {
    if (!report.recovery || report.recovery->movedTo.empty()) continue;
    const std::optional<std::string> path = platform::devicePathFor(report.recovery->movedTo);
    const std::optional<std::string> real = path ? platform::realDevicePath(*path) : std::nullopt;
    const int from = comOf(report.recovery->movedFrom);
    // A move is kept only when the old name had a COM number and the new name resolves to a real
    // device path.
    if (from > 0 && real) moves.push_back({from, *real});
  }
  return moves;
}

std::vector<MapEntry> followMoves(std::vector<MapEntry> entries, const std::vector<MovedModem>& moves) {
  for (const MovedModem& move : moves)
    for (MapEntry& entry : entries)
      if (entry.com == move.fromCom && entry.present) entry.modem.target = move.device;
  return entries;
}

bool followMovedModems(const std::string& dir, const std::vector<MovedModem>& moves) {
  // With nothing to move, no lock is taken and no file is touched.
  if (moves.empty()) return true;
#ifndef _WIN32
  MapLock lock;
  if (const std::string why = lock.take(dir, kMapLockWait); !why.empty()) {
    mapSays(why + "; the moved modems are not followed");
    return false;
  }
#endif
  const MapFileRead old = readMap(dir);
  if (!old.refusal.empty()) {
    mapSays(mapFilePath(dir) + " " + old.refusal + "; the moved modems are not followed");
    return false;
  }
  MapPlan plan;
  plan.entries = followMoves(old.entries, moves);
  if (const std::string failure = writeMapFile(dir, plan.entries, mapByOfFile(dir)); !failure.empty()) {
    mapSays(failure + "; nothing changed in " + dir);
    return false;
  }
  for (const MovedModem& move : moves)
    mapSays("COM" + std::to_string(move.fromCom) + " follows its modem to " + move.device);
#ifndef _WIN32
  const std::vector<std::string> problems = applyLinks(dir, old.entries, plan);
  for (const std::string& problem : problems) mapSays(problem);
  return problems.empty();
#else
  return true;
#endif
}

}  // namespace check
