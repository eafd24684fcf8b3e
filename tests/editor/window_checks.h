#pragma once
// What every command of the main window leaves as it found it, however it
// ended: the locks released, the cursor back, the tables' views listening.
#include "editor/window/main_window.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <algorithm>

namespace tr::test {

inline void expectCommandsLeftNoTrace(MainWindow& window)
{
    EXPECT_FALSE(window.dirLock());
    EXPECT_FALSE(window.txdLock());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(window.RxM().controlsDisabled());
    EXPECT_FALSE(window.QueryTXD().controlsDisabled());
}

// The size the main window starts at without remembered settings: two
// thirds of the primary screen's room, never below its smallest size.
inline QSize mainWindowStartSize()
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    return {std::max(MainWindow::StartWidth, room.width() * 2 / 3),
            std::max(MainWindow::StartHeight, room.height() * 2 / 3)};
}

} // namespace tr::test
