/*
 * Shows a mod check live in a table while two background threads do the work. The check thread
 * runs checkMod and puts textures, text lines and progress into a mutex-guarded feed, which a
 * timer on the window's thread empties into the table model and the widgets. Painting a picture
 * cell asks the model for an image, which queues the row for the picture thread; a later timer
 * tick collects the result and has the cell repainted. When the feed says the check has ended,
 * finish() runs once, joins the check thread, fills the summary and decides whether Apply is
 * enabled.
 */
#include "patcher/check_dialog.h"

#include "patcher/checked_records.h"
#include "patcher/patch_messages.h"
#include "patcher/record_thumbnail.h"
#include "patcher/run_summary.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace tr {

namespace {

// How often the window takes what the threads handed over.
constexpr int FeedIntervalMs = 30;
// Rows waiting for their pictures: when the list scrolls fast, the rows
// it passed long ago are dropped (they are asked for again when drawn).
constexpr size_t LargestWaiting = 256;
// The box of a picture: a checkerboard of these squares under the alpha.
constexpr int CheckerSquare = 8; // pixels
// Applied on both sides, so a picture cell is 64 + 2 * 3 = 70 pixels; the column width, the row
// height and sizeHint() all use that sum.
constexpr int CellMargin = 3;    // pixels around the box
const QColor CheckerLight(255, 255, 255);
const QColor CheckerDark(204, 204, 204);
// The cell of a texture an earlier edit changed.
const QColor ConflictBackground(255, 214, 153);
const QColor ConflictText(140, 30, 0);
constexpr int DialogWidth = 860;
constexpr int DialogHeight = 520;
// First widths of the text columns; the last column takes the rest.
constexpr int NameColumnWidth = 120;
constexpr int OutcomeColumnWidth = 220;

// Names from game and mod files are single-byte text, paths UTF-8; both
// are shown legibly.
QString shown(const std::string& text)
{
    // Decoding is tried on the whole text first, and one invalid sequence turns all of it to
    // Latin-1, so a text is not shown half in each. The bytes E9 74, for example, are no UTF-8 and
    // come out as "ét".
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

QImage imageOf(const DecodedImage& picture)
{
    // The format has straight alpha, not premultiplied. picture.bgra must hold at least width *
    // height * 4 bytes, since the loops below do not check its size.
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    const size_t rowBytes = size_t(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y) {
        // B G R A in memory is ARGB32 as a 32-bit word on a little-endian machine.
        uchar* line = image.scanLine(y);
        // Source rows lie close together with no padding: at a width of 64 a row is 256 bytes and
        // row 2 starts at byte 512.
        const uint8_t* from = picture.bgra.data() + size_t(y) * rowBytes;
        for (size_t x = 0; x < rowBytes; x += 4) {
            // Bytes 10 20 30 FF (hex) become the word FF302010. The memcpy below stores it without
            // asking anything of the alignment of the target.
            const uint32_t argb = uint32_t(from[x + 3]) << 24 | uint32_t(from[x + 2]) << 16 |
                                  uint32_t(from[x + 1]) << 8 | uint32_t(from[x]);
            std::memcpy(line + x, &argb, 4);
        }
    }
    return image;
}

// One side of a row: its picture, or why there is none.
struct Picture {
    QImage image;
    QString note;
};

// Both sides are made in one go and travel together, so the two cells of a row are filled by the
// same update.
struct RowPictures {
    Picture before;
    Picture after;
};

// Makes the pictures of the rows asked for on a thread of its own, the
// newest asked first, reading the bytes through one CheckedRecords.
class PictureMaker {
public:
    // No thread is started here; the first want() does that, so a list that is never drawn costs
    // none.
    explicit PictureMaker(std::filesystem::path mod) : mod_(std::move(mod)) {}
    ~PictureMaker()
    {
        {
            // The flag is set under the mutex so that the worker cannot test it, find it false and
            // go to sleep just after the notification has passed. A row being made is finished
            // first; rows still queued are dropped.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // Not joinable when no picture was ever asked for.
        if (thread_.joinable())
            thread_.join();
    }
    PictureMaker(const PictureMaker&) = delete;
    PictureMaker& operator=(const PictureMaker&) = delete;

    // Called from the model's data() while the list paints, so it must not wait for a picture. The
    // texture is copied into the queue because the model's vector may move its elements when rows
    // are added.
    void want(int row, const CheckedTexture& texture)
    {
        {
            std::lock_guard lock(mutex_);
            // Repaints, and the two cells of one row, ask again and again. A row stays in waiting_
            // while it is being made too, so these repeats queue nothing.
            if (!waiting_.insert(row).second)
                return;
            wanted_.push_front({row, texture});
            if (wanted_.size() > LargestWaiting) {
                // The back holds the oldest request. With 257 queued it goes, and its number must
                // leave waiting_ as well, or later requests for that row would be taken for
                // repeats and its picture would never be made.
                waiting_.erase(wanted_.back().first);
                wanted_.pop_back();
            }
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    std::vector<std::pair<int, RowPictures>> takeMade()
    {
        std::lock_guard lock(mutex_);
        // Leaves made_ empty, so a result is handed over once, in the order it was made.
        return std::exchange(made_, {});
    }

private:
    void run()
    {
        // Lives on the worker's own stack because one reader serves one thread; the files it opens
        // stay open between rows.
        CheckedRecords records(mod_);
        for (;;) {
            std::pair<int, CheckedTexture> next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !wanted_.empty(); });
                // Tested before the queue, so closing does not wait for the rows still in it.
                if (stop_)
                    return;
                next = std::move(wanted_.front());
                wanted_.pop_front();
            }
            // From here to the next lock the mutex is free: reading and scaling can take long, and
            // want() on the window's thread must not be held up by it.
            RowPictures pictures;
            // Each side catches its own errors, so a skipped texture with no mod record can still
            // show its Before picture.
            pictures.before = pictureOf([&] { return records.gameRecord(next.second); });
            pictures.after = pictureOf([&] { return records.modRecord(next.second); });
            std::lock_guard lock(mutex_);
            // Leaving waiting_ and entering made_ happen under one lock. Until takePictures()
            // fetches the result, a repaint may queue the row a second time; the model copes with
            // the repeated result.
            waiting_.erase(next.first);
            made_.emplace_back(next.first, std::move(pictures));
        }
    }

    template <class Read>
    static Picture pictureOf(const Read& read)
    {
        Picture picture;
        try {
            picture.image = imageOf(recordThumbnail(read(), CheckDialog::ThumbnailEdge));
        } catch (const std::exception& error) {
            // The error text becomes the note and the image stays null, which is how the delegate
            // tells the two cases apart. Caught here, the error costs one picture and not the
            // thread.
            picture.note = shown(error.what());
        }
        return picture;
    }

    const std::filesystem::path mod_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int, CheckedTexture>> wanted_;
    std::unordered_set<int> waiting_; // rows in wanted_ or being made
    std::vector<std::pair<int, RowPictures>> made_;
    bool stop_ = false;
    std::thread thread_;
};

// Draws a picture cell: the box with its checkerboard and the picture
// over it, or the empty box with the note.
class PictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The model returns nothing for the display role in these columns, so the base class puts
        // no text under the picture.
        QStyledItemDelegate::paint(painter, option, index); // the selection's background
        const int edge = CheckDialog::ThumbnailEdge;
        const QRect box(option.rect.x() + (option.rect.width() - edge) / 2,
                        option.rect.y() + (option.rect.height() - edge) / 2, edge, edge);
        // The painter is shared with the cells drawn after this one, so clip, pen and font must be
        // put back.
        painter->save();
        painter->setClipRect(option.rect);
        // This request is also what has the picture made. While it is awaited both image and note
        // are empty, and the cell shows the bare box.
        const QImage image = index.data(CheckDialog::PictureRole).value<QImage>();
        if (!image.isNull()) {
            // The box is 64 / 8 = 8 squares each way: square (0,0) has an even sum and is light,
            // (1,0) is dark, (1,1) light again. ThumbnailEdge must stay a multiple of
            // CheckerSquare, or the last squares would reach past the box.
            for (int y = 0; y < edge; y += CheckerSquare)
                for (int x = 0; x < edge; x += CheckerSquare)
                    painter->fillRect(box.x() + x, box.y() + y, CheckerSquare, CheckerSquare,
                                      (x / CheckerSquare + y / CheckerSquare) % 2 ? CheckerDark : CheckerLight);
            // Centres a picture smaller than the box: one of 64 x 32 starts 16 pixels down.
            const QPoint at(box.x() + (edge - image.width()) / 2, box.y() + (edge - image.height()) / 2);
            painter->drawImage(at, image);
        } else {
            painter->setPen(option.palette.color(QPalette::Mid));
            // A one-pixel outline is drawn one pixel beyond the width and height given, hence the
            // smaller rectangle.
            painter->drawRect(box.adjusted(0, 0, -1, -1));
            QFont small = option.font;
            small.setPointSizeF(small.pointSizeF() * 0.8);
            painter->setFont(small);
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap,
                              index.data(CheckDialog::NoteRole).toString());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {CheckDialog::ThumbnailEdge + 2 * CellMargin, CheckDialog::ThumbnailEdge + 2 * CellMargin};
    }
};

} // namespace

