// The inputs of bench/bulk_export.sh, made outside its timing:
//
//   bulk_export_fixture archive DIR.dir
//     an archive in the proportions of a game's gta3.img: 723 dictionaries,
//     7,828 textures of the kinds a game holds (DXT1/3/5 with every level,
//     8-bit palettes, 32-bit colour), 200 of them twice the size in one
//     dictionary, among 3000 entries.
//   bulk_export_fixture dds DIR.dir OUT
//     each texture of the archive's dictionaries as OUT/NNNNN.dds, the
//     pictures --export-all writes (the full-size level), for ImageMagick
//     to convert: a DXT texture as its level-0 blocks behind a DXT1/3/5
//     header, so the peer decodes the same DXT data; every other kind
//     decoded to 32-bit B G R A behind an uncompressed header.
//
// A DDS file is a 4-byte magic "DDS " and a 124-byte header (so its data
// begins at byte 128): the header's size, which fields count, height,
// width, the bytes of the first level (or of a row), and at byte 76 a
// 32-byte pixel format that names a FourCC ("DXT1") or the bit masks of
// uncompressed pixels; at byte 108 the caps say it is a texture.
#include "editor/core/resource_listing.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/file.h"
#include "io/text.h"
#include "pixels/preview/texture_decoder.h"
#include "sample_game.h"
#include "game_sized_archive.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;


constexpr size_t DdsSize = 128;             // magic and header, bytes
constexpr uint32_t DdsHeaderSize = 124;     // the header's own size field
constexpr uint32_t DdsCaps = 0x1, DdsHeight = 0x2, DdsWidth = 0x4, DdsPitch = 0x8, DdsPixelFormat = 0x1000,
                   DdsLinearSize = 0x80000; // which header fields count
constexpr uint32_t DdsPixelFormatSize = 32;
constexpr uint32_t PixelsHaveAlpha = 0x1, PixelsFourCc = 0x4, PixelsRgb = 0x40;
constexpr uint32_t CapsTexture = 0x1000;
constexpr int BytesPerTexel = 4;           // B G R A

Bytes ddsHeader(int width, int height, uint32_t flags, uint32_t pitchOrSize)
{
    Bytes dds(DdsSize, 0);
    std::copy_n("DDS ", 4, dds.begin());
    tr::putU32(&dds[4], DdsHeaderSize);
    tr::putU32(&dds[8], DdsCaps | DdsHeight | DdsWidth | DdsPixelFormat | flags);
    tr::putU32(&dds[12], uint32_t(height));
    tr::putU32(&dds[16], uint32_t(width));
    tr::putU32(&dds[20], pitchOrSize);
    tr::putU32(&dds[76], DdsPixelFormatSize);
    tr::putU32(&dds[108], CapsTexture);
    return dds;
}

Bytes dxtDds(int width, int height, const std::string& fourCc, const uint8_t* blocks, size_t size)
{
    Bytes dds = ddsHeader(width, height, DdsLinearSize, uint32_t(size));
    tr::putU32(&dds[80], PixelsFourCc);
    std::copy_n(fourCc.begin(), 4, dds.begin() + 84);
    dds.insert(dds.end(), blocks, blocks + size);
    return dds;
}

Bytes bgraDds(const tr::DecodedImage& picture)
{
    Bytes dds = ddsHeader(picture.width, picture.height, DdsPitch, uint32_t(picture.width * BytesPerTexel));
    tr::putU32(&dds[80], PixelsRgb | PixelsHaveAlpha);
    tr::putU32(&dds[88], 32);          // bits per pixel
    tr::putU32(&dds[92], 0x00FF0000);  // red
    tr::putU32(&dds[96], 0x0000FF00);  // green
    tr::putU32(&dds[100], 0x000000FF); // blue
    tr::putU32(&dds[104], 0xFF000000); // alpha
    dds.insert(dds.end(), picture.bgra.begin(), picture.bgra.end());
    return dds;
}

int writeDds(const fs::path& dirFile, const fs::path& out)
{
    fs::create_directories(out);
    const fs::path dataFile = tr::dataFileFor(dirFile);
    tr::File data(dataFile, tr::File::Mode::Read);
    int number = 0, dxt = 0, decoded = 0;
    for (const tr::ResourceEntry& entry : tr::readDirectoryEntries(dirFile)) {
        if (!tr::isTextureDictionaryName(entry.name))
            continue;
        for (const tr::TextureEntry& texture :
             tr::readDictionaryTextures(dataFile, entry.fpos, entry.pos, entry.size)) {
            const tr::TextureRecord record = tr::decodableRecordOf(data, texture);
            Bytes dds;
            if (texture.format.rfind("DXT", 0) == 0) {
                const tr::MipLevel& level = record.levels.front();
                Bytes blocks(level.size);
                data.readAt(level.pixelsPos(), blocks.data(), blocks.size());
                dds = dxtDds(level.width, level.height, texture.format, blocks.data(), blocks.size());
                ++dxt;
            } else {
                dds = bgraDds(tr::decodeTextureLevel(data, texture, 0));
                ++decoded;
            }
            char name[16];
            std::snprintf(name, sizeof name, "%05d.dds", number++);
            tr::writeWholeFile(out / name, dds);
        }
    }
    std::printf("%d DDS files: %d of DXT blocks, %d of 32-bit pixels\n", number, dxt, decoded);
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: bulk_export_fixture archive DIR.dir | dds DIR.dir OUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "archive") {
            fs::create_directories(fs::path(args[1]).parent_path());
            const tr::sample::LargeArchiveStats stats =
                bench::makeGameSizedArchive(args[1]);
            std::printf("archive: %d entries, %d dictionaries, %d textures, %.1f MB\n", stats.entries,
                        stats.dictionaries, stats.textures, double(stats.imgBytes) / 1e6);
            return 0;
        }
        if (args.size() == 3 && args[0] == "dds")
            return writeDds(args[1], args[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bulk_export_fixture: %s\n", e.what());
        return 1;
    }
    return usage();
}
