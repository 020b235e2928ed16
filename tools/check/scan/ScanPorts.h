#pragma once
// --ports scan: the ports a check runs on are those where a scan finds a
// modem, so a rack's scheduled check names no port that has none. The
// candidates are the ports the program can open by a COM name:
//   with --map DIR  the map's present modems (DIR's COMn links on Linux,
//                   the COM ports of DIR's map file on Windows);
//   on Linux        else the COMn links of the KALVORAN_PORTS folder, else
//                   the /dev/ttyS* a scan lists (COMn is /dev/ttyS(n-1));
//   on Windows      else every COM port the system lists.
#include <optional>
#include <string>
#include <vector>

#include "tools/check/report/ScanReport.h"

namespace check {

struct PortCandidate {
  std::string device;    // as the scan opens it
  std::string portText;  // the com item's text ("4")
};

// The COM number a system candidate opens as: on Linux /dev/ttySk is
// COM(k+1), and a device of another name has none; on Windows the name is
// the COM port's own. Nothing past --ports' highest port.
std::optional<int> comNumberOfDevice(const std::string& device, bool onLinux);

// The port texts of the candidates a modem answers on, in their order; a
// device under two names counts once, at its first. `results` are the
// scan's of `candidates`, one each.
std::vector<std::string> portsWithModem(const std::vector<PortCandidate>& candidates,
                                        const std::vector<ScanResult>& results);

struct FoundPorts {
  std::vector<std::string> ports;  // where a modem answers
  size_t probed = 0;               // candidates scanned
  std::string error;               // the candidates could not be had; empty when they could
};

// The candidates scanned, at most `jobs` at once. With a map on Linux the
// process's KALVORAN_PORTS is DIR afterwards, so that the check opens the
// map's links.
FoundPorts portsTheScanFinds(const std::string& mapDir, int jobs);

// "4,7,9": the found ports as a --ports LIST.
std::string portListText(const std::vector<std::string>& ports);

}  // namespace check
