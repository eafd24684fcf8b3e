// --import-folder of a whole archive's PNG export back into it, in the
// proportions of a game's gta3.img (723 dictionaries, 7,828 textures of the
// kinds a game holds: DXT with every mip level, 8-bit palettes, 32-bit
// colour), with one worker thread and with more. Each run starts from the
// archive as exported (its .img copied back, no journal). Prints each run's
// wall and processor time and the speed-up over one thread, with the aim
// 0.6 x min(threads, 8); the data file, the journal (but for its time
// stamp) and the printed lines of every run must be those of the one-thread
// run, and one undo must give the exported archive back byte for byte (the
// program says so, and fails, when they are not).
//
//   folder_import_threads_bench [WORK_DIR] [--jobs 1,2,4,...] [--keep]
//   (--keep: WORK_DIR/gta3.dir, WORK_DIR/pristine.img and the export in
//   WORK_DIR/png stay, for timing texrigger itself from outside)
#include "editor/core/picture_batch.h"
#include "editor/core/picture_commands.h"
#include "formats/archive_directory.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "sample_game.h"
#include "game_sized_archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;


// Where an edit record's time stamp and checksum lie in a journal that
// begins with it: the 8-byte signature, the record's kind (u32) and payload
// length (u64), the edit's number (u64), then its time (i64); the checksum
// (u64) follows the payload.
constexpr size_t SignatureBytes = 8;
constexpr size_t RecordHeaderBytes = 12;
constexpr size_t NumberBytes = 8;
constexpr size_t StampBytes = 8;

struct Run {
    double wall = 0;
    double processor = 0;
    std::string out;
    std::vector<uint8_t> data;
    std::vector<uint8_t> journal;
};

uint64_t u64At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint64_t value = 0;
    for (size_t k = 0; k < 8; ++k)
        value |= uint64_t(bytes[at + k]) << (8 * k);
    return value;
}

// The journal with its first edit's time stamp and checksum zeroed: what
// two runs a second apart may differ in.
std::vector<uint8_t> withoutStamp(std::vector<uint8_t> journal)
{
    const size_t payload = SignatureBytes + RecordHeaderBytes;
    if (journal.size() < payload + NumberBytes + StampBytes)
        return journal;
    const size_t length = size_t(u64At(journal, SignatureBytes + 4));
    std::fill_n(journal.begin() + long(payload + NumberBytes), StampBytes, 0);
    if (payload + length + 8 <= journal.size())
        std::fill_n(journal.begin() + long(payload + length), 8, 0);
    return journal;
}

void restore(const fs::path& dir, const fs::path& pristine)
{
    const fs::path data = tr::dataFileFor(dir);
    fs::copy_file(pristine, data, fs::copy_options::overwrite_existing);
    fs::remove(tr::journalPathFor(data));
}

Run importFolder(const fs::path& dir, const fs::path& pack, unsigned threads)
{
    std::vector<std::string> args = {"--import-folder", dir.string(), "-", pack.string(), "--jobs",
                                     std::to_string(threads)};
    std::ostringstream captured;
    std::streambuf* const stdoutBuffer = std::cout.rdbuf(captured.rdbuf());
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const int exit = tr::runPictureCommand(args);
    Run run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.processor = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::cout.rdbuf(stdoutBuffer);
    if (exit != 0)
        std::fprintf(stderr, "folder_import_threads_bench: --import-folder exited %d\n", exit);
    run.out = captured.str();
    const fs::path data = tr::dataFileFor(dir);
    run.data = tr::readWholeFile(data);
    run.journal = withoutStamp(tr::readWholeFile(tr::journalPathFor(data)));
    return run;
}

std::vector<unsigned> jobsList(const std::string& text)
{
    std::vector<unsigned> jobs;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            jobs.push_back(unsigned(std::stoul(item)));
    return jobs;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path work = fs::temp_directory_path() / "folder_import_threads_bench";
    const unsigned all = tr::batchThreads();
    std::vector<unsigned> jobs = {1, all};
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep")
            keep = true;
        else if (arg == "--jobs" && i + 1 < argc)
            jobs = jobsList(argv[++i]);
        else
            work = arg;
    }
    if (jobs.empty() || jobs.front() != 1)
        jobs.insert(jobs.begin(), 1);
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path dir = work / "gta3.dir";
    const tr::sample::LargeArchiveStats stats = bench::makeGameSizedArchive(dir);
    const fs::path pack = work / "png";
    {
        std::vector<std::string> exportArgs = {"--export-all", dir.string(), "-", pack.string(), "--format", "png"};
        std::ostringstream quiet;
        std::streambuf* const stdoutBuffer = std::cout.rdbuf(quiet.rdbuf());
        const int exit = tr::runPictureCommand(exportArgs);
        std::cout.rdbuf(stdoutBuffer);
        if (exit != 0) {
            std::fprintf(stderr, "folder_import_threads_bench: --export-all exited %d\n", exit);
            return 1;
        }
    }
    const fs::path pristine = work / "pristine.img";
    fs::copy_file(tr::dataFileFor(dir), pristine, fs::copy_options::overwrite_existing);
    std::printf("archive: %d dictionaries, %d textures, %.1f MB; %u threads available\n", stats.dictionaries,
                stats.textures, double(stats.imgBytes) / 1e6, all);

    bool same = true;
    Run one;
    for (const unsigned threads : jobs) {
        restore(dir, pristine);
        Run run = importFolder(dir, pack, threads);
        const size_t lines = size_t(std::count(run.out.begin(), run.out.end(), '\n'));
        if (threads == 1) {
            one = std::move(run);
            std::printf("--import-folder --jobs 1: %.2f s wall (%.2f s processor); %zu lines\n", one.wall,
                        one.processor, lines);
            const std::vector<std::string> undo = {"--undo", dir.string()};
            std::ostringstream quiet;
            std::streambuf* const stdoutBuffer = std::cout.rdbuf(quiet.rdbuf());
            tr::runHeadless(undo);
            std::cout.rdbuf(stdoutBuffer);
            const bool back = tr::readWholeFile(tr::dataFileFor(dir)) == tr::readWholeFile(pristine);
            same = same && back;
            std::printf("  one undo: %s\n", back ? "the exported archive, byte for byte" : "OTHER BYTES");
            continue;
        }
        const bool equal = run.data == one.data && run.journal == one.journal && run.out == one.out;
        same = same && equal;
        const double aim = 0.6 * std::min(threads, 8u);
        std::printf("--import-folder --jobs %u: %.2f s wall (%.2f s processor): %.2fx (aim %.1fx); %s\n", threads,
                    run.wall, run.processor, one.wall / run.wall, aim,
                    equal ? "the same data, journal and lines" : "RUNS DIFFER");
    }
    restore(dir, pristine);
    if (!keep)
        fs::remove_all(work);
    return same ? 0 : 1;
}
