// "Create Mod" against its own core: 1000 textures of the large benchmark
// archive (6000 entries, 1500 dictionaries, 15000 textures, about 60 MB)
// written as a mod, against compressing the same bytes, concatenated, with
// the LH5 coder in one call from memory to memory. Create Mod codes its
// textures on every processor, the one call on one, so on a machine of
// several the ratio falls below 1; on one it shows what the mod costs
// beyond compression: reading each record from its source file, the entry
// headers and the archive header (written once, at the end), the file
// list, the sums, and the final sync and rename of the safe write. Both
// are timed in one run, turn about, with warm file caches; the median and
// the best of the runs are printed. Aim: a ratio of 1.2 or less.
//
// Three more lines split the cost: LH5 run once per texture in memory (the
// coder's share), the records read as Create Mod reads them, and 1000 empty
// entries appended (the archive component's own cost per entry: it opens
// the archive, checks and rewrites its header and closes it for each).
//
//   create_mod_bench [WORK_DIR [game-like]]   (default: a folder under the system temp dir)
//
// game-like: the archive holds the kinds of a game's own dictionaries (DXT
// with every mip level, palettes, 32-bit colour, 64 to 256 pixels) instead
// of the small classic textures, and the 1000 textures are a quarter of it.
//
// Given a WORK_DIR, the files stay there for a check of whole processes
// (bench/export/whole-process.sh): the archive gta3.dir/.img, the export
// list bench.txt of the 1000 textures, their records joined in list order
// (records.bin, the bytes the mod compresses), the mod bench.GTA3_Mod, and
// changed.GTA3_Mod, the same textures with a byte of each changed.
#include "changed_mod.h"
#include "container/coder_frame.h"
#include "container/stream.h"
#include "editor/core/export_list_file.h"
#include "editor/core/mod_creation.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "sample_game.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr int Textures = 1000; // items of the mod
constexpr int Runs = 7;        // timed runs of each, turn about

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every texture of the archive as an export item, in directory order.
std::vector<tr::ExportItem> allTextures(const fs::path& dir)
{
    const fs::path img = tr::dataFileFor(dir);
    std::vector<tr::ExportItem> items;
    for (const tr::ResourceEntry& entry : tr::readDirectoryEntries(dir)) {
        if (entry.ext != "txd")
            continue;
        for (const tr::TextureEntry& t : tr::readDictionaryTextures(img, entry.fpos, entry.pos, entry.size))
            items.push_back(tr::exportItemFor(img, entry, t));
    }
    return items;
}

} // namespace

