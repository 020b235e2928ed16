#include "modem/WorkerRules.h"

#include "modem/ProtocolTexts.h"

namespace modem {

bool isBadEchoReply(const std::string& reply) {
  if (reply.find(texts::kErrorMarker) != std::string::npos) return true;
  for (unsigned char c : reply)
    if (c > 32) return false;
  return true;
}

TVerdict verdictOf(const std::string& reply) {
  return reply.find(texts::kOkReply) != std::string::npos ? TVerdict::Success : TVerdict::Failed;
}

std::string verdictText(TVerdict verdict) {
  return verdict == TVerdict::Success ? texts::kSuccess : verdict == TVerdict::Failed ? texts::kFailed : "";
}

std::string verdictFor(const std::string& reply) { return verdictText(verdictOf(reply)); }

std::vector<SetupCommand> setupCommandsFor(const std::string& modelText) {
  if (modelText == "NOKCDMA_6235") return {};
  if (modelText == "SIEMENS")
    return {{"AT+CMGF=0\r", 2}, {"AT+CNMI = 1,1,0,2\r", 2}, {"AT+CMEC=2\r", 2}, {"AT+CSMS=0\r", 2}};
  return {{"AT+CMGF=0\r", 2},
          {"AT+STSF=2,\"5FFFFFFF7F\"\r", 2},
          {"AT+STSF=1\r", 5},
          {"AT+CNMI=0,1,0,0,0\r", 2},
          {"AT+CUSD=1\r", 5}};
}

}  // namespace modem
