#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/modemsim/Air.h"
#include "tools/modemsim/VirtualModemImpl.h"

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
constexpr int kAirLookMs = 100;       // how often the air is looked at for messages to the own number

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int clampMs(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms <= 0) return 0;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

// ---- the serving thread ----------------------------------------------

void VirtualModem::Impl::serve() {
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
    if (master < 0) {  // hung up, or rebooting
      if (rebootPending && comeBack()) continue;
      break;
    }
    watchLineDrop(timeout);
    lookAtAir(timeout);
    if (opt.floodAlways && actions.empty() && Clock::now() >= noClientUntil) waitWritable = floodSome() || waitWritable;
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
bool VirtualModem::Impl::floodSome() {
  static const std::string block = VirtualModem::floodData(64 * 1024);
  for (size_t turn = 0; turn < kReadsPerTurn; ++turn) {
    if (::write(master, block.data(), block.size()) < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

void VirtualModem::Impl::readMaster() {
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
bool VirtualModem::Impl::runHead(bool& waitWritable, int& timeout) {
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
bool VirtualModem::Impl::readByClient(Action& a, Clock::time_point now) {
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
bool VirtualModem::Impl::fireNetworkEvent() {
  const bool idle = actions.empty() && !inBody && line.empty() && inboxPos == inbox.size();
  if (!idle || networkEvents.empty() || networkEvents.front().at > Clock::now()) return false;
  const NetworkEvent event = networkEvents.front().event;
  networkEvents.erase(networkEvents.begin());
  if (event.kind == NetworkEvent::Outgoing) {
    std::string why;
    postToAir(opt.knobs.network.airDir, event.text, event.pdu, why);  // a network that cannot carry it loses it
    return true;
  }
  const std::string code = deliverEvent(state.network, event);
  // A routed message's re-send, should no AT+CNMA come (a flood's events
  // plan nothing, and are not sorted again for each).
  if (!state.network.planned.empty()) scheduleNetworkEvents();
  if (!code.empty() && !opt.silent) queueWrite(code, true);
  return true;
}

// Messages other modems of the network sent to our number arrive at once.
void VirtualModem::Impl::lookAtAir(int& timeout) {
  const NetworkKnobs& knobs = opt.knobs.network;
  if (knobs.airDir.empty() || knobs.ownNumber.empty()) return;
  const auto now = Clock::now();
  if (now >= nextAirLook) {
    nextAirLook = now + std::chrono::milliseconds(kAirLookMs);
    for (const std::string& pdu : takeFromAir(knobs.airDir, knobs.ownNumber))
      state.network.planned.push_back(NetworkEvent{NetworkEvent::Deliver, 0, pdu, {}});
    if (!state.network.planned.empty()) scheduleNetworkEvents();
  }
  timeout = std::min(timeout, std::max(1, clampMs(nextAirLook - now)));
}

void VirtualModem::Impl::scheduleNetworkEvents() {
  const auto now = Clock::now();
  for (const NetworkEvent& event : state.network.planned)
    networkEvents.push_back(DueEvent{now + std::chrono::milliseconds(std::max(0, event.delayMs)), event});
  state.network.planned.clear();
  std::stable_sort(networkEvents.begin(), networkEvents.end(),
                   [](const DueEvent& a, const DueEvent& b) { return a.at < b.at; });
}

int VirtualModem::Impl::lineBaud() const {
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

// Takes received bytes in until something has to be written. Returns true
// when actions were queued.
bool VirtualModem::Impl::takeInput() {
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

void VirtualModem::Impl::flushEcho() {
  if (echoPending.empty()) return;
  Action a;
  a.kind = Action::Write;
  a.bytes.swap(echoPending);
  // The echo goes out before whatever the command made us queue.
  actions.push_front(std::move(a));
}

void VirtualModem::Impl::finishCommand(const std::string& text, char terminator, bool body) {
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

Reply VirtualModem::Impl::answer(const std::string& text, char terminator, bool body, int index) {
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
  if (std::optional<Reply> r = hangReply(canon, terminator, body)) return *r;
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

int VirtualModem::Impl::slowDelayFor(const std::string& canon) const {
  for (const auto& [pattern, ms] : opt.slowCommands)
    if (matchesPattern(pattern, canon)) return std::max(0, ms);
  return 0;
}

void VirtualModem::Impl::queueWrite(std::string bytes, bool split) {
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

void VirtualModem::Impl::queueReply(const Reply& reply) {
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

void VirtualModem::Impl::queueHangUp() {
  Action a;
  a.kind = Action::HangUp;
  actions.push_back(std::move(a));
}

}  // namespace modemsim
