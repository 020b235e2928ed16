/*
 * Builds the TileView that a tile draws from a port's report and history, along with small helpers
 * the tile and grid share: port naming, the accessible name and arrow-key movement. viewOf gathers
 * the verdict, recovery outcome, health readings, test line and check time into one value.
 * checkingView and recoveringView change only the state of a view already built, so the old
 * readings stay on screen while a check runs.
 */
#include "tools/rack/TileView.h"

#include <algorithm>

namespace rack {

namespace {

std::string testsLine(const check::SelfTest& run) {
  static const char* const kNames[modem::kTestCount] = {"AT", "Reading SMS", "Sending SMS"};
  std::string line;
  for (int i = 0; i < modem::kTestCount; ++i)
    line +=
        (i ? " \xb7 " : "") + std::string(kNames[i]) + " " + check::verdictName(run.verdicts[i]).value_or("not run");
  return line;
}

}  // namespace

std::string portName(const std::string& portText) {
  // One to three digits count as a port number: "4" becomes "COM4", while "1234" or "ttyUSB0"
  // stays as it is.
  const bool number = !portText.empty() && portText.size() <= 3 &&
                      std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? "COM" + portText : portText;
}

std::string fullPortName(const TileView& view) {
  return view.mapName.empty() ? view.port : view.port + " (" + view.mapName + ")";
}

TileView firstView(const std::string& portText) {
  TileView view;
  view.port = portName(portText);
  return view;
}

TileView viewOf(const check::PortReport& report, const std::vector<TileState>& history, const std::string& checkedAt) {
  TileView view;
  view.port = portName(report.run.portText);
  const TileVerdict verdict = verdictOf(report);
  view.state = verdict.state;
  view.reason = verdict.reason;
  // What the ladder did first, then what the check after it found.
  if (report.recovery) {
    const std::string recovered = recoveryReason(*report.recovery);
    // The recovery outcome comes first, joined to the verdict's reason by "; " when there is a
    // reason.
    view.reason = verdict.reason.empty() ? recovered : recovered + "; " + verdict.reason;
  }
  // The bars stay at 0 unless the signal reading was parsed.
  if (report.health && report.health->signal.parsed()) view.bars = signalBars(report.health->signal.value.csq);
  if (const auto dBm = signalDbm(report)) view.signal = std::to_string(*dBm) + " dBm";
  view.operatorName = operatorName(report);
  view.balance = balanceText(report);
  view.tests = testsLine(report.run);
  view.lastCheck = "checked " + checkedAt;
  view.history = history;
  return view;
}

TileView checkingView(TileView view) {
  view.state = TileState::Checking;
  return view;
}

TileView recoveringView(TileView view) {
  view.state = TileState::Recovering;
  return view;
}

std::string accessibleName(const TileView& view) {
  std::string name = fullPortName(view) + ": " + stateWord(view.state);
  if (!view.reason.empty()) name += ", " + view.reason;
  return name;
}

int neighbour(int index, int count, int columns, int dx, int dy) {
  // An empty grid or zero columns leaves the index unchanged.
  if (count <= 0 || columns <= 0) return index;
  const int column = index % columns;
  // A sideways move off a row's first or last column stays put instead of wrapping: with 4
  // columns, index 3 moving right stays 3.
  if ((dx < 0 && column == 0) || (dx > 0 && column == columns - 1)) return index;
  const int next = index + dx + dy * columns;
  // A move past the first or last tile also stays put: among 10 tiles 4 wide, index 9 moving down
  // would give 13, so it stays 9.
  return next >= 0 && next < count ? next : index;
}

}  // namespace rack
