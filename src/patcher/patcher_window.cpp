#include "patcher/patcher_window.h"

#include "desktop/command_guards.h"
#include "desktop/dropped_files.h"
#include "desktop/user_dialogs.h"
#include "patcher/undo_run.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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
constexpr int LogTop = CheckBoxTop + CheckBoxHeight + Margin / 2;
constexpr int ProgressHeight = 16;

// Where the window's place is kept among the user's settings.
const char* const GeometryKey = "PatcherWindow/geometry";
// The mod the window applied last, which "Undo last mod" offers first.
const char* const LastModKey = "PatcherWindow/lastMod";
// Whether "Let textures change size" is ticked.
const char* const AllowResizeKey = "PatcherWindow/allowResize";

std::optional<QString> droppedMod(const QMimeData* data)
{
    return firstDroppedFile(data, [](const QString& path) { return hasSuffix(path, {PatcherWindow::ModSuffix}); });
}

std::filesystem::path pathOf(const QString& chosen)
{
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

// Log lines carry paths (UTF-8) and names from game and mod files
// (single-byte text); both are shown legibly.
QString shown(const std::string& text)
{
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

} // namespace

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
    const int width = std::max(ClientWidth, Margin + startWidth + Margin + undoWidth + Margin + exitWidth + Margin);
    setFixedSize(width, ClientHeight);
    start_->setGeometry(Margin, Margin, startWidth, ButtonHeight);
    undo_->setGeometry(Margin + startWidth + Margin, Margin, undoWidth, ButtonHeight);
    exit_->setGeometry(width - Margin - exitWidth, Margin, exitWidth, ButtonHeight);

    resize_ = new QCheckBox("Let textures change size", this);
    resize_->setObjectName("AllowResizeBox");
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
    log_->setGeometry(0, LogTop, width, ClientHeight - LogTop - ProgressHeight);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("PB");
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setGeometry(0, ClientHeight - ProgressHeight, width, ProgressHeight);

    setAcceptDrops(true);
    // The size is fixed; only the place is taken from the settings, and
    // without one the window stands in the middle of the screen (its file
    // dialogs open centred over it).
    if (!restoreGeometry(QSettings().value(GeometryKey).toByteArray()))
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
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
        if (QFileInfo::exists(lastMod))
            request.proposedPath = lastMod;
        const std::optional<QString> chosen = userDialogs().openFile(this, request);
        if (!chosen)
            return;
        HourglassCursor hourglass;
        log_->clear();
        const std::filesystem::path mod(QFile::encodeName(*chosen).toStdString());
        undoMod(mod, searchFolderOf(mod), *this);
    });
}

void PatcherWindow::applyChosen(const std::filesystem::path& mod)
{
    runCommand(this, [&] {
        // A run that did not reach its end may have left a target open.
        patcher_.closeTarget(*this);
        HourglassCursor hourglass;
        log_->clear();
        QSettings().setValue(LastModKey, QFileInfo(QFile::decodeName(mod.string().c_str())).absoluteFilePath());
        patcher_.applyMod(mod, searchFolderOf(mod), *this);
    });
}

void PatcherWindow::applyLater(const std::filesystem::path& mod)
{
    QTimer::singleShot(0, this, [this, mod] { applyChosen(mod); });
}

void PatcherWindow::dragEnterEvent(QDragEnterEvent* event)
{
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
    QTextCursor end(log_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown(text));
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void PatcherWindow::setProgressRange(int maximum) { progress_->setRange(0, maximum); }

void PatcherWindow::setProgressPosition(int position) { progress_->setValue(position); }

} // namespace tr
