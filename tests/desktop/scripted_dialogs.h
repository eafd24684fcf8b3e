#pragma once
// The dialogs of a GUI test: each question a window asks takes the next
// queued answer, each of our own modal windows runs the next queued script
// while it is really shown (the script types, clicks, accepts or rejects).
// A question without a queued answer fails the test and is cancelled.
// Installed for the lifetime of the object.
#include "desktop/user_dialogs.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace tr::test {

class ScriptedDialogs : public UserDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Queued answers; std::nullopt answers as Cancel.
    std::deque<std::optional<QString>> files;   // openFile and saveFile
    std::deque<std::optional<QString>> folders; // chooseFolder
    std::deque<std::optional<QString>> inputs;  // inputText
    std::deque<bool> confirmations;             // confirm
    std::deque<std::function<void(QDialog&)>> dialogScripts;
    // Runs while each question is open, before it is answered: a test can
    // do to the windows what a real dialog does (take the focus, say).
    std::function<void()> whileAsking;

    // What was asked.
    std::vector<FileRequest> fileRequests;
    QStringList messages;       // every message box, errors included
    QStringList errors;         // the boxes shown with the error icon
    QStringList inputPrompts;
    int dialogsShown = 0;

    std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& prompt,
                                     const QString& initial) override;
    void message(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    int execDialog(QDialog& dialog) override;

private:
    std::optional<QString> next(std::deque<std::optional<QString>>& queue, const char* what);
};

} // namespace tr::test
