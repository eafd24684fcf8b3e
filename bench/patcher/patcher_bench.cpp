// The patch run on a game-sized archive against the work it cannot avoid.
//
// A mod of 1000 textures spread over the large benchmark archive (6000
// entries, 1500 dictionaries, 15000 textures) is applied as the window and
// --apply do: read the file list, find and index the target, check and
// write every texture. The baseline is expanding the mod's 1000 texture
// entries alone, each once, from one walk of the mod: whatever a patcher
// does, it has to decode those bytes. The ratio of the two is the figure
// (aim: under 1.5). Beside it: the index alone, the bare walk over every
// record header that any index of the whole target needs (on a machine
// where a system call or a first touch of a file page costs microseconds,
// this floor alone outweighs the expansions), and the same expansions done
// the way the container's ExtractStreamEntry is called per item (one walk
// of the mod per entry), which the run avoids. Median and best of repeated
// runs, warm file caches.
//
//   patcher_bench [WORK_DIR]   (default: a folder under the system temp dir)
#include "container/mod_package.h"
#include "container/archive_component.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "io/mapped_file.h"
#include "io/text.h"
#include "patcher/patch_run.h"
#include "patcher/target_index.h"
#include "sample_game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int Repeats = 15;
constexpr int ModTextures = 1000;

struct Timing {
    double median = 0; // ms
    double best = 0;   // ms
};

Timing time(const std::function<void()>& work, int repeats = Repeats)
{
    work(); // warm the file cache and the allocator
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

class Silent : public tr::PatchReporter {
public:
    int written = 0;
    void logLine(const std::string&) override {}
    void appendToLastLine(const std::string&) override { ++written; }
    void setProgressRange(int) override {}
    void setProgressPosition(int) override {}
};

} // namespace

int main(int argc, char** argv)
{
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tr-patcher-bench";
    fs::remove_all(work);
    fs::create_directories(work / "models");
    const fs::path dirFile = work / "models" / "gta3.dir";
    const tr::sample::LargeArchiveStats stats = tr::sample::makeLargeArchive(dirFile);
    std::printf("large archive: %d entries, %d dictionaries, %d textures, %.1f MB\n", stats.entries,
                stats.dictionaries, stats.textures, double(stats.imgBytes) / 1e6);

    // Every 15th texture of the archive, so the mod touches dictionaries all
    // over it, as a real texture pack does.
    const fs::path dataFile = tr::dataFileFor(dirFile);
    std::vector<tr::ModItem> items;
    int seen = 0;
    const int step = stats.textures / ModTextures;
    for (const tr::ResourceEntry& entry : tr::readDirectoryEntries(dirFile)) {
        if (!tr::containsNoCase(entry.name, ".txd"))
            continue;
        for (const tr::TextureEntry& t : tr::texturesOf(dataFile, entry))
            if (seen++ % step == 0 && int(items.size()) < ModTextures)
                items.push_back({int32_t(items.size()) + 1, dataFile.string(), entry.name, t.name, t.fpos,
                                 t.sizeBytes, t.bits.value_or(0)});
    }
    const fs::path mod = work / "pack.GTA3_Mod";
    tr::ArchiveComponent compress;
    tr::writeModPackage(compress, mod, items);
    int64_t textureBytes = 0;
    for (const tr::ModItem& item : items)
        textureBytes += item.Size;
    std::printf("mod: %zu textures, %.1f MB of texture records, %.1f MB packed\n", items.size(),
                double(textureBytes) / 1e6, double(fs::file_size(mod)) / 1e6);

    // --- the whole run
    int written = 0;
    const Timing run = time([&] {
        tr::Patcher patcher;
        Silent log;
        patcher.applyMod(mod, work, log);
        written = log.written;
    });
    if (written != int(items.size())) {
        std::printf("the run wrote %d of %zu textures\n", written, items.size());
        return 1;
    }

    // --- the baseline: every texture entry expanded once, from one walk
    const Timing expand = time([&] {
        tr::File file(mod, tr::File::Mode::Read);
        tr::FileStream in(file);
        for (const tr::ArchiveComponent::ListedEntry& e : compress.listEntries(in)) {
            if (e.name == tr::kFileListEntry)
                continue;
            tr::MemoryStream out;
            compress.expandListedEntry(in, e, out);
        }
    });

    // --- the index alone, and what it reads
    const Timing index = time([&] {
        tr::TargetIndex target;
        Silent progress;
        target.IndexDirectory(dirFile);
        target.IndexTextures(progress);
    });

    // --- the floor of any index of the whole target: the walk over the
    // mapped data file reading each record's header and size word, with
    // no table behind it
    const std::vector<tr::ResourceEntry> entries = tr::readDirectoryEntries(dirFile);
    int walked = 0;
    const Timing walk = time([&] {
        const tr::MappedFile data(dataFile);
        for (const tr::ResourceEntry& e : entries)
            if (tr::containsNoCase(e.name, ".txd"))
                tr::listDictionaryTextures(data.bytes(), e.fpos, e.pos, e.size, e.name,
                                           [&](const tr::TextureEntry&) { ++walked; });
    });

    // --- the expansions as one ExtractStreamEntry per item
    const Timing perItem = time(
        [&] {
            for (const tr::ModItem& item : items) {
                tr::MemoryStream out;
                compress.ExtractStreamEntry(mod, out, tr::modArcName(item.Pos));
            }
        },
        1);

    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "whole patch run (1000 textures)", run.median, run.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "baseline: expand the 1000 entries, one walk", expand.median,
                expand.best);
    std::printf("%-56s %9.2f     (best %8.2f)  aim < 1.5\n", "ratio run / baseline", run.median / expand.median,
                run.best / expand.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "of the run: index directory + 15000 textures", index.median,
                index.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "  of which the walk alone (headers + size words)", walk.median,
                walk.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)  not used by the run\n",
                "1000 x ExtractStreamEntry (a walk of the mod per entry)", perItem.median, perItem.best);
    return 0;
}
