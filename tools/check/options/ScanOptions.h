#pragma once
// kalvoran-check --scan's command line.
#include <string>
#include <vector>

namespace check {

struct ScanOptions {
  bool json = false;
  int jobs = 64;
  std::vector<std::string> devices;  // empty: the system's candidates
  std::string mapDir;                // --map DIR: the map's file there, and its COMn links on Linux
  bool mapBySim = false;             // --map-by sim; slot otherwise
};

// `arguments` are kalvoran-check's, "--scan" among them; nothing with the
// error in `error` when the line is wrong.
bool parseScanArguments(const std::vector<std::string>& arguments, ScanOptions& options, std::string& error);

}  // namespace check
