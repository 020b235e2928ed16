#pragma once
// How a tile is drawn: where each of its parts goes, the signal bars and the
// strip of the last verdicts, one coloured cell each (their letters are the
// tile's accessible description; the tile's own state is also in words).
// The tile paints all of it in one paintEvent, so a rack of 256 makes 256
// widgets, not ten times as many.
#include <QFont>
#include <QRect>
#include <vector>

#include "tools/rack/TileState.h"

class QPainter;
class QPalette;

namespace rack {

// The tile's three fonts, made from the widget's own.
struct TileFonts {
  explicit TileFonts(const QFont& base);
  QFont normal;
  QFont bold;   // the port and the state word
  QFont small;  // the self-tests and the time of the last check
};

// Where each part goes on a tile of `size`, top to bottom: the port on the
// left of the first row with the state word's box on its right (`stateWidth`
// wide, the word and its margins), the reason, the bars with the signal and
// the operator, the self-tests (two lines at most), the last check, the strip.
struct TileGeometry {
  QRect port, state, reason, bars, signal, tests, lastCheck, history;
};
TileGeometry tileGeometry(const QSize& size, const TileFonts& fonts, int stateWidth);

void paintBars(QPainter& painter, const QRect& room, int bars, const QPalette& palette);
// The newest on the right, so a strip not yet full fills from there.
void paintHistory(QPainter& painter, const QRect& room, const std::vector<TileState>& history, const QPalette& palette);

}  // namespace rack
