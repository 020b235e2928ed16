#pragma once
// kalvoran-check's writes to standard output and standard error: whole,
// and flushed at once, so that lines from several threads and a report
// printed just before the process ends are not lost or torn. On a Windows
// console, as wide characters.
#include <cstdio>
#include <string>

namespace check {

#ifdef _WIN32
// Writes text (UTF-8) to stream as wide characters when stream is a
// console (ConsoleWin32.cpp); false, having written nothing, when it is not.
bool writeToConsole(std::FILE* stream, const std::string& text);
#endif

inline void writeOut(std::FILE* stream, const std::string& text) {
#ifdef _WIN32
  if (writeToConsole(stream, text)) return;
#endif
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace check
