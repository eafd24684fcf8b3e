// The import's own thread is the one that calls runFolderImport, so its
// ordering and its journaled write happen there, and the window's thread
// is left to draw, to count and to take the Stop. The two share only the
// count of pictures done and whether to stop, both atomic; the window reads
// the count on a timer rather than being told each picture, so a pack of
// small pictures does not flood the window with updates.
#include "editor/window/folder_import_progress.h"

#include "editor/window/command_progress.h"

#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <thread>

namespace tr {

namespace {

using std::chrono::milliseconds;

// Seconds left from which the time is said in minutes.
constexpr double MinutesFrom = 90;

// The bar counts in int; totals beyond that are shown scaled.
int barValue(size_t value, size_t total)
{
    constexpr size_t Largest = 1 << 30;
    return total <= Largest ? int(value) : int(value / (total / Largest + 1));
}

// Escape and closing the progress window ask to stop, as Stop does,
// instead of hiding the window while the import still runs.
class StopKeys : public QObject {
public:
    explicit StopKeys(std::function<void()> stop) : stop_(std::move(stop)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape = event->type() == QEvent::KeyPress
                            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (escape || event->type() == QEvent::Close) {
            stop_();
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> stop_;
};

} // namespace

QString timeLeftText(size_t done, size_t total, milliseconds elapsed)
{
    if (done == 0 || done >= total || elapsed.count() <= 0)
        return {};
    const double left = double(elapsed.count()) / 1000.0 * double(total - done) / double(done);
    if (left < MinutesFrom)
        return QString("About %1 s left").arg(std::max(1, int(std::ceil(left))));
    return QString("About %1 min left").arg(int(std::lround(left / 60)));
}

QString folderImportProgressText(size_t done, size_t total, milliseconds elapsed)
{
    QString text = QString("%1 of %2 %3 imported").arg(done).arg(total).arg(total == 1 ? "picture" : "pictures");
    const QString left = timeLeftText(done, total, elapsed);
    return left.isEmpty() ? text : text + "\n" + left;
}

FolderImportOutcome importFolderShowingProgress(QWidget* parent, const FolderImportPlan& plan)
{
    const size_t total = plan.matched.size();
    std::atomic<size_t> done{0};
    std::atomic<bool> stopAsked{false};

    QProgressDialog dialog(QString(), "Stop", 0, barValue(total, total), parent);
    dialog.setObjectName("progress");
    dialog.setWindowTitle("Import folder");
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(CommandProgress::ShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setLabelText(folderImportProgressText(0, total, milliseconds(0)));
    // Stop leaves the window up, saying what happens, until the import's
    // thread has written what was done.
    QObject::disconnect(&dialog, &QProgressDialog::canceled, &dialog, &QProgressDialog::cancel);
    const auto askStop = [&] {
        if (stopAsked.exchange(true))
            return;
        dialog.setLabelText("Stopping after the picture being imported; what was done is written as one edit.");
        // Disabled, not removed: this runs inside the button's own click.
        if (auto* button = dialog.findChild<QPushButton*>())
            button->setEnabled(false);
    };
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, askStop);
    StopKeys stopKeys(askStop);
    dialog.installEventFilter(&stopKeys);

    const auto start = std::chrono::steady_clock::now();
    QTimer refresh;
    refresh.setInterval(FolderImportProgressEveryMs);
    QObject::connect(&refresh, &QTimer::timeout, &dialog, [&] {
        if (stopAsked)
            return;
        const size_t now = done;
        const auto elapsed = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        dialog.setLabelText(folderImportProgressText(now, total, elapsed));
        dialog.setValue(barValue(now, total));
    });

    FolderImportOutcome outcome;
    std::exception_ptr failure;
    QEventLoop waiting;
    std::thread import([&] {
        try {
            outcome = runFolderImport(plan, [&](size_t count, size_t) {
                done = count;
                return !stopAsked;
            });
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    });
    dialog.setValue(0);
    refresh.start();
    waiting.exec();
    import.join();
    refresh.stop();
    if (failure)
        std::rethrow_exception(failure);
    return outcome;
}

} // namespace tr
