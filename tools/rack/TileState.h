#pragma once
// What a rack tile says of its port: one state, in a word and a colour, and
// the reason in the checker's own words. Pure, so the rules are checked with
// tables; the window only shows what these return.
#include <optional>
#include <string>

#include "tools/check/report/PortReport.h"

namespace rack {

// Checking: a check of the port is under way (the last verdict's reason is
// kept beside it). Held: another program holds the port, so nothing was
// sent to it. Recovering: the recovery ladder's check of the port is under
// way (Recover, with --recover).
enum class TileState { Ready, Degraded, CannotSend, Checking, Held, Recovering };

// "ready", "degraded", "cannot send", "checking", "held", "recovering": the word a tile
// shows beside its colour, so no one needs to tell the colours apart.
const char* stateWord(TileState state);

// The tile's colour, as "#rrggbb".
const char* stateColour(TileState state);

// A signal this weak or weaker (+CSQ 9, -95 dBm) still sends, but not for long.
constexpr int kWeakCsq = 9;

struct TileVerdict {
  TileState state = TileState::Ready;
  std::string reason;  // empty when there is nothing to say
};

// The verdict of a finished port's report: its exit code first (2, 3 and 4
// cannot send, unless the port is held by another program; 1 cannot send
// when the AT or sending test failed, else degraded), then what --health
// read of a working one (a weak signal, a store 90 % full: degraded).
TileVerdict verdictOf(const check::PortReport& report);

// Signal bars from 0 to 4 for a +CSQ reading (99, unknown, is 0).
int signalBars(int csq);

// What the recovery ladder did, in a few words: "recovered by escape",
// "recovered by reboot as COM7", "recovery held: backoff", "not recovered
// (silent)".
std::string recoveryReason(const check::recovery::RecoveryReport& recovery);

// The parsed health readings the tile shows, where --health read them.
std::optional<int> signalDbm(const check::PortReport& report);
std::string operatorName(const check::PortReport& report);
std::string balanceText(const check::PortReport& report);  // "Rp 12500"; empty without --ussd

}  // namespace rack
