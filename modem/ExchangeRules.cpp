#include "modem/ExchangeRules.h"

namespace modem {

SteadyTime deadlineAfter(int seconds, SteadyTime now, platform::WallTime wallNow) {
  const auto intoSecond = platform::pastWholeSecond(wallNow);
  return now + std::chrono::seconds(seconds + 1) - intoSecond;
}

Deadlines fixDeadlines(int timeOutSeconds, SteadyTime now, platform::WallTime wallNow) {
  return {deadlineAfter(timeOutSeconds, now, wallNow), deadlineAfter(kNoReplySeconds, now, wallNow)};
}

bool looksLikeNoReply(const std::string& buffer) { return buffer.empty() || buffer[0] == '\0'; }

std::string panelText(const std::string& received) {
  std::string line;
  line.reserve(received.size());
  for (char c : received) {
    if (c == '\r' || c == '\n')
      line += ' ';
    else if (c == '\0')
      line += "\\0";
    else
      line += c;
  }
  return line;
}

std::string portNameFor(const std::string& portText) { return "COM" + portText; }

platform::TBaudRate baudRateFor(const std::string& baudText) {
  return baudText == "115200" ? platform::br115200 : platform::br9600;
}

std::optional<platform::TComFlowControl> flowControlFor(const std::string& handshakeText) {
  if (handshakeText == "0") return std::nullopt;
  platform::TComFlowControl fresh;  // every switch off, DTR and RTS off
  fresh.SetFlowControl(handshakeText == "2" ? platform::fcHardware : platform::fcNone);
  return fresh;
}

}  // namespace modem
