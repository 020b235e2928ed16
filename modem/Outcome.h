#pragma once
// What a START TEST and a test send met, as data beside what the window
// shows: filled by the port set-up, the worker and the test send, read by
// kalvoran-check, which so never has to guess from a label's text why a
// run could not test.
#include <string>

#include "platform/ComPort.h"

namespace modem {

enum class TFailure {
  None,
  PortNotOpened,  // START TEST could not open the port
  NoEchoOff,      // the modem took neither echo-off command
  SendRefused,    // the test send sent nothing: the number or the text
  SendFailed,     // the modem did not confirm the last PDU
};

struct TStepOutcome {
  TFailure failure = TFailure::None;
  std::string reason;  // empty when nothing failed
};

struct TOutcome {
  TStepOutcome selfTest;  // the last START TEST
  TStepOutcome send;      // the last test send
};

// The reasons, in words for a log line or a report.
std::string portNotOpenedReason(platform::TPortFailure kind, const std::string& detail);
std::string noEchoOffReason();
// Nothing when the cleaned number passes the test send's check.
std::string numberRefusalReason(const std::string& cleanedNumber);
std::string emptyTextReason();
std::string notConfirmedReason();

}  // namespace modem
