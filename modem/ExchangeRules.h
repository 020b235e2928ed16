#pragma once
// The pure rules of one AT exchange and of the port set-up, kept apart from
// the port and the window so that each can be checked with a table.
#include <chrono>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/ComPort.h"

namespace modem {

using platform::SteadyTime;

constexpr std::chrono::milliseconds kCheckInterval{100};
constexpr int kNoReplySeconds = 10;

// When a deadline `seconds` ahead has passed: at the end of the whole
// second that many seconds after the present one, counted on the steady
// clock from `now` so that midnight or a clock change does not move it.
SteadyTime deadlineAfter(int seconds, SteadyTime now, platform::WallTime wallNow);

struct Deadlines {
  SteadyTime reply;
  SteadyTime noReply;
};
Deadlines fixDeadlines(int timeOutSeconds, SteadyTime now, platform::WallTime wallNow);

// An empty buffer, or one that begins with NUL, counts as no reply yet.
bool looksLikeNoReply(const std::string& buffer);

// What the status panel shows of the bytes received: one line, CR and LF
// as blanks and NUL as the two characters \0, everything else as it came.
std::string panelText(const std::string& received);

// Port set-up from the three settings boxes.
std::string portNameFor(const std::string& portText);
platform::TBaudRate baudRateFor(const std::string& baudText);
// The flow control to assign; nothing for "0", which keeps the port's own.
std::optional<platform::TComFlowControl> flowControlFor(const std::string& handshakeText);

}  // namespace modem
