#pragma once
// Keeping a window wholly on the screen. A window placed from remembered
// settings (a screen since unplugged, a resolution since lowered) or beside
// another may land partly off the screen, its title bar where no mouse can
// take it. Before its first showing a window knows no frame yet, so its
// frame is taken as its size with a title bar of the style's height above.
#include <QRect>

class QWidget;

namespace tr {

// The frame moved (and, when larger than the screen, shrunk) so it lies
// inside the screen; unchanged when already inside or the screen is empty.
QRect insideScreen(const QRect& frame, const QRect& screen);

// The window's frame as it will be on the screen.
QRect expectedFrame(const QWidget& window);

// Moves (and if need be resizes) a top-level window inside the available
// room of its screen.
void keepInsideScreen(QWidget& window);

} // namespace tr
