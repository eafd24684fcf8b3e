#pragma once
// The progress of a command that writes many files ("Mass Extract TXDs",
// "Export all textures"): a modal window with a bar of files done of all
// and a button that stops the command after the file being written. It
// appears only once the command has run for a moment, and it keeps the
// window drawn while the command works, so a long export does not look
// frozen. It closes when the object goes, also when an error ends the
// command.
#include "editor/core/export_commands.h"

#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace tr {

class CommandProgress {
public:
    CommandProgress(QWidget* parent, const QString& title, size_t total);
    ~CommandProgress();
    CommandProgress(const CommandProgress&) = delete;
    CommandProgress& operator=(const CommandProgress&) = delete;

    // What the command calls after each file.
    ProgressStep step();
    // True once the user asked to stop.
    bool stopped() const;
    // The last count the command reported: files done, of all.
    size_t done() const { return done_; }
    size_t total() const { return total_; }
    // Closes the window for good (before the closing notice is shown).
    void finish();

    // How long a command runs before the window appears, in milliseconds.
    static constexpr int ShowAfterMs = 400;

private:
    std::unique_ptr<QProgressDialog> dialog_;
    bool stopped_ = false;
    size_t done_ = 0;
    size_t total_ = 0;
};

// The closing notice: "Wrote 3 files to /x" ("1 file"), or, when the user
// stopped the command, "Stopped after 2 of 5 files; they are in /x".
QString filesWrittenNotice(size_t written, size_t done, size_t total, bool stopped, const QString& folder);

} // namespace tr