// The rows of the list: the check's textures as they come, and the
// pictures made for them, the newest KeptPictureRows rows' kept.
class CheckRows : public QAbstractTableModel {
public:
    CheckRows(std::filesystem::path mod, QObject* parent) : QAbstractTableModel(parent), maker_(std::move(mod)) {}

    // The table is flat: a valid parent has no children, as Qt expects of table models.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : CheckDialog::ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // The titles stand in the order of CheckDialog::Column and must be changed together with
        // it.
        static const char* const Titles[CheckDialog::ColumnCount] = {"Dictionary", "Texture", "Before",
                                                                     "After", "Outcome", "Changed before"};
        return section >= 0 && section < CheckDialog::ColumnCount ? QVariant(Titles[section]) : QVariant();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= rows_.size())
            return {};
        const CheckedTexture& row = rows_[size_t(index.row())];
        const int column = index.column();
        if (column == CheckDialog::BeforeColumn || column == CheckDialog::AfterColumn) {
            // Other roles end here, so the conflict colours below do not reach the picture cells.
            if (role != CheckDialog::PictureRole && role != CheckDialog::NoteRole && role != Qt::ToolTipRole)
                return {};
            const auto made = pictures_.find(index.row());
            if (made == pictures_.end()) {
                // The answer for now is empty; takePictures() later emits dataChanged, and the
                // view then asks again. The same happens for a row whose pictures were dropped
                // from the cache.
                maker_.want(index.row(), row);
                return role == CheckDialog::PictureRole ? QVariant(QImage()) : QVariant(QString());
            }
            const Picture& picture = column == CheckDialog::BeforeColumn ? made->second.before : made->second.after;
            if (role == CheckDialog::PictureRole)
                return picture.image;
            return picture.note;
        }
        // True in the conflict column alone, so the rest of the row keeps its normal look.
        const bool conflict = column == CheckDialog::ConflictColumn && !row.conflict.empty();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            switch (column) {
            case CheckDialog::DictionaryColumn: return shown(row.dictionary);
            case CheckDialog::TextureColumn: return shown(row.texture);
            case CheckDialog::OutcomeColumn: return shown(row.outcome);
            case CheckDialog::ConflictColumn: return shown(row.conflict);
            default: return {};
            }
        case Qt::BackgroundRole:
            return conflict ? QVariant(ConflictBackground) : QVariant();
        case Qt::ForegroundRole:
            return conflict ? QVariant(ConflictText) : QVariant();
        case Qt::FontRole:
            if (conflict) {
                QFont bold = QApplication::font();
                bold.setBold(true);
                return bold;
            }
            return {};
        default:
            return {};
        }
    }

    void append(std::vector<CheckedTexture> textures)
    {
        if (textures.empty())
            return;
        // The last row is inclusive: 3 textures added to 10 rows announce rows 10 to 12. An empty
        // batch would give a last row before the first, which is why it returns above.
        beginInsertRows({}, int(rows_.size()), int(rows_.size() + textures.size()) - 1);
        for (CheckedTexture& texture : textures)
            rows_.push_back(std::move(texture));
        endInsertRows();
    }

    void takePictures()
    {
        for (auto& [row, pictures] : maker_.takeMade()) {
            // A row can arrive twice. The new pictures then replace the old ones, and second is
            // false, so kept_ holds the row once and matches the keys of pictures_.
            if (pictures_.insert_or_assign(row, std::move(pictures)).second)
                kept_.push_back(row);
            // Goes by the order in which rows were first stored, not by when they were last drawn:
            // the 513th row pushes out the one at the front.
            while (kept_.size() > size_t(CheckDialog::KeptPictureRows)) {
                pictures_.erase(kept_.front());
                kept_.pop_front();
            }
            // Sent after the pictures are stored, because the view reads them back through data()
            // in answer to it.
            emit dataChanged(index(row, CheckDialog::BeforeColumn), index(row, CheckDialog::AfterColumn));
        }
    }

