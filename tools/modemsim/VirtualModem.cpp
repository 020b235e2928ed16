/*
 * Gives the virtual modem its serial port and its outside controls. start opens a pseudo-terminal,
 * optionally points a symlink at its slave, creates the wake pipe and runs serve on a thread.
 * unplug, stop and the serving thread pull the cable through closePtyLocked, which wakes everyone
 * waiting on cv. The accessors lock mu and return copies of the records kept by the serving
 * thread.
 */
#include "tools/modemsim/VirtualModem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "tools/modemsim/VirtualModemImpl.h"

namespace modemsim {

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string VirtualModem::floodData(size_t count) {
  // Every byte value except the ones that could form a marker or act as
  // flow control on the client's side.
  std::string alphabet;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // strchr also finds the terminating NUL when c is '\0', hence the exception that keeps NUL in
    // the alphabet.
    if (std::strchr("OKERoker>", c) != nullptr && c != '\0') continue;
    // 0x11 and 0x13 are XON and XOFF.
    if (b == 0x11 || b == 0x13) continue;
    alphabet += c;
  }
  std::string out(count, '\0');
  // An xorshift32 generator from a fixed seed, so the same count always yields the same bytes.
  uint32_t state = 0x2545F491u;
  for (size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    out[i] = alphabet[state % alphabet.size()];
  }
  // A leading NUL means "no answer yet" to the program; keep that for the
  // leadingNul option to decide.
  if (count > 0 && out[0] == '\0') out[0] = '#';
  return out;
}

// ---- set-up and tear-down ------------------------------------------

bool VirtualModem::Impl::open(const std::string& linkPath, std::string& why) {
  master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    why = systemError("posix_openpt");
    return false;
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  if (::grantpt(master) != 0) {
    why = systemError("grantpt");
    return false;
  }
  if (::unlockpt(master) != 0) {
    why = systemError("unlockpt");
    return false;
  }
  char name[256] = {};
  if (::ptsname_r(master, name, sizeof name) != 0) {
    why = systemError("ptsname_r");
    return false;
  }
  slave = name;
  const int flags = ::fcntl(master, F_GETFL);
  if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
    why = systemError("fcntl O_NONBLOCK");
    return false;
  }

  // The modem keeps its own descriptor on the slave. The line settings are applied through it, and
  // it holds the slave end open while no client has the port open.
  slaveKeep = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slaveKeep < 0) {
    why = systemError("open " + slave);
    return false;
  }
  termios tio{};
  if (::tcgetattr(slaveKeep, &tio) != 0) {
    why = systemError("tcgetattr");
    return false;
  }
  ::cfmakeraw(&tio);
  // cfmakeraw turns off echo, line editing and CR/LF translation; CLOCAL ignores the modem control
  // lines and CREAD enables receiving.
  tio.c_cflag |= CLOCAL | CREAD;
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  if (::tcsetattr(slaveKeep, TCSANOW, &tio) != 0) {
    why = systemError("tcsetattr");
    return false;
  }

  if (!linkPath.empty() && !makeLink(linkPath, why)) return false;
  // A reboot reuses the existing pipe, so anything waiting on wakeRead keeps working across the
  // new pty.
  if (wakeRead >= 0) return true;  // a reboot's new pty: the wake pipe stays
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    why = systemError("pipe");
    return false;
  }
  wakeRead = pipeFds[0];
  wakeWrite = pipeFds[1];
  // Both ends are non-blocking, so wake never blocks on a full pipe.
  for (int fd : pipeFds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

bool VirtualModem::Impl::makeLink(const std::string& path, std::string& why) {
  struct stat st {};
  // A missing path is fine and an existing symlink gets replaced; anything else is refused.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    why = path + " exists and is not a symbolic link";
    return false;
  }
  // A new link under a private name, then renamed over the old one: a
  // client never finds the name missing or pointing at a dead pty.
  static std::atomic<unsigned> counter{0};
  // The pid and the process-wide counter keep two modems, in this process or another, from sharing
  // the private name.
  const std::string temp = path + ".modemsim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  ::unlink(temp.c_str());
  if (::symlink(slave.c_str(), temp.c_str()) != 0) {
    why = systemError("symlink " + path);
    return false;
  }
  // rename replaces an existing link atomically, so the name always resolves.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    why = systemError("rename to " + path);
    ::unlink(temp.c_str());
    return false;
  }
  linkMade = true;
  return true;
}

// Removes the link only while it still points at our slave.
void VirtualModem::Impl::removeLinkLocked() {
  if (!linkMade) return;
  linkMade = false;
  char target[512];
  // readlink does not terminate its output, so its length builds the string. The link is left
  // alone when another modem has since pointed it elsewhere.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n >= 0 && std::string(target, static_cast<size_t>(n)) == slave) ::unlink(link.c_str());
}

