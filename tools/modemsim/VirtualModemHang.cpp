// The hung modem of the recovery drills and its reboot (HangOptions in
// VirtualModem.h): which remedy ends which hang, and the new pty a reboot
// leaves behind.
#include <algorithm>
#include <thread>

#include <termios.h>

#include "tools/modemsim/VirtualModemImpl.h"

namespace modemsim {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = HangOptions::Kind;

constexpr char kEsc = 27;
constexpr int kLineDropPollMs = 10;  // a dropped line lasts 100 ms; look often enough not to miss it
// comeBack sleeps in steps of this length, so a stop or unplug during a reboot's wait is noticed
// within about 20 ms.
constexpr int kRebootStepMs = 20;

const std::string kOk = "\r\nOK\r\n";

// rfind from position 0 only tests the start, so "AT+CMGS=10" matches the prefix "AT+CMG".
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Exact match on the canonical text: AT+CFUN=1 alone is not listed, so it never reboots.
bool isRebootCommand(const std::string& canon) {
  static const char* const commands[] = {"AT+CFUN=1,1", "AT^RESET",   "AT+CRESET", "AT#REBOOT", "AT!RESET",
                                         "AT+CFUN=16",  "AT+CFUN=15", "AT+CFUN=6", "AT^SRESET"};
  return std::find(std::begin(commands), std::end(commands), canon) != std::end(commands);
}

bool VirtualModem::Impl::hangIsSilent() const { return opt.hang.kind == Kind::Reopen || opt.hang.kind == Kind::Never; }

std::optional<Reply> VirtualModem::Impl::hangReply(const std::string& canon, char terminator, bool body) {
  const HangOptions& h = opt.hang;
  // With after = 2, the third command (answered is 2) begins the hang; hangDone stops it from
  // starting again once mended.
  if (h.kind != Kind::None && !hung && !hangDone && answered >= h.after) hung = true;
  if (hung) {
    switch (h.kind) {
      case Kind::Esc:
        // inBody with length -1 makes takeInput collect every byte until Ctrl-Z or ESC, which
        // comes back here with body set.
        if (!body) {  // the command the hang began with: a prompt that never ends
          inBody = true;
          state.expectedLength = -1;
          return Reply{"\r\n> "};
        }
        hung = false;
        hangDone = true;
        return Reply{terminator == kEsc ? kOk : "\r\n+CMS ERROR: 304\r\n"};
      case Kind::Reopen:
      case Kind::Never:
        return Reply{};
      case Kind::Cfun:
      case Kind::Reset:
        // An empty Reply sends nothing, yet finishCommand still counts the command as answered.
        if (startsWith(canon, "AT+CMG")) return Reply{};
        if (canon == "AT+CFUN=0" || canon == "AT+CFUN=4") {
          radioOff = true;
          return Reply{kOk};
        }
        if (canon == "AT+CFUN=1") {
          // Only a Cfun hang is mended by radio off then on; a Reset hang just turns the radio
          // back on and stays hung.
          if (radioOff && h.kind == Kind::Cfun) {
            hung = false;
            hangDone = true;
          }
          radioOff = false;
          return Reply{kOk};
        }
        break;
      case Kind::None:
        break;
    }
  }
  // Bodies and a deaf modem get no reboot or identity answer.
  if (body || deaf()) return std::nullopt;
  if (h.rebootsEnabled() && isRebootCommand(canon)) {
    rebootPending = true;
    // After the OK drains, the pty closes; serve then sees master < 0 and, with rebootPending,
    // calls comeBack.
    return Reply{kOk, 0, true};
  }
  if (!h.imei.empty() && canon == "AT+CGSN") return Reply{"\r\n" + h.imei + "\r\n" + kOk};
  return std::nullopt;
}

void VirtualModem::Impl::watchLineDrop(int& timeout) {
  if (!hung || opt.hang.kind != Kind::Reopen || slaveKeep < 0) return;
  // poll wakes at least every 10 ms so a brief drop to B0 is caught.
  timeout = std::min(timeout, kLineDropPollMs);
  termios tio{};
  if (::tcgetattr(slaveKeep, &tio) != 0 || ::cfgetospeed(&tio) != B0) return;
  hung = false;
  hangDone = true;
  // Bytes taken in during the hang are dropped, not answered once it ends.
  inbox.clear();
  inboxPos = 0;
  line.clear();
}

bool VirtualModem::Impl::comeBack() {
  rebootPending = false;
  const HangOptions& h = opt.hang;
  // storageModeMs wins over rebootMs; with neither set the wait is 1000 ms.
  const int waitMs = h.storageModeMs >= 0 ? h.storageModeMs : (h.rebootMs >= 0 ? h.rebootMs : kDefaultRebootMs);
  const auto due = Clock::now() + std::chrono::milliseconds(waitMs);
  while (Clock::now() < due) {
    if (stopRequested.load() || unplugRequested.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRebootStepMs));
  }
  std::lock_guard<std::mutex> lock(mu);
  if (h.storageModeMs >= 0) {  // back as a storage device: no tty, nothing more to serve
    ++rebootCount;
    storageMode = true;
    cv.notify_all();
    // False leaves the master closed, so serve stops.
    return false;
  }
  if (!opt.hang.reappearAs.empty()) link = opt.hang.reappearAs;
  std::string why;
  if (!open(link, why)) {
    error = "reboot: " + why;
    return false;
  }
  // A reboot forgets what the session set; the SIM's store stays.
  DialectState fresh = startState(opt.echo);
  fresh.network.store.swap(state.network.store);
  state = std::move(fresh);
  inBody = false;
  line.clear();
  inbox.clear();
  inboxPos = 0;
  echoPending.clear();
  actions.clear();
  hung = false;
  // hangDone keeps the hang from returning after the reboot.
  hangDone = true;
  plugged = true;
  ++rebootCount;
  cv.notify_all();
  return true;
}

}  // namespace modemsim
