/*
 * Passes SMS PDUs between simulated modems through a shared directory. postToAir writes one file
 * per message, named by destination, process and a per-process count. takeFromAir collects, in
 * name order, the files addressed to a number and deletes each one as it reads it.
 */
#include "tools/modemsim/Air.h"

#include "tools/modemsim/Network.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <unistd.h>

namespace modemsim {

namespace {

constexpr const char* kSuffix = ".sms";

bool isNumberText(const std::string& text) {
  const size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
  return text.size() > from && text.find_first_not_of("0123456789", from) == std::string::npos;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = ::readdir(d)) names.emplace_back(entry->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string airFileName(const std::string& destination, long long process, long long serial) {
  // The count is written ten digits wide, so names sort in the order sent.
  char count[16];
  // Serial 7 for destination 123 from process 4321 gives 123_4321_0000000007.sms.
  std::snprintf(count, sizeof count, "%010lld", serial);
  return destination + "_" + std::to_string(process) + "_" + count + kSuffix;
}

std::optional<std::string> airDestination(const std::string& fileName) {
  const std::string suffix = kSuffix;
  // The name needs the .sms suffix and some text before it. The destination is everything before
  // the first '_' and must be digits, optionally after one '+'.
  if (fileName.size() <= suffix.size() || fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix))
    return std::nullopt;
  const size_t cut = fileName.find('_');
  if (cut == std::string::npos) return std::nullopt;
  const std::string destination = fileName.substr(0, cut);
  if (!isNumberText(destination)) return std::nullopt;
  return destination;
}

bool postToAir(const std::string& dir, const std::string& destination, const std::string& pduHex, std::string& why) {
  // The counter is shared by every call in this process; the process id in the name keeps two
  // processes' files apart.
  static std::atomic<long long> serial{0};
  const std::string name = airFileName(destination, static_cast<long long>(::getpid()), ++serial);
  // The message is written under a dot-prefixed name and then renamed, so a reader never picks up
  // a half-written file: ".123_..." yields the destination ".123", which is not a number.
  const std::string hidden = dir + "/." + name, path = dir + "/" + name;
  {
    std::ofstream out(hidden, std::ios::binary | std::ios::trunc);
    out << pduHex;
    if (!out.flush()) {
      why = "cannot write " + hidden;
      return false;
    }
  }
  if (std::rename(hidden.c_str(), path.c_str()) != 0) {
    std::remove(hidden.c_str());
    why = "cannot rename " + hidden + " to " + path;
    return false;
  }
  return true;
}

std::vector<std::string> takeFromAir(const std::string& dir, const std::string& ownNumber) {
  std::vector<std::string> pdus;
  for (const std::string& name : namesIn(dir)) {
    const std::optional<std::string> destination = airDestination(name);
    // ".", "..", hidden files and files for other numbers fail here and are left in place.
    if (!destination || !isOwnNumber(ownNumber, *destination)) continue;
    const std::string path = dir + "/" + name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    // Only the modem that removed the file receives it.
    if (std::remove(path.c_str()) == 0 && !text.str().empty()) pdus.push_back(text.str());
  }
  return pdus;
}

}  // namespace modemsim
