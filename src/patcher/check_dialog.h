#pragma once
// The Check dialog (object name "CheckDialog"): what a mod would do to the
// game, without writing. One row per texture of the mod, in the run's
// order: dictionary, texture, a picture of the texture as the game holds it
// now ("Before") and as the mod would make it ("After"), the outcome in the
// words of --check and, highlighted, the applied mod or import of the
// editor that changed the texture before. Under the list a progress bar
// while the check runs, then --check's summary line (and, for a target not
// found, where it was looked for); "Apply" ends the dialog accepted, and
// the window then applies the mod as its own button does; "Close" rejects.
//
// The check runs on a thread of its own and its rows come in as it goes,
// so the window stays live through a long mod; closing the dialog stops
// it. Pictures are made on another thread, only for the rows the list
// draws, and only KeptPictureRows rows of them are kept: a mod of
// thousands of textures holds no full-size picture and no more than a few
// megabytes of small ones. A texture without a picture (skipped, damaged,
// of a kind no decoder knows) shows an empty box with the reason.
#include "patcher/check_run.h"

#include <QDialog>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace tr {

class CheckRows;

class CheckDialog : public QDialog {
    Q_OBJECT
public:
    // Starts the check of mod, its targets searched from searchFolder, as a
    // run that lets textures change size or not (allowResize) would apply it.
    CheckDialog(std::filesystem::path mod, std::filesystem::path searchFolder, bool allowResize = false,
                QWidget* parent = nullptr);
    ~CheckDialog() override;

    enum Column { DictionaryColumn, TextureColumn, BeforeColumn, AfterColumn, OutcomeColumn, ConflictColumn, ColumnCount };
    static constexpr int ThumbnailEdge = 64; // pixels, each side of a picture's box
    // The rows whose pictures are kept; others are made again when drawn.
    static constexpr int KeptPictureRows = 512;
    // Of the Before and After cells: the picture (a QImage, B G R A with
    // alpha; null until it is made, and when there is none) and, when there
    // is none, why. Asking for the picture has it made.
    static constexpr int PictureRole = Qt::UserRole + 1;
    static constexpr int NoteRole = Qt::UserRole + 2;

    // Whether the check has come to its end (or been stopped by an error).
    bool checkFinished() const { return finished_; }
    // Everything the check told, in order: what the run logs before its
    // items, a line per texture as --check prints it, the summary line and
    // the lines about targets not found. Taken up to now.
    const std::vector<std::string>& lines() const { return lines_; }
    // The message of an error the check did not expect, which ended it.
    const std::string& failure() const { return failure_; }

    QTableView* list() const { return list_; }
    QLabel* summary() const { return summary_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* closeButton() const { return close_; }

    void done(int result) override;

private:
    // What the check's thread hands over, taken by the window's thread.
    struct Feed {
        std::mutex mutex;
        std::vector<CheckedTexture> textures;
        std::vector<std::string> lines;    // all, in order
        std::vector<std::string> logLines; // of them, those the run logged
        std::string summaryLine;
        int range = 0;
        int position = 0;
        bool ended = false;
        CheckOutcome outcome;
        std::string failure;
    };
    class FeedLog;
    void runCheck();
    void takeFeed();
    void finish(const CheckOutcome& outcome, const std::string& summaryLine);

    const std::filesystem::path mod_;
    const std::filesystem::path searchFolder_;
    const bool allowResize_;
    Feed feed_;
    std::atomic<bool> stop_{false};
    CheckRows* rows_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* summary_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* feedTimer_ = nullptr;
    std::vector<std::string> lines_;
    std::vector<std::string> logLines_; // of them, those the run logged
    std::string failure_;
    bool finished_ = false;
    std::thread check_; // last: it ends before what it uses goes
};

} // namespace tr
