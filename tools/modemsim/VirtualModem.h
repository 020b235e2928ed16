// The virtual modem: a GSM modem that answers AT commands on a pseudo-terminal.
//
// Plain C++17 and POSIX, no Qt, so that the serial tests, the fault drills and
// the kalvoran-modemsim program all drive the same engine.
//
// Which reply a command gets is the dialect's business (Dialect.h), for the
// profile Options::profile names (Profile.h) and the state Options::knobs
// sets; this class owns the pty, the echo, the records and the write
// scheduling. What follows is the default profile's behaviour.
//
// How it behaves, in short:
//  - A command ends at "\r"; "\n" is ignored. An empty line is neither recorded
//    nor answered (as a real modem does). Ctrl-Z (26) also ends a line, so a PDU
//    body that arrives while the modem is not waiting for one is recorded and
//    answered like any other command (ERROR by default).
//  - While echo is on, each received byte is echoed as the modem takes it in.
//  - Replies are framed "\r\nOK\r\n" / "\r\nERROR\r\n".
//  - "AT+CMGS=<n>" in PDU mode (AT+CMGF=0, the start-up mode) answers the
//    prompt "\r\n> " and collects the body up to Ctrl-Z (ESC cancels and
//    answers OK). The body must be hex, and n must count its octets after the
//    service-centre field (with the usual empty field "00": (hex digits - 2) / 2);
//    then "\r\n+CMGS: <mr>\r\n\r\nOK\r\n" with mr counting up from 1, else
//    "\r\nERROR\r\n". In text mode (AT+CMGF=1) the body is taken as it is.
//  - Commands are handled one at a time: bytes that arrive while an answer is
//    still going out (its delay, its split writes) wait until it is done, but
//    they are recorded, with their arrival time, as soon as they are read.
//  - With the network on (Options::knobs.network, Network.h), the status
//    reports and messages a submission sets going come out when their delay
//    has run, as unsolicited result codes, while no command is on its way in
//    and no answer on its way out.
//
// Which answer a command gets, first match wins:
//   responder -> silent (nothing) -> flood (first command only)
//   -> errorCommands -> the default answer.
// Only the default answer changes the modem's state (echo, message format,
// waiting for a PDU). The one exception: any answer to an AT+CMGS=... command
// that ends in "> " (a responder's own prompt) puts the modem into PDU mode.
#pragma once

#include "tools/modemsim/Dialect.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace modemsim {

struct Reply {
  std::string bytes;    // sent exactly as given (no framing added); empty sends nothing
  int delayMs = 0;      // added to Options::replyDelayMs for this answer
  bool hangUp = false;  // close the pty after sending
};

// Called on the serving thread for every recorded command, before anything
// else decides the answer. command comes without its terminator; index counts
// commands (PDU bodies included) from 0. Return nullopt for the usual answer.
using Responder = std::function<std::optional<Reply>(const std::string& command, int index)>;

// A modem that hangs, as the ones the recovery ladder is for: once
// `after` commands were answered, the next one begins the hang, which lasts
// until the one remedy that mends its kind (then the modem serves as before,
// and hangs no more):
//  - Esc: it answers the prompt "\r\n> " and takes every byte after it as a
//    message body (echoed, never answered) until ESC, which answers OK; a
//    Ctrl-Z would submit the body and ends it too, with +CMS ERROR: 304.
//  - Reopen: silent (no echo) until the line is dropped: the speed set to B0,
//    as closing the port with DTR dropped does.
//  - Cfun: AT and the rest answer, the message commands (AT+CMG...) never;
//    AT+CFUN=0 (or 4) and then AT+CFUN=1 mend it.
//  - Reset: as Cfun, but only a reboot command mends it.
//  - Never: silent for good, to every remedy.
// A reboot command (the makers' table in isRebootCommand) answers OK and then
// reboots: the pty closes and, rebootMs later, a new one appears under
// reappearAs (empty: the same link), with the same identity and settings
// back to their start. With storageModeMs, storageModeMs after the reboot
// it comes back as a mass-storage device instead, which has no tty: no pty
// appears again (inStorageMode() says so). Reboots happen only when a hang
// or one of these is set; otherwise the command is the dialect's.
struct HangOptions {
  enum class Kind { None, Esc, Reopen, Cfun, Reset, Never } kind = Kind::None;
  int after = 0;
  int rebootMs = -1;       // -1: not given (a reboot then takes kDefaultRebootMs)
  std::string reappearAs;  // the link a reboot's new pty appears under
  std::string imei;        // non-empty: AT+CGSN gives it (the identity the ladder finds the modem by)
  int storageModeMs = -1;  // >= 0: a reboot comes back this much later as a storage device, without a tty
  bool rebootsEnabled() const {
    return kind != Kind::None || rebootMs >= 0 || !reappearAs.empty() || storageModeMs >= 0;
  }
};
constexpr int kDefaultRebootMs = 1000;

