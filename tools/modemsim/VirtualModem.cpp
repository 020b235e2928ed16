#include "tools/modemsim/VirtualModem.h"

#include "tools/modemsim/Dialect.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace modemsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCtrlZ = 26;
constexpr char kEsc = 27;
constexpr int kPollMs = 50;  // longest the serving thread sleeps without looking at its flags
constexpr int kNoClientBackoffMs = 20;
constexpr int kDrainStepMs = 5;
constexpr int kDrainSettleMs = 30;
constexpr int kDrainMaxMs = 2000;
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kReadsPerTurn = 16;  // so that a client's flood cannot starve our own writes

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int clampMs(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms <= 0) return 0;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

std::string VirtualModem::floodData(size_t count) {
  // Every byte value except the ones that could form a marker or act as
  // flow control on the client's side.
  std::string alphabet;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (std::strchr("OKERoker>", c) != nullptr && c != '\0') continue;
    if (b == 0x11 || b == 0x13) continue;
    alphabet += c;
  }
  std::string out(count, '\0');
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

struct VirtualModem::Impl {
  explicit Impl(Options o)
      : opt(std::move(o)),
        profile(findProfile(opt.profile.empty() ? defaultProfile().name : opt.profile)),
        state(startState(opt.echo)) {}

  // One step of an answer. Writes go out in chunks with a gap between them.
  struct Action {
    enum Kind { Write, Pause, HangUp } kind = Write;
    std::string bytes;
    size_t pos = 0;
    size_t chunk = 0;      // 0: as much as the pty takes
    size_t chunkLeft = 0;  // bytes still due in the present chunk
    int gapMs = 0;
    int ms = 0;             // Pause
    bool draining = false;  // HangUp: waiting for the client to read the answer
    Clock::time_point drainStart{};
  };

  Options opt;

  // Shared with the callers; everything below is guarded by mu.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::string transcript;
  std::string sentBytes;
  std::vector<std::string> commandList;
  std::vector<Arrival> arrivalList;
  std::string slave;
  std::string link;
  bool linkMade = false;
  std::string error;
  bool started = false;
  bool plugged = false;
  bool serving = false;  // the serving thread has not yet finished
  int slaveKeep = -1;    // our own slave descriptor, keeps the tty alive between clients

  // The master belongs to the serving thread while it runs, and to whoever
  // holds mu after that.
  int master = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::thread thread;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> unplugRequested{false};

  const Profile* profile;  // null when Options::profile names none; start() then fails

  // Modem state, touched by the serving thread only.
  DialectState state;
  bool inBody = false;
  std::string line;
  std::string inbox;
  size_t inboxPos = 0;
  std::string echoPending;
  int nextIndex = 0;
  int answered = 0;
  std::deque<Action> actions;
  struct DueEvent {
    Clock::time_point at;
    NetworkEvent event;
  };
  std::vector<DueEvent> networkEvents;  // ascending time
  Clock::time_point notBefore{};
  Clock::time_point noClientUntil{};

  // ---- set-up and tear-down ------------------------------------------

