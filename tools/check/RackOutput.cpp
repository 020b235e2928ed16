#include "tools/check/RackOutput.h"

#include "tools/check/ByteText.h"
#include "tools/check/Metrics.h"

namespace check {

Verdict verdictOf(modem::TVerdict verdict) {
  switch (verdict) {
    case modem::TVerdict::Success:
      return Verdict::Success;
    case modem::TVerdict::Failed:
      return Verdict::Failed;
    case modem::TVerdict::NotRun:
      break;
  }
  return Verdict::None;
}

PortResult portResultOf(const PortRecord& record) {
  PortResult result;
  result.portText = record.run.portText;
  result.modelText = record.run.modelText;
  result.opened = record.run.failure != modem::TFailure::PortNotOpened;
  result.at = verdictOf(record.run.verdicts[modem::kAtTest]);
  result.reading = verdictOf(record.run.verdicts[modem::kListTest]);
  result.sending = verdictOf(record.run.verdicts[modem::kSendTest]);
  result.atField = record.finalAtField;
  result.durationMs = record.run.durationMs;
  result.selfTestMs = record.run.selfTestMs;
  result.reason = reasonOf(record.run, record.send);
  if (record.send) result.send = PortSend{record.send->number, record.send->sent, record.send->durationMs};
  result.health = record.health;
  result.repeat = record.repeat;
  result.ussd = record.ussd;
  if (record.delivery) result.deliveryConfirmed = proofConfirmed(*record.delivery);
  if (record.loopback) {
    result.loopbackReturned = record.loopback->returned;
    result.loopbackRoundTripMs = record.loopback->roundTripMs;
  }
  result.exitCode = record.code;
  return result;
}

int recordExitCode(const PortRecord& record) { return portExitCode(portResultOf(record)); }

int worstRecordCode(const std::vector<PortRecord>& records) {
  std::vector<int> codes;
  for (const PortRecord& record : records) codes.push_back(recordExitCode(record));
  return worstExitCode(codes);
}

std::string repeatText(const RepeatTally& tally) {
  return "Runs: " + std::to_string(tally.runs) + ", failed: AT " + std::to_string(tally.atFailures) + ", Reading SMS " +
         std::to_string(tally.readingFailures) + ", Sending SMS " + std::to_string(tally.sendingFailures) + "\n";
}

void tallyRun(RepeatTally& tally, const SelfTest& run) {
  ++tally.runs;
  tally.atFailures += run.verdicts[modem::kAtTest] != modem::TVerdict::Success;
  tally.readingFailures += run.verdicts[modem::kListTest] != modem::TVerdict::Success;
  tally.sendingFailures += run.verdicts[modem::kSendTest] != modem::TVerdict::Success;
}

namespace {

std::string textBlock(const PortRecord& record, bool withPortLine) {
  std::string out = withPortLine ? "Port: " + displayText(record.run.portText) + "\n" : std::string();
  out += textReport(record.run, record.finalAtField, record.send, record.sendSkipped);
  if (record.delivery) out += deliveryText(*record.delivery);
  if (record.loopback)
    out += loopbackText(*record.loopback);
  else if (record.loopbackSkipped)
    out += "Loopback: skipped\n";
  if (record.health) out += healthText(*record.health);
  if (record.ussd) out += ussdText(*record.ussd);
  if (record.repeat) out += repeatText(*record.repeat);
  return out;
}

std::string textOutput(const std::vector<PortRecord>& records, bool onePort) {
  if (onePort && records.size() == 1) return textBlock(records.front(), false);
  std::string out;
  std::vector<int> codes;
  for (const PortRecord& record : records) {
    out += textBlock(record, true);
    codes.push_back(recordExitCode(record));
  }
  return out + summaryLine(codes) + "\n";
}

// The USSD answer's and the proofs' fields at the end of a port's object.
std::string withProofs(std::string object, const PortRecord& record) {
  std::string fields;
  if (record.ussd) fields += ", \"ussd\": " + ussdJson(*record.ussd);
  if (record.delivery) fields += ", \"delivery\": " + deliveryJson(*record.delivery);
  if (record.loopback) fields += ", \"loopback\": " + loopbackJson(*record.loopback);
  const size_t end = object.rfind('}');
  if (!fields.empty() && end != std::string::npos) object.insert(end, fields);
  return object;
}

std::string jsonOutput(const std::vector<PortRecord>& records, bool onePort) {
  std::string out;
  for (const PortRecord& record : records)
    out += withProofs(onePort && records.size() == 1 ? jsonReport(record.run, record.finalAtField, record.send)
                                                     : jsonLine(portResultOf(record)),
                      record);
  return out;
}

}  // namespace

std::string rackOutput(const std::vector<PortRecord>& records, const Layout& layout) {
  switch (layout.form) {
    case OutputForm::Json:
      return jsonOutput(records, layout.onePort);
    case OutputForm::Prometheus: {
      std::vector<PortResult> results;
      for (const PortRecord& record : records) results.push_back(portResultOf(record));
      return prometheusText(results);
    }
    case OutputForm::Text:
      break;
  }
  return textOutput(records, layout.onePort);
}

}  // namespace check
