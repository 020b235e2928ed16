#pragma once
// The COM ports Windows lists: the values of the registry key
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which every serial driver (the
// built-in UARTs, USB serial and CDC ACM modems, virtual pairs) fills as
// its ports appear, in name order with numbers counted as numbers. Windows
// only: Linux lists its ttys from /dev and sysfs (tools/check/SerialDevices.h).
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> systemComPorts();

}  // namespace platform
