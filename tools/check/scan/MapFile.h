#pragma once
// The port map's own file in its folder, on both systems: read at the start
// of a scan, replaced whole at its end (the COMn links of Linux are
// MapLinks.h's).
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tools/check/report/PortMap.h"

namespace check {

// A map keeps one line per modem its rack has had; a file with more lines
// than this, or more bytes, is no map this program wrote (or has been
// tampered with), and is refused whole rather than read in part.
inline constexpr size_t kMaxMapEntries = 4096;
inline constexpr size_t kMaxMapFileBytes = 2 * 1024 * 1024;

struct MapFileRead {
  std::vector<MapEntry> entries;
  std::set<int> heldNumbers;       // of lines left out: not given out by this run
  std::vector<std::string> notes;  // "line 7 is no entry; left out"
  std::string refusal;             // why the file was not read at all; empty when it was
};

// The map file: a comment, then "COMn<TAB>slot<TAB>iccid<TAB>target<TAB>present|gone"
// per entry ("-" for an empty field; a field never holds a control
// character, PortMap.h's plan maps no such modem). Reading skips comments
// and blank lines; a line that is no entry, or gives a number again, is
// left out and noted, and the other entries keep their numbers.
std::string mapFileText(const std::vector<MapEntry>& entries, MapBy by);
MapFileRead parseMapFile(const std::string& text);

// DIR/kalvoran-ports.map; on Windows DIR is Windows-1252 text, as the
// command line gives it.
std::string mapFilePath(const std::string& dir);
// The map's entries, none when there is no file yet; a file that cannot
// be read, or is past the bounds, is refused.
MapFileRead readMap(const std::string& dir);
// The file replaced atomically; why not, empty when it was.
std::string writeMapFile(const std::string& dir, const std::vector<MapEntry>& entries, MapBy by);

}  // namespace check
