// The patch run on a game-sized archive against the work it cannot avoid.
//
// A mod of 1000 textures spread over the large benchmark archive (6000
// entries, 1500 dictionaries, 15000 textures) is applied as the window and
// --apply do: read the file list, find and index the target, check and
// write every texture. The baseline is expanding the mod's 1000 texture
// entries alone, each once, from one walk of the mod: whatever a patcher
// does, it has to decode those bytes. The ratio of the two is the figure
// (aim: under 1.5), with the journal and without. Beside it: the index the
// run builds (the dictionaries the mod names), the index of every
// dictionary, the bare walk over every
// record header that any index of the whole target needs (on a machine
// where a system call or a first touch of a file page costs microseconds,
// this floor alone outweighs the expansions), and the same expansions done
// the way the container's ExtractStreamEntry is called per item (one walk
// of the mod per entry), which the run avoids. Median and best of repeated
// runs, warm file caches.
//
// The mod is applied in turn with a second one holding the same textures,
// each with one pixel byte changed, so that every timed run changes all
// 1000 textures; a third figure is the mod the archive already holds
// applied again (checked, and journaled as a run with nothing to undo; no
// texture to write or sync).
//
// Every run is journaled for undo (the old bytes of each texture go to
// gta3.img.undo and are synced before the archive changes). What that costs
// is the run against the same run with the journal switched off, the two
// alternating so that both meet the same machine; the journal is removed
// before each run, untimed, as a fresh game folder would have none. Aim:
// under 20 % more.
//
//   patcher_bench [WORK_DIR]   (default: a folder under the system temp dir)
#include "container/mod_package.h"
#include "editor/core/mod_creation.h"
#include "container/archive_component.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "io/text.h"
#include "journal/edit_journal.h"
#include "patcher/patch_run.h"
#include "patcher/target_index.h"
#include "changed_mod.h"
#include "quiet_run.h"
#include "sample_game.h"
#include "spread_items.h"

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

double cpuMs() { return bench::processorSeconds() * 1e3; }

struct PairTiming {
    Timing wall;
    Timing cpu; // processor time of this process: what other programs on a busy machine do not change
};

// The two alternating, each after its untimed prepare.
std::pair<PairTiming, PairTiming> timePair(const std::function<void()>& prepare, const std::function<void()>& first,
                                           const std::function<void()>& second)
{
    prepare();
    first();
    prepare();
    second();
    std::vector<double> wall[2], cpu[2];
    const std::function<void()>* works[2] = {&first, &second};
    for (int i = 0; i < Repeats; ++i)
        for (int k = 0; k < 2; ++k) {
            prepare();
            const double cpuStart = cpuMs();
            const auto start = std::chrono::steady_clock::now();
            (*works[k])();
            wall[k].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            cpu[k].push_back(cpuMs() - cpuStart);
        }
    PairTiming out[2];
    for (int k = 0; k < 2; ++k) {
        std::sort(wall[k].begin(), wall[k].end());
        std::sort(cpu[k].begin(), cpu[k].end());
        out[k] = {{wall[k][wall[k].size() / 2], wall[k].front()}, {cpu[k][cpu[k].size() / 2], cpu[k].front()}};
    }
    return {out[0], out[1]};
}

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

