#pragma once
// The dialogs the program really shows: Qt's file dialogs, folder chooser,
// input box and message boxes, and exec() for our own modal windows.
#include "desktop/user_dialogs.h"

namespace tr {

class QtUserDialogs : public UserDialogs {
public:
    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& prompt,
                                     const QString& initial) override;
    void message(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    int execDialog(QDialog& dialog) override;
};

} // namespace tr
