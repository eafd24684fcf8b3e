// What the texture list's thumbnails cost: the 200 textures of a game-like
// dictionary (DXT1/3/5 with every level, 8-bit palettes and 32-bit colour,
// 128 to 512 pixels) made into 32-pixel thumbnails on one thread, against
// decoding the same first levels alone (what the preview would do for each)
// and against the listing itself, which the window shows before any
// thumbnail. The thumbnail's own share (reading under the lock, averaging
// down, the checkerboard) is the ratio of the first two; the window makes
// them on up to four worker threads, so the list never waits for them.
// Prints the medians and bests of repeated runs with warm file caches.
//
//   thumbnail_bench [WORK_DIR]   (default: a folder under the system temp dir)
#include "editor/core/texture_thumbnail.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "pixels/preview/texture_decoder.h"
#include "sample_game.h"
#include "repeated_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int Repeats = 7;
constexpr int Edge = 32; // the window's thumbnail, in pixels

using bench::Timing;

Timing time(const std::function<void()>& work) { return bench::timeRepeated<std::milli>(Repeats, work); }

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path work =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "tr-thumbnail-bench";
    std::filesystem::create_directories(work);
    const auto dirFile = work / "game-like.dir";
    tr::sample::makeLargeArchive(dirFile, 400, 100, 1000, 200, tr::sample::LargeArchiveTextures::GameLike);
    const auto dataFile = tr::dataFileFor(dirFile);
    tr::ResourceEntry big;
    for (const tr::ResourceEntry& e : tr::readDirectoryEntries(dirFile))
        if (e.name == "big.txd")
            big = e;

    const std::vector<tr::TextureEntry> textures = tr::readDictionaryTextures(dataFile, big.fpos, big.pos, big.size);
    const Timing listing = time([&] {
        tr::RecordTable table = tr::makeTextureTable();
        tr::ReadDictionary(dataFile, big, table);
    });
    size_t pixels = 0;
    const Timing decoding = time([&] {
        pixels = 0;
        for (const tr::TextureEntry& t : textures)
            pixels += tr::decodeTextureLevel(dataFile, t, 0).bgra.size() / 4;
    });
    const Timing thumbnails = time([&] {
        for (const tr::TextureEntry& t : textures)
            tr::textureThumbnail(dataFile, t, Edge);
    });
    std::printf("big.txd: %zu textures, %.1f MB, %.1f Mpixels in their first levels\n", textures.size(),
                double(big.size) / 1e6, double(pixels) / 1e6);
    std::printf("%-40s %9.2f ms  (best %8.2f ms)\n", "listing (shown before any thumbnail)", listing.median,
                listing.best);
    std::printf("%-40s %9.2f ms  (best %8.2f ms)\n", "first levels decoded", decoding.median, decoding.best);
    std::printf("%-40s %9.2f ms  (best %8.2f ms)  %.3f ms each\n", "thumbnails made, one thread", thumbnails.median,
                thumbnails.best, thumbnails.median / double(textures.size()));
    std::printf("%-40s %9.2f\n", "thumbnails / decoding", thumbnails.median / decoding.median);
    return 0;
}
