#pragma once
// What every command of the main window leaves as it found it, however it
// ended: the locks released, the cursor back, the tables' views listening.
#include "editor/window/data_grid.h"
#include "editor/window/main_window.h"
#include "formats/texture_entry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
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

// The texture the window's texture grid stands on.
inline TextureEntry currentTexture(MainWindow& window)
{
    return textureEntryAt(window.QueryTXD(), window.QueryTXD().current());
}

// Selects the texture of that name in the open dictionary.
inline void selectTexture(MainWindow& window, const std::string& texture)
{
    for (int row = 0; row < window.QueryTXD().count(); ++row)
        if (window.QueryTXD().text(row, TextureField::Name) == texture)
            window.textureGrid()->selectRow(row);
    ASSERT_EQ(currentTexture(window).name, texture);
}

// Opens the "Import" drop-down (which enables its items) and runs one.
inline void runImportMenuItem(MainWindow& window, const char* item)
{
    QMenu* menu = window.importMenuButton()->menu();
    menu->popup(QPoint(0, 0));
    menu->hide();
    window.action(item)->trigger();
}

} // namespace tr::test
