#pragma once
// The window keeps the position and size the program gives it, but on a
// small screen at a large scale (1024x768 at 144 DPI: the window is half as
// large again) that position leaves part of it off the screen. It is then
// moved, only as far as needed, to lie on the screen's available area
// (without the taskbar); a window larger than that area keeps its title bar
// on it.
#include <QPoint>
#include <QRect>

class QWidget;

namespace shell {

// Where a window with this frame (position and size, as shown) stands on
// the available area: its own position when it lies on it.
QPoint placedOnScreen(const QRect& frame, const QRect& available);

// Moves a shown window so, on the screen it stands on.
void keepOnScreen(QWidget& window);

}  // namespace shell
