#pragma once
// The main window's menu bar: File, Edit, Texture and View, with mnemonics
// and the platform's standard shortcuts. Most of its items stand for a
// toolbar or drop-down item: each is a mirror named "Menu" + that item's
// name, which follows its item's enabled and checked state and triggers it,
// so a command has one item the window connects and one state to keep
// while the menus carry captions of their own ("&Open...", "Save &Texture").
// The items of the menu bar alone (the view choices, Find texture) are
// named here and connected by the window, as the toolbar's are.
class QMainWindow;
class QMenu;

namespace tr {

struct MainMenus;

struct MenuBarMenus {
    QMenu* file = nullptr;    // "FileMenu"
    QMenu* edit = nullptr;    // "EditMenu"
    QMenu* texture = nullptr; // "TextureMenu"
    QMenu* view = nullptr;    // "ViewMenu"
};

// Builds the menu bar into the window; the toolbar's items must exist.
MenuBarMenus buildMenuBar(QMainWindow& window, const MainMenus& toolbar);

} // namespace tr
