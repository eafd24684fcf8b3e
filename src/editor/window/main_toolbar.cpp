/*
 * Builds the toolbar, its drop-down menus and the directory grid's popup as plain Qt objects, and
 * returns pointers to the ones the window needs again. Commands are created through one helper
 * that makes each a direct child of the window under a fixed object name. MainWindow looks them up
 * by that name to connect, enable and check them, so this has to run before the menu bar and the
 * layout are built. The states set here are only starting values, which the window changes as
 * selection and settings change.
 */
#include "editor/window/main_toolbar.h"

#include "editor/window/toolbar_pictures.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace tr {

namespace {

// Edge of a toolbar picture, in pixels.
constexpr int PictureSize = 16;

// Unchecked also means checkable and enabled; Hidden also means disabled.
enum class Start { Enabled, Disabled, Unchecked, Hidden };

// The window must be the direct parent: MainWindow::action searches direct children only, so an
// action parented to a menu or the bar would not be found. Names must be unique for the same
// reason.
QAction* item(QMainWindow& window, const char* name, const QString& text, Picture picture, Start start)
{
    auto* action = new QAction(toolbarPicture(picture), text, &window);
    action->setObjectName(name);
    action->setIconVisibleInMenu(true);
    switch (start) {
    case Start::Enabled:
        break;
    case Start::Disabled:
        action->setEnabled(false);
        break;
    case Start::Unchecked:
        action->setCheckable(true);
        break;
    // An explicitly disabled action ignores trigger(), so the keys go round it:
    // MainWindow::FormKeyDown calls the commands itself.
    case Start::Hidden:
        action->setVisible(false);
        action->setEnabled(false);
        break;
    }
    return action;
}

// Items that show their caption beside the picture on the toolbar itself.
void addWithText(QToolBar& bar, QAction* action)
{
    bar.addAction(action);
    // The bar creates the button while adding the action, so the lookup must come second. The cast
    // holds because a plain QAction gets a QToolButton.
    static_cast<QToolButton*>(bar.widgetForAction(action))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// Returns the button and hands the new menu back through the reference. The menu is parented to
// the window because setMenu does not take ownership.
QToolButton* dropDown(QMainWindow& window, QToolBar& bar, const char* name, const char* menuName, QMenu*& menu)
{
    menu = new QMenu(&window);
    menu->setObjectName(menuName);
    auto* button = new QToolButton(&window);
    button->setObjectName(name);
    button->setMenu(menu);
    // The button has no command of its own, so a click anywhere on it opens the menu.
    button->setPopupMode(QToolButton::InstantPopup);
    bar.addWidget(button);
    return button;
}

} // namespace

MainMenus buildMainMenus(QMainWindow& window)
{
    MainMenus m;
    m.toolbar = new QToolBar("GTX Toolbar", &window);
    QToolBar& bar = *m.toolbar;
    bar.setObjectName("TBXToolbar1");
    bar.setMovable(false);
    bar.setFloatable(false);
    bar.setMinimumHeight(DockHeight);
    bar.setIconSize(QSize(PictureSize, PictureSize));
    // Qt offers this action in the main window's context menu; disabled, it cannot be used to hide
    // the toolbar.
    bar.toggleViewAction()->setEnabled(false);
    window.addToolBar(Qt::TopToolBarArea, m.toolbar);

    bar.addAction(item(window, "TBXItem1", "Exit", Picture::RedCross, Start::Enabled));
    QAction* open = item(window, "BtnOpen", "Open", Picture::FolderOpenArrow, Start::Enabled);
    bar.addAction(open);
    // The files opened last hang under Open's arrow; a click on Open itself
    // still opens the dialog at once.
    m.recentMenu = new QMenu(&window);
    // Stays empty here; the window fills it each time it is about to show.
    m.recentMenu->setObjectName("RecentFiles");
    auto* openButton = static_cast<QToolButton*>(bar.widgetForAction(open));
    openButton->setMenu(m.recentMenu);
    openButton->setPopupMode(QToolButton::MenuButtonPopup);

    m.exportButton = dropDown(window, bar, "TBXSubmenuItem1", "TBXSubmenuItem1Menu", m.exportMenu);
    m.exportButton->setIcon(toolbarPicture(Picture::Floppy));
    // A picture alone on the bar, so its tooltip names what it holds.
    m.exportButton->setText("Save");
    m.exportButton->setToolTip("Save the texture or its alpha channel, or extract dictionaries");
    m.exportMenu->addActions({item(window, "BtnSaveTGA", "Save Texture", Picture::Floppy, Start::Disabled),
                              item(window, "BtnSaveAlpha", "Save Alpha-Channel", Picture::Floppy, Start::Disabled),
                              item(window, "BtnMassExport1", "Mass Extract TXDs", Picture::Floppy, Start::Disabled)});

    // Find and Replace are reached only by their keys.
    QAction* find = item(window, "BtnFind", "Find (F3/F4)", Picture::PageMagnifier, Start::Hidden);
    // Replaces the picture given at creation, which Replace keeps.
    find->setIcon(findPicture());
    bar.addAction(find);
    bar.addAction(item(window, "BtnReplace", "Replace (F5)", Picture::PageMagnifier, Start::Hidden));
    bar.addSeparator();
    bar.addSeparator();

    addWithText(bar, item(window, "BtnZoom", "Fit Height", Picture::Magnifier, Start::Unchecked));
    addWithText(bar, item(window, "BtnAlpha", "Show alpha", Picture::Magnifier, Start::Unchecked));
    bar.addSeparator();

    m.importButton = dropDown(window, bar, "TBXSubmenuItem2", "TBXSubmenuItem2Menu", m.importMenu);
    m.importButton->setText("Import");
    m.importButton->setIcon(toolbarPicture(Picture::ArrowForward));
    m.importButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The second caption is temporary: MainWindow::QueryTXDAfterScroll sets "Import Texture+Alpha"
    // for a texture of 8 bits and "Import Alpha" for others.
    m.importMenu->addActions(
        {item(window, "BtnImport", "Import Texture", Picture::FolderOpenArrow, Start::Disabled),
         item(window, "BtnImportAlpha", "Import Texture + Alpha", Picture::FolderOpenArrow, Start::Disabled)});
    m.importMenu->addAction(item(window, "BtnImportFolder", "Import folder...", Picture::FolderOpenArrow, Start::Disabled));
    m.importMenu->addSeparator();
    m.importMenu->addAction(item(window, "BtnUndoImport", "Undo import", Picture::ArrowBack, Start::Disabled));
    m.importMenu->addAction(
        item(window, "BtnAddEdits", "Add my edits to the export list", Picture::PageTickedList, Start::Disabled));

    // Also a position mark: buildLayout inserts the mip level box in front of this item.
    addWithText(bar, item(window, "BtnExport", "Add to export list", Picture::PageTickedList, Start::Disabled));
    addWithText(bar, item(window, "BtnExportShow", "Show export window", Picture::PageTickedList, Start::Unchecked));

    // No button opens this menu; the window pops it up at the mouse over the directory grid.
    m.directoryMenu = new QMenu(&window);
    m.directoryMenu->setObjectName("PopUpDir");
    // BtnMassExport runs the same command as BtnMassExport1 in the export drop-down, but needs its
    // own name to be found separately.
    m.directoryMenu->addActions(
        {item(window, "BtnSortExt", "Sort on extension", Picture::DiscDown, Start::Disabled),
         item(window, "BtnExportSingle", "Extract", Picture::Floppy, Start::Disabled),
         item(window, "BtnMassExport", "Mass Extract TXDs", Picture::Floppy, Start::Disabled),
         item(window, "BtnExtractTGA", "Export all textures", Picture::Floppy, Start::Disabled),
         item(window, "BtnExtractPNG", "Export all textures as PNG", Picture::Floppy, Start::Disabled)});
    return m;
}

} // namespace tr
