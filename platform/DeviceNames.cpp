#include "platform/DeviceNames.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

// The superscript one, two and three of Windows-1252.
bool isDeviceDigit(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= '1' && c <= '9') || byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
}

std::string upperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

// The last part of a path, after its last slash or its drive's colon.
std::string lastPart(const std::string& path) {
  const auto slash = std::find_if(path.rbegin(), path.rend(), isSlash);
  std::string name(slash.base(), path.end());
  // A drive prefix is stripped only when no slash was found, so "C:COM1.txt" gives "COM1.txt".
  if (slash == path.rend() && name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  return name;
}

bool isReservedStem(const std::string& stem) {
  static const std::array<const char*, 6> kWhole = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::any_of(kWhole.begin(), kWhole.end(), [&stem](const char* name) { return stem == name; })) return true;
  // Exactly four characters, so "COM1" matches and "COM10" does not.
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         isDeviceDigit(stem[3]);
}

}  // namespace

std::optional<std::string> windowsDeviceName(const std::string& path) {
  // The length must be over 4, so "\\.\" with nothing after it is not taken as a device.
  if (path.size() > 4 && isSlash(path[0]) && isSlash(path[1]) && path[2] == '.' && isSlash(path[3]))
    return upperAscii(path.substr(4));
  const std::string name = lastPart(path);
  // With no dot or colon, npos makes substr keep the whole name; "com1 .log" gives "com1 ",
  // trimmed to "COM1".
  std::string stem = name.substr(0, name.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  stem = upperAscii(stem);
  if (!isReservedStem(stem)) return std::nullopt;
  return stem;
}

std::optional<std::string> notAPortNameReason(const std::string& name) {
  const auto device = windowsDeviceName(name);
  if (!device) return std::nullopt;
  // COM, then a number from 1 (COM10 and above only in the device namespace).
  const bool comPort = device->size() > 3 && device->compare(0, 3, "COM") == 0 && isDeviceDigit((*device)[3]) &&
                       std::all_of(device->begin() + 4, device->end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!comPort) return std::string("a device name");
  // "com9" upper-cases to "COM9", the device itself, so no reason is given; "COM9.txt" and
  // "\\.\COM9" differ from "COM9", so the plain name is suggested.
  if (upperAscii(name) == *device) return std::nullopt;
  return "a device name: name the port " + *device;
}

}  // namespace platform
