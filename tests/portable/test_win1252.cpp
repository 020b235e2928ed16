// Windows-1252 text against UTF-16. On Windows every byte is checked
// against the system's own conversion of code page 1252 both ways.
#include <gtest/gtest.h>

#include <string>

#include "platform/Win1252Table.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct CodePoint {
  unsigned char byte;
  char16_t unicode;
};

// The high controls' row, the five undefined bytes, and plain Latin-1.
const CodePoint kPoints[] = {
    {0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
    {0x90, 0x0090}, {0x95, 0x2022}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0},
    {0xA4, 0x00A4}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x00, 0x0000},
};

TEST(Win1252, CodePoints) {
  for (const CodePoint& p : kPoints) {
    EXPECT_EQ(platform::win1252ToUnicode(p.byte), p.unicode) << "byte " << int(p.byte);
    EXPECT_EQ(platform::utf16ToWin1252(std::u16string(1, p.unicode)), std::string(1, char(p.byte)));
  }
}

TEST(Win1252, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(platform::utf16ToWin1252(platform::win1252ToUtf16(all)), all);
}

TEST(Win1252, CharactersItCannotHoldBecomeQuestionMarks) {
  // Cyrillic Zhe, a surrogate pair (one emoji), and U+0100 beside plain text.
  EXPECT_EQ(platform::utf16ToWin1252(u"a\u0416b\U0001F600c\u0100"), "a?b??c?");
}

#ifdef _WIN32
TEST(Win1252, AgreesWithTheSystemsCodePage) {
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t unit = 0;
    ASSERT_EQ(MultiByteToWideChar(1252, 0, &byte, 1, &unit, 1), 1) << "byte " << b;
    EXPECT_EQ(platform::win1252ToUnicode(static_cast<unsigned char>(b)), static_cast<char16_t>(unit)) << "byte " << b;
    char back = 0;
    ASSERT_EQ(WideCharToMultiByte(1252, 0, &unit, 1, &back, 1, nullptr, nullptr), 1) << "byte " << b;
    EXPECT_EQ(back, byte) << "byte " << b;
  }
}
#endif

}  // namespace