using Silent = bench::CountingReporter;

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
    const std::vector<tr::ExportItem> items = bench::spreadItems(dirFile, stats.textures, ModTextures);
    const fs::path mod = work / "pack.GTA3_Mod";
    tr::ArchiveComponent compress;
    tr::createMod(compress, items, mod);
    int64_t textureBytes = 0;
    for (const tr::ExportItem& item : items)
        textureBytes += *item.size;
    std::printf("mod: %zu textures, %.1f MB of texture records, %.1f MB packed\n", items.size(),
                double(textureBytes) / 1e6, double(fs::file_size(mod)) / 1e6);

    // The same textures, each with a byte changed: applied in turn with the
    // mod above, every run changes all 1000 textures of the archive.
    const fs::path changedMod = work / "changed.GTA3_Mod";
    bench::makeChangedMod(compress, items, dirFile, work / "changed", changedMod);

    // --- the whole run, journaled as always, and without the journal
    int written = 0;
    int writtenBare = 0;
    bool changedIn = false; // which of the two mods the archive holds now
    const auto applyNext = [&](tr::Journaling journaling) {
        tr::Patcher patcher;
        patcher.setJournaling(journaling);
        Silent log;
        patcher.applyMod(changedIn ? mod : changedMod, work, log);
        changedIn = !changedIn;
        return log.written;
    };
    const fs::path journal = tr::journalPathFor(dataFile);
    const auto [runPair, barePair] = timePair(
        [&] { fs::remove(journal); }, [&] { written = applyNext(tr::Journaling::On); },
        [&] { writtenBare = applyNext(tr::Journaling::Off); });
    if (written != int(items.size()) || writtenBare != int(items.size())) {
        std::printf("the run wrote %d (without journal %d) of %zu textures\n", written, writtenBare, items.size());
        return 1;
    }
    // The journal one run leaves: what undo needs.
    fs::remove(journal);
    applyNext(tr::Journaling::On);
    const int64_t journalBytes = int64_t(fs::file_size(journal));
    const Timing run = runPair.wall;
    const Timing bare = barePair.wall;

    // --- the mod the archive already holds, applied again: every texture
    // is checked, none is journaled or written
    const Timing again = time([&] {
        fs::remove(journal);
        tr::Patcher patcher;
        Silent log;
        patcher.applyMod(changedIn ? changedMod : mod, work, log);
    });

    // --- the baseline: every texture entry expanded once, from one walk
    const Timing expand = time([&] {
        tr::File file(mod, tr::File::Mode::Read);
        tr::FileStream in(file);
        for (const tr::ArchiveComponent::ListedEntry& e : compress.listEntries(in)) {
            if (e.name == tr::FileListEntry)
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

    // --- the index the run builds: only the dictionaries the mod names
    tr::NamedDictionaries named;
    for (const tr::ExportItem& item : items)
        named.addLookup(item.txdName, item.imageName);
    int namedRows = 0;
    const Timing namedIndex = time([&] {
        tr::TargetIndex target;
        Silent progress;
        target.IndexDirectory(dirFile);
        target.IndexTextures(progress, named);
        namedRows = target.TextureIndex().count();
    });

    // --- the floor of any index of the whole target: the walk over the
    // data file, a dictionary at a time as the index reads it, taking each
    // record's header and size word, with no table behind it
    const std::vector<tr::ResourceEntry> entries = tr::readDirectoryEntries(dirFile);
    int walked = 0;
    const Timing walk = time([&] {
        tr::File data(dataFile, tr::File::Mode::Read);
        for (const tr::ResourceEntry& e : entries)
            if (tr::containsNoCase(e.name, ".txd"))
                tr::listDictionaryTextures(data, e.fpos, e.pos, e.size, e.name,
                                           [&](const tr::TextureEntry&) { ++walked; });
    });

    // --- the expansions as one ExtractStreamEntry per item
    const Timing perItem = time(
        [&] {
            for (const tr::ExportItem& item : items) {
                tr::MemoryStream out;
                compress.ExtractStreamEntry(mod, out, tr::modArcName(item.pos));
            }
        },
        1);

    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "whole patch run (1000 textures, journaled)", run.median, run.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "the same run without the undo journal", bare.median,
                bare.best);
    std::printf("%-56s %8.1f %%     (best %7.1f %%)  aim < 20 %%\n", "journal overhead of the run",
                100.0 * (run.median / bare.median - 1.0), 100.0 * (run.best / bare.best - 1.0));
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "  processor time, journaled", runPair.cpu.median, runPair.cpu.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "  processor time, without the journal", barePair.cpu.median,
                barePair.cpu.best);
    std::printf("%-56s %8.1f %%     (best %7.1f %%)\n", "  journal overhead in processor time",
                100.0 * (runPair.cpu.median / barePair.cpu.median - 1.0),
                100.0 * (runPair.cpu.best / barePair.cpu.best - 1.0));
    std::printf("%-56s %9.1f MB\n", "journal one run leaves (gta3.img.undo)", double(journalBytes) / 1e6);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "the mod applied again (checked, nothing to write)", again.median,
                again.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "baseline: expand the 1000 entries, one walk", expand.median,
                expand.best);
    std::printf("%-56s %9.2f     (best %8.2f)  aim < 1.5\n", "ratio run / baseline", run.median / expand.median,
                run.best / expand.best);
    std::printf("%-56s %9.2f     (best %8.2f)\n", "ratio run without the journal / baseline",
                bare.median / expand.median, bare.best / expand.best);
    std::printf("%-56s %9.2f     (best %8.2f)\n", "ratio of the mod applied again / baseline",
                again.median / expand.median, again.best / expand.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)  %d textures\n", "of the run: index of the dictionaries the mod names",
                namedIndex.median, namedIndex.best, namedRows);
    std::printf("%-56s %9.1f ms  (best %8.1f)  not used by the run\n", "index directory + all 15000 textures",
                index.median, index.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)\n", "  of which the walk alone (headers + size words)", walk.median,
                walk.best);
    std::printf("%-56s %9.1f ms  (best %8.1f)  not used by the run\n",
                "1000 x ExtractStreamEntry (a walk of the mod per entry)", perItem.median, perItem.best);
    return 0;
}
