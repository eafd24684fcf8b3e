// Windows kept wholly on the screen, title bar included.
#include "desktop/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace tr {
namespace {

// Checks how frames are brought into a screen, first as plain rectangles and then on a real
// widget. The table runs against one fixed screen of 1600 x 1000. The widget is placed near the
// corner of the primary screen and judged by its expected frame, as it is never shown.
struct InsideCase {
    const char* what;
    QRect frame;
    QRect expected;
};

TEST(WindowPlace, FramesAreMovedAndShrunkIntoTheScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    const InsideCase cases[] = {
        {"inside stays", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"past the right edge", QRect(1400, 100, 400, 300), QRect(1200, 100, 400, 300)},
        {"title bar above the top", QRect(100, -20, 400, 300), QRect(100, 0, 400, 300)},
        {"below the bottom", QRect(100, 900, 400, 300), QRect(100, 700, 400, 300)},
        {"on a screen since removed", QRect(-2000, 50, 400, 300), QRect(0, 50, 400, 300)},
        {"larger than the screen", QRect(-5, -5, 1700, 1100), QRect(0, 0, 1600, 1000)},
    };
    // A frame 400 wide at 1400 would end at 1800, 200 too far, so it moves to 1200 and keeps its
    // size.
    for (const InsideCase& c : cases)
        EXPECT_EQ(insideScreen(c.frame, screen), c.expected) << c.what;
    EXPECT_EQ(insideScreen(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10)) << "no screen, no move";
}

TEST(WindowPlace, AWindowNotYetShownCountsItsTitleBar)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(300, 200);
    // Sticks out by about 200 to the right and 150 below, even before the title bar is counted.
    window.move(room.right() - 100, room.bottom() - 50);
    const QRect frame = expectedFrame(window);
    EXPECT_GT(frame.height(), 200) << "a title bar is allowed for";
    keepInsideScreen(window);
    EXPECT_TRUE(room.contains(expectedFrame(window))) << "frame inside the screen";
    EXPECT_EQ(window.size(), QSize(300, 200));
}

} // namespace
} // namespace tr
