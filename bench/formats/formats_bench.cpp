// Listing and preview costs on a game-sized archive, each against the
// cheapest way to touch the same bytes: the directory listing and sort (as
// Open does) and the listing of a 200-texture dictionary against one plain
// read of their bytes, the preview of a 1024 x 1024 paletted texture
// against a memcpy of as many bytes as the preview holds; the listing of
// the same archive as San Andreas' one .img against a plain read of its
// rows. Prints a table of
// median times over repeated runs with warm file caches.
//
//   formats_bench [WORK_DIR]   (default: a folder under the system temp dir)
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/file.h"
#include "pixels/preview/preview_image.h"
#include "sample_game.h"
#include "repeated_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int Repeats = 51;

// In microseconds.
using bench::Timing;

Timing time(const std::function<void()>& work) { return bench::timeRepeated<std::micro>(Repeats, work); }

void row(const char* what, Timing ours, Timing baseline, const char* baselineName, double aim)
{
    std::printf("%-36s %9.1f us  %-26s %8.1f us  ratio %6.2f  (best %8.1f / %7.1f us = %6.2f)  aim <= %.0f\n", what,
                ours.median, baselineName, baseline.median, ours.median / baseline.median, ours.best, baseline.best,
                ours.best / baseline.best, aim);
}

std::vector<uint8_t> plainRead(const std::filesystem::path& file, int64_t offset, size_t size)
{
    tr::File f(file, tr::File::Mode::Read);
    f.seek(offset);
    std::vector<uint8_t> bytes(size);
    f.read(bytes.data(), size);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path work =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "tr-formats-bench";
    std::filesystem::create_directories(work);
    const auto dirFile = work / "large.dir";

    const auto made = std::chrono::steady_clock::now();
    const tr::sample::LargeArchiveStats stats = tr::sample::makeLargeArchive(dirFile);
    const double makeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
    std::printf("large archive: %d entries, %d dictionaries, %d textures, %.1f MB, made in %.2f s\n", stats.entries,
                stats.dictionaries, stats.textures, double(stats.imgBytes) / 1e6, makeSeconds);

    // --- directory listing
    const auto dirSize = size_t(std::filesystem::file_size(dirFile));
    const Timing dirRead = time([&] { plainRead(dirFile, 0, dirSize); });
    const Timing listOnly = time([&] { tr::readDirectoryEntries(dirFile); });
    const Timing listTable = time([&] {
        tr::RecordTable table = tr::makeDirectoryTable();
        tr::ReadDirectory(dirFile, table);
    });
    const Timing listSorted = time([&] {
        tr::RecordTable table = tr::makeDirectoryTable();
        tr::ReadDirectory(dirFile, table);
        table.sort("Name;Pos");
    });
    row("readDirectoryEntries (no table)", listOnly, dirRead, "plain read of the .dir", 3);
    row("ReadDirectory into the table", listTable, dirRead, "plain read of the .dir", 3);
    row("ReadDirectory + sort Name;Pos", listSorted, dirRead, "plain read of the .dir", 3);

    // --- the same archive in San Andreas' one file: the rows, then the
    // first version's data file behind them, moved by the rows' sectors
    const auto imgFile = work / "large-sa.img";
    {
        const std::vector<tr::ResourceEntry> entries = tr::readDirectoryEntries(dirFile);
        const size_t rowsEnd = size_t(tr::VersionTwoHeaderSize) + entries.size() * tr::VersionTwoRowSize;
        const uint32_t rowSectors = uint32_t((rowsEnd + tr::SectorSize - 1) / tr::SectorSize);
        std::vector<uint8_t> img(size_t(rowSectors) * tr::SectorSize, 0);
        std::copy(tr::VersionTwoMagic, tr::VersionTwoMagic + tr::VersionTwoMagicSize, img.begin());
        tr::putU32(img.data() + tr::VersionTwoMagicSize, uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            tr::putVersionTwoRow(img.data() + tr::VersionTwoHeaderSize + i * tr::VersionTwoRowSize,
                                 rowSectors + uint32_t(entries[i].fpos / tr::SectorSize),
                                 uint16_t(entries[i].size / tr::SectorSize), entries[i].name);
        const std::vector<uint8_t> data = tr::readWholeFile(tr::dataFileFor(dirFile));
        img.insert(img.end(), data.begin(), data.end());
        tr::writeWholeFile(imgFile, img);
    }
    const Timing rowsRead = time([&] { plainRead(imgFile, 0, tr::VersionTwoHeaderSize + dirSize); });
    const Timing listVersionTwo = time([&] { tr::readDirectoryEntries(imgFile); });
    row("readDirectoryEntries of a .img", listVersionTwo, rowsRead, "plain read of its rows", 3);

    // --- the 200-texture dictionary
    const auto dataFile = tr::dataFileFor(dirFile);
    tr::ResourceEntry big;
    for (const tr::ResourceEntry& e : tr::readDirectoryEntries(dirFile))
        if (e.name == "big.txd")
            big = e;
    const Timing dictRead = time([&] { plainRead(dataFile, big.fpos, size_t(big.size)); });
    size_t listed = 0;
    const Timing dictList = time([&] {
        tr::RecordTable table = tr::makeTextureTable();
        tr::ReadDictionary(dataFile, big, table);
        listed = size_t(table.count());
    });
    std::printf("big.txd: %zu textures, %lld bytes\n", listed, static_cast<long long>(big.size));
    row("ReadDictionary (200 textures)", dictList, dictRead, "plain read of the entry", 3);

    // --- preview of a 1024 x 1024 paletted texture
    const int side = 1024;
    std::vector<tr::sample::Rgba> palette;
    std::vector<uint8_t> indices;
    tr::sample::picture8(side, side, "BENCH", true, 5, palette, indices);
    const auto txd = work / "big8.txd";
    tr::writeWholeFile(txd, tr::sample::dictionary({tr::sample::paletted8Record("big8", "", side, side, palette, indices)}));
    const tr::TextureEntry texture = tr::readDictionaryTextures(txd, 0, 1, -1).at(0);
    const size_t outputSize = tr::PreviewHeaderSize + size_t(4) * side * side;
    std::vector<uint8_t> from(outputSize, 1), to(outputSize, 2);
    const Timing copy = time([&] {
        std::memcpy(to.data(), from.data(), outputSize);
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    const Timing preview = time([&] { tr::BuildColourImage(txd, texture); });
    const Timing alpha = time([&] { tr::BuildAlphaImage(txd, texture); });
    row("BuildColourImage 1024x1024 8-bit", preview, copy, "memcpy of the output size", 4);
    row("BuildAlphaImage 1024x1024 8-bit", alpha, copy, "memcpy of the output size", 4);
    return 0;
}
