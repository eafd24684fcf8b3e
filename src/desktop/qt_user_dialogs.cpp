/*
 * Puts the program's questions on screen through Qt and turns a cancelled file, folder or text
 * dialog into an empty optional. Open and save share one routine that differs by accept mode; it
 * and the folder chooser read and update the same remembered folder, which changes on success
 * alone. Message, error and confirm boxes go through one helper that keeps the title whole.
 * Callers reach all this through userDialogs(), which hands out the installed implementation or
 * else one static instance, so the remembered folder lasts as long as the process.
 */
#include "desktop/qt_user_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace tr {

namespace {

// Not owned: whoever installs an implementation keeps it alive until it is replaced or set back to
// null.
UserDialogs* installed = nullptr;
QString programTitle;

// Room a title bar takes beside its title (its buttons and margins), in pixels.
constexpr int TitleBarAllowance = 120;

int showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, applicationTitle(), text, buttons, parent);
    // A short message would give a box narrower than its title, which the
    // window manager then cuts; a spacer across the box keeps the title whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // A title 200 pixels wide asks for 320, whatever the length of the text.
        const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + TitleBarAllowance;
        // A new last row spanning every column: it adds width but no height of its own, and the
        // grid takes ownership of it.
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    return box.exec();
}

} // namespace

std::optional<QString> QtUserDialogs::runFileDialog(QWidget* parent, const FileRequest& request,
                                                    QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, request.title, QString(), request.filter);
    dialog.setAcceptMode(mode);
    // Opening insists on a file that exists; saving must also take a name that is new.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A full path such as "/mods/wood.tga" brings its own folder and overrides the remembered one;
    // a bare "wood.tga" is proposed inside it.
    const bool proposedWithFolder = !request.proposedPath.isEmpty() && !QFileInfo(request.proposedPath).isRelative();
    if (!lastFolder_.isEmpty() && !proposedWithFolder)
        dialog.setDirectory(lastFolder_);
    // Comes after setDirectory, because a bare name is taken relative to the folder the dialog
    // then shows.
    if (!request.proposedPath.isEmpty())
        dialog.selectFile(request.proposedPath);
    if (request.picturePreview) {
        // The pane needs Qt's own dialog, whose layout it joins.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The pane comes on top of the width the file list needs, so the
        // list keeps its columns whole.
        const int listWidth = dialog.sizeHint().width();
        auto* pane = new PicturePreviewPane(request.picturePreview, &dialog);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
        dialog.resize(std::max(dialog.width(), listWidth + pane->sizeHint().width()), dialog.height());
        QObject::connect(&dialog, &QFileDialog::currentChanged, pane, &PicturePreviewPane::showFile);
    }
    // In Qt's own dialog sizes, types and dates are short: shown whole, the
    // name takes the rest (a size cut to "652...tes" tells nothing).
    if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
        // Otherwise the header would also stretch its last column and take room from the name.
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < list->header()->count(); ++column)
            list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    // Reached after an accepted choice only, so cancelling leaves the remembered folder as it was.
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

std::optional<QString> QtUserDialogs::openFile(QWidget* parent, const FileRequest& request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtUserDialogs::saveFile(QWidget* parent, const FileRequest& request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

FolderChooser::FolderChooser(QWidget* parent, const QString& title, const QString& start)
    : QFileDialog(parent, title, start)
{
    // Qt's own dialog rather than the platform's: it takes a typed folder
    // that does not exist yet and lets the user make one in place.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    // Qt disables the accept button while the typed name is no existing
    // folder; this runs after Qt's own update and enables it again for a
    // name that does not exist yet.
    if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
        connect(name, &QLineEdit::textChanged, this, &FolderChooser::allowNewFolder);
}

// With "/mods" shown and "new" typed, "/mods/new" is tested; an absolute path is tested as typed.
// Blank or existing names keep the button state Qt gave them.
void FolderChooser::allowNewFolder(const QString& typed)
{
    auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
    if (!buttons || typed.trimmed().isEmpty() || QFileInfo::exists(directory().absoluteFilePath(typed)))
        return;
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            button->setEnabled(true);
}

// Qt's file dialog refuses a folder that does not exist, so for one the call goes straight to
// QDialog, which closes with Accepted; chooseFolder then reads selectedFiles(). Existing folders
// keep Qt's own checks.
void FolderChooser::accept()
{
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty() && !QFileInfo::exists(chosen.constFirst())) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

std::optional<QString> QtUserDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    QString from = start;
    if (from.isEmpty())
        from = lastFolder_.isEmpty() ? QDir::currentPath() : lastFolder_;
    FolderChooser chooser(parent, title, from);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = QDir::cleanPath(chooser.selectedFiles().constFirst());
    if (folder.isEmpty())
        return std::nullopt;
    // Here the chosen folder itself is remembered, while a file dialog keeps the folder around its
    // file.
    lastFolder_ = folder;
    return folder;
}

std::optional<QString> QtUserDialogs::inputText(QWidget* parent, const QString& title, const QString& prompt,
                                                const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
    // Only cancelling gives nothing; an empty text confirmed with OK is returned as an answer.
    if (!ok)
        return std::nullopt;
    return text;
}

void QtUserDialogs::message(QWidget* parent, const QString& text)
{
    showMessageBox(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

void QtUserDialogs::error(QWidget* parent, const QString& text)
{
    showMessageBox(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool QtUserDialogs::confirm(QWidget* parent, const QString& text)
{
    // Escape or closing the box counts as No.
    return showMessageBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

int QtUserDialogs::execDialog(QDialog& dialog) { return dialog.exec(); }

// The labels start without a parent; the layout gives them to the pane. The fixed caption width
// makes a long error text wrap instead of widening the dialog.
PicturePreviewPane::PicturePreviewPane(std::function<QImage(const QString&)> loader, QWidget* parent)
    : QWidget(parent), loader_(std::move(loader)), picture_(new QLabel), caption_(new QLabel)
{
    setObjectName("picturePreview");
    picture_->setFixedSize(ThumbnailSize, ThumbnailSize);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFrameShape(QFrame::StyledPanel);
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption_->setWordWrap(true);
    caption_->setFixedWidth(ThumbnailSize);
    auto* column = new QVBoxLayout(this);
    column->addWidget(picture_);
    column->addWidget(caption_);
    column->addStretch(1);
}

void PicturePreviewPane::showFile(const QString& path)
{
    // Cleared before anything can return or throw, so a folder or a failed load does not leave the
    // previous picture standing.
    thumbnail_ = QImage();
    picture_->clear();
    caption_->clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return;
    try {
        const QImage picture = loader_(path);
        // Shrinks only: 640 x 320 becomes 160 x 80, while 64 x 64 stays as it is. The caption
        // below still gives the size before shrinking.
        thumbnail_ = picture.width() > ThumbnailSize || picture.height() > ThumbnailSize
                         ? picture.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         : picture;
        picture_->setPixmap(QPixmap::fromImage(thumbnail_));
        caption_->setText(QString("%1 x %2").arg(picture.width()).arg(picture.height()));
    } catch (const std::exception& error) {
        caption_->setText(QString::fromUtf8(error.what()));
    }
}

QString PicturePreviewPane::caption() const { return caption_->text(); }

void setApplicationTitle(const QString& title) { programTitle = title; }

// Read anew for each box, so setting an empty title brings back the display name.
QString applicationTitle()
{
    return programTitle.isEmpty() ? QGuiApplication::applicationDisplayName() : programTitle;
}

UserDialogs& userDialogs()
{
    static QtUserDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void setUserDialogs(UserDialogs* dialogs) { installed = dialogs; }

} // namespace tr
