#pragma once
// The name a port map gives a port: with --map DIR on Linux the port COMn
// is DIR's link COMn, which `kalvoran-check --scan --map DIR` leads to the
// modem's stable name (its /dev/serial/by-path name, else its device). A
// tile shows that name beside COMn; it is read again after each check, so
// when the map is renewed (a modem replugged elsewhere) the tile follows
// it. Windows' map keeps no links: its ports are named COMn alone.
#include <string>

namespace rack {

// The file name of where DIR/COMn leads ("pci-0000:00:14.0-usb-0:1.2:1.0-port0",
// "ttyUSB2"); empty without a map, for a port text that is no number, or
// where DIR holds no link of that name.
std::string mapNameOf(const std::string& mapDir, const std::string& portText);

}  // namespace rack
