#pragma once
// The export list window (object name "TFormExport", caption "Export List"):
// a tool window over the main window holding the export list `Ex` in the
// grid "MDBGrid", with a toolbar to hide the window, delete an item, load
// and save the list file and write a texture mod ("Create Mod"). The main
// window adds items ("Add to export list") and shows or hides it; its
// "Show export window" check mark follows the window's visibility, however
// the window is shown or closed.
//
// The work is done by plain functions (export_item, export_list_file,
// mod_creation); the window asks the user through userDialogs() and runs
// every command inside runCommand, whose guards put the cursor, the table
// views and the main window's lock back however it ends.
#include "container/archive_component.h"
#include "editor/core/export_item.h"
#include "table/record_table.h"

#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolBar;

namespace tr {

class DataGrid;
class MainWindow;
struct FileRequest;

// Where the export window first opens: beside the main window (right of
// it, else left), inside the screen.
QPoint placeBeside(const QRect& main, const QSize& size, const QRect& screen);

// The status line after "Create Mod": "Mod written: N textures, SIZE, PATH"
// ("1 texture" for one).
QString modWrittenLine(int textures, qint64 bytes, const QString& path);

class ExportListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ExportListWindow(MainWindow& mainWindow);
    ~ExportListWindow() override;

    static constexpr const char* Caption = "Export List";

    RecordTable& Ex() { return ex_; }
    DataGrid* grid() const { return grid_; }
    QToolBar* toolbar() const { return toolbar_; }
    // Shown while "Create Mod" runs: textures written of all.
    QProgressBar* progressBar() const { return progress_; }
    // The line under the grid: what the last "Create Mod" wrote.
    QLabel* statusLine() const { return status_; }
    QAction* action(const char* name) const;

    // The three file dialogs: the mod ("SD") and the list file ("sdL" to
    // save, "odL" to load).
    static FileRequest modSaveDialog();
    static FileRequest listSaveDialog();
    static FileRequest listOpenDialog();

    // "Add to export list": shows the window when hidden and appends the
    // item under the next item number.
    void addTexture(ExportItem item);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void run(const std::function<void()>& command);

    // "Hide" (the design's TBXItem1Click).
    void hideWindow();
    void BtnDelItemClick();
    void MDBGridKeyDown(int key);
    void MDBGridDblClick();
    void BtnSaveListClick();
    // "Load List" (the design's TBXItem2Click).
    void loadList();
    void BtnExportPatchClick();
    void ExAfterPost();
    void ExAfterDelete();
    void saveListFollowsRows();

    MainWindow& main_;
    RecordTable ex_;
    ArchiveComponent compress_;
    QToolBar* toolbar_ = nullptr;
    DataGrid* grid_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QStackedWidget* foot_ = nullptr; // the status line, or the progress bar during "Create Mod"
    bool placed_ = false;
};

} // namespace tr
