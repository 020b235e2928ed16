// Which device a port name opens, on the system the test runs on. On
// Windows a name "COMn" goes to the system as it is; no other name opens
// anything there either, so a port text such as "4\..\PhysicalDrive0" never
// reaches a device of another kind.
#include <gtest/gtest.h>

#include <string>

#include "platform/PortNames.h"

namespace {

struct PortNameCase {
  std::string name;
  const char* windowsDevice;  // empty: opens nothing
  const char* posixDevice;    // with KALVORAN_PORTS unset
};

const PortNameCase kCases[] = {
    {"COM1", "COM1", "/dev/ttyS0"},
    {"COM4", "COM4", "/dev/ttyS3"},
    {"COM10", "COM10", "/dev/ttyS9"},
    {"COM", "", ""},
    {"COM0", "", ""},
    {"COM04", "", ""},
    {"com4", "", ""},
    {"COM4\\..\\PhysicalDrive0", "", ""},
    {"COM4/../x", "", ""},
    {"\\\\.\\COM4", "", ""},
    {"C:\\COM4", "", ""},
    {"COM4:", "", ""},
    {std::string("COM4\0", 5), "", ""},
    {"", "", ""},
};

TEST(PortNames, DeviceOfEachName) {
  for (const PortNameCase& c : kCases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
#ifdef _WIN32
    const std::string expected = c.windowsDevice;
#else
    const std::string expected = c.posixDevice;
#endif
    EXPECT_EQ(platform::devicePathFor(c.name, std::nullopt).value_or(std::string()), expected);
  }
}

}  // namespace
