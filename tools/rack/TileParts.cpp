/*
 * Computes where each part of a tile goes, and paints the two graphic parts: the signal bars and
 * the verdict strip. tileGeometry depends only on the tile's size, its fonts and the width of the
 * state box. Because of that, the tile can call it both to place its port label and on every
 * paint, and gets the same rectangles each time. The painters fill rectangles inside the room they
 * are given, using colours from the palette or from stateColour.
 */
#include "tools/rack/TileParts.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <QPalette>

#include "tools/rack/VerdictHistory.h"

namespace rack {

namespace {

constexpr int kMargin = 6;
constexpr int kTopMargin = 4;
constexpr int kSpacing = 2;
constexpr int kBarWidth = 4;
constexpr int kMaxBars = 4;
constexpr int kBarsHeight = 14;
constexpr int kCellWidth = 8;
constexpr int kStripHeight = 10;

}  // namespace

TileFonts::TileFonts(const QFont& base) : normal(base), bold(base), small(base) {
  // For a 10 pt base font, bold becomes 12 pt and small becomes 8.5 pt.
  bold.setBold(true);
  bold.setPointSizeF(base.pointSizeF() * 1.2);
  small.setPointSizeF(base.pointSizeF() * 0.85);
}

TileGeometry tileGeometry(const QSize& size, const TileFonts& fonts, int stateWidth) {
  const int left = kMargin, width = size.width() - 2 * kMargin;
  // The first row gets 2 px more than the bold font's height.
  const int boldLine = QFontMetrics(fonts.bold).height() + 2, line = QFontMetrics(fonts.normal).height(),
            smallLine = QFontMetrics(fonts.small).height();
  TileGeometry g;
  g.state = QRect(left + width - stateWidth, kTopMargin, stateWidth, boldLine);
  g.port = QRect(left, kTopMargin, width - stateWidth - kSpacing, boldLine);
  // From the bottom up: the strip, the last check, the self-tests, the signal row.
  int bottom = size.height() - kTopMargin;
  // The strip holds kHistoryLength cells, each kCellWidth wide, aligned to the left.
  g.history = QRect(left, bottom - kStripHeight, static_cast<int>(kHistoryLength) * kCellWidth, kStripHeight);
  bottom = g.history.top() - kSpacing;
  g.lastCheck = QRect(left, bottom - smallLine, width, smallLine);
  bottom = g.lastCheck.top() - kSpacing;
  // The self-tests get two small lines, which paintTexts wraps into.
  g.tests = QRect(left, bottom - 2 * smallLine, width, 2 * smallLine);
  bottom = g.tests.top() - kSpacing;
  // The signal row is at least as tall as the bars; with a 16 px text line, the 14 px bars sit 1
  // px down, centred.
  const int signalLine = std::max(kBarsHeight, line);
  g.bars = QRect(left, bottom - signalLine + (signalLine - kBarsHeight) / 2, kMaxBars * (kBarWidth + 2), kBarsHeight);
  // The signal text starts one margin to the right of the bars: with the left edge at 6 and bars
  // 24 px wide, it starts at x = 36.
  g.signal = QRect(g.bars.right() + 1 + kMargin, bottom - signalLine, width - g.bars.width() - kMargin, signalLine);
  bottom -= signalLine + kSpacing;
  const int top = g.port.bottom() + 1 + kSpacing;
  // The reason takes whatever height is left between the first row and the signal row, and never
  // less than zero when large fonts crowd it out.
  g.reason = QRect(left, top, width, std::max(0, bottom - top));
  return g;
}

void paintBars(QPainter& painter, const QRect& room, int bars, const QPalette& palette) {
  for (int i = 0; i < kMaxBars; ++i) {
    // Bar heights grow in quarters of the room: in 14 px they are 3, 7, 10 and 14, each standing
    // on the room's bottom edge.
    const int h = (i + 1) * room.height() / kMaxBars;
    const QRect bar(room.left() + i * (kBarWidth + 2), room.bottom() + 1 - h, kBarWidth, h);
    // The first `bars` bars use the text colour and the rest use Mid, so 0 shows four empty bars.
    painter.fillRect(bar, i < bars ? palette.color(QPalette::WindowText) : palette.color(QPalette::Mid));
  }
}

void paintHistory(QPainter& painter, const QRect& room, const std::vector<TileState>& history,
                  const QPalette& palette) {
  painter.fillRect(room, palette.color(QPalette::Mid));
  // With 3 verdicts in a 10-cell strip, first is 7, and the verdicts fill cells 7 to 9.
  const int first = static_cast<int>(kHistoryLength) - static_cast<int>(history.size());
  for (size_t i = 0; i < history.size(); ++i) {
    // Each cell is one pixel narrower than its step, so the Mid background shows as a gap between
    // cells.
    const QRect cell(room.left() + (first + static_cast<int>(i)) * kCellWidth, room.top(), kCellWidth - 1,
                     room.height());
    painter.fillRect(cell, QColor(stateColour(history[i])));
  }
}

}  // namespace rack
