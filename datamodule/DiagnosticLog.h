#pragma once
// The diagnostic log: one plain text file per port text in the current
// directory, "debug" + port text + ".txt", one entry per caught failure.
// Plain C++: the Windows build compiles and tests it without Qt.
#include <string>

namespace diagnostic_log {

std::string fileNameFor(const std::string& portText);
// Date, blank, time, then the writer's part, then CR LF.
std::string entry(const std::string& writersPart);
// True when `fileName` names a plain file of the current directory.
bool staysInCurrentDirectory(const std::string& fileName);

// TdtModul::AppendLog and CreateLog, without Qt: appends the text and CR LF
// to an existing file, or creates a missing one holding the text alone.
void AppendLog(const std::string& fileName, const std::string& text);
void CreateLog(const std::string& fileName, const std::string& text);

}  // namespace diagnostic_log
