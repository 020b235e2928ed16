#pragma once
// What the rack window shows, apart from its widgets: each tile's view, the
// histories (read once per identity, written after each verdict) and the
// summary line. The window hands it the runner's events and draws what it
// returns. The history files are written on the writer's own thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/check/report/PortReport.h"
#include "tools/rack/HistoryStore.h"
#include "tools/rack/HistoryWriter.h"
#include "tools/rack/TileView.h"

namespace rack {

class RackModel {
 public:
  RackModel(const std::vector<std::string>& portTexts, HistoryStore store);
  // With --map DIR: each tile also shows the map's name for its port,
  // read now and after each check (MapName.h).
  void nameByMap(const std::string& mapDir);

  size_t size() const { return FViews.size(); }
  const TileView& view(size_t port) const { return FViews[port]; }

  void started(size_t port);
  void recovering(size_t port);
  // `checkedAt`: the clock time the tile shows.
  void finished(size_t port, const check::PortReport& report, const std::string& checkedAt);

  std::string summary() const;

 private:
  std::vector<TileState>& historyOf(const std::string& identity);

  std::unique_ptr<HistoryWriter> FWriter;
  std::vector<std::string> FPortTexts;
  std::string FMapDir;
  std::vector<TileView> FViews;
  std::map<std::string, std::vector<TileState>> FHistories;
};

}  // namespace rack
