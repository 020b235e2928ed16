#include "tools/check/scan/MapRun.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "tools/check/report/PortMap.h"
#include "tools/check/scan/MapFile.h"
#include "tools/check/scan/ScanHost.h"

#ifndef _WIN32
#include <unistd.h>

#include "tools/check/scan/MapLinks.h"
#endif

namespace check {

// The folder, taken for the run (Windows takes no lock: its map is the file
// alone, replaced atomically), and its file as it was.
struct MapRun::Folder {
#ifndef _WIN32
  MapLock lock;
#endif
  MapFileRead old;
};

namespace {

// Long enough for another run's scan of a full rack and its links.
constexpr std::chrono::seconds kMapLockWait{30};

std::string takeFolder(const std::string& dir, MapRun::Folder& folder) {
#ifdef _WIN32
  (void)dir;
  (void)folder;
  return "";
#else
  return folder.lock.take(dir, kMapLockWait);
#endif
}

// Why DIR cannot hold the map; empty when it can.
std::string folderProblem(const std::string& dir) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(dir, error);
  if (!std::filesystem::exists(status))
    return "--map " + dir + ": there is no such folder; make it first (mkdir -p " + dir + ") or name another";
  if (!std::filesystem::is_directory(status)) return "--map " + dir + ": this is no folder; name a folder";
#ifndef _WIN32
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return "--map " + dir + ": the folder cannot be written (" + std::strerror(errno) + ")";
#endif
  return "";
}

// Before the scan: the folder checked and taken, its file read; why not.
std::string openFolder(const std::string& dir, MapRun::Folder& folder) {
  std::string problem = folderProblem(dir);
  if (problem.empty()) problem = takeFolder(dir, folder);
  if (!problem.empty()) return problem + "; nothing done";
  folder.old = readMap(dir);
  if (!folder.old.refusal.empty()) return mapFilePath(dir) + " " + folder.old.refusal + "; nothing done";
  for (const std::string& note : folder.old.notes) mapSays(mapFilePath(dir) + " " + note);
  return "";
}

// The entries a scan of named devices did not reach: they stay as they are.
std::set<int> unscannedOf(const ScanOptions& options, const MapRun::Folder& folder,
                          const std::vector<ScanResult>& results) {
  if (options.devices.empty()) return {};
  std::set<std::string> scanned;
  for (const ScanResult& result : results) {
    scanned.insert({result.device, slotOf(result)});
    if (!result.realPath.empty()) scanned.insert(result.realPath);
    if (result.state == ScanState::Answers) scanned.insert(mapTargetOf(result));
  }
  return entriesOutside(folder.old.entries, scanned, resolvedTarget);
}

}  // namespace

void mapSays(const std::string& text) { std::fprintf(stderr, "kalvoran-check: map: %s\n", text.c_str()); }

MapRun::MapRun() : FFolder(std::make_unique<Folder>()) {}
MapRun::~MapRun() = default;

bool MapRun::open(const std::string& dir) {
  const std::string problem = openFolder(dir, *FFolder);
  if (!problem.empty()) mapSays(problem);
  return problem.empty();
}

// The file first, then the map's changes after the devices' lines, then
// the links from it.
int MapRun::finish(const ScanOptions& options, const std::vector<ScanResult>& results) {
  const Folder& folder = *FFolder;
  const MapBy by = options.mapBySim ? MapBy::Sim : MapBy::Slot;
  const MapPlan plan = planFor(options, folder.old, results, by, unscannedOf(options, folder, results));
  const std::string failure = writeMapFile(options.mapDir, plan.entries, by);
  if (!failure.empty()) {
    std::fflush(stdout);
    mapSays(failure + "; nothing changed in " + options.mapDir);
    return 1;
  }
  for (const MapChange& change : plan.changes)
    std::printf("%s\n", (options.json ? changeJson(change) : changeLine(change)).c_str());
  std::fflush(stdout);
  const std::vector<std::string> problems = keepLinks(options, folder.old.entries, plan);
  for (const std::string& problem : problems) mapSays(problem);
  return problems.empty() ? 0 : 1;
}

}  // namespace check
