#include "tools/check/CheckReport.h"

#include "tools/check/ByteText.h"

namespace check {

namespace {

std::string verdictLine(const char* name, modem::TVerdict verdict) {
  return std::string(name) + ": " + verdictName(verdict).value_or("none") + "\n";
}

std::string jsonVerdict(modem::TVerdict verdict) {
  const auto name = verdictName(verdict);
  return name ? jsonString(*name) : "null";
}

std::string jsonReason(const std::string& reason) { return reason.empty() ? "null" : jsonString(reason); }

}  // namespace

std::optional<std::string> verdictName(modem::TVerdict verdict) {
  switch (verdict) {
    case modem::TVerdict::Success:
      return std::string("SUCCESS");
    case modem::TVerdict::Failed:
      return std::string("FAILED");
    case modem::TVerdict::NotRun:
      break;
  }
  return std::nullopt;
}

ExitStatus statusOf(const SelfTest& run) {
  const bool couldNotTest = run.failure == modem::TFailure::PortNotOpened || run.failure == modem::TFailure::NoEchoOff;
  if (!run.ended || run.unhandledError || couldNotTest) return kModemUnusable;
  for (modem::TVerdict verdict : run.verdicts)
    if (verdict != modem::TVerdict::Success) return kTestFailed;
  return kAllSucceeded;
}

std::string reasonOf(const SelfTest& run, const std::optional<SendOutcome>& send) {
  if (send && !send->sent && !send->reason.empty()) return send->reason;
  return run.reason;
}

std::string textReport(const SelfTest& run, const std::string& finalAtField, const std::optional<SendOutcome>& send,
                       bool sendSkipped) {
  std::string out =
      verdictLine("AT", run.verdicts[modem::kAtTest]) + verdictLine("Reading SMS", run.verdicts[modem::kListTest]) +
      verdictLine("Sending SMS", run.verdicts[modem::kSendTest]) + "AT field: " + displayText(finalAtField) + "\n";
  if (send)
    out += std::string("Test send: ") + (send->sent ? "OK" : "FAILED") + "\n";
  else if (sendSkipped)
    out += "Test send: skipped\n";
  const std::string reason = reasonOf(run, send);
  if (!reason.empty()) out += "Reason: " + displayText(reason) + "\n";
  return out;
}

std::string jsonReport(const SelfTest& run, const std::string& finalAtField, const std::optional<SendOutcome>& send) {
  std::string out = "{\"port\": " + jsonString(run.portText) + ", \"model\": " + jsonString(run.modelText) +
                    ", \"at\": " + jsonVerdict(run.verdicts[modem::kAtTest]) +
                    ", \"reading\": " + jsonVerdict(run.verdicts[modem::kListTest]) +
                    ", \"sending\": " + jsonVerdict(run.verdicts[modem::kSendTest]) +
                    ", \"atField\": " + jsonString(finalAtField) + ", \"reason\": " + jsonReason(reasonOf(run, send)) +
                    ", \"durationMs\": " + std::to_string(run.durationMs);
  if (send)
    out += ", \"send\": {\"number\": " + jsonString(send->number) + ", \"result\": " + (send->sent ? "true" : "false") +
           ", \"durationMs\": " + std::to_string(send->durationMs) + "}";
  return out + "}\n";
}

}  // namespace check
