#include "tools/check/CheckReport.h"

#include "tools/check/ByteText.h"

namespace check {

namespace {

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

std::string verdictLine(const char* name, const std::string& field) {
  return std::string(name) + ": " + verdictOf(field).value_or("none") + "\n";
}

std::string jsonVerdict(const std::string& field) {
  const auto verdict = verdictOf(field);
  return verdict ? jsonString(*verdict) : "null";
}

std::string jsonReason(const std::string& reason) { return reason.empty() ? "null" : jsonString(reason); }

}  // namespace

std::optional<std::string> verdictOf(const std::string& fieldText) {
  if (fieldText == "SUCCESS\r\n") return std::string("SUCCESS");
  if (fieldText == "FAILED\r\n") return std::string("FAILED");
  return std::nullopt;
}

ExitStatus statusOf(const SelfTest& run) {
  // The texts START TEST and the worker show when they cannot test at all.
  const bool portRefused = startsWith(run.atField, "Error Access com ");
  const bool noEchoOff = startsWith(run.atField, "Modem ERROR COM");
  if (!run.ended || run.unhandledError || portRefused || noEchoOff) return kModemUnusable;
  for (const std::string* field : {&run.atField, &run.readingField, &run.sendingField})
    if (verdictOf(*field) != std::optional<std::string>("SUCCESS")) return kTestFailed;
  return kAllSucceeded;
}

std::string reasonOf(const SelfTest& run, const std::optional<SendOutcome>& send) {
  if (send && !send->sent && !send->reason.empty()) return send->reason;
  return run.reason;
}

std::string textReport(const SelfTest& run, const std::string& finalAtField,
                       const std::optional<SendOutcome>& send, bool sendSkipped) {
  std::string out = verdictLine("AT", run.atField) + verdictLine("Reading SMS", run.readingField) +
                    verdictLine("Sending SMS", run.sendingField) + "AT field: " + displayText(finalAtField) + "\n";
  if (send) out += std::string("Test send: ") + (send->sent ? "OK" : "FAILED") + "\n";
  else if (sendSkipped) out += "Test send: skipped\n";
  const std::string reason = reasonOf(run, send);
  if (!reason.empty()) out += "Reason: " + displayText(reason) + "\n";
  return out;
}

std::string jsonReport(const SelfTest& run, const std::string& finalAtField,
                       const std::optional<SendOutcome>& send) {
  std::string out = "{\"port\": " + jsonString(run.portText) + ", \"model\": " + jsonString(run.modelText) +
                    ", \"at\": " + jsonVerdict(run.atField) + ", \"reading\": " + jsonVerdict(run.readingField) +
                    ", \"sending\": " + jsonVerdict(run.sendingField) + ", \"atField\": " + jsonString(finalAtField) +
                    ", \"reason\": " + jsonReason(reasonOf(run, send)) + ", \"durationMs\": " + std::to_string(run.durationMs);
  if (send)
    out += ", \"send\": {\"number\": " + jsonString(send->number) + ", \"result\": " + (send->sent ? "true" : "false") +
           ", \"durationMs\": " + std::to_string(send->durationMs) + "}";
  return out + "}\n";
}

}  // namespace check
