#pragma once
// Which device a port name such as "COM4" opens. On Linux "COM" followed by
// a decimal number n is the entry COMn of the folder named by the
// environment variable KALVORAN_PORTS (a link to a tty); when that variable
// is unset it is /dev/ttyS(n-1), the numbering DOS and Wine use. A set
// variable is the whole map, even when it is empty (then nothing opens), so
// a test or a rack set-up never reaches a device it did not link. Any other
// name opens nothing: no device path is ever built from unchecked text. On
// Windows a name "COMn" goes to the system as it is, and any other opens
// nothing.
#include <optional>
#include <string>

namespace platform {

// The port number of a name "COM<n>" with n a decimal number from 1 on
// without leading zeros; nothing for any other name.
std::optional<int> comPortNumber(const std::string& portName);

// The device path for a port name; nothing when the name opens no device.
// `portsDir` is the value of KALVORAN_PORTS, nothing when it is unset.
std::optional<std::string> devicePathFor(const std::string& portName, const std::optional<std::string>& portsDir);

// devicePathFor with the process's own KALVORAN_PORTS.
std::optional<std::string> devicePathFor(const std::string& portName);

// The device a path finally names, every link resolved, so that two names
// of one device (a by-id link and the tty itself) lock the same device;
// nothing when the path leads nowhere.
std::optional<std::string> realDevicePath(const std::string& path);

// True when the path names a character device, as every serial port is.
bool isCharacterDevice(const std::string& path);

}  // namespace platform
