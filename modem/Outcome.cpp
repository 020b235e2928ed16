#include "modem/Outcome.h"

#include "modem/SmsRules.h"

namespace modem {

std::string recordedReply(const std::string& reply) {
  if (reply.size() <= kRecordedReplyKeeps) return reply;
  return reply.substr(reply.size() - kRecordedReplyKeeps);
}

std::string portNotOpenedReason(platform::TPortFailure kind, const std::string& detail) {
  const char* why = "refused";
  switch (kind) {
    case platform::TPortFailure::NoSuchPort:
      why = "no such port";
      break;
    case platform::TPortFailure::NotSerialDevice:
      why = "not a serial device";
      break;
    case platform::TPortFailure::InUse:
      why = "in use";
      break;
    case platform::TPortFailure::Other:
      break;
  }
  return std::string("the port could not be opened: ") + why + " (" + detail + ")";
}

std::string noEchoOffReason() { return "the modem took no echo-off command (ATE0, tried twice)"; }

std::string numberRefusalReason(const std::string& cleanedNumber) {
  const std::string others = nonDigits(cleanedNumber);
  if (!others.empty()) return "the number was refused: it holds characters other than digits: " + others;
  return std::string();
}

std::string emptyTextReason() { return "the text was empty: there is nothing to send"; }

std::string notConfirmedReason() { return "the modem did not confirm the message"; }

}  // namespace modem
