// Edits that change an archive's layout, on an archive of about 40 MB of
// the kinds a game's dictionaries hold: an import that outgrows its entry's
// sectors (the dictionary rebuilt and moved to the end, through the undo
// journal), and --compact after several such imports, each against one
// plain copy of the data file with a sync (what a tool that rewrites the
// archive pays at least). Medians and bests of several runs; each run is
// undone before the next.
//
//   layout_edit_bench [SCRATCH_DIR]
#include "editor/core/reshaped_import.h"
#include "edits/archive_compaction.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "sample_game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 5;

struct Figures {
    double median = 0, best = 0;
};

Figures timed(const std::function<void()>& step, const std::function<void()>& after)
{
    std::vector<double> runs;
    for (int k = 0; k < Runs; ++k) {
        const auto start = std::chrono::steady_clock::now();
        step();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        after();
    }
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.front()};
}

tr::RgbaImage picture(int side)
{
    const tr::sample::Bytes bgra = tr::sample::picture32(side, side, "bench", false, 3);
    tr::RgbaImage image(side, side);
    for (size_t i = 0; i < image.pixelCount(); ++i) {
        image.rgba[4 * i] = bgra[4 * i + 2];
        image.rgba[4 * i + 1] = bgra[4 * i + 1];
        image.rgba[4 * i + 2] = bgra[4 * i];
        image.rgba[4 * i + 3] = 255;
    }
    return image;
}

void print(const char* what, const Figures& f, const Figures& floor)
{
    std::printf("%-52s median %7.3f s  best %7.3f s  / copy %5.2f\n", what, f.median, f.best, f.median / floor.median);
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path scratch = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tr-layout-edit-bench";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path dir = scratch / "gta3.dir";
    const tr::sample::LargeArchiveStats stats =
        tr::sample::makeLargeArchive(dir, 1400, 340, 1700, 60, tr::sample::LargeArchiveTextures::GameLike);
    const fs::path img = tr::dataFileFor(dir);
    std::printf("archive: %d entries, %d dictionaries, %d textures, %.1f MB\n", stats.entries, stats.dictionaries,
                stats.textures, double(stats.imgBytes) / 1e6);

    const Figures copy = timed(
        [&] {
            const std::vector<uint8_t> bytes = tr::readWholeFile(img);
            tr::File out(scratch / "copy.img", tr::File::Mode::CreateNew);
            out.write(bytes.data(), bytes.size());
            out.sync();
        },
        [&] { fs::remove(scratch / "copy.img"); });
    std::printf("%-52s median %7.3f s  best %7.3f s\n", "copy of the data file (read, write, sync)", copy.median,
                copy.best);

    // The first dictionary's first texture grows to 1024x1024 DXT1 with
    // every level: the dictionary moves to the end of the archive.
    const std::vector<tr::ResourceEntry> entries = tr::readDirectoryEntries(dir);
    std::vector<std::string> dictionaries;
    for (const tr::ResourceEntry& e : entries)
        if (tr::extensionOf(e.name) == "txd" && e.name != "big.txd")
            dictionaries.push_back(e.name);
    const tr::RgbaImage big = picture(1024);
    tr::ImportShape shape;
    shape.size = tr::ImportShape::Size::Picture;
    shape.kind = tr::TextureKind::Dxt1;
    shape.levels = tr::ImportShape::Levels::Full;
    const auto firstTexture = [&](const std::string& entry) {
        return tr::texturesOf(img, tr::entryNamed(dir, entry)).front().name;
    };
    const std::string texture = firstTexture(dictionaries.front());
    const Figures grow = timed([&] { tr::importReshaped(dir, dictionaries.front(), texture, big, nullptr, shape); },
                               [&] { tr::undoNewestEdit(img); });
    print("growing import (1024x1024 DXT1, moved to the end)", grow, copy);

    // Holes in the first half of the archive: eight dictionaries moved.
    for (size_t k = 0; k < 8; ++k) {
        const std::string& entry = dictionaries[k * dictionaries.size() / 16];
        tr::importReshaped(dir, entry, firstTexture(entry), big, nullptr, shape);
    }
    int64_t reclaimed = 0;
    const Figures compact = timed([&] { reclaimed = tr::compactArchive(dir).reclaimedBytes; },
                                  [&] { tr::undoNewestEdit(img); });
    char what[96];
    std::snprintf(what, sizeof what, "--compact after 8 moves (%.1f MB reclaimed)", double(reclaimed) / 1e6);
    print(what, compact, copy);
    const Figures undo = timed([&] { tr::undoNewestEdit(img); }, [&] { tr::compactArchive(dir); });
    print("--undo of the compaction", undo, copy);
    fs::remove_all(scratch);
    return 0;
}
