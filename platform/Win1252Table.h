#pragma once
// Windows-1252, the system's 8-bit code page, against UTF-16, without Qt:
// the window's edge (platform/Win1252.h) and the Windows build's tests share
// it. The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 controls of the same value, as Windows' own
// conversion does, so every byte string survives the round trip unchanged.
#include <string>

namespace platform {

// The UTF-16 unit of one Windows-1252 byte.
char16_t win1252ToUnicode(unsigned char byte);

std::u16string win1252ToUtf16(const std::string& bytes);
// Units Windows-1252 cannot hold (surrogate halves included) become '?'.
std::string utf16ToWin1252(const std::u16string& text);

}  // namespace platform
