#pragma once
// --scan --map DIR: the COMn links KALVORAN_PORTS reads, one per modem,
// numbered so that a modem keeps its number across replugs and reboots.
// --map-by slot: the USB socket keeps the number (a replaced modem takes
// its place); --map-by sim: the ICCID keeps it (a SIM moved to another slot
// keeps it). The choices are remembered in DIR/kPortMapFile, one line per
// COM number. On Windows the system gives the COM numbers and there are no
// links: the map only follows the numbers, from one scan's file to the
// next, and reports what changed. Pure functions; scan/MapFile.h and
// scan/MapLinks.h do the writing.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/check/report/ScanReport.h"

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
  // Renumbered: the system gave the modem in a slot another number (Windows).
  enum Kind { New, Gone, Moved, Unmapped, Renumbered };
  Kind kind = New;
  int com = 0;      // Unmapped: 0
  int fromCom = 0;  // Moved by slot, or on Windows: the SIM's former number; Renumbered: the slot's
  MappedModem modem;
  std::string fromSlot;    // Moved by sim (Linux): the SIM's former slot
  bool numberKept = true;  // Gone: the map keeps the number for it (Linux; Windows' numbers are the system's)
};

struct MapPlan {
  std::vector<MapEntry> entries;  // by COM number
  std::vector<MapChange> changes;
};

// One modem per USB device (or device off USB), at its lowest interface
// that answered; `stableName` gives the link's target for a result. The
// slot is the USB device's ID_PATH (Linux) or location path (Windows),
// else its device name, else the device as named.
std::vector<MappedModem> modemsOf(const std::vector<ScanResult>& results, std::string (*stableName)(const ScanResult&));

// The new map from the old one and this scan's modems. `taken` are COM
// numbers DIR holds that are not the map's own: they are never given out.
MapPlan planMap(const std::vector<MapEntry>& old, const std::vector<MappedModem>& now, MapBy by,
                const std::set<int>& taken);

// Windows: the numbers are the system's, each modem's `target` its COMn.
// Against the last scan's entries: new modems, modems gone, and a key (the
// ICCID by sim, the slot by slot) found at another number than before,
// reported as a SIM's move or a slot's new number. The new entries are this
// scan's modems, and the old ones not found (gone) whose number no modem
// now has.
MapPlan planObservedMap(const std::vector<MapEntry>& old, const std::vector<MappedModem>& now, MapBy by);

// The map file: a comment, then "COMn<TAB>slot<TAB>iccid<TAB>target<TAB>present|gone"
// per entry ("-" for an empty field). Reading skips comments and lines
// that are not entries.
std::string mapFileText(const std::vector<MapEntry>& entries, MapBy by);
std::vector<MapEntry> parseMapFile(const std::string& text);

// "map: COM3 new: /dev/... (slot ..., SIM ...)", "map: SIM 8962... moved from COM7 to COM12".
std::string changeLine(const MapChange& change);
std::string changeJson(const MapChange& change);

}  // namespace check
