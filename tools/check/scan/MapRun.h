#pragma once
// kalvoran-check --scan --map DIR around one scan: before it, the command
// line's folder checked, taken for the run and its file read; after it,
// the new file written, the changes printed, and on Linux the links made
// from the file (MapLinks.h). What goes wrong is said on stderr.
#include <memory>
#include <string>
#include <vector>

#include "tools/check/report/ScanReport.h"
#include "tools/check/options/ScanOptions.h"

namespace check {

class MapRun {
 public:
  struct Folder;  // the lock and the file as it was, per system

  MapRun();
  ~MapRun();
  // False when the map cannot be kept in DIR; nothing is done then.
  bool open(const std::string& dir);
  // 0, or 1 when the file, or a link, was not written.
  int finish(const ScanOptions& options, const std::vector<ScanResult>& results);

 private:
  std::unique_ptr<Folder> FFolder;
};

// "kalvoran-check: map: TEXT" on stderr.
void mapSays(const std::string& text);

}  // namespace check
