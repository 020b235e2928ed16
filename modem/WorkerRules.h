#pragma once
// How the worker judges replies, and the set-up commands of each model.
#include <string>
#include <vector>

#include "modem/Outcome.h"

namespace modem {

// Bad when it holds "ERROR" or nothing is left once the characters with
// codes 0 to 32 are trimmed from both ends.
bool isBadEchoReply(const std::string& reply);
// Success when the reply holds "OK" (exact case), else failed.
TVerdict verdictOf(const std::string& reply);
// The result field's text for a verdict: "SUCCESS\r\n" or "FAILED\r\n".
std::string verdictText(TVerdict verdict);
// verdictText(verdictOf(reply)).
std::string verdictFor(const std::string& reply);

struct SetupCommand {
  std::string command;
  int timeOut;
};
// The set-up exchanges for a model text, in order.
std::vector<SetupCommand> setupCommandsFor(const std::string& modelText);

}  // namespace modem