  bool open(const std::string& linkPath, std::string& why) {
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
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(slaveKeep, TCSANOW, &tio) != 0) {
      why = systemError("tcsetattr");
      return false;
    }

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
      why = systemError("pipe");
      return false;
    }
    wakeRead = pipeFds[0];
    wakeWrite = pipeFds[1];
    for (int fd : pipeFds) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }

    if (!linkPath.empty() && !makeLink(linkPath, why)) return false;
    return true;
  }

  bool makeLink(const std::string& path, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
      why = path + " exists and is not a symbolic link";
      return false;
    }
    // A new link under a private name, then renamed over the old one: a
    // client never finds the name missing or pointing at a dead pty.
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".modemsim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ::unlink(temp.c_str());
    if (::symlink(slave.c_str(), temp.c_str()) != 0) {
      why = systemError("symlink " + path);
      return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      why = systemError("rename to " + path);
      ::unlink(temp.c_str());
      return false;
    }
    linkMade = true;
    return true;
  }

  // Removes the link only while it still points at our slave.
  void removeLinkLocked() {
    if (!linkMade) return;
    linkMade = false;
    char target[512];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<size_t>(n)) == slave) ::unlink(link.c_str());
  }

  // Pulls the cable. Called by the serving thread, or by anyone holding the
  // master once that thread is gone.
  void closePtyLocked() {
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
    if (plugged) {
      plugged = false;
      cv.notify_all();
    }
  }

  void closePty() {
    std::lock_guard<std::mutex> lock(mu);
    closePtyLocked();
  }

  void wake() {
    if (wakeWrite >= 0) {
      const char b = 1;
      [[maybe_unused]] ssize_t n = ::write(wakeWrite, &b, 1);
    }
  }

  // ---- the serving thread ----------------------------------------------

  void serve() {
    while (!stopRequested.load()) {
      if (unplugRequested.load()) {
        closePty();
        break;
      }
      bool waitWritable = false;
      int timeout = kPollMs;
      for (;;) {
        if (actions.empty() && !takeInput() && !fireNetworkEvent()) break;
        if (actions.empty()) continue;
        if (!runHead(waitWritable, timeout)) break;
      }
      if (master < 0) break;  // hung up
      if (opt.floodAlways && actions.empty() && Clock::now() >= noClientUntil)
        waitWritable = floodSome() || waitWritable;
      if (!networkEvents.empty())
        timeout = std::min(timeout, std::max(1, clampMs(networkEvents.front().at - Clock::now())));

      pollfd fds[2] = {{wakeRead, POLLIN, 0}, {master, POLLIN, 0}};
      nfds_t count = 2;
      const auto now = Clock::now();
      if (now < noClientUntil) {
        count = 1;
        timeout = std::min(timeout, std::max(1, clampMs(noClientUntil - now)));
      } else if (waitWritable) {
        fds[1].events |= POLLOUT;
      }
      const int ready = ::poll(fds, count, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents & POLLIN) {
        char buf[64];
        while (::read(wakeRead, buf, sizeof buf) > 0) {
        }
      }
      if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) readMaster();
    }
    std::lock_guard<std::mutex> lock(mu);
    serving = false;
    cv.notify_all();
  }

  // The stream of floodAlways: as much as the pty takes now. True when it
  // is full, so the next turn waits for room (or for input).
  bool floodSome() {
    static const std::string block = VirtualModem::floodData(64 * 1024);
    for (size_t turn = 0; turn < kReadsPerTurn; ++turn) {
      if (::write(master, block.data(), block.size()) < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
  }

  void readMaster() {
    char buf[kReadChunk];
    for (size_t turn = 0; turn < kReadsPerTurn; ++turn) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        const std::string bytes(buf, static_cast<size_t>(n));
        {
          std::lock_guard<std::mutex> lock(mu);
          transcript += bytes;
          arrivalList.push_back(Arrival{Clock::now(), bytes});
        }
        inbox += bytes;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      // EIO (or end of file): no slave is open. That should not happen
      // while we hold one, but if it does it is a state to wait out,
      // not a reason to stop serving.
      noClientUntil = Clock::now() + std::chrono::milliseconds(kNoClientBackoffMs);
      return;
    }
  }

  // Runs the first action as far as it can go without blocking. Returns
  // true when it finished (the caller goes on with the next), false when it
  // waits for time or for room in the pty (waitWritable / timeout say which).
  bool runHead(bool& waitWritable, int& timeout) {
    Action& a = actions.front();
    const auto now = Clock::now();
    if (now < notBefore) {
      timeout = std::min(timeout, std::max(1, clampMs(notBefore - now)));
      return false;
    }
    switch (a.kind) {
      case Action::Pause:
        notBefore = now + std::chrono::milliseconds(a.ms);
        actions.pop_front();
        return true;
      case Action::HangUp:
        if (!readByClient(a, now)) {
          timeout = std::min(timeout, kDrainStepMs);
          notBefore = now + std::chrono::milliseconds(kDrainStepMs);
          return false;
        }
        actions.clear();
        closePty();
        return false;
      case Action::Write:
        break;
    }
    while (a.pos < a.bytes.size()) {
      size_t want = a.bytes.size() - a.pos;
      if (a.chunk > 0) {
        if (a.chunkLeft == 0) a.chunkLeft = a.chunk;
        want = std::min(want, a.chunkLeft);
      }
      const ssize_t n = ::write(master, a.bytes.data() + a.pos, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          waitWritable = true;  // nobody reads: wait, but keep an eye on stop()
          return false;
        }
        // The pty is unusable; behave as if the line dropped.
        actions.clear();
        closePty();
        return false;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        sentBytes.append(a.bytes, a.pos, static_cast<size_t>(n));
      }
      a.pos += static_cast<size_t>(n);
      if (a.chunk > 0) {
        a.chunkLeft -= static_cast<size_t>(n);
        if (a.chunkLeft == 0 && a.pos < a.bytes.size() && a.gapMs > 0) {
          notBefore = Clock::now() + std::chrono::milliseconds(a.gapMs);
          timeout = std::min(timeout, a.gapMs);
          return false;
        }
      }
    }
    actions.pop_front();
    return true;
  }

  // A hang-up drops whatever the client has not read yet, so the modem
  // waits until its answer has been read, as on a real line where the bytes
  // are on the wire before the carrier goes. The check needs a short settle
  // time because the pty hands written bytes over to the slave's queue a
  // moment later, not within write(). A client that never reads is given up
  // on after kDrainMaxMs.
  bool readByClient(Action& a, Clock::time_point now) {
    if (!a.draining) {
      a.draining = true;
      a.drainStart = now;
    }
    const auto waited = now - a.drainStart;
    if (waited >= std::chrono::milliseconds(kDrainMaxMs)) return true;
    int queued = 0;
    if (slaveKeep < 0 || ::ioctl(slaveKeep, FIONREAD, &queued) != 0) return true;
    return queued == 0 && waited >= std::chrono::milliseconds(kDrainSettleMs);
  }

  // The network's messages and reports wait while a command is on its way
  // in or its answer on its way out, as a modem holds back its unsolicited
  // result codes. Returns true when an event was carried out.
  bool fireNetworkEvent() {
    const bool idle = actions.empty() && !inBody && line.empty() && inboxPos == inbox.size();
    if (!idle || networkEvents.empty() || networkEvents.front().at > Clock::now()) return false;
    const NetworkEvent event = networkEvents.front().event;
    networkEvents.erase(networkEvents.begin());
    const std::string code = deliverEvent(state.network, event);
    if (!code.empty() && !opt.silent) queueWrite(code, true);
    return true;
  }

  void scheduleNetworkEvents() {
    const auto now = Clock::now();
    for (const NetworkEvent& event : state.network.planned)
      networkEvents.push_back(DueEvent{now + std::chrono::milliseconds(std::max(0, event.delayMs)), event});
    state.network.planned.clear();
    std::stable_sort(networkEvents.begin(), networkEvents.end(),
                     [](const DueEvent& a, const DueEvent& b) { return a.at < b.at; });
  }

  // Takes received bytes in until something has to be written. Returns true
  // when actions were queued.
  // The line speed the client set, as the slave's termios hold it.
  int lineBaud() const {
    struct termios tio;
    if (slaveKeep < 0 || ::tcgetattr(slaveKeep, &tio) != 0) return 0;
    switch (::cfgetospeed(&tio)) {
      case B9600:
        return 9600;
      case B19200:
        return 19200;
      case B38400:
        return 38400;
      case B57600:
        return 57600;
      case B115200:
        return 115200;
      default:
        return -1;
    }
  }

  bool deaf() const { return opt.silent || (opt.onlyAtBaud > 0 && lineBaud() != opt.onlyAtBaud); }

  bool takeInput() {
    while (inboxPos < inbox.size()) {
      const char c = inbox[inboxPos++];
      if (state.echo && !deaf()) echoPending += c;
      if (inBody) {
        if (c == kCtrlZ || c == kEsc) {
          std::string body;
          body.swap(line);
          inBody = false;
          finishCommand(body, c, true);
        } else {
          line += c;
        }
      } else if (c == '\n') {
        continue;
      } else if (c == '\r' || c == kCtrlZ) {
        if (line.empty() && c == '\r') continue;
        std::string command;
        command.swap(line);
        finishCommand(command, c, false);
      } else {
        line += c;
      }
      if (!actions.empty()) break;
    }
    if (inboxPos == inbox.size()) {
      inbox.clear();
      inboxPos = 0;
    }
    flushEcho();
    return !actions.empty();
  }

  void flushEcho() {
    if (echoPending.empty()) return;
    Action a;
    a.kind = Action::Write;
    a.bytes.swap(echoPending);
    // The echo goes out before whatever the command made us queue.
    actions.push_front(std::move(a));
  }

  void finishCommand(const std::string& text, char terminator, bool body) {
    const int index = nextIndex++;
    {
      std::lock_guard<std::mutex> lock(mu);
      commandList.push_back(text + terminator);
      cv.notify_all();
    }
    if (opt.hangUpAfter >= 0 && answered >= opt.hangUpAfter) {
      queueHangUp();
      return;
    }
    Reply reply = answer(text, terminator, body, index);
    if (!body) reply.delayMs += slowDelayFor(canonical(text));
    queueReply(reply);
    ++answered;
    if (reply.hangUp || (opt.hangUpAfter >= 0 && answered >= opt.hangUpAfter)) queueHangUp();
  }

  Reply answer(const std::string& text, char terminator, bool body, int index) {
    const std::string canon = canonical(text);
    if (opt.responder) {
      if (std::optional<Reply> r = opt.responder(text, index)) {
        if (!body && isSubmitAnnouncement(canon) && endsWith(r->bytes, "> ")) {
          inBody = true;
          state.expectedLength = state.textMode ? -1 : announcedLength(canon);
        }
        return *r;
      }
    }
    if (deaf()) return Reply{};
    if (index == 0 && opt.floodBytes > 0) return Reply{floodData(opt.floodBytes)};
    if (opt.errorCommands.count("*") != 0 || opt.errorCommands.count(text) != 0)
      return Reply{std::string("\r\nERROR\r\n")};
    state.clock = static_cast<long long>(std::time(nullptr));
    if (body) {
      Reply reply{answerBody(*profile, opt.knobs, state, text, terminator)};
      scheduleNetworkEvents();
      return reply;
    }
    const Answer answer = answerCommand(*profile, opt.knobs, state, text);
    scheduleNetworkEvents();  // a USSD request's answer
    inBody = answer.awaitBody;
    return Reply{answer.bytes};
  }

  int slowDelayFor(const std::string& canon) const {
    for (const auto& [pattern, ms] : opt.slowCommands)
      if (matchesPattern(pattern, canon)) return std::max(0, ms);
    return 0;
  }

  void queueWrite(std::string bytes, bool split) {
    Action a;
    a.kind = Action::Write;
    a.bytes = std::move(bytes);
    if (split && opt.splitBytes > 0) {
      a.chunk = static_cast<size_t>(opt.splitBytes);
      a.gapMs = std::max(0, opt.splitGapMs);
    } else if (split && opt.paceBitsPerSecond > 0) {
      a.chunk = static_cast<size_t>(std::max(1, opt.paceBitsPerSecond / 10 / 1000));
      a.gapMs = 1;
    }
    actions.push_back(std::move(a));
  }

  void queueReply(const Reply& reply) {
    if (!reply.bytes.empty() && !opt.unsolicited.empty()) queueWrite(opt.unsolicited, true);
    const int delay = std::max(0, opt.replyDelayMs) + std::max(0, reply.delayMs);
    if (delay > 0) {
      Action p;
      p.kind = Action::Pause;
      p.ms = delay;
      actions.push_back(std::move(p));
    }
    if (!reply.bytes.empty()) queueWrite(opt.leadingNul ? std::string(1, '\0') + reply.bytes : reply.bytes, true);
  }

  void queueHangUp() {
    Action a;
    a.kind = Action::HangUp;
    actions.push_back(std::move(a));
  }
};

VirtualModem::VirtualModem(Options options) : d(new Impl(std::move(options))) {}

VirtualModem::~VirtualModem() { stop(); }

bool VirtualModem::start(const std::string& linkPath) {
  std::lock_guard<std::mutex> lock(d->mu);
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
  return d->cv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [this] { return !d->plugged; });
}

void VirtualModem::stop() {
  d->stopRequested = true;
  d->wake();
  if (d->thread.joinable() && d->thread.get_id() != std::this_thread::get_id()) d->thread.join();
  std::lock_guard<std::mutex> lock(d->mu);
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
  d->transcript.clear();
  d->sentBytes.clear();
  d->commandList.clear();
  d->arrivalList.clear();
}

}  // namespace modemsim
