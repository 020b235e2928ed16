// kalvoran-check's one AT reply reader, the watch that tells when a reply
// is whole, and the --health readers on top of them, fed any bytes.
//
// The first octet chooses the command among the health commands and a
// store read; the rest are the reply. The watch must say the same fed
// whole and split at a position the input chooses; what it keeps of a
// reply within its bound is the reply; the reader's lines hold no line
// ends; every health value and kept text stays within its bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/check/replies/AtReply.h"
#include "tools/check/replies/HealthReplies.h"
#include "tools/check/replies/ReplyWatch.h"

namespace {

const char* const kCommands[] = {"AT+CGMI",  "AT+CGMM", "AT+CGMR",  "AT+CGSN",   "AT+CPIN?", "AT+CIMI",
                                 "AT+CREG?", "AT+CSQ",  "AT+CSCA?", "AT+CMGR=5", "AT"};
constexpr size_t kLongestKept = check::at::kKeptBytes + sizeof check::at::kCutMark;

void checkWatch(const std::string& command, const std::string& reply, size_t split) {
  check::ReplyWatch whole(command), twoPieces(command);
  whole.feed(reply);
  twoPieces.feed(reply.substr(0, split));
  twoPieces.feed(reply.substr(split));
  FUZZ_CHECK(whole.ended() == twoPieces.ended());
  FUZZ_CHECK(whole.answered() == twoPieces.answered());
  FUZZ_CHECK(whole.bytes() == twoPieces.bytes());
  if (reply.size() <= check::ReplyWatch::kKeptReplyBytes) FUZZ_CHECK(whole.bytes() == reply);
  if (whole.final()) FUZZ_CHECK(whole.final()->code == twoPieces.final()->code);
}

template <typename T>
void checkKept(const check::Reading<T>& reading) {
  FUZZ_CHECK(reading.text.size() <= kLongestKept);
}

void checkHealth(const std::string& reply) {
  const check::Health health = check::parseHealth(std::vector<check::Reply>(9, reply));
  for (const auto* identity : {&health.manufacturer, &health.model, &health.revision, &health.imei, &health.imsi}) {
    checkKept(*identity);
    FUZZ_CHECK(identity->value.size() <= kLongestKept);
    FUZZ_CHECK(identity->value.find_first_of("\r\n") == std::string::npos);
  }
  checkKept(health.sim);
  checkKept(health.registration);
  checkKept(health.signal);
  checkKept(health.serviceCentre);
  if (health.signal.parsed()) FUZZ_CHECK(health.signal.value.csq <= 31 || health.signal.value.csq == 99);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string command = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
  const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  checkWatch(command, reply, reply.empty() ? 0 : data[0] % (reply.size() + 1));
  const check::at::Reply read = check::at::readReply(reply, command);
  for (const std::string& line : read.answer)
    FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == std::string::npos);
  checkHealth(reply);
  (void)check::endsInOwnOk(reply);
  (void)check::at::busyAnswerIn(reply);
  return 0;
}
