/*
 * Renders a port's report as text lines and builds the rack's one-line summary. textReport writes
 * the self-test lines first, then each proof or reading that is present, in a fixed order. The
 * kCategories table drives both the summary's counts and wording and known(), which sends any
 * other code to a separate fallback part.
 */
#include "tools/check/report/PortText.h"

#include "tools/check/recovery/RecoveryReport.h"

#include <algorithm>

#include "tools/check/text/ByteText.h"
#include "tools/check/report/HealthReport.h"
#include "tools/check/report/InboundReport.h"

namespace check {

namespace {

std::string verdictLine(const char* name, modem::TVerdict verdict) {
  // A test that did not run shows "none".
  return std::string(name) + ": " + verdictName(verdict).value_or("none") + "\n";
}

std::string selfTestLines(const PortReport& report) {
  const SelfTest& run = report.run;
  std::string out = verdictLine("AT", run.verdicts[modem::kAtTest]) +
                    verdictLine("Reading SMS", run.verdicts[modem::kListTest]) +
                    verdictLine("Sending SMS", run.verdicts[modem::kSendTest]) +
                    "AT field: " + displayText(report.finalAtField) + "\n";
  // A send that ran wins over the skipped flag. If neither is set, no send line is written.
  if (report.send)
    out += std::string("Test send: ") + (report.send->sent ? "OK" : "FAILED") + "\n";
  else if (report.sendSkipped)
    out += "Test send: skipped\n";
  // This reason is shared with the other views through reasonOf, so the text and other outputs
  // give the same cause.
  const std::string reason = reasonOf(run, report.send);
  if (!reason.empty()) out += "Reason: " + displayText(reason) + "\n";
  return out;
}

struct Category {
  int code;
  const char* one;   // "1 works"
  const char* many;  // "2 work"
};

// The row order is the summary's order: 0, 1, 2, 3, 4, 5, then 64. Codes 6 and 74 have no row and
// appear through the "ended with" fallback.
const Category kCategories[] = {
    {kAllSucceeded, "works", "work"},
    {kTestFailed, "failed a test", "failed a test"},
    {kModemUnusable, "no modem", "no modem"},
    {kSendFailed, "failed the test send", "failed the test send"},
    {kCannotSend, "cannot send", "cannot send"},
    {kNothingReceived, "received nothing", "received nothing"},
    {kUsageError, "not checked", "not checked"},
};

bool known(int code) {
  return std::any_of(std::begin(kCategories), std::end(kCategories),
                     [code](const Category& category) { return category.code == code; });
}

}  // namespace

std::string textReport(const PortReport& report, bool withPortLine) {
  // Only a rack asks for the port line; a single port's report starts at its verdicts.
  std::string out = withPortLine ? "Port: " + displayName(report.run.portText) + "\n" : std::string();
  out += selfTestLines(report);
  if (report.delivery) out += deliveryText(*report.delivery);
  if (report.loopback)
    out += loopbackText(*report.loopback);
  else if (report.loopbackSkipped)
    out += "Loopback: skipped\n";
  if (report.health) out += healthText(*report.health);
  if (report.inbound) out += inboundText(*report.inbound);
  if (report.receive) out += receiveText(*report.receive);
  if (report.pairOut) out += pairSendText(*report.pairOut);
  if (report.pairIn) out += pairArrivalText(*report.pairIn);
  if (report.ussd) out += ussdText(*report.ussd);
  if (report.repeat) out += repeatText(*report.repeat);
  // The recovery line labels the port as "COM" followed by the port box's text.
  if (report.recovery) out += recovery::recoveryLine("COM" + displayText(report.run.portText), *report.recovery) + "\n";
  if (!report.modelHint.empty()) out += "Model hint: " + report.modelHint + "\n";
  return out;
}

std::string repeatText(const RepeatTally& tally) {
  return "Runs: " + std::to_string(tally.runs) + ", failed: AT " + std::to_string(tally.atFailures) + ", Reading SMS " +
         std::to_string(tally.readingFailures) + ", Sending SMS " + std::to_string(tally.sendingFailures) + "\n";
}

// For codes {0,0,1,74} the result is "4 ports: 2 work, 1 failed a test, 1 ended with 74". Each
// unknown code adds its own part, so two 74s give "1 ended with 74" twice. An empty list gives
// just "0 ports:".
std::string summaryLine(const std::vector<int>& codes) {
  std::string line = std::to_string(codes.size()) + (codes.size() == 1 ? " port:" : " ports:");
  const char* separator = " ";
  const auto add = [&line, &separator](const std::string& part) {
    line += separator + part;
    separator = ", ";
  };
  for (const Category& category : kCategories) {
    const auto count = std::count(codes.begin(), codes.end(), category.code);
    // count picks the singular wording only for exactly one port.
    if (count > 0) add(std::to_string(count) + " " + (count == 1 ? category.one : category.many));
  }
  for (int code : codes)
    if (!known(code)) add("1 ended with " + std::to_string(code));
  return line;
}

}  // namespace check
