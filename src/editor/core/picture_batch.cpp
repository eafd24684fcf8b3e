// Each worker makes a picture and writes it to a temporary file beside its
// target, so making and writing, the slow parts, run on every processor
// and nothing waits in memory. The calling thread takes the files in
// order and does only what decides what the batch writes: it claims the
// target (never a game file, never twice, which depends on the files
// renamed before it), renames the temporary file over it and tells the
// progress. So the files, every message and where a stop takes effect are
// the same for any number of workers; the temporary files made ahead of a
// stop are removed, unnamed.
#include "editor/core/picture_batch.h"

#include "io/error.h"
#include "io/file.h"
#include "io/ordered_work.h"
#include "pixels/preview/png_file.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/texture_decoder.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace tr {

namespace {

// Files a worker may make ahead of the one being named, per worker. A
// texture of 512x512 takes some fifty times as long as one of 64x64, and
// the others must find room ahead meanwhile to stay busy.
constexpr size_t AheadPerWorker = 16;
// At most this many made files wait at once, whatever the workers: each
// holds an open descriptor (the lock on its temporary file).
constexpr size_t MostWaitingFiles = 256;

// file: the worker's own handle on the data file, opened at its first PNG.
StagedFile makePicture(const std::filesystem::path& dataFile, std::optional<File>& file, const PictureJob& job,
                       PictureFormat format)
{
    requireSavableSize(job.texture);
    std::vector<uint8_t> bytes;
    if (format == PictureFormat::Png) {
        if (!file)
            file.emplace(dataFile, File::Mode::Read);
        bytes = encodePng(decodeTextureLevel(*file, job.texture, 0));
    } else {
        bytes = BuildColourImage(dataFile, job.texture);
    }
    return StagedFile(job.target, bytes.data(), bytes.size());
}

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
    std::vector<std::optional<File>> files(workerCount);
    OrderedOutcomes<StagedFile> work(jobs.size(), workerCount, std::min(workerCount * AheadPerWorker, MostWaitingFiles),
                                 [&](size_t place, size_t worker) {
                                     return makePicture(dataFile, files[worker], jobs[place], format);
                                 });
    size_t written = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        try {
            StagedFile made = work.next();
            targets.claim(jobs[i].target);
            made.place();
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
