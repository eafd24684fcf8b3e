// A large archive for benchmarks, in the proportions of a full game
// (thousands of entries, a quarter of them dictionaries of about ten small
// textures each) plus one big dictionary. Records are stamped from a few
// prepared templates with their names patched in, so making tens of
// megabytes takes a moment, not minutes; the readers do not care that the
// pixels repeat.
#include "sample_game.h"

#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"

#include <cstring>
#include <span>

namespace tr::sample {

namespace {

void rename(Bytes& record, const std::string& name)
{
    std::memset(&record[TextureHeader::NameOffset], 0, TextureHeader::NameSize);
    std::memcpy(&record[TextureHeader::NameOffset], name.data(), std::min<size_t>(name.size(), TextureHeader::NameSize));
}

std::vector<Bytes> templates(int size)
{
    std::vector<Rgba> palette;
    Bytes indices;
    picture8(size, size, "T8", true, 1, palette, indices);
    return {paletted8Record("t", "", size, size, palette, indices),
            colour16Record("t", "", size, size, picture16(size, size, "T16", 2)),
            colour32Record("t", "tm", size, size, picture32(size, size, "T32", true, 3))};
}

// Drawn pictures are smoother than a game's photographs of brick and
// grass: their DXT blocks pack ten to one where a game's pack two to one.
// Noise in the second half of every 8 bytes of pixels (a DXT block's
// indices, every other pixel of the rest) brings them near the game's.
void roughen(Bytes& record, uint32_t seed)
{
    const TextureRecord r = describeTextureRecord(std::span<const uint8_t>(record), 0, int64_t(record.size()));
    if (!r.sound())
        throw Error("a game-like template is no sound record: " + r.damage);
    uint32_t state = seed * 2654435761u + 1;
    for (const MipLevel& level : r.levels)
        for (int64_t at = level.pixelsPos(); at + 8 <= level.pixelsPos() + int64_t(level.size); at += 8) {
            state = state * 1664525u + 1013904223u;
            for (int k = 0; k < 4; ++k)
                record[size_t(at + 4 + k)] ^= uint8_t(state >> (8 * k));
        }
}

// What a game's dictionaries hold, side times the given scale.
std::vector<Bytes> gameLikeTemplates(int scale)
{
    const auto full = [](int side) {
        int levels = 1;
        while ((side >> levels) >= 1)
            ++levels;
        return levels;
    };
    std::vector<Bytes> kinds;
    int seed = 11;
    const auto add = [&](RasterLayout layout, int side, bool mipmapped) {
        const int s = side * scale;
        kinds.push_back(kindRecord("t", s, s, RecordShape{layout, mipmapped ? full(s) : 1}, seed));
        roughen(kinds.back(), uint32_t(seed++));
    };
    add(RasterLayout::Dxt1, 128, true);
    add(RasterLayout::Palette8, 128, false);
    add(RasterLayout::Dxt3, 64, true);
    add(RasterLayout::Dxt1, 256, true);
    add(RasterLayout::Bgra8888, 64, true);
    add(RasterLayout::Dxt5, 128, true);
    add(RasterLayout::Dxt1, 64, true);
    add(RasterLayout::Palette8, 64, false);
    return kinds;
}

Bytes stampedDictionary(const std::vector<Bytes>& kinds, int count, int dictionaryNumber)
{
    std::vector<Bytes> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Bytes r = kinds[size_t(i) % kinds.size()];
        rename(r, "tex" + std::to_string(dictionaryNumber) + "_" + std::to_string(i));
        records.push_back(std::move(r));
    }
    return dictionary(records);
}

} // namespace

