#pragma once
// --scan --map DIR: the COMn links KALVORAN_PORTS reads, one per modem,
// numbered so that a modem keeps its number across replugs and reboots.
// --map-by slot: the USB socket keeps the number (a replaced modem takes
// its place); --map-by sim: the ICCID keeps it (a SIM moved to another slot
// keeps it). The choices are remembered in DIR/kPortMapFile, one line per
// COM number. Pure functions; PortMapFiles.h does the writing.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/check/ScanReport.h"

namespace check {

enum class MapBy { Slot, Sim };

inline constexpr char kPortMapFile[] = "kalvoran-ports.map";

// A modem as this scan found it: its slot (the USB device's ID_PATH, or the
// device path off USB), its ICCID (empty when it gave none), and where its
// link is to lead.
struct MappedModem {
  std::string slot;
  std::string iccid;
  std::string target;
};

struct MapEntry {
  int com = 0;
  MappedModem modem;
  bool present = true;  // false: not found by the last scan; the number stays kept for it
};

struct MapChange {
  enum Kind { New, Gone, Moved, Unmapped };
  Kind kind = New;
  int com = 0;      // Unmapped: 0
  int fromCom = 0;  // Moved by slot: the SIM's former number
  MappedModem modem;
  std::string fromSlot;  // Moved by sim: the SIM's former slot
};

struct MapPlan {
  std::vector<MapEntry> entries;  // by COM number
  std::vector<MapChange> changes;
};

// One modem per USB device (or device off USB), at its lowest interface
// that answered; `stableName` gives the link's target for a result.
std::vector<MappedModem> modemsOf(const std::vector<ScanResult>& results, std::string (*stableName)(const ScanResult&));

// The new map from the old one and this scan's modems. `taken` are COM
// numbers DIR holds that are not the map's own: they are never given out.
MapPlan planMap(const std::vector<MapEntry>& old, const std::vector<MappedModem>& now, MapBy by,
                const std::set<int>& taken);

// The map file: a comment, then "COMn<TAB>slot<TAB>iccid<TAB>target<TAB>present|gone"
// per entry ("-" for an empty field). Reading skips comments and lines
// that are not entries.
std::string mapFileText(const std::vector<MapEntry>& entries, MapBy by);
std::vector<MapEntry> parseMapFile(const std::string& text);

// "map: COM3 new: /dev/... (slot ..., SIM ...)", "map: SIM 8962... moved from COM7 to COM12".
std::string changeLine(const MapChange& change);
std::string changeJson(const MapChange& change);

}  // namespace check