int main(int argc, char** argv)
{
    const bool ownFolder = argc < 2;
    const fs::path work = ownFolder ? fs::temp_directory_path() / ("tr-create-mod-bench-" + std::to_string(getpid()))
                                    : fs::path(argv[1]);
    const bool gameLike = argc > 2 && std::string(argv[2]) == "game-like";
    fs::create_directories(work);
    // The game-like archive: 600 dictionaries of about seven textures of
    // 5 to 90 KB each (about 110 MB), so that the 1000 textures are a
    // quarter of it, as a texture pack's share of a game.
    const tr::sample::LargeArchiveStats stats =
        gameLike ? tr::sample::makeLargeArchive(work / "gta3.dir", 2400, 600, 4000, 40,
                                                tr::sample::LargeArchiveTextures::GameLike)
                 : tr::sample::makeLargeArchive(work / "gta3.dir");
    std::printf("archive: %d entries, %d dictionaries, %d textures, %.1f MB\n", stats.entries, stats.dictionaries,
                stats.textures, double(stats.imgBytes) / 1e6);

    // A thousand textures spread over the whole archive, numbered 1..1000.
    const std::vector<tr::ExportItem> all = allTextures(work / "gta3.dir");
    std::vector<tr::ExportItem> items;
    for (int k = 0; k < Textures; ++k) {
        items.push_back(all[size_t(k) * all.size() / Textures]);
        items.back().pos = k + 1;
    }
    std::vector<uint8_t> joined;
    for (const tr::ExportItem& item : items) {
        const std::vector<uint8_t> bytes = tr::exportItemBytes(item);
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }

    const fs::path mod = work / "bench.GTA3_Mod";
    tr::ArchiveComponent compress;
    tr::CoderFrame frame;
    int64_t packed = 0;
    std::vector<std::vector<uint8_t>> separate;
    for (const tr::ExportItem& item : items)
        separate.push_back(tr::exportItemBytes(item));
    std::vector<double> modTimes, coderTimes, perItemTimes, readTimes, appendTimes;
    for (int run = 0; run <= Runs; ++run) {
        const double m = seconds([&] { tr::createMod(compress, items, mod); });
        const double c = seconds([&] {
            tr::MemoryStream source(joined), dest;
            uint32_t checksum = 0;
            frame.RunCoder(dest, source, int32_t(joined.size()), 0, tr::methodLH5, tr::CoderDirection::Compress, false,
                           checksum);
            packed = dest.size();
        });
        const double p = seconds([&] {
            for (const std::vector<uint8_t>& bytes : separate) {
                tr::MemoryStream source(bytes), dest;
                uint32_t checksum = 0;
                try {
                    frame.RunCoder(dest, source, int32_t(bytes.size()), 0, tr::methodLH5,
                                   tr::CoderDirection::Compress, false, checksum);
                } catch (const std::exception&) {
                }
            }
        });
        const double r = seconds([&] {
            tr::ItemReader reader;
            for (const tr::ExportItem& item : items)
                reader.bytesOf(item);
        });
        const double a = seconds([&] {
            const fs::path empty = work / "empty.GTA3_Mod";
            fs::remove(empty);
            for (const tr::ExportItem& item : items) {
                tr::MemoryStream nothing;
                compress.AppendStreamEntry(empty, nothing, "pos" + std::to_string(item.pos), tr::methodLH5);
            }
            fs::remove(empty);
        });
        if (run == 0)
            continue; // warm-up
        readTimes.push_back(r);
        appendTimes.push_back(a);
        modTimes.push_back(m);
        coderTimes.push_back(c);
        perItemTimes.push_back(p);
    }
    std::sort(modTimes.begin(), modTimes.end());
    std::sort(coderTimes.begin(), coderTimes.end());
    std::sort(perItemTimes.begin(), perItemTimes.end());
    std::sort(readTimes.begin(), readTimes.end());
    std::sort(appendTimes.begin(), appendTimes.end());
    const double modMedian = modTimes[Runs / 2], coderMedian = coderTimes[Runs / 2];
    std::printf("%d textures, %.2f MB of records; mod %.2f MB, one LH5 stream %.2f MB\n", Textures,
                double(joined.size()) / 1e6, double(fs::file_size(mod)) / 1e6, double(packed) / 1e6);
    std::printf("Create Mod        median %8.1f ms   best %8.1f ms\n", modMedian * 1e3, modTimes.front() * 1e3);
    std::printf("LH5 in one call   median %8.1f ms   best %8.1f ms\n", coderMedian * 1e3, coderTimes.front() * 1e3);
    std::printf("LH5 per texture   median %8.1f ms   best %8.1f ms   (in memory, one call each)\n",
                perItemTimes[Runs / 2] * 1e3, perItemTimes.front() * 1e3);
    std::printf("reading the items median %8.1f ms   best %8.1f ms   (as Create Mod reads them)\n",
                readTimes[Runs / 2] * 1e3, readTimes.front() * 1e3);
    std::printf("empty entries     median %8.1f ms   best %8.1f ms   (archive opened per entry, nothing to code)\n",
                appendTimes[Runs / 2] * 1e3, appendTimes.front() * 1e3);
    std::printf("ratio             median %8.2f      best %8.2f      aim <= 1.2\n", modMedian / coderMedian,
                modTimes.front() / coderTimes.front());
    if (!ownFolder) {
        std::ofstream list(work / "bench.txt", std::ios::binary);
        for (const tr::ExportItem& item : items)
            list << tr::exportListLine(item) << tr::ExportListLineEnd;
        std::ofstream(work / "records.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(joined.data()), std::streamsize(joined.size()));
        // For patch runs that change every texture (in turn with bench.GTA3_Mod).
        bench::makeChangedMod(compress, items, work / "gta3.dir", work / "changed", work / "changed.GTA3_Mod");
        std::printf("kept in %s: gta3.dir, gta3.img, bench.txt, records.bin (%zu bytes), bench.GTA3_Mod, "
                    "changed.GTA3_Mod\n",
                    work.c_str(), joined.size());
        return 0;
    }
    for (const char* name : {"gta3.dir", "gta3.img", "bench.GTA3_Mod"})
        fs::remove(work / name);
    fs::remove(work);
    return 0;
}
