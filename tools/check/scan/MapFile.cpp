/*
 * Finds, reads and atomically replaces the port map's file in a folder; parsing and layout are
 * left to PortMap.h.
 */
#include "tools/check/scan/MapFile.h"

#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace check {

std::string mapFilePath(const std::string& dir) {
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  // A folder already ending in a separator gets none added, and '/' counts on Windows too.
  const bool ends = !dir.empty() && (dir.back() == '/' || dir.back() == separator);
  return dir + (ends ? "" : std::string(1, separator)) + kPortMapFile;
}

std::vector<MapEntry> readMap(const std::string& dir) {
  std::ifstream in(mapFilePath(dir), std::ios::binary);
  std::ostringstream text;
  // A missing file leaves the stream empty, so the parser gets empty text.
  text << in.rdbuf();
  return parseMapFile(text.str());
}

std::string writeMapFile(const std::string& dir, const std::vector<MapEntry>& entries, MapBy by) {
  return writeFileAtomically(mapFilePath(dir), mapFileText(entries, by));
}

}  // namespace check
