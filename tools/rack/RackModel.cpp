/*
 * Keeps one TileView per port, first built from the port's text and then replaced as the window
 * passes on the runner's start, recovery and finish. Histories are cached in FHistories by the
 * report's identity. Each is loaded from the store the first time that identity finishes a check;
 * after that the cached copy is updated and handed to the writer after each verdict.
 */
#include "tools/rack/RackModel.h"

#include "tools/rack/MapName.h"
#include "tools/rack/RackReport.h"
#include "tools/rack/VerdictHistory.h"

namespace rack {

RackModel::RackModel(const std::vector<std::string>& portTexts, HistoryStore store)
    : FWriter(std::make_unique<HistoryWriter>(std::move(store))), FPortTexts(portTexts) {
  for (const std::string& port : portTexts) FViews.push_back(firstView(port));
}

void RackModel::nameByMap(const std::string& mapDir) {
  FMapDir = mapDir;
  // An empty map folder gives every tile an empty name.
  for (size_t port = 0; port < FViews.size(); ++port) FViews[port].mapName = mapNameOf(FMapDir, FPortTexts[port]);
}

void RackModel::started(size_t port) { FViews[port] = checkingView(FViews[port]); }

void RackModel::recovering(size_t port) { FViews[port] = recoveringView(FViews[port]); }

std::vector<TileState>& RackModel::historyOf(const std::string& identity) {
  auto known = FHistories.find(identity);
  // Only the first sight of an identity reads the disk; later verdicts extend the copy held here.
  if (known == FHistories.end()) known = FHistories.emplace(identity, FWriter->store().load(identity)).first;
  return known->second;
}

void RackModel::finished(size_t port, const check::PortReport& report, const std::string& checkedAt) {
  const std::string identity = identityOf(report);
  // The history is keyed by the modem's identity, not by its port, so a modem checked on another
  // port continues the same history.
  std::vector<TileState>& history = historyOf(identity);
  history = withVerdict(history, verdictOf(report).state);
  FWriter->save(identity, history);
  FViews[port] = viewOf(report, history, checkedAt);
  // The map name is set after the view is replaced, so it is the name read at this moment.
  FViews[port].mapName = mapNameOf(FMapDir, FPortTexts[port]);  // the map may have been renewed meanwhile
}

std::string RackModel::summary() const {
  std::vector<TileState> states;
  for (const TileView& view : FViews) states.push_back(view.state);
  return summaryOf(states);
}

}  // namespace rack
