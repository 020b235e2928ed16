#pragma once

// The virtual modem's inside, shared by its two halves: the pseudo-terminal
// plumbing with the public calls (VirtualModem.cpp) and the serving thread
// that schedules the answers (VirtualModemServing.cpp). Only those include it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/modemsim/Dialect.h"
#include "tools/modemsim/VirtualModem.h"

namespace modemsim {

struct VirtualModem::Impl {
  using Clock = std::chrono::steady_clock;

  explicit Impl(Options o)
      : opt(std::move(o)),
        profile(findProfile(opt.profile.empty() ? defaultProfile().name : opt.profile)),
        state(startState(opt.echo)),
        hung(opt.hang.kind != HangOptions::Kind::None && opt.hang.after == 0) {
    startInbound(opt.knobs.inbound, state.network);
  }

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
  Clock::time_point nextAirLook{};
  Clock::time_point noClientUntil{};

  // The hang and the reboots (HangOptions), the serving thread's; hung and
  // rebootCount are read by the callers too.
  std::atomic<bool> hung{false};
  std::atomic<int> rebootCount{0};
  std::atomic<bool> storageMode{false};
  bool hangDone = false;
  bool radioOff = false;
  bool rebootPending = false;

  // ---- set-up and tear-down ------------------------------------------

  bool open(const std::string& linkPath, std::string& why);
  bool makeLink(const std::string& path, std::string& why);

  // Removes the link only while it still points at our slave.
  void removeLinkLocked();

  // Pulls the cable. Called by the serving thread, or by anyone holding the
  // master once that thread is gone.
  void closePtyLocked();
  void closePty();
  void wake();

  // ---- the serving thread ----------------------------------------------

  void serve();

  // The stream of floodAlways: as much as the pty takes now. True when it
  // is full, so the next turn waits for room (or for input).
  bool floodSome();
  void readMaster();

  // Runs the first action as far as it can go without blocking. Returns
  // true when it finished (the caller goes on with the next), false when it
  // waits for time or for room in the pty (waitWritable / timeout say which).
  bool runHead(bool& waitWritable, int& timeout);

  // A hang-up drops whatever the client has not read yet, so the modem
  // waits until its answer has been read, as on a real line where the bytes
  // are on the wire before the carrier goes. The check needs a short settle
  // time because the pty hands written bytes over to the slave's queue a
  // moment later, not within write(). A client that never reads is given up
  // on after kDrainMaxMs.
  bool readByClient(Action& a, Clock::time_point now);

  // The network's messages and reports wait while a command is on its way
  // in or its answer on its way out, as a modem holds back its unsolicited
  // result codes. Returns true when an event was carried out.
  bool fireNetworkEvent();
  void scheduleNetworkEvents();
  // Takes what the air holds for the own number (Air.h) every so often.
  void lookAtAir(int& timeout);

  // Takes received bytes in until something has to be written. Returns true
  // when actions were queued.
  // The line speed the client set, as the slave's termios hold it; 0 when
  // unknown, -1 for a speed not listed.
  int lineBaud() const;
  // Silent, or set to answer at one speed only and spoken to at another.
  bool deaf() const {
    return opt.silent || (opt.onlyAtBaud > 0 && lineBaud() != opt.onlyAtBaud) || (hung && hangIsSilent());
  }

  // ---- the hang and the reboot (VirtualModemHang.cpp) ------------------

  bool hangIsSilent() const;
  // The answer the hang or a reboot command gives, checked before the
  // usual ones; nothing when neither has a say.
  std::optional<Reply> hangReply(const std::string& canon, char terminator, bool body);
  // A Reopen hang ends once the client drops the line (the speed set to B0).
  void watchLineDrop(int& timeout);
  // After a reboot's hang-up: waits out rebootMs and opens the new pty.
  // False when stopped meanwhile or the new pty could not be made.
  bool comeBack();
  bool takeInput();
  void flushEcho();
  void finishCommand(const std::string& text, char terminator, bool body);
  Reply answer(const std::string& text, char terminator, bool body, int index);
  int slowDelayFor(const std::string& canon) const;
  void queueWrite(std::string bytes, bool split);
  void queueReply(const Reply& reply);
  void queueHangUp();
};

}  // namespace modemsim
