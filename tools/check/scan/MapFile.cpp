#include "tools/check/scan/MapFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/PortNames.h"
#include "platform/AtomicFile.h"

namespace check {

namespace {

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }
std::string undash(const std::string& text) { return text == "-" ? std::string() : text; }

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// One line into `read`: an entry, or a note of why it is left out.
void readLine(const std::string& line, size_t number, std::set<int>& numbers, MapFileRead& read) {
  if (line.empty() || line[0] == '#') return;
  const std::vector<std::string> fields = fieldsOf(line);
  const auto com = platform::comPortNumber(fields[0]);
  const std::string where = "line " + std::to_string(number);
  if (fields.size() != 5 || !com || (fields[4] != "present" && fields[4] != "gone")) {
    read.notes.push_back(where + " is no entry; left out");
    if (com) read.heldNumbers.insert(*com);
  } else if (!numbers.insert(*com).second) {
    read.notes.push_back(where + " gives COM" + std::to_string(*com) + " again; left out");
  } else {
    read.entries.push_back({*com, {undash(fields[1]), undash(fields[2]), undash(fields[3])}, fields[4] == "present"});
  }
}

}  // namespace

std::string mapFileText(const std::vector<MapEntry>& entries, MapBy by) {
  std::string text = std::string("# kalvoran-check --scan --map, by ") + (by == MapBy::Slot ? "slot" : "sim") +
                     ": COM number, slot, ICCID, link target, present or gone\n";
  for (const MapEntry& entry : entries)
    text += "COM" + std::to_string(entry.com) + "\t" + orDash(entry.modem.slot) + "\t" + orDash(entry.modem.iccid) +
            "\t" + orDash(entry.modem.target) + "\t" + (entry.present ? "present" : "gone") + "\n";
  return text;
}

MapFileRead parseMapFile(const std::string& text) {
  MapFileRead read;
  std::set<int> numbers;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    readLine(text.substr(start, end - start), ++number, numbers, read);
    start = end + 1;
    if (read.entries.size() > kMaxMapEntries) {
      read = MapFileRead();
      read.refusal = "holds more than " + std::to_string(kMaxMapEntries) +
                     " entries, more than a map keeps (one per modem its rack has had)";
      break;
    }
  }
  return read;
}

std::string mapFilePath(const std::string& dir) {
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  const bool ends = !dir.empty() && (dir.back() == '/' || dir.back() == separator);
  return dir + (ends ? "" : std::string(1, separator)) + kPortMapFile;
}

MapFileRead readMap(const std::string& dir) {
  MapFileRead read;
  std::FILE* file = std::fopen(mapFilePath(dir).c_str(), "rb");
  if (!file) {
    if (errno != ENOENT) read.refusal = std::string("cannot be read: ") + std::strerror(errno);
    return read;
  }
  std::string text(kMaxMapFileBytes + 1, '\0');
  text.resize(std::fread(&text[0], 1, text.size(), file));
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) read.refusal = "cannot be read";
  if (text.size() > kMaxMapFileBytes)
    read.refusal = "is larger than " + std::to_string(kMaxMapFileBytes / 1024 / 1024) + " MiB, more than a map keeps";
  return read.refusal.empty() ? parseMapFile(text) : read;
}

std::string writeMapFile(const std::string& dir, const std::vector<MapEntry>& entries, MapBy by) {
  return writeFileAtomically(mapFilePath(dir), mapFileText(entries, by));
}

}  // namespace check
