#pragma once
// The texture list's thumbnails ("Thumbnails" in the View menu): made in the
// background, so the list appears at once and each row's picture fills in
// as it is done. Only rows the list paints (the ones on screen) are asked
// for; the newest asked is made first, so the rows the user scrolled to
// come before the ones scrolled past.
//
// Each job works on its own copies (the data file's path and the texture's
// row) and reads the file itself under a reader's lock, so no job ever
// reaches into the table, the window or a dictionary listed before. A new
// listing (another dictionary, or the same one read anew after an edit)
// drops the pictures made and every job not started; a job already running
// finishes, and its picture, stamped with the listing it was asked for, is
// thrown away. The pictures of a listing are kept while it lasts: sorting,
// scrolling back and hiding the strip make nothing twice.
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tr {

class DataGrid;

class TextureThumbnails : public QObject {
    Q_OBJECT
public:
    // The edge of a thumbnail's square, in pixels.
    static constexpr int Edge = 32;

    // Pictures for the rows of grid (the texture list); dataFile says which
    // file the listed rows are in.
    TextureThumbnails(DataGrid& grid, std::function<std::filesystem::path()> dataFile, QObject* parent = nullptr);
    // Waits for the jobs that are running; the others never start.
    ~TextureThumbnails() override;

    void setShown(bool shown);
    bool shown() const;
    // The rows are about to be listed anew.
    void forget();

    // The row's picture when it is made (a null image: the texture has
    // none, being damaged or of a kind no decoder knows); nothing while it
    // is being made or was never asked for.
    std::optional<QImage> finished(int row) const;
    // Jobs asked for and not finished.
    int pending() const { return int(asked_.size()); }

signals:
    // A picture has arrived (for tests and the strip).
    void arrived();

private:
    QImage pictureFor(int row);
    void take(uint64_t listing, int32_t fpos, const QImage& picture);

    DataGrid& grid_;
    std::function<std::filesystem::path()> dataFile_;
    QThreadPool workers_;
    std::atomic<uint64_t> listing_{0};        // advanced by every new listing
    std::unordered_map<int32_t, QImage> made_; // by the texture's FPos
    std::unordered_set<int32_t> asked_;       // FPos of the jobs not finished
    int order_ = 0;                           // the newest job's priority
};

} // namespace tr
