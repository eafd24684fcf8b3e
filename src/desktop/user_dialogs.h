#pragma once
// Every question the editor asks the user goes through this one interface:
// file choosers, the folder chooser, the input box, message boxes and the
// modal windows of our own (import preview, resource chooser, quick
// search). The program uses QtUserDialogs; GUI tests install a scripted
// implementation that answers each question and can inspect and drive each
// modal window before it "closes", so commands run end to end headless.
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace tr {

struct FileRequest {
    QString title;
    QString filter;          // Qt filter text, e.g. "Targa Image (*.tga)"
    QString defaultSuffix;   // without the dot, e.g. "tga"; added when the name has none
    QString proposedPath;    // proposed file name or full path; may be empty
    bool confirmOverwrite = false; // ask before replacing an existing file
    // Set for picture files: the open dialog shows beside its list a
    // thumbnail of the file under the cursor, decoded by this loader (which
    // may throw; the pane then says it cannot show the file).
    std::function<QImage(const QString& path)> picturePreview;
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Each returns nothing when the user cancels.
    virtual std::optional<QString> openFile(QWidget* parent, const FileRequest& request) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) = 0;
    // Folders only; the user may also type a folder that does not exist yet
    // (the caller asks before creating it). An empty start opens where the
    // user last chose a file or folder.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& prompt,
                                             const QString& initial) = 0;

    // A plain message box with an OK button: notices and refusals.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // An error that ended a command: the same box with the error icon.
    virtual void error(QWidget* parent, const QString& text) { message(parent, text); }
    // A question answered with Yes (true) or No (false), with the question icon.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;

    // Runs one of our own modal windows and returns its QDialog result
    // (QDialog::Accepted or Rejected). The program calls dialog.exec().
    virtual int execDialog(QDialog& dialog) = 0;
};

// The program's title as message boxes carry it, and as the desktop names
// the program. Window titles stay the windows' own captions: nothing is
// appended to them. Until a program sets it, the application's display name.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// The dialogs every window uses; the program starts with QtUserDialogs and a
// test may swap in its own for the length of the test.
UserDialogs& userDialogs();
void setUserDialogs(UserDialogs* dialogs); // nullptr restores the Qt implementation

} // namespace tr
