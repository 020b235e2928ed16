#include "platform/TextFile.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
int openFile(const std::string& name, int flags) { return _open(name.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
long long writeSome(int fd, const char* data, size_t n) { return _write(fd, data, static_cast<unsigned>(n)); }
int closeFile(int fd) { return _close(fd); }
constexpr int kAppend = _O_WRONLY | _O_APPEND;
constexpr int kCreate = _O_WRONLY | _O_CREAT | _O_EXCL;
#else
int openFile(const std::string& name, int flags) { return ::open(name.c_str(), flags | O_CLOEXEC, 0666); }
long long writeSome(int fd, const char* data, size_t n) { return ::write(fd, data, n); }
int closeFile(int fd) { return ::close(fd); }
constexpr int kAppend = O_WRONLY | O_APPEND;
constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL;
#endif

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const long long n = writeSome(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeAndClose(int fd, const std::string& bytes) {
  if (fd < 0) return false;
  const bool written = writeAll(fd, bytes);
  const bool closed = closeFile(fd) == 0;
  return written && closed;
}

}  // namespace

bool appendToExistingFile(const std::string& name, const std::string& bytes) {
  return writeAndClose(openFile(name, kAppend), bytes);
}

bool createNewFile(const std::string& name, const std::string& bytes) {
  return writeAndClose(openFile(name, kCreate), bytes);
}

}  // namespace platform
