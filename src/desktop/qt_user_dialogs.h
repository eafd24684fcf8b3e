#pragma once
// The dialogs the program really shows: Qt's file dialogs, folder chooser,
// input box and message boxes, and exec() for our own modal windows.
//
// File and folder dialogs open in the folder last used while the program
// runs (a file's folder, or the folder chosen), not in the folder the
// program was started in.
#include "desktop/user_dialogs.h"

#include <QFileDialog>

class QLabel;

namespace tr {

class QtUserDialogs : public UserDialogs {
public:
    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& prompt,
                                     const QString& initial) override;
    void message(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    int execDialog(QDialog& dialog) override;

    // The folder the next file or folder dialog opens in (empty: none yet).
    const QString& lastFolder() const { return lastFolder_; }

private:
    std::optional<QString> runFileDialog(QWidget* parent, const FileRequest& request, QFileDialog::AcceptMode mode);

    QString lastFolder_;
};

// The folder chooser: folders only, and a typed folder that does not exist
// is accepted as chosen (Qt's own dialog refuses it).
class FolderChooser : public QFileDialog {
    Q_OBJECT
public:
    FolderChooser(QWidget* parent, const QString& title, const QString& start);
    void accept() override;

private:
    void allowNewFolder(const QString& typed);
};

// The thumbnail beside the list of a picture open dialog.
class PicturePreviewPane : public QWidget {
    Q_OBJECT
public:
    // Edge of the square the thumbnail is fitted into, in pixels.
    static constexpr int ThumbnailSize = 160;

    PicturePreviewPane(std::function<QImage(const QString&)> loader, QWidget* parent = nullptr);
    // Shows the file's thumbnail and its size, or why it cannot be shown;
    // a folder or nothing clears the pane.
    void showFile(const QString& path);
    const QImage& thumbnail() const { return thumbnail_; }
    QString caption() const;

private:
    std::function<QImage(const QString&)> loader_;
    QLabel* picture_;
    QLabel* caption_;
    QImage thumbnail_;
};

} // namespace tr
