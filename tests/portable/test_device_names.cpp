// Which paths Windows opens as devices, on every system (the rule is pure):
// a report written to one of them would go to the device.
#include <gtest/gtest.h>

#include <string>

#include "platform/DeviceNames.h"

namespace {

struct DeviceNameCase {
  std::string path;
  const char* device;  // empty: a file
};

const DeviceNameCase kCases[] = {
    {"CON", "CON"},
    {"con", "CON"},
    {"PRN", "PRN"},
    {"AUX", "AUX"},
    {"NUL", "NUL"},
    {"LPT1", "LPT1"},
    {"COM9", "COM9"},
    {"CONOUT$", "CONOUT$"},
    {"conin$", "CONIN$"},
    {"con.prom", "CON"},
    {"nul.tar.gz", "NUL"},
    {"CON .prom", "CON"},
    {"COM1:", "COM1"},
    {"C:\\reports\\aux.prom", "AUX"},
    {"C:/reports/Lpt3.txt", "LPT3"},
    {"C:con.prom", "CON"},
    {"sub\\prn", "PRN"},
    {"COM\xB9", "COM\xB9"},       // superscript one, Windows-1252
    {"lpt\xB2.prom", "LPT\xB2"},  // superscript two
    {"\\\\.\\COM9", "COM9"},
    {"//./pipe/x", "PIPE/X"},
    {"kalvoran.prom", ""},
    {"C:\\textfile\\int.prom", ""},
    {"console.prom", ""},
    {"CONX", ""},
    {"COM0", ""},
    {"COM10", ""},
    {"LPT", ""},
    {"C:\\con\\report.prom", ""},  // a folder of that name is no device
    {"\\\\?\\C:\\reports\\k.prom", ""},
    {"auxiliary.prom", ""},
    {"", ""},
};

TEST(DeviceNames, WhichPathsAreDevices) {
  for (const DeviceNameCase& c : kCases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    const auto device = platform::windowsDeviceName(c.path);
    EXPECT_EQ(device.value_or(""), c.device);
  }
}

}  // namespace
