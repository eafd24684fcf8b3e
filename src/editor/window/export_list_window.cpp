#include "editor/window/export_list_window.h"

#include "desktop/command_guards.h"
#include "desktop/user_dialogs.h"
#include "desktop/window_place.h"
#include "editor/window/data_grid.h"
#include "editor/core/export_list_file.h"
#include "editor/window/main_window.h"
#include "editor/core/mod_creation.h"
#include "editor/window/toolbar_pictures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QKeyEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tr {

namespace {

// Size of the window when first shown, in pixels.
constexpr int StartWidth = 420;
constexpr int StartHeight = 300;
// Edge of a toolbar picture, in pixels.
constexpr int PictureSize = 16;

RecordTableModel::Column column(FieldId field, const char* title, int width)
{
    return {QString::fromLatin1(field.name.data(), qsizetype(field.name.size())), title, width};
}

std::filesystem::path pathOf(const QString& chosen)
{
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

// Where the window remembers its place among the user's settings.
const char* const GeometryKey = "ExportListWindow/geometry";
// Room between the main window and this one, in pixels.
constexpr int Gap = 8;

QRect screenOf(const QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QPoint placeBeside(const QRect& main, const QSize& size, const QRect& screen)
{
    // Right of the main window where it fits, else left of it, else against
    // the screen's right edge; always inside the screen where it fits there.
    QPoint at(main.right() + 1 + Gap, main.top());
    if (!screen.isEmpty() && at.x() + size.width() > screen.right() + 1) {
        at.setX(main.left() - Gap - size.width());
        if (at.x() < screen.left())
            at.setX(screen.right() + 1 - size.width());
    }
    if (!screen.isEmpty()) {
        at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
        at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

QString modWrittenLine(int textures, qint64 bytes, const QString& path)
{
    return QString("Mod written: %1 %2, %3, %4")
        .arg(textures)
        .arg(textures == 1 ? "texture" : "textures")
        .arg(QLocale::c().formattedDataSize(bytes, 1))
        .arg(QDir::toNativeSeparators(path));
}

namespace {

} // namespace

ExportListWindow::ExportListWindow(MainWindow& mainWindow)
    : QWidget(&mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), main_(mainWindow),
      ex_(makeExportTable())
{
    setObjectName("TFormExport");
    setWindowTitle(Caption);
    resize(StartWidth, StartHeight);

    // The component keeps its defaults: no key, no handlers.
    compress_.Key = 0;

    buildToolbar();
    grid_ = new DataGrid(ex_, {column(ExportField::Pos, "Pos", 40), column(ExportField::IMGName, "IMG/TXD", 110),
                               column(ExportField::TXDName, "TXD", 110),
                               column(ExportField::ImageName, "Texture", 110)});
    grid_->setObjectName("MDBGrid");
    grid_->runner = [this](const std::function<void()>& step) { run(step); };
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);

    progress_ = new QProgressBar;
    progress_->setObjectName("ProgressBar");
    progress_->setFormat("%v of %m");
    status_ = new QLabel;
    status_->setObjectName("StatusLine");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Both share one slot under the grid, so showing the bar during a run
    // takes no row from the grid.
    foot_ = new QStackedWidget;
    foot_->addWidget(status_);
    foot_->addWidget(progress_);
    foot_->setFixedHeight(std::max(status_->sizeHint().height(), progress_->sizeHint().height()));
    progress_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(grid_, 1);
    layout->addWidget(foot_);

    ex_.afterPost = [this] { ExAfterPost(); };
    ex_.afterDelete = [this] { ExAfterDelete(); };
    ex_.afterCancel = [this] { ExAfterDelete(); };
}

ExportListWindow::~ExportListWindow()
{
    ex_.afterPost = nullptr;
    ex_.afterDelete = nullptr;
    ex_.afterCancel = nullptr;
}

void ExportListWindow::buildToolbar()
{
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("TBXToolbar1");
    toolbar_->setIconSize(QSize(PictureSize, PictureSize));
    auto item = [this](const char* name, const char* text, Picture picture, bool withText,
                       void (ExportListWindow::*handler)()) {
        auto* action = new QAction(toolbarPicture(picture), text, this);
        action->setObjectName(name);
        toolbar_->addAction(action);
        if (withText)
            static_cast<QToolButton*>(toolbar_->widgetForAction(action))
                ->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(action, &QAction::triggered, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
        return action;
    };
    item("TBXItem1", "Hide", Picture::ArrowBack, true, &ExportListWindow::hideWindow);
    item("BtnDelItem", "Delete item", Picture::PageRedCross, false, &ExportListWindow::BtnDelItemClick);
    toolbar_->addSeparator();
    item("TBXItem2", "Load List", Picture::FolderOpenArrow, true, &ExportListWindow::loadList);
    item("BtnSaveList", "Save List", Picture::Floppy, true, &ExportListWindow::BtnSaveListClick)->setEnabled(false);
    toolbar_->addSeparator();
    item("BtnExportPatch", "Create Mod", Picture::PageTickedList, true, &ExportListWindow::BtnExportPatchClick)
        ->setEnabled(false);
}

QAction* ExportListWindow::action(const char* name) const
{
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void ExportListWindow::run(const std::function<void()>& command) { runCommand(this, command); }

FileRequest ExportListWindow::modSaveDialog()
{
    FileRequest request;
    request.title = "Create Mod";
    request.filter = "GTA3 Texture Mods (*.GTA3_Mod)";
    request.defaultSuffix = "GTA3_Mod";
    request.confirmOverwrite = true;
    return request;
}

FileRequest ExportListWindow::listSaveDialog()
{
    FileRequest request;
    request.title = "Save List";
    request.filter = "Text Files (*.txt)";
    request.defaultSuffix = "txt";
    request.confirmOverwrite = true;
    return request;
}

FileRequest ExportListWindow::listOpenDialog()
{
    FileRequest request;
    request.title = "Load List";
    request.filter = "Text Files (*.txt)";
    request.defaultSuffix = "txt";
    return request;
}

// ------------------------------------------------------ showing and hiding

void ExportListWindow::showEvent(QShowEvent* event)
{
    if (!placed_) {
        // The place the user gave it in an earlier run, or beside the main
        // window so the grids and the preview stay in sight; later showings
        // keep where it is now.
        if (!restoreGeometry(QSettings().value(GeometryKey).toByteArray()))
            move(placeBeside(expectedFrame(main_), expectedFrame(*this).size(), screenOf(main_)));
        keepInsideScreen(*this);
        placed_ = true;
    }
    QWidget::showEvent(event);
    main_.setExportWindowShown(true);
    action("BtnExportPatch")->setEnabled(!ex_.isEmpty());
    action("BtnSaveList")->setEnabled(!ex_.isEmpty());
}

void ExportListWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    QSettings().setValue(GeometryKey, saveGeometry());
    // "Hide", the main window's item and a close by the window's frame all
    // end here; a hide the system makes on its own (minimising) does not.
    if (!event->spontaneous())
        main_.setExportWindowShown(false);
}

void ExportListWindow::hideWindow() { close(); }

// ---------------------------------------------------------------- items

void ExportListWindow::addTexture(ExportItem item)
{
    if (!isVisible())
        show();
    item.pos = nextItemNumber(ex_);
    if (!ex_.isEmpty())
        ex_.setCurrent(ex_.count() - 1);
    ex_.append();
    setExportFields(ex_, item);
    action("BtnSaveList")->setEnabled(true);
    ex_.post();
}

// A line about the mod written last no longer speaks for a changed list.
void ExportListWindow::ExAfterPost()
{
    action("BtnExportPatch")->setEnabled(!ex_.isEmpty());
    status_->clear();
}

void ExportListWindow::ExAfterDelete()
{
    action("BtnExportPatch")->setEnabled(!ex_.isEmpty());
    status_->clear();
}

void ExportListWindow::saveListFollowsRows() { action("BtnSaveList")->setEnabled(!ex_.isEmpty()); }

void ExportListWindow::BtnDelItemClick()
{
    if (!ex_.isEmpty())
        ex_.deleteCurrent();
    saveListFollowsRows();
}

void ExportListWindow::MDBGridKeyDown(int key)
{
    if (ex_.isEmpty())
        return;
    if (key == Qt::Key_Delete)
        ex_.deleteCurrent();
    saveListFollowsRows();
}

bool ExportListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        run([this, key] { MDBGridKeyDown(key); });
        return key == Qt::Key_Delete; // other keys still move the grid's row
    }
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        run([this] { MDBGridDblClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ExportListWindow::MDBGridDblClick()
{
    if (ex_.isEmpty() || ex_.current() < 0)
        return;
    const ExportItem item = exportItemAt(ex_, ex_.current());
    main_.jumpToTexture(item.imgNameDir, item.txdName, item.imageName);
}

// ------------------------------------------------------------ list files

void ExportListWindow::BtnSaveListClick()
{
    const std::optional<QString> chosen = userDialogs().saveFile(this, listSaveDialog());
    if (!chosen)
        return;
    HourglassCursor hourglass;
    saveExportList(pathOf(*chosen), ex_);
}

void ExportListWindow::loadList()
{
    const std::optional<QString> chosen = userDialogs().openFile(this, listOpenDialog());
    if (!chosen)
        return;
    HourglassCursor hourglass;
    // "Create Mod" follows every posted row; an empty file posts none, so
    // it is set once more at the end.
    AtScopeEnd createModFollowsRows([this] { ExAfterPost(); });
    TableSuspend suspended(ex_);
    loadExportList(pathOf(*chosen), ex_);
}

// ------------------------------------------------------------ Create Mod

void ExportListWindow::BtnExportPatchClick()
{
    if (ex_.isEmpty())
        return;
    const std::optional<QString> chosen = userDialogs().saveFile(this, modSaveDialog());
    if (!chosen)
        return;
    HourglassCursor hourglass;
    TableSuspend suspended(ex_);
    progress_->setRange(0, ex_.count());
    progress_->setValue(0);
    progress_->show();
    foot_->setCurrentWidget(progress_);
    AtScopeEnd progressGone([this] {
        progress_->hide();
        foot_->setCurrentWidget(status_);
    });
    status_->clear();
    const std::filesystem::path target = pathOf(*chosen);
    const int textures = ex_.count();
    createMod(compress_, exportItemsOf(ex_), target, [this](int done, int total) {
        progress_->setRange(0, total);
        progress_->setValue(done);
        // Paint the bar and answer the system; the user's input waits
        // until the mod is written.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    status_->setText(modWrittenLine(textures, QFileInfo(*chosen).size(), *chosen));
}

} // namespace tr
