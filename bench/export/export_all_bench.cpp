// --export-all of a whole archive in the proportions of a game's gta3.img
// (723 dictionaries, 7,828 textures of the kinds a game holds), as PNG and
// as TGA, with one worker thread and with all the machine has. Prints each
// run's wall and processor time and the speed-up; the files of the two
// runs must be the same (the program says so, and fails, when they are
// not).
//
//   export_all_bench [WORK_DIR] [--small] [--keep]
//   (--small: 32x32 classic kinds; --keep: WORK_DIR/gta3.dir stays, for
//   running texrigger on it under strace or perf)
#include "editor/core/picture_batch.h"
#include "editor/core/picture_commands.h"
#include "io/file.h"
#include "sample_game.h"
#include "game_sized_archive.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;


struct Times {
    double wall = 0;
    double processor = 0;
};

Times exportAll(const fs::path& dir, const fs::path& out, const std::string& format, unsigned threads)
{
    std::vector<std::string> args = {"--export-all", dir.string(), "-", out.string(), "--format", format,
                                     "--jobs", std::to_string(threads)};
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const int exit = tr::runPictureCommand(args);
    Times times{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                double(std::clock() - cpuStart) / CLOCKS_PER_SEC};
    if (exit != 0)
        std::fprintf(stderr, "export_all_bench: --export-all exited %d\n", exit);
    return times;
}

bool sameTrees(const fs::path& a, const fs::path& b, size_t& files)
{
    files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(a)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path other = b / entry.path().lexically_relative(a);
        if (!fs::exists(other) || tr::readWholeFile(entry.path()) != tr::readWholeFile(other))
            return false;
        ++files;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path work = fs::temp_directory_path() / "export_all_bench";
    bool small = false, keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--small")
            small = true;
        else if (std::string(argv[i]) == "--keep")
            keep = true;
        else
            work = argv[i];
    }
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path dir = work / "gta3.dir";
    const tr::sample::LargeArchiveStats stats = bench::makeGameSizedArchive(
        dir, small ? tr::sample::LargeArchiveTextures::Small : tr::sample::LargeArchiveTextures::GameLike);
    const unsigned all = tr::batchThreads();
    std::printf("archive: %d dictionaries, %d textures, %.1f MB; %u threads available\n", stats.dictionaries,
                stats.textures, double(stats.imgBytes) / 1e6, all);
    bool same = true;
    for (const std::string format : {"png", "tga"}) {
        const Times one = exportAll(dir, work / (format + "-1"), format, 1);
        const Times many = exportAll(dir, work / (format + "-all"), format, all);
        size_t files = 0;
        const bool equal = sameTrees(work / (format + "-1"), work / (format + "-all"), files);
        same = same && equal;
        std::printf("--export-all --format %s: 1 thread %.2f s wall (%.2f s processor), %u threads %.2f s wall "
                    "(%.2f s processor): %.2fx; %zu files, %s\n",
                    format.c_str(), one.wall, one.processor, all, many.wall, many.processor, one.wall / many.wall,
                    files, equal ? "the same bytes" : "FILES DIFFER");
        fs::remove_all(work / (format + "-1"));
        fs::remove_all(work / (format + "-all"));
    }
    if (!keep)
        fs::remove_all(work);
    return same ? 0 : 1;
}
