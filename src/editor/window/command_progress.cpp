/*
 * Shows a progress dialog with a Stop button while a command writes files. The callback from
 * step() stores the counts, moves the bar and returns false once Stop was pressed. finish() saves
 * that answer before deleting the dialog, so stopped() can be asked before or after.
 */
#include "editor/window/command_progress.h"

#include <QProgressDialog>

namespace tr {

namespace {

// The bar counts in int; totals beyond that are shown scaled.
int barValue(size_t value, size_t total)
{
    constexpr size_t Largest = 1 << 30;
    // The + 1 keeps the scaled value below Largest: a total of 2147483648 divides by 2 + 1 = 3,
    // giving a full bar of 715827882.
    return total <= Largest ? int(value) : int(value / (total / Largest + 1));
}

QString files(size_t count) { return count == 1 ? QString("1 file") : QString("%1 files").arg(count); }

} // namespace

CommandProgress::CommandProgress(QWidget* parent, const QString& title, size_t total)
    : dialog_(std::make_unique<QProgressDialog>(QString(), "Stop", 0, barValue(total, total), parent)),
      total_(total)
{
    dialog_->setObjectName("progress");
    dialog_->setWindowTitle(title);
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(ShowAfterMs);
    // Otherwise reaching the maximum would reset and hide the dialog by itself.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setLabelText(QString("0 of %1 written").arg(files(total)));
    dialog_->setValue(0);
}

CommandProgress::~CommandProgress() { finish(); }

void CommandProgress::finish()
{
    if (!dialog_)
        return;
    stopped_ = dialog_->wasCanceled();
    // Deleted rather than hidden: its timer would show it again later.
    dialog_.reset();
}

ProgressStep CommandProgress::step()
{
    // Captures this, so the callback must not outlive the object.
    return [this](size_t done, size_t total) {
        done_ = done;
        total_ = total;
        if (!dialog_)
            return !stopped_;
        dialog_->setLabelText(QString("%1 of %2 written").arg(done).arg(files(total)));
        // Also lets the window repaint and the Stop button be pressed.
        dialog_->setValue(barValue(done, total));
        return !dialog_->wasCanceled();
    };
}

bool CommandProgress::stopped() const { return dialog_ ? dialog_->wasCanceled() : stopped_; }

QString filesWrittenNotice(size_t written, size_t done, size_t total, bool stopped, const QString& folder)
{
    // A Stop pressed after the last file counts as a complete run.
    if (stopped && done < total)
        return QString("Stopped after %1 of %2; %3 written to %4").arg(done).arg(files(total), files(written), folder);
    return QString("Wrote %1 to %2").arg(files(written), folder);
}

} // namespace tr
