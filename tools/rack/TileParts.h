#pragma once
// The two drawn parts of a tile: the signal bars and the strip of the last
// verdicts, one coloured cell each (their letters are the strip's
// accessible description; the tile's own state is also in words).
#include <QWidget>
#include <vector>

#include "tools/rack/TileState.h"

namespace rack {

class SignalBars : public QWidget {
 public:
  explicit SignalBars(QWidget* parent = nullptr);
  void setBars(int bars);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FBars = 0;
};

class HistoryStrip : public QWidget {
 public:
  explicit HistoryStrip(QWidget* parent = nullptr);
  void setHistory(const std::vector<TileState>& history);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TileState> FHistory;
};

}  // namespace rack
