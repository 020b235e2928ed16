/*
 * Each byte is first kept for the record. Until a final result is seen, it is also fed to a line
 * gatherer, whose complete lines are sorted as blank, PDU, echo, unsolicited, final or the
 * command's own answer.
 */
#include "tools/check/replies/ReplyWatch.h"

namespace check {

void ReplyWatch::feed(const std::string& bytes) {
  for (char c : bytes) {
    keep(c);
    if (FFinal) continue;  // what follows the end is the next exchange's business
    if (FLines.take(c)) takeLine();
  }
}

void ReplyWatch::keep(char c) {
  ++FReceived;
  constexpr size_t half = kKeptReplyBytes / 2;
  if (FHead.size() < half) {
    FHead += c;
    return;
  }
  FTail += c;
  // With 64 KiB kept, the head takes 32768 bytes. When the tail reaches 32769 bytes it is cut to
  // its latest 16384, so it stays between a quarter and a half of the limit.
  if (FTail.size() > half) FTail.erase(0, FTail.size() - half / 2);  // amortised: erase in large steps
}

std::string ReplyWatch::bytes() const {
  if (FReceived <= kKeptReplyBytes) return FHead + FTail;
  return FHead + "\r\n" + FTail;
}

void ReplyWatch::takeLine() {
  const std::string line = at::trimmed(FLines.line());
  if (line.empty()) return;
  // FPduFollows is read before it is cleared, so only the very next non-blank line can be taken as
  // a PDU.
  const bool pduLine = FPduFollows && at::isHex(line);
  FPduFollows = false;
  if (pduLine || FLines.tooLong() || at::upper(line) == at::upper(FCommand)) return;
  if (at::isUnsolicited(line, FCommand)) {
    FPduFollows = at::announcesPdu(line);
    return;
  }
  if ((FFinal = at::finalResultOf(line))) return;
  const std::string own = at::nameOf(FCommand) + ":";
  if (at::startsWithNoCase(line, own)) FAnswered = true;
}

}  // namespace check

namespace check {

bool endsInOwnOk(const std::string& bytesSinceAt) {
  bool clean = true, ownOk = false;
  for (const std::string& line : at::lines(bytesSinceAt)) {
    if (at::upper(line) == "AT" || at::isUnsolicited(line, "AT")) continue;
    if (const auto final = at::finalResultOf(line)) {
      ownOk = clean && final->kind == at::Final::Ok;
      clean = true;
    } else {
      // An answer line spoils any later OK until another final result closes that late reply.
      clean = ownOk = false;
    }
  }
  return ownOk;
}

}  // namespace check
