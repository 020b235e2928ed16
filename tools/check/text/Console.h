#pragma once
// kalvoran-check's writes to standard output and standard error: whole,
// and flushed at once, so that lines from several threads and a report
// printed just before the process ends are not lost or torn.
#include <cstdio>
#include <string>

namespace check {

inline void writeOut(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace check
