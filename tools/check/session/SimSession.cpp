#include "tools/check/session/SimSession.h"

namespace check {

namespace {

// The reply of one exchange; nothing when it timed out or was not made.
class Asker {
 public:
  Asker(AtExchanger& at, int timeOutSeconds, const std::function<bool()>& mayAsk)
      : FAt(at), FTimeOut(timeOutSeconds), FMayAsk(mayAsk) {}
  Reply operator()(const std::string& command) {
    if (!FMayAsk()) return Reply();
    const Exchanged reply = FAt.ask(command, FTimeOut);
    return reply.final || reply.answered ? Reply(reply.bytes) : Reply();
  }

 private:
  AtExchanger& FAt;
  const int FTimeOut;
  const std::function<bool()>& FMayAsk;
};

// The first of the commands whose reply reads; a time-out ends the chain,
// since a modem that does not answer one form answers no other sooner.
template <typename T, size_t N, typename Parse>
Reading<T> firstThatReads(Asker& ask, const char* const (&commands)[N], Parse parse) {
  Reading<T> reading;
  for (const char* command : commands) {
    const Reply reply = ask(command);
    reading = parse(reply, command);
    if (!reply || reading.parsed()) break;
  }
  return reading;
}

}  // namespace

void askSim(AtExchanger& at, Health& health, int timeOutSeconds, const std::function<bool()>& mayAsk) {
  Asker ask(at, timeOutSeconds, mayAsk);
  ask(kOperatorNumericFormat);
  const Reply numeric = ask(kOperatorQuery);
  ask(kOperatorLongFormat);
  const Reply named = ask(kOperatorQuery);
  health.operatorInfo = parseOperator(numeric, named);
  health.iccid = firstThatReads<std::string>(ask, kIccidCommands, parseIccid);
  health.store = parseStore(ask(kStoreQuery));
  health.pinRetries = firstThatReads<PinRetries>(ask, kPinTriesCommands, parsePinRetries);
}

}  // namespace check
