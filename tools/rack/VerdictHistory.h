#pragma once
// The last verdicts of one modem, kept under its identity rather than its
// port, so they survive a restart and follow a modem that moved to another
// port. Pure: the file is read and written by HistoryStore.
#include <string>
#include <vector>

#include "tools/check/report/PortReport.h"
#include "tools/rack/TileState.h"

namespace rack {

constexpr size_t kHistoryLength = 24;

// "imei-350744001234563", else "iccid-8962...", else "port-" and the port's
// text, where --health read neither.
std::string identityOf(const check::PortReport& report);

// The identity as a file name that holds nothing but letters, digits, "-"
// and "%XX" for every other byte, so no identity reaches outside the folder
// and no two identities share a file.
std::string historyFileName(const std::string& identity);

// One letter per verdict, oldest first ("R" ready, "D" degraded, "C" cannot
// send, "H" held) and a line feed. A check in progress is no verdict.
std::string historyText(const std::vector<TileState>& history);
// The verdicts of such a text; other bytes are passed over, and of more
// than kHistoryLength the newest are kept.
std::vector<TileState> parseHistory(const std::string& text);

// The history with `state` added last, the oldest dropped past kHistoryLength.
std::vector<TileState> withVerdict(std::vector<TileState> history, TileState state);

}  // namespace rack
