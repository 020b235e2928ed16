#pragma once
// Everything one tile shows, as texts (8-bit Windows-1252, as the checker's
// are) and numbers, made from the port's
// last report, its history and whether a check is under way. Pure: the
// tile widget only draws this.
#include <string>
#include <vector>

#include "tools/check/report/PortReport.h"
#include "tools/rack/TileState.h"

namespace rack {

struct TileView {
  std::string port;     // "COM4" where the port text is a number, else the device or map name
  std::string mapName;  // with --map on Linux: where the map leads the port (MapName.h); else empty
  TileState state = TileState::Checking;
  std::string reason;
  int bars = 0;
  std::string signal;  // "-73 dBm"; empty without a reading
  std::string operatorName;
  std::string balance;
  std::string tests;      // "AT SUCCESS · Reading SMS SUCCESS · Sending SMS FAILED"
  std::string lastCheck;  // "checked 14:02:11"; empty before the first verdict
  std::vector<TileState> history;
};

// The port's name on a tile: "COM" and the number for a bare number, as the
// window and Windows call the port; any other text as it is.
std::string portName(const std::string& portText);
// The port's name with the map's: "COM4" or "COM4 (ttyUSB2)".
std::string fullPortName(const TileView& view);

// A port not yet checked: its name and "checking".
TileView firstView(const std::string& portText);

// The tile after a verdict; `checkedAt` is the clock time ("14:02:11").
TileView viewOf(const check::PortReport& report, const std::vector<TileState>& history, const std::string& checkedAt);

// The same tile while a new check runs: the old reason and readings stay.
TileView checkingView(TileView view);
// Likewise while Recover runs the ladder's check.
TileView recoveringView(TileView view);

// The tile's accessible name: "COM4: cannot send, SIM needs PIN", with a
// map's name "COM4 (pci-0000:00:14.0-usb-0:1.2:1.0-port0): ready".
std::string accessibleName(const TileView& view);

// The index the arrow key moves to in a grid of `count` tiles, `columns`
// wide; the index itself at an edge. dx, dy: -1, 0 or 1.
int neighbour(int index, int count, int columns, int dx, int dy);

}  // namespace rack
