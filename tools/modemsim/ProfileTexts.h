// The profile texts built into the program. The build writes the table from
// tools/modemsim/default-profile.txt and tools/modemsim/profiles/*.txt, the same
// files the dialect tests read, so that a recorded reply is written once.
#pragma once

#include <vector>

namespace modemsim {

struct ProfileText {
  const char* file;  // the file's name, for messages
  const char* text;
};

// The default profile first, then the recorded devices in file-name order.
const std::vector<ProfileText>& profileTexts();

}  // namespace modemsim
