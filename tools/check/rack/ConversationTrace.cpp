/*
 * Stamps each traced exchange with the milliseconds since the run began and writes it under one
 * lock, so lines from several threads stay whole and in order.
 */
#include "tools/check/rack/ConversationTrace.h"

#include "tools/check/text/ByteText.h"
#include "tools/check/text/Console.h"

namespace check {

void ConversationTrace::record(const std::string& port, bool outgoing, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(FLock);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStarted).count();
  std::string line = traceLine(static_cast<long long>(ms), outgoing, bytes);
  if (!port.empty()) line.insert(line.find(" ms ") + 4, "[" + displayText(port) + "] ");
  writeOut(stderr, line);
}

}  // namespace check
