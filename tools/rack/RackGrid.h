#pragma once
// The tiles in rows as wide as the window allows, reflowed when it is
// resized and scrolled past what fits; the arrow keys move between the
// tiles and Enter asks for the selected one's check.
#include <QScrollArea>
#include <vector>

class QGridLayout;

namespace rack {

class RackTile;

class RackGrid : public QScrollArea {
  Q_OBJECT

 public:
  RackGrid(size_t tiles, QWidget* parent = nullptr);

  RackTile* tile(size_t index) const { return FTiles[index]; }
  size_t size() const { return FTiles.size(); }
  int columns() const { return FColumns; }
  // The tile with the focus, else the last one that had it; -1 before any.
  int selected() const { return FSelected; }
  void select(int index);

 signals:
  void checkAsked(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reflow();
  int indexOf(QObject* tile) const;

  QWidget* FInner;
  QGridLayout* FLayout;
  std::vector<RackTile*> FTiles;
  int FColumns = 0;
  int FSelected = -1;
};

}  // namespace rack
