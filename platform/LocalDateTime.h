#pragma once
// Date and time as the user's regional settings write them: the short date
// and the long time format (LC_TIME's %x and %X on Linux, the system's
// formats on Windows), as 8-bit text.
#include <string>

#include "platform/Clock.h"

namespace platform {

std::string shortDate(WallTime t);
std::string longTime(WallTime t);

}  // namespace platform