private:
    // Rows are added at the end and not removed or moved, so a row number stays a valid key for
    // pictures_ and for requests still with the maker.
    std::vector<CheckedTexture> rows_;
    std::unordered_map<int, RowPictures> pictures_;
    std::deque<int> kept_; // rows of pictures_, oldest first
    // Mutable because data() is const and yet queues requests.
    mutable PictureMaker maker_;
};

// The run's log lines and progress, handed to the window's thread.
class CheckDialog::FeedLog : public PatchReporter {
public:
    explicit FeedLog(Feed& feed) : feed_(feed) {}
    void logLine(const std::string& line) override
    {
        std::lock_guard lock(feed_.mutex);
        // Goes into both lists: lines keeps the full order with the texture rows, while logLines
        // lets finish() show the log by itself when the mod could not be read.
        feed_.lines.push_back(line);
        feed_.logLines.push_back(line);
    }
    void appendToLastLine(const std::string&) override {}
    void setProgressRange(int maximum) override
    {
        std::lock_guard lock(feed_.mutex);
        feed_.range = maximum;
    }
    void setProgressPosition(int position) override
    {
        // A newer position overwrites one not yet taken; the bar needs the latest value, not the
        // steps between.
        std::lock_guard lock(feed_.mutex);
        feed_.position = position;
    }

private:
    Feed& feed_;
};

