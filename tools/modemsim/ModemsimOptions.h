#pragma once
// kalvoran-modemsim's command line: one table entry per option
// (ModemsimOptions.cpp), read by the shared option reader (tools/cli).
#include <string>
#include <vector>

#include "tools/modemsim/VirtualModem.h"

namespace modemsim {

struct Settings {
  Options options;
  std::string link;
  std::string transcript;
  bool help = false;
  bool listProfiles = false;
};

// `arguments` come without the program's name; what is wrong with them,
// empty when nothing (then `settings` holds what they say).
std::string readSettings(const std::vector<std::string>& arguments, Settings& settings);

// What --help prints, and what follows an error.
const std::string& usage();

}  // namespace modemsim
