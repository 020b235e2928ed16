/*
 * Builds the summary line over the tiles, the CSV and JSON Lines files that Save writes, and the
 * clipboard copy of one port. CSV records go through record(), which joins the fields with commas,
 * quotes a field where needed and ends the line with CR LF. The JSON forms come from the checker's
 * own jsonLine and rackOutput, so they read as kalvoran-check writes them.
 */
#include "tools/rack/RackReport.h"

#include <algorithm>

#include "tools/check/report/PortJson.h"
#include "tools/check/report/RackOutput.h"
#include "tools/rack/VerdictHistory.h"

namespace rack {

namespace {

std::string field(const std::string& text) {
  // A field without a comma, quote, CR or LF is returned as is. For example, say "hi" becomes "say
  // ""hi""", wrapped in quotes.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string record(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& each : fields) line += (line.empty() ? "" : ",") + field(each);
  return line + "\r\n";
}

// A verdict that verdictName() gives no name for becomes an empty field.
std::string verdictField(modem::TVerdict verdict) { return check::verdictName(verdict).value_or(""); }

}  // namespace

std::string summaryOf(const std::vector<TileState>& states) {
  // The count is returned as text so it can be joined into the line and compared with "0".
  const auto count = [&states](TileState state) {
    return std::to_string(std::count(states.begin(), states.end(), state));
  };
  // One tile reads "1 port: ...", and any other count uses "ports". Ready, degraded and
  // cannot-send always appear, even at 0.
  std::string line = std::to_string(states.size()) + (states.size() == 1 ? " port: " : " ports: ") +
                     count(TileState::Ready) + " ready, " + count(TileState::Degraded) + " degraded, " +
                     count(TileState::CannotSend) + " cannot send";
  // Held, checking and recovering are added only when they are not 0, in that order.
  for (TileState rare : {TileState::Held, TileState::Checking, TileState::Recovering})
    if (count(rare) != "0") line += ", " + count(rare) + " " + stateWord(rare);
  return line;
}

std::string csvHeader() {
  return record({"port", "state", "reason", "exitCode", "model", "at", "reading", "sending", "signalDbm", "operator",
                 "balance", "identity", "durationMs"});
}

std::string csvLine(const check::PortReport& report) {
  const TileVerdict verdict = verdictOf(report);
  const auto dBm = signalDbm(report);
  const check::SelfTest& run = report.run;
  return record({run.portText, stateWord(verdict.state), verdict.reason, std::to_string(report.code), run.modelText,
                 verdictField(run.verdicts[modem::kAtTest]), verdictField(run.verdicts[modem::kListTest]),
                 verdictField(run.verdicts[modem::kSendTest]), dBm ? std::to_string(*dBm) : std::string(),
                 operatorName(report), balanceText(report), identityOf(report), std::to_string(run.durationMs)});
}

SaveForm saveFormOf(const std::string& path) {
  // A path shorter than four characters has no tail and saves as JSON Lines.
  std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
  // Only ASCII capitals are lowered, which is enough for ".CSV" or ".Csv" to match.
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".csv" ? SaveForm::Csv : SaveForm::JsonLines;
}

std::string copiedReport(const check::PortReport& report, const check::CheckOptions& options) {
  check::Layout layout;
  layout.form = check::OutputForm::Json;
  // As kalvoran-check lays out a run of one ITEMS and of a rack.
  layout.onePort = options.allItems.size() == 1 && !options.ports && !options.health && options.repeat == 1;
  return check::rackOutput({report}, layout);
}

std::string savedReport(const std::vector<check::PortReport>& reports, SaveForm form) {
  // JSON Lines has no header, so no reports give an empty file in that form but a header alone in
  // CSV.
  std::string out = form == SaveForm::Csv ? csvHeader() : std::string();
  for (const check::PortReport& report : reports)
    out += form == SaveForm::Csv ? csvLine(report) : check::jsonLine(report);
  return out;
}

}  // namespace rack
