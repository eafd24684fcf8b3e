#include "editor/window/main_menu_bar.h"

#include "editor/window/main_toolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tr {

namespace {

// The platform's key for a standard command; where its theme names none
// (Quit on some desktops), the key most desktops use.
QKeySequence standardKey(QKeySequence::StandardKey command, const char* fallback)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    return keys.isEmpty() ? QKeySequence(fallback) : keys.first();
}

QAction* windowItem(QMainWindow& window, const char* name)
{
    return window.findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

// A menu item standing for the window's item `source`.
QAction* mirror(QMainWindow& window, QMenu& menu, const char* source, const QString& text,
                const QKeySequence& keys = {})
{
    QAction* original = windowItem(window, source);
    auto* copy = new QAction(original->icon(), text, &window);
    copy->setObjectName(QString("Menu") + source);
    copy->setShortcut(keys);
    copy->setCheckable(original->isCheckable());
    copy->setIconVisibleInMenu(true);
    auto follow = [original, copy] {
        copy->setEnabled(original->isEnabled());
        copy->setChecked(original->isChecked());
    };
    follow();
    QObject::connect(original, &QAction::changed, copy, follow);
    // A checkable copy has toggled itself already; the original's toggle
    // then sets it to the same state.
    QObject::connect(copy, &QAction::triggered, original, [original] { original->trigger(); });
    menu.addAction(copy);
    return copy;
}

QAction* own(QMainWindow& window, QMenu& menu, const char* name, const QString& text, const QKeySequence& keys = {})
{
    auto* item = new QAction(text, &window);
    item->setObjectName(name);
    item->setShortcut(keys);
    menu.addAction(item);
    return item;
}

QMenu* menuOf(QMainWindow& window, const char* name, const QString& title)
{
    QMenu* menu = window.menuBar()->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

} // namespace

MenuBarMenus buildMenuBar(QMainWindow& window, const MainMenus& toolbar)
{
    MenuBarMenus m;
    m.file = menuOf(window, "FileMenu", "&File");
    mirror(window, *m.file, "BtnOpen", "&Open...", standardKey(QKeySequence::Open, "Ctrl+O"));
    QAction* recent = m.file->addMenu(toolbar.recentMenu);
    recent->setText("&Recent files");
    m.file->addSeparator();
    mirror(window, *m.file, "BtnSaveTGA", "&Save Texture...", standardKey(QKeySequence::Save, "Ctrl+S"));
    mirror(window, *m.file, "BtnSaveAlpha", "Save &Alpha-Channel...");
    mirror(window, *m.file, "BtnExtractTGA", "&Export all textures...");
    mirror(window, *m.file, "BtnExtractPNG", "Export all textures as &PNG...");
    mirror(window, *m.file, "BtnMassExport1", "&Mass Extract TXDs...");
    own(window, *m.file, "BtnCompactArchive", "&Compact archive");
    m.file->addSeparator();
    mirror(window, *m.file, "TBXItem1", "&Quit", standardKey(QKeySequence::Quit, "Ctrl+Q"));

    m.edit = menuOf(window, "EditMenu", "&Edit");
    mirror(window, *m.edit, "BtnUndoImport", "&Undo import", standardKey(QKeySequence::Undo, "Ctrl+Z"));
    m.edit->addSeparator();
    // Find and Replace keep their function keys, which the window itself
    // handles; the menu names the keys after a tab, as Qt draws shortcuts.
    own(window, *m.edit, "BtnFindTexture", "Find &texture...", standardKey(QKeySequence::Find, "Ctrl+F"));
    own(window, *m.edit, "MenuFind", "&Find in the directory...\tF4");
    own(window, *m.edit, "MenuFindNext", "Find &next\tF3");
    own(window, *m.edit, "MenuReplace", "&Replace in the directory...\tF5");
    m.edit->addSeparator();
    mirror(window, *m.edit, "BtnSortExt", "&Sort on extension");

    m.texture = menuOf(window, "TextureMenu", "&Texture");
    mirror(window, *m.texture, "BtnImport", "&Import...");
    mirror(window, *m.texture, "BtnImportAlpha", "Import &alpha...");
    mirror(window, *m.texture, "BtnImportFolder", "Import &folder...");
    m.texture->addSeparator();
    // The grid's context menu carries these same items.
    own(window, *m.texture, "BtnAddTexture", "Add &texture...");
    own(window, *m.texture, "BtnRemoveTexture", "&Remove");
    own(window, *m.texture, "BtnRenameTexture", "Re&name...");
    m.texture->addSeparator();
    mirror(window, *m.texture, "BtnExport", "Add to e&xport list");
    mirror(window, *m.texture, "BtnAddEdits", "Add my e&dits to the export list");
    mirror(window, *m.texture, "BtnExportShow", "Show export &window");

    m.view = menuOf(window, "ViewMenu", "&View");
    // The main view draws the colours either as stored or over checks.
    auto* drawing = new QActionGroup(&window);
    for (QAction* choice : {own(window, *m.view, "ViewColour", "&Colour"),
                            own(window, *m.view, "ViewCombined", "Colour &over alpha (checkerboard)")}) {
        choice->setCheckable(true);
        drawing->addAction(choice);
    }
    windowItem(window, "ViewColour")->setChecked(true);
    mirror(window, *m.view, "BtnAlpha", "&Alpha beside");
    // A small picture beside each row of the texture list.
    own(window, *m.view, "ViewThumbnails", "&Thumbnails")->setCheckable(true);
    m.view->addSeparator();
    mirror(window, *m.view, "BtnZoom", "&Fit Height");
    own(window, *m.view, "ViewActualSize", "Actual &size (1:1)", QKeySequence("Ctrl+0"));
    own(window, *m.view, "ViewZoomIn", "Zoom &in", standardKey(QKeySequence::ZoomIn, "Ctrl++"));
    own(window, *m.view, "ViewZoomOut", "Zoom o&ut", standardKey(QKeySequence::ZoomOut, "Ctrl+-"));
    return m;
}

} // namespace tr
