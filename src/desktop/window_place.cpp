/*
 * Fits a window's frame into the available area of its screen. keepInsideScreen gets the frame
 * from expectedFrame, lets insideScreen shrink and shift it, and touches the widget only when the
 * result differs.
 */
#include "desktop/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace tr {

QRect insideScreen(const QRect& frame, const QRect& screen)
{
    if (screen.isEmpty())
        return frame;
    QRect placed(frame.topLeft(), frame.size().boundedTo(screen.size()));
    // right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a frame 800 wide may
    // start at 1120 at most. The size is bounded first, so clamp's lower limit cannot pass its
    // upper one.
    placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() + 1 - placed.height()));
    return placed;
}

QRect expectedFrame(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    if (frame != window.geometry())
        return frame;
    // No frame known yet: the window manager will put a title bar above.
    const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return frame.adjusted(0, 0, 0, titleBar);
}

void keepInsideScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = expectedFrame(window);
    const QRect placed = insideScreen(frame, screen->availableGeometry());
    if (placed == frame)
        return;
    const QSize decoration = frame.size() - window.size();
    // resize() takes the size without the frame, so the decoration comes off first.
    if (placed.size() != frame.size())
        window.resize((placed.size() - decoration).expandedTo(window.minimumSize()));
    window.move(placed.topLeft());
}

} // namespace tr