// Pulls the cable. Called by the serving thread, or by anyone holding the
// master once that thread is gone.
void VirtualModem::Impl::closePtyLocked() {
  // The link goes first: once a client sees the hang-up, opening the
  // port by its name already fails.
  removeLinkLocked();
  if (master >= 0) {
    ::close(master);
    master = -1;
  }
  if (slaveKeep >= 0) {
    ::close(slaveKeep);
    slaveKeep = -1;
  }
  // This wakes unplug and waitForUnplugged, which wait on cv for plugged to fall.
  if (plugged) {
    plugged = false;
    cv.notify_all();
  }
}

void VirtualModem::Impl::closePty() {
  std::lock_guard<std::mutex> lock(mu);
  closePtyLocked();
}

void VirtualModem::Impl::wake() {
  if (wakeWrite >= 0) {
    const char b = 1;
    // The result is ignored: when the pipe is full, a wake is already pending.
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &b, 1);
  }
}

VirtualModem::VirtualModem(Options options) : d(new Impl(std::move(options))) {}

VirtualModem::~VirtualModem() { stop(); }

bool VirtualModem::start(const std::string& linkPath) {
  std::lock_guard<std::mutex> lock(d->mu);
  // start is one-shot: started stays set even when this call fails, so a second call is refused.
  if (d->started) {
    d->error = "the virtual modem was already started";
    return false;
  }
  d->started = true;
  d->link = linkPath;
  if (!d->profile) {
    d->error = "no profile named \"" + d->opt.profile + "\"";
    return false;
  }
  std::string why;
  if (!d->open(linkPath, why)) {
    d->error = why;
    d->closePtyLocked();
    // A failed open also closes the wake pipe, so no descriptor is left open.
    for (int* fd : {&d->wakeRead, &d->wakeWrite}) {
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
    }
    return false;
  }
  d->plugged = true;
  d->serving = true;
  try {
    // Launching a std::thread can throw std::system_error; the cable is then pulled again.
    d->thread = std::thread([this] { d->serve(); });
  } catch (const std::exception& e) {
    d->serving = false;
    d->error = std::string("cannot start the serving thread: ") + e.what();
    d->closePtyLocked();
    return false;
  }
  return true;
}

std::string VirtualModem::slavePath() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->slave;
}

std::string VirtualModem::linkPath() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->link;
}

int VirtualModem::reboots() const { return d->rebootCount.load(); }

bool VirtualModem::inStorageMode() const { return d->storageMode.load(); }

bool VirtualModem::isHung() const { return d->hung.load(); }

std::string VirtualModem::errorText() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->error;
}

void VirtualModem::unplug() {
  std::unique_lock<std::mutex> lock(d->mu);
  if (!d->plugged) return;
  if (d->serving) {
    d->unplugRequested = true;
    d->wake();
    // The wait releases mu while the serving thread pulls the cable; it also ends if that thread
    // stops serving first.
    d->cv.wait(lock, [this] { return !d->plugged || !d->serving; });
  }
  // The serving thread ended without pulling the cable: the pty is ours now.
  if (d->plugged) d->closePtyLocked();
}

bool VirtualModem::isPluggedIn() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->plugged;
}

bool VirtualModem::waitForUnplugged(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(d->mu);
  // A negative timeout counts as zero; the result is true when the modem was unplugged in time.
  return d->cv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [this] { return !d->plugged; });
}

void VirtualModem::stop() {
  d->stopRequested = true;
  d->wake();
  // Joining its own thread would throw, so a stop issued from the serving thread skips the join.
  if (d->thread.joinable() && d->thread.get_id() != std::this_thread::get_id()) d->thread.join();
  std::lock_guard<std::mutex> lock(d->mu);
  // Each descriptor is reset to -1 once closed, so the destructor's later call to stop closes
  // nothing twice.
  d->closePtyLocked();
  for (int* fd : {&d->wakeRead, &d->wakeWrite}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
}

void VirtualModem::discardUnread() {
  std::lock_guard<std::mutex> lock(d->mu);
  // TCIFLUSH on the slave drops bytes queued toward the client that no client has read yet.
  if (d->slaveKeep >= 0) ::tcflush(d->slaveKeep, TCIFLUSH);
}

std::string VirtualModem::transcript() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->transcript;
}

std::vector<std::string> VirtualModem::commands() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->commandList;
}

std::vector<Arrival> VirtualModem::arrivals() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->arrivalList;
}

bool VirtualModem::waitForCommands(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(d->mu);
  return d->cv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                        [&] { return d->commandList.size() >= count; });
}

std::string VirtualModem::sent() const {
  std::lock_guard<std::mutex> lock(d->mu);
  return d->sentBytes;
}

void VirtualModem::clearRecords() {
  std::lock_guard<std::mutex> lock(d->mu);
  // All four records are cleared under one lock, so a reader never sees them half cleared.
  d->transcript.clear();
  d->sentBytes.clear();
  d->commandList.clear();
  d->arrivalList.clear();
}

}  // namespace modemsim
