#include "platform/PortNames.h"

#include <climits>
#include <cstdlib>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace platform {

std::optional<int> comPortNumber(const std::string& portName) {
  if (portName.size() < 4 || portName.compare(0, 3, "COM") != 0) return std::nullopt;
  const std::string digits = portName.substr(3);
  if (digits.size() > 6 || digits[0] == '0') return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<std::string> devicePathFor(const std::string& portName, const std::optional<std::string>& portsDir) {
  const auto n = comPortNumber(portName);
  if (!n) return std::nullopt;
#ifdef _WIN32
  // The system opens "COMn" itself. Any other text could name a device of
  // another kind ("COM4\..\PhysicalDrive0"), so it opens nothing.
  (void)portsDir;
  return portName;
#else
  if (!portsDir) return "/dev/ttyS" + std::to_string(*n - 1);
  if (portsDir->empty()) return std::nullopt;
  const std::string entry = *portsDir + "/COM" + std::to_string(*n);
  struct stat info {};
  if (::lstat(entry.c_str(), &info) != 0) return std::nullopt;
  return entry;
#endif
}

std::optional<std::string> devicePathFor(const std::string& portName) {
  const char* dir = std::getenv("KALVORAN_PORTS");
  return devicePathFor(portName, dir ? std::optional<std::string>(dir) : std::nullopt);
}

std::optional<std::string> realDevicePath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
#endif
}

bool isCharacterDevice(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return true;
#else
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
#endif
}

}  // namespace platform
