/*
 * Builds the patcher's window and turns its buttons and dropped files into work for the Patcher
 * and the undo functions. A command runs inside runCommand: those that touch game files first
 * close the target an unfinished run may have left open, then ask through userDialogs(), then
 * clear the log and start. The window passes itself as the PatchReporter, so a run's lines and
 * progress come back through the four overrides at the end. The chosen game folder, the last mod
 * and the resize tick live in QSettings and are read again when needed. The list of applied mods
 * and appliedLabels_ are filled together by refreshApplied, which commands call again after
 * changing the game or its folder.
 */
#include "patcher/patcher_window.h"

#include "desktop/command_guards.h"
#include "desktop/dropped_files.h"
#include "desktop/user_dialogs.h"
#include "io/error.h"
#include "patcher/applied_mods.h"
#include "patcher/check_dialog.h"
#include "patcher/patch_messages.h"
#include "patcher/run_summary.h"
#include "patcher/undo_run.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

namespace tr {

namespace {

// Layout of the fixed client area, in pixels.
constexpr int Margin = 8;
constexpr int ButtonHeight = 25;
// The three buttons share the top row: start, undo, exit.
constexpr int StartButtonWidth = 165;
constexpr int UndoButtonWidth = 90;
constexpr int ExitButtonWidth = 64;
// "Let textures change size" below them.
constexpr int CheckBoxTop = Margin + ButtonHeight + Margin / 2;
constexpr int CheckBoxHeight = 20;
// With the values above, CheckBoxTop is 8 + 25 + 4 = 37 and LogTop is 37 + 20 + 4 = 61.
constexpr int LogTop = CheckBoxTop + CheckBoxHeight + Margin / 2;
constexpr int ProgressHeight = 16;
// The pane of the game folder and its applied mods, right of the log.
constexpr int GamePaneWidth = 300;
constexpr int GameFolderButtonWidth = 100;
constexpr int AppliedLabelHeight = 18;
constexpr int PaneButtonWidth = 90;

// Where the window's place is kept among the user's settings.
const char* const GeometryKey = "PatcherWindow/geometry";
// The mod the window applied last, which "Undo last mod" offers first.
const char* const LastModKey = "PatcherWindow/lastMod";
// The game folder the user chose, which runs search their targets from.
const char* const GameFolderKey = "PatcherWindow/gameFolder";
// Whether "Let textures change size" is ticked.
const char* const AllowResizeKey = "PatcherWindow/allowResize";

// Drag enter and drop both ask here, so what the window accepts under the cursor and what it
// applies follow the same rule.
std::optional<QString> droppedMod(const QMimeData* data)
{
    return firstDroppedFile(data, [](const QString& path) { return hasSuffix(path, {PatcherWindow::ModSuffix}); });
}

QString qtPath(const std::filesystem::path& path) { return QFile::decodeName(path.string().c_str()); }

// encodeName is the counterpart of the decodeName in qtPath; a path taken from a dialog and shown
// again must pass through this pair to read the same.
std::filesystem::path pathOf(const QString& chosen)
{
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

// Log lines carry paths (UTF-8) and names from game and mod files
// (single-byte text); both are shown legibly.
QString shown(const std::string& text)
{
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    // The choice is made for the whole text: one invalid sequence turns all of it to Latin-1. A
    // byte E9 followed by a plain letter is not valid UTF-8, for example, so that line is read as
    // single bytes and shows an é. Plain ASCII comes out the same either way.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

} // namespace

// Every widget gets the window as its parent, so Qt deletes them with it and the raw pointers need
// no clean-up. There is no layout object: positions are worked out by hand, and a new control
// needs its own place in these sums.
PatcherWindow::PatcherWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("TForm1");
    setWindowTitle(Caption);
    start_ = new QPushButton("Seled mod and start patching", this);
    start_->setObjectName("Button1");
    connect(start_, &QPushButton::clicked, this, [this] { startRun(); });

    undo_ = new QPushButton("Undo last mod", this);
    undo_->setObjectName("UndoButton");
    connect(undo_, &QPushButton::clicked, this, [this] { undoLastModClick(); });

    exit_ = new QPushButton("Exit", this);
    exit_->setObjectName("Button2");
    connect(exit_, &QPushButton::clicked, this, [this] { exitProgram(); });

    // Each button is as wide as drawn or as its caption needs in the
    // desktop's font, whichever is more; where the three no longer fit the
    // designed width, the window grows by what is missing (its size stays
    // fixed).
    const int startWidth = std::max(StartButtonWidth, start_->sizeHint().width());
    const int undoWidth = std::max(UndoButtonWidth, undo_->sizeHint().width());
    const int exitWidth = std::max(ExitButtonWidth, exit_->sizeHint().width());
    // At the drawn widths the sum is 8 + 165 + 8 + 90 + 8 + 64 + 8 = 351, exactly ClientWidth, so
    // any caption that needs more room widens the window at once.
    const int width = std::max(ClientWidth, Margin + startWidth + Margin + undoWidth + Margin + exitWidth + Margin);
    const int paneLeft = width + Margin;
    // Three buttons and two gaps need 3 * 90 + 2 * 8 = 286 pixels, so the 300 of GamePaneWidth
    // decide. With a width of 351 the pane starts at 359 and the whole window is 667 wide.
    const int paneWidth = std::max(GamePaneWidth, 3 * PaneButtonWidth + 2 * Margin);
    setFixedSize(paneLeft + paneWidth + Margin, ClientHeight);
    start_->setGeometry(Margin, Margin, startWidth, ButtonHeight);
    undo_->setGeometry(Margin + startWidth + Margin, Margin, undoWidth, ButtonHeight);
    // Placed from the right edge of the log's part, not after the undo button; at the drawn widths
    // both give 279.
    exit_->setGeometry(width - Margin - exitWidth, Margin, exitWidth, ButtonHeight);

    resize_ = new QCheckBox("Let textures change size", this);
    resize_->setObjectName("AllowResizeBox");
    // The tick is restored before the signal is connected, so restoring it does not write the
    // setting back. That is also why the patcher is told the state directly below.
    resize_->setChecked(QSettings().value(AllowResizeKey, false).toBool());
    resize_->setGeometry(Margin, CheckBoxTop, resize_->sizeHint().width(), CheckBoxHeight);
    patcher_.setAllowResize(resize_->isChecked());
    connect(resize_, &QCheckBox::toggled, this, [this](bool on) {
        patcher_.setAllowResize(on);
        QSettings().setValue(AllowResizeKey, on);
    });

    log_ = new QPlainTextEdit(this);
    log_->setObjectName("Memo1");
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log fills what is left between the check box and the progress bar: 226 - 61 - 16 = 149
    // pixels.
    log_->setGeometry(0, LogTop, width, ClientHeight - LogTop - ProgressHeight);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("PB");
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setGeometry(0, ClientHeight - ProgressHeight, width, ProgressHeight);

    gameFolderButton_ = new QPushButton("Game folder...", this);
    gameFolderButton_->setObjectName("GameFolderButton");
    connect(gameFolderButton_, &QPushButton::clicked, this, [this] { chooseGameFolder(); });
    const int folderButtonWidth = std::max(GameFolderButtonWidth, gameFolderButton_->sizeHint().width());
    gameFolderButton_->setGeometry(paneLeft, Margin, folderButtonWidth, ButtonHeight);
    gameFolderLabel_ = new QLabel(this);
    gameFolderLabel_->setObjectName("GameFolderLabel");
    gameFolderLabel_->setGeometry(paneLeft + folderButtonWidth + Margin, Margin,
                                  paneWidth - folderButtonWidth - Margin, ButtonHeight);

    auto* appliedCaption = new QLabel("Applied mods", this);
    appliedCaption->setObjectName("AppliedModsLabel");
    appliedCaption->setGeometry(paneLeft, LogTop, paneWidth, AppliedLabelHeight);
    applied_ = new QListWidget(this);
    applied_->setObjectName("AppliedMods");
    const int listTop = LogTop + AppliedLabelHeight;
    const int buttonsTop = ClientHeight - Margin - ButtonHeight;
    // The list ends one margin above the buttons: it starts at 61 + 18 = 79, the buttons at 226 -
    // 8 - 25 = 193, which leaves 193 - 8 - 79 = 106 pixels.
    applied_->setGeometry(paneLeft, listTop, paneWidth, buttonsTop - Margin - listTop);

    check_ = new QPushButton("Check...", this);
    check_->setObjectName("CheckButton");
    connect(check_, &QPushButton::clicked, this, [this] { checkModClick(); });
    uninstall_ = new QPushButton("Uninstall", this);
    uninstall_->setObjectName("UninstallButton");
    connect(uninstall_, &QPushButton::clicked, this, [this] { uninstallSelected(); });
    uninstallAll_ = new QPushButton("Uninstall all", this);
    uninstallAll_->setObjectName("UninstallAllButton");
    connect(uninstallAll_, &QPushButton::clicked, this, [this] { uninstallAll(); });
    // Whole pixels only: (300 - 16) / 3 gives 94, and the 2 pixels left over stay free at the
    // right.
    const int paneButton = (paneWidth - 2 * Margin) / 3;
    check_->setGeometry(paneLeft, buttonsTop, paneButton, ButtonHeight);
    uninstall_->setGeometry(paneLeft + paneButton + Margin, buttonsTop, paneButton, ButtonHeight);
    uninstallAll_->setGeometry(paneLeft + 2 * (paneButton + Margin), buttonsTop, paneButton, ButtonHeight);

    setAcceptDrops(true);
    // The size is fixed; only the place is taken from the settings, and
    // without one the window stands in the middle of the screen (its file
    // dialogs open centred over it).
    if (!restoreGeometry(QSettings().value(GeometryKey).toByteArray()))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    // Has to come after the label and the list are created, since it writes to both.
    refreshApplied();
}

std::optional<std::filesystem::path> PatcherWindow::gameFolder() const
{
    // A remembered folder that is gone is passed over but not forgotten: the setting stays, and
    // counts again once the folder is back.
    const QString chosen = QSettings().value(GameFolderKey).toString();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return pathOf(chosen);
    const QString lastMod = QSettings().value(LastModKey).toString();
    if (!lastMod.isEmpty())
        return pathOf(QFileInfo(lastMod).absolutePath());
    return std::nullopt;
}

std::filesystem::path PatcherWindow::searchFolderFor(const std::filesystem::path& mod) const
{
    const QString chosen = QSettings().value(GameFolderKey).toString();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return pathOf(chosen);
    // Here the fallback is the folder of the mod at hand, while gameFolder falls back to that of
    // the mod applied last. applyChosen stores its mod as the last one before it runs, so after a
    // run the list shows the folder that run searched.
    return searchFolderOf(mod);
}

void PatcherWindow::refreshApplied()
{
    const std::optional<std::filesystem::path> folder = gameFolder();
    gameFolderLabel_->setText(folder ? qtPath(*folder) : QString());
    gameFolderLabel_->setToolTip(gameFolderLabel_->text());
    // Both are emptied before the early return, so without a folder no label is left behind that a
    // row number could still reach.
    applied_->clear();
    appliedLabels_.clear();
    if (!folder)
        return;
    const AppliedState state = appliedMods(*folder);
    for (const AppliedMod& mod : state.mods) {
        QString row = shown(appliedRow(mod));
        row.replace('\t', "  ");
        applied_->addItem(row);
        applied_->item(applied_->count() - 1)->setToolTip(row); // a long row is cut at the list's edge
        // Pushed in step with addItem: uninstallSelected uses the row number as the index here, so
        // sorting or filtering the list alone would uninstall the wrong mod.
        appliedLabels_.push_back(mod.label);
    }
}

void PatcherWindow::chooseGameFolder()
{
    runCommand(this, [this] {
        const std::optional<std::filesystem::path> folder = gameFolder();
        const std::optional<QString> chosen =
            userDialogs().chooseFolder(this, "Game folder", folder ? qtPath(*folder) : QString());
        if (!chosen)
            return;
        // Stored as an absolute path, so a later change of the working directory does not make it
        // mean another folder.
        QSettings().setValue(GameFolderKey, QFileInfo(*chosen).absoluteFilePath());
        refreshApplied();
    });
}

void PatcherWindow::checkModClick()
{
    runCommand(this, [this] {
        // Puts the writes an unfinished run still holds into the files and lets go of its lock on
        // the data file before the check looks at the game. This happens even when the user then
        // cancels the dialog.
        patcher_.closeTarget(*this);
        FileRequest request;
        request.title = "Check";
        request.filter = ModFilter;
        request.defaultSuffix = ModSuffix;
        const std::optional<QString> chosen = userDialogs().openFile(this, request);
        if (!chosen)
            return;
        log_->clear();
        const std::filesystem::path mod = pathOf(*chosen);
        // The dialog gets the same search folder and resize setting a run would use, so its
        // verdicts match what "Apply" then does.
        CheckDialog dialog(mod, searchFolderFor(mod), resize_->isChecked(), this);
        const int result = userDialogs().execDialog(dialog);
        // The log keeps the check's lines, as --check prints them, once the dialog is gone.
        for (const std::string& line : dialog.lines())
            logLine(line);
        setProgressPosition(0);
        // Thrown only after the lines are logged, so what was found before the failure stays
        // readable; it also keeps a failed check from going on to apply the mod.
        if (!dialog.failure().empty())
            throw Error(dialog.failure());
        // applyChosen clears the log, so the check's lines remain only when the mod is not
        // applied.
        if (result == QDialog::Accepted)
            applyChosen(mod);
    });
}

void PatcherWindow::uninstallSelected()
{
    runCommand(this, [this] {
        patcher_.closeTarget(*this);
        const int row = applied_->currentRow();
        const std::optional<std::filesystem::path> folder = gameFolder();
        // currentRow is -1 when nothing is selected; the test against the label count keeps the
        // index below in range.
        if (row < 0 || size_t(row) >= appliedLabels_.size() || !folder) {
            userDialogs().message(this, "Select a mod in \"Applied mods\" first.");
            return;
        }
        HourglassCursor hourglass;
        log_->clear();
        undoAppliedMod(appliedLabels_[size_t(row)], *folder, *this);
        // Only after the undo is done, because this clears the vector that holds the label passed
        // to it.
        refreshApplied();
    });
}

void PatcherWindow::uninstallAll()
{
    runCommand(this, [this] {
        patcher_.closeTarget(*this);
        const std::optional<std::filesystem::path> folder = gameFolder();
        // With nothing to take back the command ends without a question and leaves the log as it
        // was.
        if (!folder || appliedLabels_.empty())
            return;
        if (!userDialogs().confirm(this, "Take back every mod applied to the game in " + qtPath(*folder) +
                                             "? The editor's imports stay."))
            return;
        // Set only once the question is answered, so the confirmation does not come up under the
        // waiting cursor.
        HourglassCursor hourglass;
        log_->clear();
        undoAllMods(*folder, *this);
        refreshApplied();
    });
}

void PatcherWindow::startRun()
{
    runCommand(this, [this] {
        patcher_.closeTarget(*this);
        FileRequest request;
        request.title = "Open";
        request.filter = ModFilter;
        request.defaultSuffix = ModSuffix;
        const std::optional<QString> chosen = userDialogs().openFile(this, request);
        if (!chosen)
            return;
        applyChosen(pathOf(*chosen));
    });
}

// close() goes through closeEvent, so leaving by this button remembers the window's place too.
void PatcherWindow::exitProgram() { close(); }

void PatcherWindow::undoLastModClick()
{
    runCommand(this, [this] {
        patcher_.closeTarget(*this);
        FileRequest request;
        request.title = "Undo last mod";
        request.filter = ModFilter;
        request.defaultSuffix = ModSuffix;
        const QString lastMod = QSettings().value(LastModKey).toString();
        // A last mod that was moved or deleted is not proposed; the same test fails for the empty
        // string of a first start.
        if (QFileInfo::exists(lastMod))
            request.proposedPath = lastMod;
        const std::optional<QString> chosen = userDialogs().openFile(this, request);
        if (!chosen)
            return;
        HourglassCursor hourglass;
        log_->clear();
        const std::filesystem::path mod(QFile::encodeName(*chosen).toStdString());
        undoMod(mod, searchFolderFor(mod), *this);
        refreshApplied();
    });
}

void PatcherWindow::applyChosen(const std::filesystem::path& mod)
{
    runCommand(this, [&] {
        // A run that did not reach its end may have left a target open.
        patcher_.closeTarget(*this);
        HourglassCursor hourglass;
        log_->clear();
        // Stored before the run, not after: a run ended by an error keeps the items written by
        // then, and "Undo last mod" should offer that mod as well.
        QSettings().setValue(LastModKey, QFileInfo(QFile::decodeName(mod.string().c_str())).absoluteFilePath());
        const std::filesystem::path folder = searchFolderFor(mod);
        const PatchOutcome outcome = patcher_.applyMod(mod, folder, *this);
        for (const std::string& line : closingLines(outcome, folder, PatchMessage::ChooseInWindow))
            logLine(line);
        refreshApplied();
    });
}

void PatcherWindow::applyLater(const std::filesystem::path& mod)
{
    // The path is captured by value because the caller's is gone when the timer fires; dropEvent
    // passes a temporary. With the window as context, Qt drops the call if the window is destroyed
    // first.
    QTimer::singleShot(0, this, [this, mod] { applyChosen(mod); });
}

void PatcherWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here Qt does not deliver the drop, so other files are turned away while
    // still being dragged.
    if (droppedMod(event->mimeData()))
        event->acceptProposedAction();
}

void PatcherWindow::dropEvent(QDropEvent* event)
{
    const std::optional<QString> mod = droppedMod(event->mimeData());
    if (!mod) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    applyLater(pathOf(*mod));
}

void PatcherWindow::closeEvent(QCloseEvent* event)
{
    QSettings().setValue(GeometryKey, saveGeometry());
    QWidget::closeEvent(event);
}

void PatcherWindow::logLine(const std::string& line) { log_->appendPlainText(shown(line)); }

void PatcherWindow::appendToLastLine(const std::string& text)
{
    // appendPlainText would start a new paragraph, so the text goes in at the document's end: " -
    // OK!" lands on the line logged before it. The cursor is a separate one, which leaves the
    // user's selection alone, and read-only bars only the user's typing.
    QTextCursor end(log_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown(text));
    // Inserting through a separate cursor does not scroll the view, so it is moved to the bottom
    // by hand.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

// With a maximum of 0 Qt shows a moving busy bar instead of an empty one.
void PatcherWindow::setProgressRange(int maximum) { progress_->setRange(0, maximum); }

// QProgressBar ignores a value outside its range, so a run has to set the range before it reports
// positions.
void PatcherWindow::setProgressPosition(int position) { progress_->setValue(position); }

} // namespace tr
