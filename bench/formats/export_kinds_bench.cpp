// Exporting every texture of a set of real-like dictionaries (DXT1 and DXT5
// with mip levels, as 95 % of a real GTA3 pack is) as TGA files, against
// ImageMagick converting the same DXT data from DDS files to TGA in one
// process (mogrify). Both write the same pictures (the full-size level, 32
// bits); the ratio is ours over ImageMagick's wall time, median of runs.
//
//   export_kinds_bench [WORK_DIR]   (default: a folder under the system temp dir)
#include "editor/core/export_commands.h"
#include "editor/core/picture_export.h"
#include "formats/texture_dictionary.h"
#include "io/file.h"
#include "sample_game.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tr::sample::Bytes;

namespace {

constexpr int Dictionaries = 40;
constexpr int TexturesPerDictionary = 10;
constexpr int Side = 256;  // pixels, the common size of a real pack's textures
constexpr int Levels = 9;  // 256 down to 1
constexpr int Runs = 5;

// A DDS file of one DXT level: the 128-byte header, then the blocks.
Bytes ddsOf(const Bytes& blocks, int width, int height, const char* fourCc)
{
    Bytes dds(128, 0);
    auto put = [&](size_t at, uint32_t v) { tr::putU32(&dds[at], v); };
    std::copy_n("DDS ", 4, dds.begin());
    put(4, 124);                 // header size
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    put(12, uint32_t(height));
    put(16, uint32_t(width));
    put(20, uint32_t(blocks.size()));
    put(76, 32);                 // pixel format size
    put(80, 0x4);                // the format is a FourCC
    std::copy_n(fourCc, 4, dds.begin() + 84);
    put(108, 0x1000);            // a texture
    dds.insert(dds.end(), blocks.begin(), blocks.end());
    return dds;
}

double seconds(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tr-export-kinds-bench";
    fs::remove_all(work);
    fs::create_directories(work / "txd");
    fs::create_directories(work / "dds");

    int textures = 0;
    int64_t dxtBytes = 0;
    for (int d = 0; d < Dictionaries; ++d) {
        std::vector<Bytes> records;
        for (int t = 0; t < TexturesPerDictionary; ++t) {
            const bool dxt5 = t % 8 == 0; // about one in eight has alpha, as in a real pack
            const std::string name = "tex" + std::to_string(d) + "_" + std::to_string(t);
            records.push_back(tr::sample::kindRecord(
                name, Side, Side, {dxt5 ? tr::RasterLayout::Dxt5 : tr::RasterLayout::Dxt1, Levels}, d * 100 + t));
            const tr::TextureRecord r = tr::describeTextureRecord(records.back(), 0, int64_t(records.back().size()));
            const auto& level0 = r.levels.front();
            const Bytes blocks(records.back().begin() + level0.pixelsPos(),
                               records.back().begin() + level0.pixelsPos() + level0.size);
            dxtBytes += int64_t(blocks.size());
            tr::writeWholeFile(work / "dds" / (name + ".dds"), ddsOf(blocks, Side, Side, dxt5 ? "DXT5" : "DXT1"));
            ++textures;
        }
        tr::writeWholeFile(work / "txd" / ("d" + std::to_string(d) + ".txd"), tr::sample::dictionary(records));
    }

    std::vector<double> ours, theirs;
    for (int run = 0; run < Runs; ++run) {
        fs::remove_all(work / "out-ours");
        fs::create_directories(work / "out-ours");
        auto start = std::chrono::steady_clock::now();
        for (int d = 0; d < Dictionaries; ++d) {
            std::string name = "d"; // built in steps: GCC 12 warns falsely of an overlap in "d" + ...
            name += std::to_string(d);
            name += ".txd";
            const fs::path file = work / "txd" / name;
            const std::vector<tr::TextureEntry> rows = tr::readDictionaryTextures(file, 0, 1, -1);
            tr::exportAllTextures(file, rows, work / "out-ours");
        }
        ours.push_back(seconds(start));

        fs::remove_all(work / "out-im");
        fs::create_directories(work / "out-im");
        const std::string command = "mogrify -path '" + (work / "out-im").string() + "' -format tga '" +
                                    (work / "dds").string() + "'/*.dds";
        start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ImageMagick's mogrify failed (scripts/install-deps.sh bench installs it)\n");
            return 1;
        }
        theirs.push_back(seconds(start));
    }
    std::printf("Export of %d DXT textures (%dx%d, %d levels; %.1f MB of level-0 blocks) as TGA files\n", textures,
                Side, Side, Levels, double(dxtBytes) / 1e6);
    std::printf("  texrigger export     %8.3f s (median of %d)\n", median(ours), Runs);
    std::printf("  ImageMagick mogrify  %8.3f s (median of %d)\n", median(theirs), Runs);
    std::printf("  ratio ours/ImageMagick %.2f (aim: below 1)\n", median(ours) / median(theirs));
    return 0;
}
