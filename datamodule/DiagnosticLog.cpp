#include "datamodule/DiagnosticLog.h"

#include <mutex>

#include "platform/Clock.h"
#include "platform/LocalDateTime.h"
#include "platform/TextFile.h"

namespace diagnostic_log {

std::string fileNameFor(const std::string& portText) { return "debug" + portText + ".txt"; }

std::string entry(const std::string& writersPart) {
  // Date and time are read from the clock one after the other.
  const std::string date = platform::shortDate(platform::wallNow());
  const std::string time = platform::longTime(platform::wallNow());
  return date + " " + time + writersPart + "\r\n";
}

bool staysInCurrentDirectory(const std::string& fileName) {
  return !fileName.empty() && fileName.find_first_of(std::string("/\\:\0", 4)) == std::string::npos &&
         fileName != "." && fileName != "..";
}

namespace {
// Held from the opening of a file to its closing, fallback included, so two
// entries never mix.
std::mutex g_logLock;
}  // namespace

void AppendLog(const std::string& fileName, const std::string& text) {
  if (!staysInCurrentDirectory(fileName)) return;
  std::lock_guard<std::mutex> hold(g_logLock);
  if (platform::appendToExistingFile(fileName, text + "\r\n")) return;
  // Only a missing file is created: an existing one that cannot be
  // appended to keeps its earlier entries and loses this one.
  CreateLog(fileName, text);
}

// Runs under the log lock that AppendLog holds.
void CreateLog(const std::string& fileName, const std::string& text) {
  if (!staysInCurrentDirectory(fileName)) return;
  platform::createNewFile(fileName, text);
}

}  // namespace diagnostic_log
