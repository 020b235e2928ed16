// A bare serial client for the virtual modem's tests: open, termios, read and
// write on the slave side, nothing else, so the tests depend on no program code.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace ptyclient {

using Clock = std::chrono::steady_clock;

inline int msSince(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct Chunk {
  Clock::time_point at;
  std::string bytes;
};

class Client {
 public:
  explicit Client(const std::string& path) {
    FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0) {
      FOpenErrno = errno;
      return;
    }
    termios tio{};
    if (::tcgetattr(FFd, &tio) == 0) {
      ::cfmakeraw(&tio);
      tio.c_cflag |= CLOCAL | CREAD;
      tio.c_cc[VMIN] = 0;
      tio.c_cc[VTIME] = 0;
      ::tcsetattr(FFd, TCSANOW, &tio);
    }
  }
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool isOpen() const { return FFd >= 0; }
  int openErrno() const { return FOpenErrno; }
  int fd() const { return FFd; }

  void close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

  bool write(const std::string& bytes, int timeoutMs = 2000) {
    const auto start = Clock::now();
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      const int left = timeoutMs - msSince(start);
      if (left <= 0) return false;
      pollfd p{FFd, POLLOUT, 0};
      ::poll(&p, 1, left);
    }
    return true;
  }

  // Reads until `marker` is among the bytes read by this call, or until the
  // time runs out; returns all bytes read by this call.
  std::string readUntil(const std::string& marker, int timeoutMs) {
    std::string got;
    const auto start = Clock::now();
    while (got.find(marker) == std::string::npos) {
      const int left = timeoutMs - msSince(start);
      if (left <= 0 || !readSome(got, left)) break;
    }
    return got;
  }

  // Reads exactly `count` bytes, or what came before the time ran out.
  std::string readCount(size_t count, int timeoutMs) {
    std::string got;
    const auto start = Clock::now();
    while (got.size() < count) {
      const int left = timeoutMs - msSince(start);
      if (left <= 0 || !readSome(got, left, count - got.size())) break;
    }
    return got;
  }

  // Everything that arrives within `ms`.
  std::string readFor(int ms) {
    std::string got;
    const auto start = Clock::now();
    for (;;) {
      const int left = ms - msSince(start);
      if (left <= 0) break;
      if (!readSome(got, left) && FEnded) break;
    }
    return got;
  }

  // What a client sees once the line is gone: waits for the end and gives
  // back the read() result and errno of that moment (bytes still readable
  // before it are collected in `before`).
  struct End {
    bool seen = false;
    ssize_t result = 1;
    int error = 0;
    short revents = 0;
  };
  End waitForEnd(int timeoutMs, std::string* before = nullptr) {
    End end;
    const auto start = Clock::now();
    for (;;) {
      const int left = timeoutMs - msSince(start);
      if (left <= 0) return end;
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      errno = 0;
      const ssize_t n = ::read(FFd, buf, sizeof buf);
      if (n > 0) {
        if (before) before->append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EAGAIN) continue;
      end.seen = true;
      end.result = n;
      end.error = n < 0 ? errno : 0;
      end.revents = p.revents;
      return end;
    }
  }

  const std::vector<Chunk>& chunks() const { return FChunks; }
  bool ended() const { return FEnded; }

 private:
  bool readSome(std::string& got, int timeoutMs, size_t max = 65536) {
    pollfd p{FFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return false;
    char buf[65536];
    const ssize_t n = ::read(FFd, buf, std::min(max, sizeof buf));
    if (n > 0) {
      got.append(buf, static_cast<size_t>(n));
      FChunks.push_back(Chunk{Clock::now(), std::string(buf, static_cast<size_t>(n))});
      return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) FEnded = true;
    return false;
  }

  int FFd = -1;
  int FOpenErrno = 0;
  bool FEnded = false;
  std::vector<Chunk> FChunks;
};

// Whether anything, a dangling link included, stands at path.
inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A pty's slave node as it stands now, to tell it from a later pty's: a
// freed pty number goes to the next pty opened anywhere (tests run side by
// side), and that pty's node is made anew, with a change time of its own.
struct NodeStamp {
  bool present = false;
  struct timespec changed {};
};
inline NodeStamp nodeStamp(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, st.st_ctim};
}
// Whether the node stamped is gone: nothing at its path, or another pty's node.
inline bool nodeGone(const std::string& path, const NodeStamp& before) {
  const NodeStamp now = nodeStamp(path);
  return !now.present || now.changed.tv_sec != before.changed.tv_sec || now.changed.tv_nsec != before.changed.tv_nsec;
}

// Where the link at path points; empty when it is no link.
inline std::string linkTarget(const std::string& path) {
  char buf[512];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

}  // namespace ptyclient
