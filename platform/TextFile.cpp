#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
// Windows has no links or FIFOs a plain open could meet in their place.
int openFile(const std::string& name, int flags) {
  return _open(name.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long systemWrite(int fd, const char* data, size_t n) { return _write(fd, data, static_cast<unsigned>(n)); }
int closeFile(int fd) { return _close(fd); }
void removeFile(const std::string& name) { (void)_unlink(name.c_str()); }
bool sizeOfRegularFile(int fd, long long& size) {
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  size = info.st_size;
  return true;
}
void cutBackTo(int fd, long long size) { (void)_chsize_s(fd, size); }
constexpr int kAppend = _O_WRONLY | _O_APPEND;
constexpr int kCreate = _O_WRONLY | _O_CREAT | _O_EXCL;
#else
int openFile(const std::string& name, int flags) { return ::open(name.c_str(), flags | O_CLOEXEC, 0666); }
long long systemWrite(int fd, const char* data, size_t n) { return ::write(fd, data, n); }
int closeFile(int fd) { return ::close(fd); }
void removeFile(const std::string& name) { (void)::unlink(name.c_str()); }
bool sizeOfRegularFile(int fd, long long& size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = info.st_size;
  return true;
}
// A cut that fails leaves the entry as it landed: nothing better is left to do.
void cutBackTo(int fd, long long size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return;
}
// A link is never followed, and a FIFO or a device of that name neither
// blocks the open nor is written to (the regular-file check refuses it).
constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK;
constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
#endif

WriteCall g_write = nullptr;

long long writeOnce(int fd, const std::string& bytes) {
  return (g_write ? g_write : systemWrite)(fd, bytes.data(), bytes.size());
}

// One write for the whole entry, so that another process appending to the
// same file never splits it; what lands only in part is taken back.
bool writeEntry(int fd, const std::string& bytes) {
  long long sizeBefore = 0;
  if (!sizeOfRegularFile(fd, sizeBefore)) return false;
  const long long written = writeOnce(fd, bytes);
  if (written == static_cast<long long>(bytes.size())) return true;
  if (written > 0) cutBackTo(fd, sizeBefore);
  return false;
}

bool writeAndClose(int fd, const std::string& bytes) {
  if (fd < 0) return false;
  const bool written = writeEntry(fd, bytes);
  const bool closed = closeFile(fd) == 0;
  return written && closed;
}

}  // namespace

bool appendToExistingFile(const std::string& name, const std::string& bytes) {
  return writeAndClose(openFile(name, kAppend), bytes);
}

bool createNewFile(const std::string& name, const std::string& bytes) {
  const int fd = openFile(name, kCreate);
  if (fd < 0) return false;
  if (writeAndClose(fd, bytes)) return true;
  removeFile(name);  // ours, and empty: the next entry creates it afresh
  return false;
}

void setWriteCallForTest(WriteCall call) { g_write = call; }

}  // namespace platform
