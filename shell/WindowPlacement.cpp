#include "shell/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace shell {

namespace {

// One axis: the far edge pulled in first, then the near edge, so that what
// does not fit leaves off its far end (the window's title bar stays).
int placedAlong(int start, int length, int areaStart, int areaLength) {
  const int pulledIn = std::min(start, areaStart + areaLength - length);
  return std::max(pulledIn, areaStart);
}

}  // namespace

QPoint placedOnScreen(const QRect& frame, const QRect& available) {
  return {placedAlong(frame.x(), frame.width(), available.x(), available.width()),
          placedAlong(frame.y(), frame.height(), available.y(), available.height())};
}

void keepOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect frame = window.frameGeometry();
  const QPoint placed = placedOnScreen(frame, screen->availableGeometry());
  if (placed != frame.topLeft()) window.move(placed);
}

}  // namespace shell
