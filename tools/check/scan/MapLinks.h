#pragma once
// The port map's folder on Linux: the run's lock, and the COMn links made
// from the map file (MapFile.h) once it is written.
// The map owns its file, the lock file beside it, and the COMn links it
// made: a COMn is replaced or removed only while it is still a link
// leading where the last file says it does. Anything else in the folder
// (a regular file, a folder, a link somebody else made or changed) is
// left as it is and reported. A link is replaced under a temporary name
// renamed over the old one, so a reader sees the old link or the new,
// never none.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tools/check/report/PortMap.h"

namespace check {

inline constexpr char kPortMapLockFile[] = "kalvoran-ports.map.lock";

// The folder taken for one run: flock on DIR/kPortMapLockFile, held until
// the object goes. A second run waits for the first, up to its bound.
class MapLock {
 public:
  MapLock() = default;
  MapLock(MapLock&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  MapLock& operator=(MapLock&&) = delete;
  ~MapLock();
  // Why the lock was not taken within `wait`; empty when it was.
  std::string take(const std::string& dir, std::chrono::milliseconds wait);

 private:
  int FFd = -1;
};

// The COM numbers of entries in DIR ("COM5") that are not the map's own.
std::set<int> foreignComNumbers(const std::string& dir, const std::vector<MapEntry>& old);
// The links of the plan's entries, against what the old file said each
// link led to; what was left as it was or went wrong, one line each (empty:
// all done).
std::vector<std::string> applyLinks(const std::string& dir, const std::vector<MapEntry>& old, const MapPlan& plan);

// Where a modem's link leads: the udev /dev/serial/by-path name of its
// interface when it exists (it stays with the USB socket), else the device
// as it was named, made absolute (the link is read from DIR).
std::string stableNameOf(const ScanResult& result);

}  // namespace check
