/*
 * Keeps the Linux map folder's COMn symlinks as a plan says and writes the map file after them. It
 * also finds COM names in the folder that the map does not own, and picks the stable by-path name
 * a link should lead to.
 */
#include "tools/check/scan/MapLinks.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/PortNames.h"
#include "tools/check/scan/MapFile.h"

namespace fs = std::filesystem;

namespace check {

std::set<int> foreignComNumbers(const std::string& dir, const std::vector<MapEntry>& old) {
  std::set<int> ours, foreign;
  for (const MapEntry& entry : old) ours.insert(entry.com);
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const auto com = platform::comPortNumber(entry.path().filename().string());
    if (com && ours.count(*com) == 0) foreign.insert(*com);
  }
  return foreign;
}

std::vector<std::string> applyMap(const std::string& dir, const MapPlan& plan, MapBy by) {
  std::vector<std::string> problems;
  for (const MapEntry& entry : plan.entries) {
    const fs::path link = fs::path(dir) / ("COM" + std::to_string(entry.com));
    std::error_code error;
    if (!entry.present) {
      // A modem not found: its link goes (it would lead nowhere), its number stays kept.
      if (fs::is_symlink(fs::symlink_status(link, error))) fs::remove(link, error);
      if (error) problems.push_back(link.string() + ": " + error.message());
      continue;
    }
    const fs::path temporary =
        fs::path(dir) / (".COM" + std::to_string(entry.com) + ".new-" + std::to_string(::getpid()));
    fs::remove(temporary, error);
    fs::create_symlink(entry.modem.target, temporary, error);
    // rename swaps the new link over the old one in one step; if any step fails, the temporary is
    // removed and the old link stays as it was.
    if (!error) fs::rename(temporary, link, error);
    if (error) {
      problems.push_back(link.string() + ": " + error.message());
      fs::remove(temporary, error);
    }
  }
  // The file is written even when some links failed, and a failed write adds one more problem.
  const std::string failure = writeMapFile(dir, plan.entries, by);
  if (!failure.empty()) problems.push_back(failure);
  return problems;
}

std::string stableNameOf(const ScanResult& result) {
  if (result.usb && !result.usb->idPath.empty()) {
    const std::string byPath = "/dev/serial/by-path/" + result.usb->idPath;
    // usb-serial ports carry their port number; an ACM tty has none.
    for (const std::string& name : {byPath + "-port0", byPath}) {
      std::error_code error;
      // equivalent gives false, with an error, for a name that does not exist, so the next name is
      // tried and then the device name.
      if (fs::equivalent(name, result.realPath, error)) return name;
    }
  }
  return result.device;
}

}  // namespace check
