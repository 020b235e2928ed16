#include "tools/check/scan/MapLinks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/PortNames.h"

namespace fs = std::filesystem;

namespace check {

namespace {

std::string lastError() { return std::strerror(errno); }

// The pid the holder of the lock wrote into it, for the reason a run gives up.
std::string holderOf(int fd) {
  char text[16] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  return got > 0 ? " (pid " + std::string(text, static_cast<size_t>(got)) + ")" : "";
}

// Only for the message of a run that waits: a pid not written costs nothing else.
void writePid(int fd) {
  const std::string pid = std::to_string(::getpid());
  if (::ftruncate(fd, 0) != 0) return;
  const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  (void)written;
}

// What DIR/COMn is: nothing (nullopt, `error` 0), a link and where it
// leads, or something else ("", `error` the errno of a failed look).
std::optional<std::string> linkAt(const std::string& path, int& error) {
  error = 0;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    error = errno == ENOENT ? 0 : errno;
    return std::nullopt;
  }
  if (!S_ISLNK(info.st_mode)) return std::string();
  std::error_code failure;
  const std::string target = fs::read_symlink(path, failure).string();
  return failure ? std::string() : target;
}

// The link replaced under a temporary name renamed over it.
std::string replaceLink(const std::string& dir, int com, const std::string& link, const std::string& target) {
  const std::string temporary = dir + "/.COM" + std::to_string(com) + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(target.c_str(), temporary.c_str()) != 0) return link + ": " + lastError();
  if (::rename(temporary.c_str(), link.c_str()) == 0) return "";
  const std::string why = link + ": " + lastError();
  ::unlink(temporary.c_str());
  return why;
}

// One entry's link, as the plan wants it (`wanted`: its target, nullopt
// when the modem is gone), against where the old file said it leads.
std::string mendLink(const std::string& dir, int com, const std::optional<std::string>& wanted,
                     const std::optional<std::string>& before) {
  const std::string link = dir + "/COM" + std::to_string(com);
  int error = 0;
  const std::optional<std::string> now = linkAt(link, error);
  if (error != 0) return link + ": " + std::strerror(error);
  if (!now) {
    // Nothing there: a gone modem's link is already away; symlink() never
    // replaces what another program put there meanwhile.
    if (!wanted || ::symlink(wanted->c_str(), link.c_str()) == 0) return "";
    return link + ": " + lastError();
  }
  if (wanted && *now == *wanted) return "";
  if (now->empty()) return link + " is not a link the map made; left as it is";
  if (!before || *now != *before)
    return link + " leads to " + *now + ", not where the map left it" + (before ? " (" + *before + ")" : "") +
           "; left as it is";
  if (wanted) return replaceLink(dir, com, link, *wanted);
  return ::unlink(link.c_str()) == 0 || errno == ENOENT ? "" : link + ": " + lastError();
}

}  // namespace

MapLock::~MapLock() {
  if (FFd >= 0) ::close(FFd);
}

std::string MapLock::take(const std::string& dir, std::chrono::milliseconds wait) {
  const std::string path = dir + "/" + kPortMapLockFile;
  FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (FFd < 0) return "cannot open " + path + ": " + lastError();
  const auto until = std::chrono::steady_clock::now() + wait;
  while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return "cannot lock " + path + ": " + lastError();
    if (std::chrono::steady_clock::now() >= until)
      return "another kalvoran-check" + holderOf(FFd) + " has been mapping " + dir + " for " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  writePid(FFd);
  return "";
}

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

std::vector<std::string> applyLinks(const std::string& dir, const std::vector<MapEntry>& old, const MapPlan& plan) {
  std::map<int, std::string> before;  // COM number: where the old file said its link leads (or led)
  for (const MapEntry& entry : old) before.emplace(entry.com, entry.modem.target);
  std::vector<std::string> problems;
  for (const MapEntry& entry : plan.entries) {
    const auto was = before.find(entry.com);
    const std::string problem =
        mendLink(dir, entry.com, entry.present ? std::optional<std::string>(entry.modem.target) : std::nullopt,
                 was == before.end() ? std::nullopt : std::optional<std::string>(was->second));
    if (!problem.empty()) problems.push_back(problem);
  }
  return problems;
}

std::string stableNameOf(const ScanResult& result) {
  if (result.usb && !result.usb->idPath.empty()) {
    const std::string byPath = "/dev/serial/by-path/" + result.usb->idPath;
    // usb-serial ports carry their port number; an ACM tty has none.
    for (const std::string& name : {byPath + "-port0", byPath}) {
      std::error_code error;
      if (fs::equivalent(name, result.realPath, error)) return name;
    }
  }
  // The link lives in DIR: a device named relative to the working
  // directory would resolve there, so it is made absolute (not resolved:
  // a by-id name stays the name it was given).
  std::error_code error;
  const fs::path absolute = fs::absolute(result.device, error);
  return error ? result.device : absolute.lexically_normal().string();
}

}  // namespace check
