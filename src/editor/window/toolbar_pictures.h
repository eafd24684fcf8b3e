#pragma once
// The editor's 16 x 16 toolbar pictures, painted at start rather than kept
// as files. The export list window's toolbar takes its pictures from the
// same list by the same numbers.
#include <QIcon>

namespace tr {

enum class Picture {
    RedCross = 0,
    Clipboard = 1,
    Printer = 2,
    PageMagnifier = 3,
    PageTickedList = 4,
    ArrowForward = 5,
    PageGreenArrows = 6,
    Floppy = 7,
    Magnifier = 8,
    PageRedCross = 9,
    ArrowBack = 10,
    FolderOpenArrow = 11,
    DiscUp = 12,
    DiscDown = 13,
};

QIcon toolbarPicture(Picture picture);
// The second list, of which only picture 3 (a page with a magnifier) is used.
QIcon findPicture();

} // namespace tr
