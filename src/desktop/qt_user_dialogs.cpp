#include "desktop/qt_user_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tr {

namespace {

UserDialogs* installed = nullptr;

QFileDialog* fileDialog(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode)
{
    auto* dialog = new QFileDialog(parent, request.title, QString(), request.filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    if (!request.confirmOverwrite)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.proposedPath.isEmpty())
        dialog->selectFile(request.proposedPath);
    return dialog;
}

std::optional<QString> runFileDialog(QFileDialog* dialog)
{
    std::optional<QString> chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog;
    return chosen;
}

} // namespace

std::optional<QString> QtUserDialogs::openFile(QWidget* parent, const FileRequest& request)
{
    return runFileDialog(fileDialog(parent, request, QFileDialog::AcceptOpen));
}

std::optional<QString> QtUserDialogs::saveFile(QWidget* parent, const FileRequest& request)
{
    return runFileDialog(fileDialog(parent, request, QFileDialog::AcceptSave));
}

std::optional<QString> QtUserDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    // Qt's own folder dialog rather than the platform's: it lets the user
    // make a new folder in place, which the export commands offer.
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtUserDialogs::inputText(QWidget* parent, const QString& title, const QString& prompt,
                                                const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void QtUserDialogs::message(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

bool QtUserDialogs::confirm(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int QtUserDialogs::execDialog(QDialog& dialog) { return dialog.exec(); }

UserDialogs& userDialogs()
{
    static QtUserDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void setUserDialogs(UserDialogs* dialogs) { installed = dialogs; }

} // namespace tr
