#pragma once
// How the worker judges replies, and the set-up commands of each model.
#include <string>
#include <vector>

namespace modem {

// Bad when it holds "ERROR" or nothing is left once the characters with
// codes 0 to 32 are trimmed from both ends.
bool isBadEchoReply(const std::string& reply);
// "SUCCESS\r\n" when the reply holds "OK" (exact case), else "FAILED\r\n".
std::string verdictFor(const std::string& reply);

struct SetupCommand {
  std::string command;
  int timeOut;
};
// The set-up exchanges for a model text, in order.
std::vector<SetupCommand> setupCommandsFor(const std::string& modelText);

}  // namespace modem
