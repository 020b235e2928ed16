#pragma once
// Which device a port name such as "COM4" opens. On Linux "COM" followed by
// a decimal number n is the entry COMn of the folder named by the
// environment variable KALVORAN_PORTS (a link to a tty); when that variable
// is unset or empty it is /dev/ttyS(n-1), the numbering DOS and Wine use.
// A folder that is named is the whole map, so a test or a rack set-up never
// reaches a device it did not link. Any other name opens
// nothing: no device path is ever built from unchecked text. On Windows a
// name "COMn" goes to the system as it is, and any other opens nothing.
#include <optional>
#include <string>

namespace platform {

// The port number of a name "COM<n>" with n a decimal number from 1 on
// without leading zeros; nothing for any other name.
std::optional<int> comPortNumber(const std::string& portName);

// The device path for a port name; nothing when the name opens no device.
// `portsDir` is the value of KALVORAN_PORTS (empty when unset).
std::optional<std::string> devicePathFor(const std::string& portName, const std::string& portsDir);

// devicePathFor with the process's own KALVORAN_PORTS.
std::optional<std::string> devicePathFor(const std::string& portName);

}  // namespace platform
