#pragma once
// The diagnostic log: one plain text file per port text in the current
// directory, "debug" + port text + ".txt", one entry per caught failure.
#include <string>

namespace diagnostic_log {

std::string fileNameFor(const std::string& portText);
// Date, blank, time, then the writer's part, then CR LF.
std::string entry(const std::string& writersPart);
// True when `fileName` names a plain file of the current directory.
bool staysInCurrentDirectory(const std::string& fileName);

}  // namespace diagnostic_log
