#pragma once
// What a START TEST and a test send met, as data beside what the window
// shows: filled by the port set-up, the worker and the test send, read by
// kalvoran-check, which so never has to guess from a label's text why a
// run could not test.
#include <string>
#include <vector>

#include "platform/ComPort.h"

namespace modem {

enum class TFailure {
  None,
  PortNotOpened,  // START TEST could not open the port
  NoEchoOff,      // the modem took neither echo-off command
  ExchangeError,  // an exchange failed (the port refused a write): see exchangeError
  SendRefused,    // the test send sent nothing: the number or the text
  SendFailed,     // the modem did not confirm the last PDU
};

struct TStepOutcome {
  TFailure failure = TFailure::None;
  std::string reason;         // why it could not test or send; empty when no such cause
  std::string exchangeError;  // the first exchange error's message, as logged
  // The test send only: the modem's final reply to each PDU submitted, in
  // part order ("+CMGS: <mr>" and OK when it took it), as received
  // (recordedReply).
  std::vector<std::string> submitReplies;
  // The test send only: the number and the text as cleaned for the PDUs
  // (cleanNumber, cleanText), so that what waits for the network's answer
  // looks for what was sent, by the send's own rule.
  std::string number;
  std::string text;
};

// A test's verdict: not run (the run ended before it), or what its reply said.
enum class TVerdict { NotRun, Success, Failed };
enum TTest { kAtTest = 0, kListTest = 1, kSendTest = 2, kTestCount = 3 };

// One set-up command of the model and the modem's reply to it, as received
// (recordedReply).
struct TSetupReply {
  std::string command;
  std::string reply;
};

struct TOutcome {
  TStepOutcome selfTest;  // the last START TEST
  // Its set-up exchanges, in order: the window does not judge them, a
  // reader can tell from them that the model box names the wrong model.
  std::vector<TSetupReply> setupReplies;
  TVerdict verdicts[kTestCount] = {TVerdict::NotRun, TVerdict::NotRun, TVerdict::NotRun};
  TStepOutcome send;  // the last test send
};

// How much of a reply the outcome keeps: its last bytes, where a modem puts
// its final result and what came just before it. A reply is a few hundred
// bytes; a port that floods would otherwise have megabytes of it copied into
// every report made from the outcome.
constexpr size_t kRecordedReplyKeeps = 64 * 1024;
std::string recordedReply(const std::string& reply);

// The reasons, in words for a log line or a report.
std::string portNotOpenedReason(platform::TPortFailure kind, const std::string& detail);
std::string noEchoOffReason();
// Nothing when the cleaned number holds digits only (its length is the
// encoder's to check: pdu::BuildSubmitPdu).
std::string numberRefusalReason(const std::string& cleanedNumber);
std::string emptyTextReason();
std::string notConfirmedReason();

}  // namespace modem
