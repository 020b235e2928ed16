#include "platform/Win1252.h"

#include <array>
#include <unordered_map>

namespace platform {
namespace {

// Unicode code points of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t toUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

const std::unordered_map<char16_t, unsigned char>& reverseMap() {
  static const std::unordered_map<char16_t, unsigned char> map = [] {
    std::unordered_map<char16_t, unsigned char> m;
    for (int b = 0; b < 256; ++b) m.emplace(toUnicode(static_cast<unsigned char>(b)), static_cast<unsigned char>(b));
    return m;
  }();
  return map;
}

}  // namespace

QString fromWin1252(const std::string& bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char b : bytes) text.append(QChar(toUnicode(b)));
  return text;
}

std::string toWin1252(const QString& text) {
  const auto& map = reverseMap();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    const auto found = map.find(c.unicode());
    bytes.push_back(found == map.end() ? '?' : static_cast<char>(found->second));
  }
  return bytes;
}

}  // namespace platform
