// kalvoran-check's text on a Windows console: the console shows wide
// characters whatever its code page, while UTF-8 bytes written to it would
// be read in that code page ("ÐÐ°Ð»Ð°Ð½Ñ" for "Баланс"). Redirected output
// is not a console and stays UTF-8 bytes.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "tools/check/text/Console.h"

namespace check {

bool writeToConsole(std::FILE* stream, const std::string& text) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  std::fflush(stream);  // whatever the C library still holds goes first
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  // A console takes a bounded amount at a time.
  constexpr size_t kChunk = 8192;
  for (size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const auto count = static_cast<DWORD>(std::min(kChunk, wide.size() - done));
    if (!WriteConsoleW(handle, wide.data() + done, count, &written, nullptr) || written == 0) break;
    done += written;
  }
  return true;
}

}  // namespace check
