#include "platform/Win1252Table.h"

#include <array>
#include <unordered_map>

namespace platform {
namespace {

// Unicode code points of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const std::unordered_map<char16_t, unsigned char>& reverseMap() {
  static const std::unordered_map<char16_t, unsigned char> map = [] {
    std::unordered_map<char16_t, unsigned char> m;
    for (int b = 0; b < 256; ++b)
      m.emplace(win1252ToUnicode(static_cast<unsigned char>(b)), static_cast<unsigned char>(b));
    return m;
  }();
  return map;
}

}  // namespace

char16_t win1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

std::u16string win1252ToUtf16(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (unsigned char b : bytes) text.push_back(win1252ToUnicode(b));
  return text;
}

std::string utf16ToWin1252(const std::u16string& text) {
  const auto& map = reverseMap();
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) {
    const auto found = map.find(unit);
    bytes.push_back(found == map.end() ? '?' : static_cast<char>(found->second));
  }
  return bytes;
}

}  // namespace platform
