/*
 * Stands in for the user's dialogs in GUI tests: questions are answered from queues the test fills
 * beforehand, and what was asked is recorded for it to check. File, folder and text questions all
 * go through one helper, while yes/no questions follow the same steps on a queue of bools. A
 * question with no answer left fails the test and counts as cancelled or declined. Modal windows
 * really open, and a queued script drives each from inside its loop.
 */
#include "desktop/scripted_dialogs.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace tr::test {

ScriptedDialogs::ScriptedDialogs() { setUserDialogs(this); }

ScriptedDialogs::~ScriptedDialogs()
{
    // Deregistered first, so no question can reach this object any more; then leftover answers
    // fail the test.
    setUserDialogs(nullptr);
    EXPECT_TRUE(files.empty() && folders.empty() && inputs.empty() && confirmations.empty() &&
                dialogScripts.empty())
        << "answers were queued that no question took";
}

std::optional<QString> ScriptedDialogs::next(std::deque<std::optional<QString>>& queue, const char* what)
{
    // The hook runs before the queue is looked at, so it may still add the answer.
    if (whileAsking)
        whileAsking();
    if (queue.empty()) {
        ADD_FAILURE() << "unexpected " << what;
        return std::nullopt;
    }
    // A queued nullopt is a valid entry and plays a user who cancels.
    std::optional<QString> answer = queue.front();
    queue.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const FileRequest& request)
{
    fileRequests.push_back(request);
    return next(files, "open dialog");
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const FileRequest& request)
{
    fileRequests.push_back(request);
    return next(files, "save dialog");
}

std::optional<QString> ScriptedDialogs::chooseFolder(QWidget*, const QString&, const QString&)
{
    return next(folders, "folder chooser");
}

std::optional<QString> ScriptedDialogs::inputText(QWidget*, const QString&, const QString& prompt, const QString&)
{
    inputPrompts << prompt;
    return next(inputs, "input box");
}

void ScriptedDialogs::message(QWidget*, const QString& text) { messages << text; }

void ScriptedDialogs::error(QWidget*, const QString& text)
{
    messages << text;
    errors << text;
}

bool ScriptedDialogs::confirm(QWidget*, const QString& text)
{
    messages << text;
    if (whileAsking)
        whileAsking();
    if (confirmations.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
    }
    const bool answer = confirmations.front();
    confirmations.pop_front();
    return answer;
}

int ScriptedDialogs::execDialog(QDialog& dialog)
{
    ++dialogsShown;
    std::function<void(QDialog&)> script;
    if (dialogScripts.empty())
        ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
    else {
        // Taken off the queue before the window opens, so a window opened by the script gets the
        // next one.
        script = std::move(dialogScripts.front());
        dialogScripts.pop_front();
    }
    // The script runs inside the window's own modal loop, once the events
    // posted before it opened (a key handed on to it) have arrived.
    // A window that closes by itself before that (a key handed on to it)
    // never runs its script.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&dialog, script] {
        QCoreApplication::sendPostedEvents();
        if (script && dialog.isVisible())
            script(dialog);
        // Checked again because the script may have closed the window; one left open would block
        // exec for good.
        if (dialog.isVisible())
            dialog.reject();
    });
    timer.start(0);
    const int result = dialog.exec();
    timer.stop();
    return result;
}

} // namespace tr::test
