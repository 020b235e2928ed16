/*
 * Reads the sysfs, /dev and /proc trees under the roots it is given, mostly through error-code
 * overloads, so a missing directory gives an empty or absent result. A tty's USB place is found by
 * climbing from its resolved device link to the first interface directory. Candidate ports are
 * gathered from /dev, with ttyS ports filtered by the UART test, and then ordered by name with
 * trailing numbers compared as numbers. Driver lookup parses /proc/tty/drivers text, and holders
 * are found by resolving every open descriptor in /proc.
 */
#include "tools/check/replies/SerialDevices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace check::serial {

namespace {

// A file that cannot be read gives an empty string. Trailing whitespace, such as the newline, is
// stripped.
std::string firstLineOf(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Only the length and the separator positions are checked, not the digits.
bool isPciName(const std::string& name) {
  // "0000:00:14.0": domain, bus, slot and function.
  return name.size() == 12 && name[4] == ':' && name[7] == ':' && name[10] == '.';
}

// The udev path_id form of a USB interface "1-1.2:1.0" below its host's PCI
// device: "pci-0000:00:14.0-usb-0:1.2:1.0" (the bus number is left out, as
// path_id does, so the name stays with the socket).
std::string idPathOf(const fs::path& interfaceDir) {
  // "1-1.2:1.0" becomes "usb-0:1.2:1.0". A path ".../0000:00:14.0/usb1/1-1/1-1.2/1-1.2:1.0" gives
  // "pci-0000:00:14.0-usb-0:1.2:1.0"; with no PCI-shaped ancestor, only the usb part is returned.
  const std::string name = interfaceDir.filename().string();
  const size_t dash = name.find('-');
  std::string id = "usb-0:" + (dash == std::string::npos ? name : name.substr(dash + 1));
  for (fs::path up = interfaceDir.parent_path(); up.has_relative_path(); up = up.parent_path()) {
    if (isPciName(up.filename().string())) return "pci-" + up.filename().string() + "-" + id;
  }
  return id;
}

// "ttyUSB10" sorts after "ttyUSB9".
bool naturalLess(const std::string& a, const std::string& b) {
  // Splits a name into its leading text and its trailing number, or 0 when there are no digits.
  // "ttyUSB9" gives ("ttyUSB", 9), which is less than ("ttyUSB", 10). The text is compared first,
  // so every ttyACM name sorts before ttyS, and ttyS before ttyUSB.
  const auto split = [](const std::string& s) {
    size_t digits = s.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
    return std::make_pair(s.substr(0, digits), digits < s.size() ? std::stoul(s.substr(digits)) : 0UL);
  };
  return split(a) < split(b);
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

}  // namespace

std::optional<UsbPlace> usbPlaceOf(const std::string& sysfsRoot, const std::string& name) {
  std::error_code error;
  // Resolving the device link gives the real sysfs path to climb. A tty without one, such as a
  // virtual console, gives nothing.
  const fs::path device = fs::canonical(fs::path(sysfsRoot) / "class" / "tty" / name / "device", error);
  if (error) return std::nullopt;
  for (fs::path dir = device; dir.has_relative_path(); dir = dir.parent_path()) {
    if (!fs::exists(dir / "bInterfaceNumber")) continue;
    const fs::path usbDevice = dir.parent_path();
    UsbPlace place;
    const std::string interfaceName = dir.filename().string();
    // The USB device is the interface name up to its colon: "1-1.2:1.0" gives "1-1.2".
    place.device = interfaceName.substr(0, interfaceName.find(':'));
    // bInterfaceNumber is written in hex, so "0a" reads as 10.
    place.interface = static_cast<int>(std::strtol(firstLineOf(dir / "bInterfaceNumber").c_str(), nullptr, 16));
    place.vendorId = firstLineOf(usbDevice / "idVendor");
    place.productId = firstLineOf(usbDevice / "idProduct");
    place.serial = firstLineOf(usbDevice / "serial");
    place.idPath = idPathOf(dir);
    return place;
  }
  return std::nullopt;
}

bool hasRealUart(const std::string& sysfsRoot, const std::string& name) {
  const fs::path tty = fs::path(sysfsRoot) / "class" / "tty" / name;
  // strtol gives 0 for empty or unreadable text, so such a type counts as a placeholder.
  std::error_code error;
  // The UART type the serial core found (PORT_UNKNOWN, 0, for a placeholder).
  if (fs::exists(tty / "type", error)) return std::strtol(firstLineOf(tty / "type").c_str(), nullptr, 10) != 0;
  // Without it, the driver of the device: since Linux 6.5 the tty's device
  // is a serial-base port (driver "port") below its controller ("ctrl"),
  // below the device the UART was found on.
  for (fs::path device = fs::canonical(tty / "device", error); !error && device.has_relative_path();
       device = device.parent_path()) {
    // A device with no driver link ends the walk as not real. The serial-base "port" and "ctrl"
    // layers are climbed past, and the first other driver decides.
    const fs::path driver = fs::canonical(device / "driver", error);
    if (error) return false;
    if (driver.filename() != "port" && driver.filename() != "ctrl") return driver.filename() != "serial8250";
  }
  return false;
}

std::vector<std::string> defaultCandidates(const std::string& devRoot, const std::string& sysfsRoot) {
  std::vector<std::string> names;
  std::error_code error;
  // An unreadable devRoot yields an empty list.
  for (const fs::directory_entry& entry : fs::directory_iterator(devRoot, error)) {
    const std::string name = entry.path().filename().string();
    const bool usb = startsWith(name, "ttyUSB") || startsWith(name, "ttyACM");
    // ttyUSB and ttyACM ports are taken without a sysfs check; only ttyS ports must show a real
    // UART.
    if (usb || (startsWith(name, "ttyS") && hasRealUart(sysfsRoot, name))) names.push_back(name);
  }
  // Sorting happens on the bare names, before the devRoot is prefixed.
  std::sort(names.begin(), names.end(), naturalLess);
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back((fs::path(devRoot) / name).string());
  return paths;
}

std::optional<std::string> serialDriverOf(const std::string& driversText, unsigned major, unsigned minor) {
  std::istringstream lines(driversText);
  std::string line;
  while (std::getline(lines, line)) {
    // "usbserial  /dev/ttyUSB  188 0-511 serial": name, node, major, minors, type.
    std::istringstream fields(line);
    std::string name, node, minors, type;
    unsigned driverMajor = 0;
    // Lines that do not split into five fields with a numeric major are skipped.
    if (!(fields >> name >> node >> driverMajor >> minors >> type)) continue;
    if (driverMajor != major || (type != "serial" && type != "pty:slave")) continue;
    const size_t dash = minors.find('-');
    // "0-511" covers minors 0 to 511; a single "64" covers only 64.
    const unsigned low = static_cast<unsigned>(std::stoul(minors.substr(0, dash)));
    const unsigned high = dash == std::string::npos ? low : static_cast<unsigned>(std::stoul(minors.substr(dash + 1)));
    if (minor >= low && minor <= high) return name;
  }
  return std::nullopt;
}

std::vector<Holder> holdersOf(const std::string& procRoot, const std::string& realPath, int self) {
  std::vector<Holder> holders;
  std::error_code error;
  for (const fs::directory_entry& process : fs::directory_iterator(procRoot, error)) {
    const std::string pid = process.path().filename().string();
    // Only all-digit entries are processes, and this process's own entry is skipped.
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || std::stoi(pid) == self) continue;
    std::error_code fdError;
    // A process whose fd directory cannot be read, such as another user's, contributes nothing,
    // and its error is dropped.
    for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      std::error_code linkError;
      // The comparison is of plain strings, so realPath must already be the resolved path that the
      // links point to.
      if (fs::read_symlink(fd.path(), linkError).string() != realPath) continue;
      holders.push_back({std::stoi(pid), firstLineOf(process.path() / "comm")});
      // Stopping at the first match gives each process one entry, however many descriptors it
      // holds.
      break;
    }
  }
  // Sorting by pid is needed because directory order is unspecified.
  std::sort(holders.begin(), holders.end(), [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
  return holders;
}

}  // namespace check::serial