LargeArchiveStats makeLargeArchive(const std::filesystem::path& dirFile, int entryCount, int dictionaryCount,
                                   int textureCount, int bigDictionaryTextures, LargeArchiveTextures textures)
{
    if (dictionaryCount < 1 || entryCount < dictionaryCount || textureCount < bigDictionaryTextures)
        throw Error("A large archive needs at least one dictionary and room for the big one");
    const bool gameLike = textures == LargeArchiveTextures::GameLike;
    const std::vector<Bytes> small = gameLike ? gameLikeTemplates(1) : templates(32);
    const std::vector<Bytes> big = [&] {
        if (gameLike)
            return gameLikeTemplates(2);
        std::vector<Bytes> kinds = templates(64);
        for (Bytes& r : templates(128))
            kinds.push_back(std::move(r));
        return kinds;
    }();
    Bytes filler(4096);
    for (size_t i = 0; i < filler.size(); ++i)
        filler[i] = uint8_t(i * 131 + i / 17);

    std::filesystem::path imgFile = dirFile;
    imgFile.replace_extension(".img");
    File img(imgFile, File::Mode::Create);
    Bytes dir;
    dir.reserve(size_t(entryCount) * DirectoryEntrySize);
    LargeArchiveStats stats;
    int64_t sector = 0;
    const Bytes padding(SectorSize, 0);

    auto add = [&](const std::string& name, const Bytes& bytes) {
        const int64_t sectors = (int64_t(bytes.size()) + SectorSize - 1) / SectorSize;
        const Bytes entry = directoryEntry(uint32_t(sector), uint32_t(sectors), name);
        dir.insert(dir.end(), entry.begin(), entry.end());
        img.write(bytes.data(), bytes.size());
        img.write(padding.data(), size_t(sectors * SectorSize - int64_t(bytes.size())));
        sector += sectors;
        ++stats.entries;
    };

    // The ordinary dictionaries share what the big one leaves, spread evenly.
    const int ordinary = dictionaryCount - 1;
    const int shared = textureCount - bigDictionaryTextures;
    int dictionariesMade = 0;
    for (int e = 0; e < entryCount; ++e) {
        const bool isDictionary = int64_t(e) * dictionaryCount / entryCount !=
                                  int64_t(e + 1) * dictionaryCount / entryCount;
        if (!isDictionary) {
            const size_t size = 512 + size_t(e * 397 % 3584);
            add((e % 2 ? "model" : "coll") + std::to_string(e) + (e % 2 ? ".dff" : ".col"),
                Bytes(filler.begin(), filler.begin() + long(size)));
            continue;
        }
        if (dictionariesMade == dictionaryCount / 2) {
            add("big.txd", stampedDictionary(big, bigDictionaryTextures, dictionariesMade));
            stats.textures += bigDictionaryTextures;
        } else {
            const int k = dictionariesMade < dictionaryCount / 2 ? dictionariesMade : dictionariesMade - 1;
            const int count = ordinary == 0 ? 0 : shared * (k + 1) / ordinary - shared * k / ordinary;
            add("dict" + std::to_string(dictionariesMade) + ".txd", stampedDictionary(small, count, dictionariesMade));
            stats.textures += count;
        }
        ++dictionariesMade;
    }
    stats.dictionaries = dictionariesMade;
    stats.imgBytes = sector * SectorSize;
    img.flush();
    writeWholeFile(dirFile, dir);
    return stats;
}

void copyWithChangedRecords(const std::filesystem::path& dirFile, const std::filesystem::path& toDirFile,
                            const std::vector<RecordSpan>& records)
{
    namespace fs = std::filesystem;
    fs::create_directories(toDirFile.parent_path());
    fs::copy_file(dirFile, toDirFile, fs::copy_options::overwrite_existing);
    fs::copy_file(dataFileFor(dirFile), dataFileFor(toDirFile), fs::copy_options::overwrite_existing);
    File data(dataFileFor(toDirFile), File::Mode::ReadWrite);
    for (const RecordSpan& r : records) {
        if (r.size <= 0)
            throw Error("a record of no bytes has no pixel byte to change");
        // A record ends with its pixels, whose bytes any value is valid for.
        uint8_t last = 0;
        data.readAt(r.fpos + r.size - 1, &last, 1);
        last ^= 0x5A;
        data.writeAt(r.fpos + r.size - 1, &last, 1);
    }
}

} // namespace tr::sample