// The reboot commands of the makers' families (and the generic AT+CFUN=1,1).
bool isRebootCommand(const std::string& canon);

struct Options {
  bool silent = false;  // never answers or echoes anything (still records)
  // >0: answers (and echoes) only while the line is set to this speed, as a
  // modem without autobauding that is fixed at one rate; at any other the
  // client's bytes are garbage to it and it stays as silent as `silent`.
  int onlyAtBaud = 0;
  bool echo = true;  // initial echo state; ATE0 turns it off, ATE1 on
  std::set<std::string>
      errorCommands;          // exact command texts (no terminator) answered "\r\nERROR\r\n"; "*" means every command
  int replyDelayMs = 0;       // pause before every reply
  int splitBytes = 0;         // 0: each reply in one write; N: in writes of N bytes
  int splitGapMs = 0;         // pause between those writes
  int paceBitsPerSecond = 0;  // >0 (and no splitBytes): replies go out at this line speed, ten bits a byte,
                              // a millisecond's bytes at a time, as a serial line at that rate delivers them
  // Commands (canonical, '*' any run, as profiles match them) whose answer
  // comes this many milliseconds late, as a slow SIM answers AT+CMGR; the
  // commands after one wait for it, as a real modem handles one at a time.
  std::vector<std::pair<std::string, int>> slowCommands;
  bool leadingNul = false;  // every reply starts with one NUL byte
  std::string unsolicited;  // written before each reply, before its delay
  size_t floodBytes = 0;  // >0: the first command gets this many bytes of garbage without any marker instead of a reply
  int hangUpAfter =
      -1;  // >=0: close the pty right after answering that many commands (0: at the first command, unanswered)
  bool floodAlways = false;  // streams floodData() at full speed for as long as it serves, between whatever else it
                             // writes (not kept in sent())
  Responder responder;       // per-command override, checked first
  std::string profile;       // how the modem speaks (Profile.h); empty: the default profile
  HangOptions hang;          // the hung modem of the recovery drills (HangOptions below)
  Knobs knobs;               // SIM, registration, signal, service centre, refusal (Dialect.h)
};

struct Arrival {
  std::chrono::steady_clock::time_point at;
  std::string bytes;
};

class VirtualModem {
 public:
  explicit VirtualModem(Options options = {});
  ~VirtualModem();  // stops and removes the link it made

  VirtualModem(const VirtualModem&) = delete;
  VirtualModem& operator=(const VirtualModem&) = delete;

  // Opens a pty (raw mode on the slave side), starts the serving thread and,
  // when linkPath is given, makes it a symlink to the slave (an existing
  // symlink there is replaced; any other file is left alone and start fails).
  // Returns false with errorText() on failure. A modem starts once.
  bool start(const std::string& linkPath = std::string());

  std::string slavePath() const;  // the present pty's, after a reboot the new one's
  std::string linkPath() const;   // as given to start(), even after the link is removed; a reboot's new link
  int reboots() const;            // how many reboots it went through
  bool inStorageMode() const;     // a reboot brought it back as a storage device (HangOptions::storageModeMs)
  bool isHung() const;            // in a hang that no remedy has mended yet
  std::string errorText() const;

  // Closes the pty now, as if the cable were pulled: the slave disappears, a
  // client sees a hang-up, the link is removed. Returns once that is done.
  void unplug();
  bool isPluggedIn() const;  // true from a successful start until unplug/hang-up/stop
  bool waitForUnplugged(int timeoutMs) const;

  // Stops serving and closes everything. Idempotent; records stay readable.
  void stop();

  // Drops bytes the modem wrote that no client has read yet. The engine keeps
  // the slave open, so such bytes stay queued across a client's close and the
  // next opener would read them; a real serial line would have lost them.
  void discardUnread();

  std::string transcript() const;             // every byte received, in order
  std::vector<std::string> commands() const;  // every command, WITH its terminator ("\r", Ctrl-Z or ESC)
  std::vector<Arrival> arrivals() const;      // one entry per read from the pty
  bool waitForCommands(size_t count, int timeoutMs) const;
  std::string sent() const;  // every byte the modem wrote (echo included)
  void clearRecords();       // forgets transcript, commands, arrivals and sent bytes

  // The garbage a flood sends: deterministic, never holds 'O', 'K', 'E',
  // 'R' (either case), '>', XON or XOFF, so no reply marker can appear in it.
  static std::string floodData(size_t count);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace modemsim