namespace {
// Raised in the check's thread to end it once the dialog has closed.
struct CheckStopped {};
} // namespace

CheckDialog::CheckDialog(std::filesystem::path mod, std::filesystem::path searchFolder, bool allowResize,
                         QWidget* parent)
    : QDialog(parent), mod_(std::move(mod)), searchFolder_(std::move(searchFolder)), allowResize_(allowResize)
{
    setObjectName("CheckDialog");
    setWindowTitle("Check " + QFileInfo(shown(mod_.string())).fileName());
    resize(DialogWidth, DialogHeight);

    // A child of the dialog, so Qt deletes it after the dialog's own members are gone. Its picture
    // thread may run until then, which works because the maker has its own copy of the path.
    rows_ = new CheckRows(mod_, this);
    list_ = new QTableView(this);
    list_->setObjectName("CheckList");
    list_->setModel(rows_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(true); // a row is a picture high: room for a reason of several lines
    list_->verticalHeader()->hide();
    // Fixed heights spare the view from measuring rows, which matters with thousands of them.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(ThumbnailEdge + 2 * CellMargin);
    auto* pictures = new PictureDelegate(list_);
    for (int column : {BeforeColumn, AfterColumn}) {
        list_->setItemDelegateForColumn(column, pictures);
        list_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
        list_->setColumnWidth(column, ThumbnailEdge + 2 * CellMargin);
    }
    list_->setColumnWidth(DictionaryColumn, NameColumnWidth);
    list_->setColumnWidth(TextureColumn, NameColumnWidth);
    list_->setColumnWidth(OutcomeColumn, OutcomeColumnWidth);
    list_->horizontalHeader()->setStretchLastSection(true);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("CheckProgress");
    progress_->setTextVisible(false);
    summary_ = new QLabel(this);
    summary_->setObjectName("CheckSummary");
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setText("Checking...");
    apply_ = new QPushButton("Apply", this);
    apply_->setObjectName("ApplyButton");
    // Stays disabled until finish() knows that the mod was read and no error ended the check.
    apply_->setEnabled(false);
    close_ = new QPushButton("Close", this);
    close_->setObjectName("CloseButton");
    close_->setDefault(true);
    // Accept and reject both pass through done(), so either button also stops a check still
    // running.
    connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(progress_);
    layout->addWidget(summary_);
    layout->addLayout(buttons);

    feedTimer_ = new QTimer(this);
    connect(feedTimer_, &QTimer::timeout, this, [this] { takeFeed(); });
    // Keeps ticking after the check has ended, since pictures for newly scrolled rows still arrive
    // through takeFeed().
    feedTimer_->start(FeedIntervalMs);
    // Started last, when all that the window's side needs to take the feed is in place. Whatever
    // the thread delivers before the event loop runs waits in feed_.
    check_ = std::thread([this] { runCheck(); });
}

CheckDialog::~CheckDialog()
{
    // The check notices the flag at its next texture or row, so the join lasts until then.
    // Destroying a thread that is still joinable would end the program.
    stop_ = true;
    if (check_.joinable())
        check_.join();
}

void CheckDialog::runCheck()
{
    // Runs on the check's thread, and so touches no widget: just the const settings, the atomic
    // stop_ and, under its mutex, feed_.
    FeedLog log(feed_);
    CheckOutcome outcome;
    std::string failure;
    std::string lastRow;
    try {
        outcome = checkMod(
            mod_, searchFolder_,
            [&](const std::string& row) {
                // The exception is the way out of checkMod, which passes on what its callbacks
                // raise.
                if (stop_)
                    throw CheckStopped();
                // Needs no lock, being local to this thread. checkMod sends the summary line as
                // its last row, so after a full run this holds it.
                lastRow = row;
                std::lock_guard lock(feed_.mutex);
                feed_.lines.push_back(row);
            },
            log,
            [&](const CheckedTexture& texture) {
                if (stop_)
                    throw CheckStopped();
                std::lock_guard lock(feed_.mutex);
                feed_.textures.push_back(texture);
            },
            allowResize_);
    } catch (const CheckStopped&) {
    } catch (const std::exception& error) {
        // Both handlers are needed, as an exception leaving a thread's function ends the program.
        // On either path outcome was not assigned and keeps modRead false.
        failure = error.what();
    }
    // The results and ended are set under one lock, so whoever sees ended true also finds the
    // results and the rows delivered before them.
    std::lock_guard lock(feed_.mutex);
    feed_.outcome = outcome;
    feed_.summaryLine = outcome.modRead ? lastRow : std::string();
    feed_.failure = failure;
    feed_.ended = true;
}

void CheckDialog::takeFeed()
{
    std::vector<CheckedTexture> textures;
    std::vector<std::string> lines;
    bool ended = false;
    CheckOutcome outcome;
    std::string summaryLine;
    {
        std::lock_guard lock(feed_.mutex);
        // Swapping empties the feed in a moment and keeps the lock short; the costlier model
        // update happens after it is released.
        textures.swap(feed_.textures);
        lines.swap(feed_.lines);
        logLines_.insert(logLines_.end(), feed_.logLines.begin(), feed_.logLines.end());
        feed_.logLines.clear();
        // Until the run knows its items the bar only says that it is busy.
        progress_->setRange(0, feed_.range);
        // Before the range is known both ends are 0, which Qt shows as a busy bar, and the
        // position is held to 0 with it.
        progress_->setValue(std::min(feed_.position, feed_.range));
        ended = feed_.ended;
        if (ended) {
            outcome = feed_.outcome;
            summaryLine = feed_.summaryLine;
            failure_ = feed_.failure;
        }
    }
    rows_->append(std::move(textures));
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    rows_->takePictures();
    // ended stays true in the feed while the timer goes on, so without finished_ the closing lines
    // would be added to lines_ at every tick.
    if (ended && !finished_)
        finish(outcome, summaryLine);
}

void CheckDialog::finish(const CheckOutcome& outcome, const std::string& summaryLine)
{
    finished_ = true;
    // Short, since ended is the last thing the thread sets. The feed's mutex must not be held
    // here, and takeFeed() has released it by now.
    if (check_.joinable())
        check_.join();
    QStringList shownLines;
    // An unexpected error is shown by itself. Otherwise a mod that was read gets its summary and
    // closing lines, and one that was not gets the logged lines, which tell why.
    if (!failure_.empty()) {
        shownLines.push_back(shown(failure_));
    } else if (outcome.modRead) {
        shownLines.push_back(shown(summaryLine));
        // closingLines() takes a run's outcome, so the check's is put into one, with just the two
        // fields a check has for it.
        PatchOutcome asRun;
        asRun.modRead = outcome.modRead;
        asRun.missingTargets = outcome.missingTargets;
        // The first closing line is the run's "Done: ..."; the check has its own.
        const std::vector<std::string> closing = closingLines(asRun, searchFolder_, PatchMessage::ChooseInWindow);
        for (size_t i = 1; i < closing.size(); ++i) {
            lines_.push_back(closing[i]);
            shownLines.push_back(shown(closing[i]));
        }
    } else {
        for (const std::string& line : logLines_)
            shownLines.push_back(shown(line));
    }
    summary_->setText(shownLines.join('\n'));
    progress_->hide();
    apply_->setEnabled(outcome.modRead && failure_.empty());
}

void CheckDialog::done(int result)
{
    // Asks the check to stop but does not wait for it; the destructor joins. The last takeFeed()
    // comes before the base call, so lines() and failure() are up to date when the result is
    // announced.
    stop_ = true;
    takeFeed();
    QDialog::done(result);
}

} // namespace tr
