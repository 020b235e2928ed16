#pragma once
// Watches the bytes of one exchange as they arrive, in pieces split
// anywhere, and tells when the reply is whole: its final result line has
// arrived complete (so "+CME ERROR" without its code is not yet an end), or
// a complete line with the command's own head has (a modem that gives no
// final OK after its answer; the exchange then waits a quiet moment).
// Unsolicited lines, and the PDU after an unsolicited +CMT or +CDS, are
// passed over. Pure: what it says after all bytes is the same however they
// were split.
#include <optional>
#include <string>

#include "tools/check/replies/AtReply.h"

namespace check {

class ReplyWatch {
 public:
  explicit ReplyWatch(std::string command) : FCommand(std::move(command)) {}

  void feed(const std::string& bytes);

  bool ended() const { return FFinal.has_value(); }
  const std::optional<at::FinalResult>& final() const { return FFinal; }
  // A complete answer line with the command's own head has arrived.
  bool answered() const { return FAnswered; }
  // The bytes kept: all of a reply up to kKeptReplyBytes; of a longer one
  // its head and its latest bytes, a line break between them.
  std::string bytes() const;
  size_t received() const { return FReceived; }

  static constexpr size_t kKeptReplyBytes = 64 * 1024;
  static constexpr size_t kLongestLine = 4096;

 private:
  void takeLine();
  void keep(char c);

  std::string FCommand;
  std::string FHead;  // the first kKeptReplyBytes / 2 bytes
  std::string FTail;  // then the latest ones, at most kKeptReplyBytes / 2
  size_t FReceived = 0;
  at::LineGatherer FLines{kLongestLine};
  bool FPduFollows = false;
  bool FAnswered = false;
  std::optional<at::FinalResult> FFinal;
};

}  // namespace check

namespace check {

// After an exchange that timed out, the AT sent to get back in step is
// answered in step once the bytes since it end in an OK that follows no
// answer line: an OK after information lines, or an error, ends the late
// reply, not the AT.
bool endsInOwnOk(const std::string& bytesSinceAt);

}  // namespace check
