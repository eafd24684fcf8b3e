#pragma once
// The main window's toolbar (the menu bar mirrors its items, see
// main_menu_bar) and the popup menu of its directory grid: which items
// there are, in which order, with which captions, hints, pictures and start
// states. Every item is a QAction
// named after its designer name (BtnOpen, BtnSaveTGA, ...) and owned by the
// window; the window connects each one to its command by that name, so
// nothing here knows what an item does.
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace tr {

// Height of the dock the toolbar sits in, in pixels.
constexpr int DockHeight = 26;

struct MainMenus {
    QToolBar* toolbar = nullptr;          // "TBXToolbar1"
    QToolButton* exportButton = nullptr;  // "TBXSubmenuItem1": the drop-down of the export commands
    QMenu* exportMenu = nullptr;
    QToolButton* importButton = nullptr;  // "TBXSubmenuItem2": the "Import" drop-down
    QMenu* importMenu = nullptr;
    QMenu* directoryMenu = nullptr;       // "PopUpDir"
    QMenu* recentMenu = nullptr;          // "RecentFiles": the drop-down beside Open
};

// Builds the toolbar into the window and the directory popup beside it.
MainMenus buildMainMenus(QMainWindow& window);

} // namespace tr
