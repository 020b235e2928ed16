#pragma once
// What the system says of a serial device without opening it: the
// candidates a scan tries, the USB device and interface a tty belongs to,
// whether a device number is a serial tty at all, and which processes hold
// a device open. Each reads a root given to it (sysfs, /dev, /proc), so the
// tests point them at fixture trees copied from real layouts.
#include <optional>
#include <string>
#include <vector>

namespace check::serial {

// Where a USB serial port sits: its USB device ("1-1.2", the sysfs name
// that is the bus and the hub ports on the way), its interface number, the
// IDs the device gives, and the udev ID_PATH of the interface
// ("pci-0000:00:14.0-usb-0:1.2:1.0"), which stays with the socket. On
// Windows (platform/UsbInstanceId.h) the device is the USB device node's
// instance ID, the interface -1 for a port that is a whole device, and the
// ID_PATH the USB device's location path.
struct UsbPlace {
  std::string device;
  int interface = -1;
  std::string vendorId;   // "12d1"
  std::string productId;  // "1506"
  std::string serial;     // empty when the device gives none
  std::string idPath;
};

// The USB place of the tty `name` ("ttyUSB2") under the sysfs root
// ("/sys"): the interface is the first directory above the tty's device
// that holds bInterfaceNumber, its parent is the USB device. Nothing for a
// tty not on USB (a built-in UART, a pseudo-terminal) or not in sysfs.
std::optional<UsbPlace> usbPlaceOf(const std::string& sysfsRoot, const std::string& name);

// True when ttySn has a real UART behind it. The 8250 driver registers
// placeholder ports (nr_uarts, 4 or 32 of them) on its own platform device
// whether or not a chip is there. The tty's `type` attribute is the UART
// type the serial core found, 0 (PORT_UNKNOWN) for a placeholder; where it
// is missing, a real UART is one whose device (above the serial-base
// "port" and "ctrl" devices of Linux 6.5 on) is bound to a driver other
// than serial8250 (pnp "serial", "8250_pci", "dw-apb-uart", ...).
bool hasRealUart(const std::string& sysfsRoot, const std::string& name);

// The devices a scan tries when none are named: ttyUSB*, ttyACM* and the
// ttyS* with a real UART, in /dev (`devRoot`), in name order with numbers
// counted as numbers.
std::vector<std::string> defaultCandidates(const std::string& devRoot, const std::string& sysfsRoot);

// The tty driver /proc/tty/drivers (`driversText`) lists for a character
// device's numbers, when its type is serial or pty:slave (the consoles,
// /dev/tty and the pty masters are no serial ports); nothing otherwise.
std::optional<std::string> serialDriverOf(const std::string& driversText, unsigned major, unsigned minor);

struct Holder {
  int pid = 0;
  std::string name;  // /proc/PID/comm
};
// The processes other than `self` with the device `realPath` open, from
// /proc (`procRoot`); only those this user may look into.
std::vector<Holder> holdersOf(const std::string& procRoot, const std::string& realPath, int self);

}  // namespace check::serial
