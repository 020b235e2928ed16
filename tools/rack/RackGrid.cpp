/*
 * Lays the tiles out in a grid inside a vertically scrolling area and recomputes the column count
 * from the viewport's width on each resize. Every tile's events pass through this grid's event
 * filter, so the arrow keys and Enter work whichever tile has the focus. The selection follows the
 * focus: select() gives a tile the focus, and the filter records its index when the focus arrives.
 */
#include "tools/rack/RackGrid.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "tools/rack/RackTile.h"
#include "tools/rack/TileView.h"

namespace rack {

namespace {

constexpr int kSpacing = 8;

struct Move {
  int key, dx, dy;
};
const Move kMoves[] = {{Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};

}  // namespace

RackGrid::RackGrid(size_t tiles, QWidget* parent)
    : QScrollArea(parent), FInner(new QWidget), FLayout(new QGridLayout(FInner)) {
  setAccessibleName(QStringLiteral("rack"));
  FLayout->setSpacing(kSpacing);
  FLayout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
  FLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  for (size_t i = 0; i < tiles; ++i) {
    auto* created = new RackTile(FInner);
    created->installEventFilter(this);
    FTiles.push_back(created);
  }
  setWidget(FInner);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  reflow();
}

void RackGrid::reflow() {
  const int room = viewport()->width() - 2 * kSpacing;
  // Adding one spacing to the room counts the n tiles and the n-1 gaps between them. If a tile
  // were 150 wide and the viewport 500, the room is 484, and (484+8)/158 gives 3 columns; too
  // narrow a window still gets 1.
  const int columns = std::max(1, (room + kSpacing) / (RackTile::kWidth + kSpacing));
  // Resizes that keep the same column count leave the layout alone. FColumns starts at 0, so the
  // constructor's call always lays the tiles out.
  if (columns == FColumns) return;
  FColumns = columns;
  // Every tile is taken out first so each can be put back at its new row i/columns and column
  // i%columns.
  for (RackTile* each : FTiles) FLayout->removeWidget(each);
  for (size_t i = 0; i < FTiles.size(); ++i)
    FLayout->addWidget(FTiles[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
}

void RackGrid::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  reflow();
}

int RackGrid::indexOf(QObject* tile) const {
  const auto found = std::find(FTiles.begin(), FTiles.end(), tile);
  return found == FTiles.end() ? -1 : static_cast<int>(found - FTiles.begin());
}

void RackGrid::select(int index) {
  if (index < 0 || index >= static_cast<int>(FTiles.size())) return;
  FTiles[index]->setFocus(Qt::OtherFocusReason);
  ensureWidgetVisible(FTiles[index], kSpacing, kSpacing);
}

bool RackGrid::eventFilter(QObject* watched, QEvent* event) {
  const int index = indexOf(watched);
  // Objects that are not tiles keep the scroll area's own handling.
  if (index < 0) return QScrollArea::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) FSelected = index;
  // Focus and every other event that is not a key press still reach the tile.
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    emit checkAsked(index);
    return true;
  }
  for (const Move& move : kMoves)
    if (move.key == key) {
      // The tile count and the current column count are handed to neighbour(); select() ignores
      // any index outside the tiles.
      select(neighbour(index, static_cast<int>(FTiles.size()), FColumns, move.dx, move.dy));
      return true;
    }
  // Other keys go on to the tile.
  return false;
}

}  // namespace rack
