#include "platform/ComPortList.h"

#include <windows.h>

#include <algorithm>

#include "platform/PortNames.h"

namespace platform {

std::vector<std::string> systemComPorts() {
  std::vector<std::string> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return ports;
  for (DWORD index = 0;; ++index) {
    char name[256];
    BYTE data[256];
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    const LONG status = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    data[dataSize] = 0;
    const std::string port(reinterpret_cast<const char*>(data));
    // Only names the port opens ("COM7"); a driver's odd name is left out.
    if (comPortNumber(port)) ports.push_back(port);
  }
  RegCloseKey(key);
  std::sort(ports.begin(), ports.end(),
            [](const std::string& a, const std::string& b) { return *comPortNumber(a) < *comPortNumber(b); });
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

}  // namespace platform
