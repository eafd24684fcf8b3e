/*
 * Answers the grid's request for a row's picture from a map, or starts a pool job and answers with
 * a null image until it is done. A job sends its result back as a queued call to take, so workers
 * never touch the maps; the only member they read is the atomic listing number.
 */
#include "editor/window/texture_thumbnails.h"

#include "editor/core/texture_kind.h"
#include "editor/core/texture_thumbnail.h"
#include "editor/window/data_grid.h"
#include "editor/window/image_view.h"
#include "formats/texture_entry.h"

#include <QThread>
#include <algorithm>

namespace tr {

namespace {

// At most this many pictures are made at once; one processor stays free
// for the window where there are several.
constexpr int MostWorkers = 4;

} // namespace

TextureThumbnails::TextureThumbnails(DataGrid& grid, std::function<std::filesystem::path()> dataFile, QObject* parent)
    : QObject(parent), grid_(grid), dataFile_(std::move(dataFile))
{
    // Eight processors give 4 workers, two give 1, and one gives 1 rather than 0.
    workers_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, MostWorkers));
    workers_.setThreadPriority(QThread::LowPriority);
    grid_.setRowPictures(Edge, [this](int row) { return pictureFor(row); });
}

TextureThumbnails::~TextureThumbnails()
{
    // listing_ is destroyed before the pool, being declared after it, so running jobs must end
    // here while they can still read it.
    ++listing_;
    workers_.clear();
    workers_.waitForDone();
}

void TextureThumbnails::setShown(bool shown)
{
    grid_.showRowPictures(shown);
    if (!shown) {
        // What is not started waits for the strip to ask again.
        workers_.clear();
        // Left in, the keys of dropped jobs would make pictureFor answer null without starting new
        // ones.
        asked_.clear();
    }
}

bool TextureThumbnails::shown() const { return grid_.rowPicturesShown(); }

void TextureThumbnails::forget()
{
    ++listing_;
    workers_.clear();
    made_.clear();
    asked_.clear();
    order_ = 0;
}

std::optional<QImage> TextureThumbnails::finished(int row) const
{
    const RecordTable& table = grid_.table();
    if (row < 0 || row >= table.count())
        return std::nullopt;
    const auto at = made_.find(int32_t(table.integer(row, TextureField::FPos)));
    return at == made_.end() ? std::nullopt : std::optional<QImage>(at->second);
}

QImage TextureThumbnails::pictureFor(int row)
{
    const RecordTable& table = grid_.table();
    if (row < 0 || row >= table.count())
        return {};
    const auto fpos = int32_t(table.integer(row, TextureField::FPos));
    if (const auto at = made_.find(fpos); at != made_.end())
        return at->second;
    if (asked_.count(fpos))
        return {};
    const TextureEntry texture = textureEntryAt(table, row);
    if (!isShownKind(texture)) {
        made_[fpos] = QImage();
        return {};
    }
    asked_.insert(fpos);
    const uint64_t listing = listing_;
    // The pool runs higher priorities first, so of waiting jobs 1, 2 and 3 the last asked goes
    // first. dataFile_ is called here, on the asking thread.
    workers_.start(
        [this, listing, fpos, texture, file = dataFile_()] {
            if (listing != listing_)
                return;
            QImage picture;
            try {
                picture = opaqueImage(textureThumbnail(file, texture, Edge));
            } catch (const std::exception&) {
                // No picture: the row names its damage, the preview says why.
            }
            // A null picture is sent too, so the key leaves asked_ and a failed texture is not
            // tried again in this listing.
            QMetaObject::invokeMethod(this, [this, listing, fpos, picture] { take(listing, fpos, picture); },
                                      Qt::QueuedConnection);
        },
        ++order_);
    return {};
}

void TextureThumbnails::take(uint64_t listing, int32_t fpos, const QImage& picture)
{
    // forget may have run after the job's own check, while this call was queued.
    if (listing != listing_)
        return;
    asked_.erase(fpos);
    made_[fpos] = picture;
    grid_.updateRowPictures();
    emit arrived();
}

} // namespace tr
