// The workers run ahead of the writer by a bounded number of pictures, so a
// batch of thousands holds a few dozen encoded files in memory, not all of
// them. Each picture's outcome (its bytes or its error) is kept at its
// place and handed over in order; the writer is the only one that touches
// the folder, so what reaches the disk, and when a stop takes effect, is
// the same for any number of workers.
#include "editor/core/picture_batch.h"

#include "io/error.h"
#include "io/file.h"
#include "pixels/preview/png_file.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/texture_decoder.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace tr {

namespace {

// Pictures a worker may make ahead of the one being written, per worker.
constexpr size_t AheadPerWorker = 4;

struct Outcome {
    std::vector<uint8_t> bytes;
    std::exception_ptr error;
};

// file: the worker's own handle on the data file, opened at its first PNG.
Outcome makePicture(const std::filesystem::path& dataFile, std::optional<File>& file, const TextureEntry& texture,
                    PictureFormat format)
{
    Outcome outcome;
    try {
        requireSavableSize(texture);
        if (format == PictureFormat::Png) {
            if (!file)
                file.emplace(dataFile, File::Mode::Read);
            outcome.bytes = encodePng(decodeTextureLevel(*file, texture, 0));
        } else {
            outcome.bytes = BuildColourImage(dataFile, texture);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

// The outcomes made by the workers, waiting at their places for the writer.
class Outcomes {
public:
    Outcomes(size_t count, size_t ahead) : count_(count), ahead_(ahead) {}

    // The next place for a worker, once it is close enough to the writer;
    // nothing when all are taken or the batch stopped.
    std::optional<size_t> take()
    {
        std::unique_lock lock(mutex_);
        ++idle_;
        room_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < written_ + ahead_; });
        --idle_;
        if (stopped_ || next_ >= count_)
            return std::nullopt;
        return next_++;
    }
    // Wakes the writer only when it waits for this very place.
    void put(size_t place, Outcome outcome)
    {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            ready_.emplace(place, std::move(outcome));
            wake = awaited_ == place;
        }
        if (wake)
            arrived_.notify_one();
    }
    // The outcome at place, waiting for a worker to make it. One place
    // handed over frees room for one worker.
    Outcome await(size_t place)
    {
        std::unique_lock lock(mutex_);
        awaited_ = place;
        arrived_.wait(lock, [&] { return ready_.count(place) > 0; });
        awaited_ = NoPlace;
        Outcome outcome = std::move(ready_.at(place));
        ready_.erase(place);
        written_ = place + 1;
        const bool wake = idle_ > 0;
        lock.unlock();
        if (wake)
            room_.notify_one();
        return outcome;
    }
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        room_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable room_, arrived_;
    std::map<size_t, Outcome> ready_;
    size_t count_, ahead_;
    static constexpr size_t NoPlace = size_t(-1);
    size_t next_ = 0, written_ = 0;
    size_t awaited_ = NoPlace; // the place the writer waits for
    size_t idle_ = 0;          // workers waiting for room
    bool stopped_ = false;
};

// Removes what killed runs left beside the targets, one listing per folder.
void sweepFolders(const std::vector<PictureJob>& jobs)
{
    std::map<std::filesystem::path, std::set<std::string>> byFolder;
    for (const PictureJob& job : jobs)
        byFolder[job.target.parent_path()].insert(job.target.filename().string());
    for (const auto& [folder, names] : byFolder)
        removeLeftoverTemporaries(folder.empty() ? std::filesystem::path(".") : folder, names);
}

} // namespace

unsigned batchThreads(unsigned asked)
{
    if (asked > 0)
        return asked;
    return std::max(1u, std::thread::hardware_concurrency());
}

size_t writePictureBatch(const std::filesystem::path& dataFile, const std::vector<PictureJob>& jobs,
                         PictureFormat format, ExportTargets& targets, unsigned threads,
                         const ProgressStep& progress, const FailedJob& failed)
{
    sweepFolders(jobs);
    // Qt sets up its picture writers on the first thread that encodes one
    // and ties them to it; made on this thread, which outlives the workers,
    // they are not left to a worker that is gone when the program ends.
    if (format == PictureFormat::Png && !jobs.empty()) {
        DecodedImage dot;
        dot.width = dot.height = 1;
        dot.bgra.assign(4, 0);
        encodePng(dot);
    }
    const size_t workerCount = std::min<size_t>(batchThreads(threads), std::max<size_t>(jobs.size(), 1));
    Outcomes outcomes(jobs.size(), workerCount * AheadPerWorker);
    std::vector<std::thread> workers;
    workers.reserve(workerCount);
    for (size_t w = 0; w < workerCount; ++w)
        workers.emplace_back([&] {
            std::optional<File> file;
            while (const std::optional<size_t> place = outcomes.take())
                outcomes.put(*place, makePicture(dataFile, file, jobs[*place].texture, format));
        });
    struct Joiner {
        Outcomes& outcomes;
        std::vector<std::thread>& workers;
        ~Joiner()
        {
            outcomes.stop();
            for (std::thread& worker : workers)
                worker.join();
        }
    } joiner{outcomes, workers};

    size_t written = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        Outcome outcome = outcomes.await(i);
        try {
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            targets.claim(jobs[i].target);
            writeFileOnce(jobs[i].target, outcome.bytes.data(), outcome.bytes.size());
            targets.wrote(jobs[i].target);
            ++written;
        } catch (const Error& error) {
            if (!failed)
                throw;
            failed(jobs[i], error.what());
        }
        if (progress && !progress(i + 1, jobs.size()))
            break;
    }
    return written;
}

} // namespace tr
