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

// Names given as serial ports: the devices that are none, and the COM
// ports not named as the programs name them.
struct PortNameCase {
  std::string name;
  const char* reason;  // empty: a port's name, or no device at all
};

const PortNameCase kPortNames[] = {
    {"NUL", "a device name"},
    {"nul", "a device name"},
    {"CON", "a device name"},
    {"LPT1", "a device name"},
    {"AUX.txt", "a device name"},
    {"C:\\dev\\prn", "a device name"},
    {"CONOUT$", "a device name"},
    {"\\\\.\\NUL", "a device name"},
    {"\\\\.\\pipe\\kalvoran", "a device name"},
    {"\\\\.\\COM9", "a device name: name the port COM9"},
    {"//./com12", "a device name: name the port COM12"},
    {"\\\\.\\COM10", "a device name: name the port COM10"},
    {"COM9.txt", "a device name: name the port COM9"},
    {"COM9:", "a device name: name the port COM9"},
    {"COM9", ""},
    {"com1", ""},
    {"COM12", ""},
    {"COM0", ""},
    {"ttyUSB0", ""},
    {"", ""},
};

TEST(DeviceNames, WhichPortNamesAreDevices) {
  for (const PortNameCase& c : kPortNames) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    EXPECT_EQ(platform::notAPortNameReason(c.name).value_or(""), c.reason);
  }
}

}  // namespace
