#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace check {

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The folder's entry of the renamed file reaches the disk too.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string refusalOfTarget(const std::string& path) {
  // A folder is left to the rename, which never replaces one.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) != 0 || S_ISREG(existing.st_mode) || S_ISDIR(existing.st_mode)) return {};
  return path + " is no regular file (a device, FIFO, socket or symlink); it is left as it is";
}

std::string writeFileAtomically(const std::string& path, const std::string& content) {
  if (std::string refusal = refusalOfTarget(path); !refusal.empty()) return refusal;
  const std::string folder = folderOf(path);
  std::string pattern = folder + "/." + nameOf(path) + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return failure("cannot create a temporary file in", folder);
  const std::string temporary(name.data());
  std::string error;
  if (!writeAll(fd, content))
    error = failure("cannot write", temporary);
  else if (::fchmod(fd, 0644) != 0)
    error = failure("cannot set the mode of", temporary);
  else if (::fsync(fd) != 0)
    error = failure("cannot flush", temporary);
  if (::close(fd) != 0 && error.empty()) error = failure("cannot close", temporary);
  if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) error = failure("cannot rename over", path);
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  syncFolder(folder);
  return {};
}

}  // namespace check
