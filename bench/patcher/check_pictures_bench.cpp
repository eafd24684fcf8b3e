// What the Check dialog adds to a check, on a game-sized archive.
//
// A mod of 1000 textures spread over the large benchmark archive (as
// patcher_bench makes it, each texture with a byte changed) is checked as
// --check does, and as the dialog does: the same run telling each
// texture's places beside its line. The ratio of the two is the figure
// the dialog costs before any picture (aim: at most 1.05). Then the
// pictures: for every row the game's record and the mod's are read and each
// made a 64-pixel picture, as the dialog does for the rows it draws; the
// time per row says how long a screenful of rows waits for its pictures,
// and the bytes that KeptPictureRows rows of pictures hold are printed
// beside. Median and best of repeated runs, warm file caches. With
// game-like the archive holds the kinds a game's dictionaries do (DXT with
// every level, palettes, 32-bit colour, up to 256 pixels a side), whose
// pictures cost more to decode than the small textures of the default.
//
//   check_pictures_bench [WORK_DIR] [game-like]   (default: a folder under the system temp dir)
#include "editor/core/mod_creation.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_lookup.h"
#include "io/text.h"
#include "patcher/check_run.h"
#include "patcher/checked_records.h"
#include "patcher/record_thumbnail.h"
#include "changed_mod.h"
#include "quiet_run.h"
#include "sample_game.h"
#include "repeated_timing.h"
#include "spread_items.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int Repeats = 9;
constexpr int ModTextures = 1000;
constexpr int ThumbnailEdge = 64;   // pixels, as the dialog's
constexpr int KeptPictureRows = 512; // as the dialog's

using bench::Timing;

Timing time(const std::function<void()>& work) { return bench::timeRepeated<std::milli>(Repeats, work); }

} // namespace

int main(int argc, char** argv)
{
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tr-check-pictures-bench";
    fs::remove_all(work);
    fs::create_directories(work / "models");
    const fs::path dirFile = work / "models" / "gta3.dir";
    const bool gameLike = argc > 2 && std::string(argv[2]) == "game-like";
    const tr::sample::LargeArchiveStats stats =
        tr::sample::makeLargeArchive(dirFile, 6000, 1500, 15000, 200,
                                     gameLike ? tr::sample::LargeArchiveTextures::GameLike
                                              : tr::sample::LargeArchiveTextures::Small);
    const fs::path dataFile = tr::dataFileFor(dirFile);
    const std::vector<tr::ExportItem> items = bench::spreadItems(dirFile, stats.textures, ModTextures);
    tr::ArchiveComponent compress;
    const fs::path mod = work / "changed.GTA3_Mod";
    bench::makeChangedMod(compress, items, dirFile, work / "changed", mod);
    std::printf("archive: %d textures, %.1f MB; mod: %zu textures, %.1f MB packed\n", stats.textures,
                double(stats.imgBytes) / 1e6, items.size(), double(fs::file_size(mod)) / 1e6);

    bench::CountingReporter log;
    size_t lines = 0;
    const Timing plain = time([&] {
        lines = 0;
        tr::checkMod(mod, work, [&](const std::string&) { ++lines; }, log);
    });
    std::vector<tr::CheckedTexture> textures;
    const Timing told = time([&] {
        textures.clear();
        tr::checkMod(mod, work, [](const std::string&) {}, log,
                     [&](const tr::CheckedTexture& t) { textures.push_back(t); });
    });
    if (lines != items.size() + 1 || textures.size() != items.size()) {
        std::printf("the check gave %zu lines and %zu textures for %zu items\n", lines, textures.size(), items.size());
        return 1;
    }

    int64_t pictureBytes = 0;
    int pictures = 0;
    const Timing made = time([&] {
        tr::CheckedRecords records(mod);
        pictureBytes = 0;
        pictures = 0;
        for (const tr::CheckedTexture& t : textures)
            for (const auto& read : {&tr::CheckedRecords::gameRecord, &tr::CheckedRecords::modRecord}) {
                const tr::DecodedImage picture = tr::recordThumbnail((records.*read)(t), ThumbnailEdge);
                pictureBytes += int64_t(picture.bgra.size());
                ++pictures;
            }
    });
    const double perPicture = double(pictureBytes) / pictures;

    std::printf("%-44s %10s %10s\n", "step", "median ms", "best ms");
    std::printf("%-44s %10.1f %10.1f\n", "check as --check", plain.median, plain.best);
    std::printf("%-44s %10.1f %10.1f\n", "check telling each texture's places", told.median, told.best);
    std::printf("%-44s %10.1f %10.1f\n", "both pictures of every row", made.median, made.best);
    std::printf("pictures: %.0f us per row (two pictures); %d rows kept hold %.1f MB\n",
                made.median * 1e3 / double(textures.size()), KeptPictureRows,
                perPicture * 2 * KeptPictureRows / 1e6);
    std::printf("ratio told / --check: %.3f (aim <= 1.05)\n", told.median / plain.median);
    fs::remove_all(work);
    return 0;
}
