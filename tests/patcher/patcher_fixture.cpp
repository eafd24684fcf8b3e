/*
 * Makes games and mods on disk for the patcher tests and reads them back as bytes. A fresh game is
 * laid in a folder of the running case, its files are scanned for textures, a texture becomes a
 * mod item, and the item's position and length fetch the bytes that are changed and packed into a
 * mod. The functions share no state but the files themselves. A spot or item describes the file as
 * it was when scanned, so take it again after a run that may have moved records.
 */
#include "patcher_fixture.h"

#include "cached_fixture.h"

#include "editor/core/mod_creation.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "formats/texture_record.h"
#include "io/file.h"
#include "io/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tr::test {

namespace fs = std::filesystem;

fs::path caseFolder(const std::string& name)
{
    const char* root = std::getenv("TR_TEST_TMP");
    fs::path dir = root ? fs::path(root) : fs::temp_directory_path() / "tr-patcher-tests";
    // Outside a running test there is no test info, and the folder then lies directly under the
    // root. Asking twice for one name in one case wipes what the first call left there.
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised tests carry slashes in their names, which would otherwise become nested
        // folders.
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        dir /= leaf;
    }
    dir /= name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

fs::path freshGame(const std::string& name)
{
    const fs::path game = caseFolder(name);
    copyCachedFixture(game, "sample-game-without-pictures", [](const fs::path& into) {
        sample::makeSampleGame(into);
        fs::remove_all(into / "pictures");
    });
    return game;
}

// Archive entries come in directory order; the loose files follow in whatever order the file
// system lists them, so rely on names, not on indexes.
std::vector<TextureSpot> texturesOfGame(const fs::path& game)
{
    std::vector<TextureSpot> spots;
    const fs::path dir = game / "models" / "gta3.dir";
    for (const ResourceEntry& entry : readDirectoryEntries(dir))
        if (containsNoCase(entry.name, ".txd"))
            for (const TextureEntry& t : texturesOf(dataFileFor(dir), entry))
                spots.push_back({dataFileFor(dir), entry.name, t});
    for (const auto& file : fs::directory_iterator(game / "txd")) {
        if (file.path().extension() == ".undo")
            continue; // the journal a run leaves beside a dictionary it wrote
        const ResourceEntry entry = readDirectoryEntries(file.path()).front();
        for (const TextureEntry& t : texturesOf(file.path(), entry))
            spots.push_back({file.path(), entry.name, t});
    }
    return spots;
}

TextureSpot spotOf(const fs::path& game, const std::string& dictionary, const std::string& texture)
{
    for (const TextureSpot& s : texturesOfGame(game))
        if (s.dictionary == dictionary && s.texture.name == texture)
            return s;
    // This failure does not stop the test: the caller goes on with an empty spot.
    ADD_FAILURE() << "no texture " << dictionary << "/" << texture;
    return {};
}

ModItem itemFor(int32_t pos, const TextureSpot& spot)
{
    return {pos, spot.dataFile.string(), spot.dictionary, spot.texture.name, spot.texture.fpos,
            spot.texture.sizeBytes, spot.texture.bits.value_or(0)};
}

std::vector<uint8_t> readItemBytes(const ModItem& item)
{
    File f(item.IMGNameDir, File::Mode::Read);
    f.seek(item.FPos);
    // A negative size in an item reads nothing instead of turning into a huge unsigned count.
    return f.readBytes(size_t(std::max<int32_t>(item.Size, 0)));
}

std::vector<uint8_t> changedItemBytes(const ModItem& item)
{
    std::vector<uint8_t> bytes = readItemBytes(item);
    if (!bytes.empty())
        bytes.back() ^= 0x5A; // pixel bits of every kind: the record stays sound
    return bytes;
}

void writeMod(const fs::path& mod, const std::vector<ModItem>& items, const ModByteSource& bytesOf)
{
    std::vector<ExportItem> exported;
    for (const ModItem& item : items)
        exported.push_back({item.Pos, fs::path(item.IMGNameDir).filename().string(), item.TXDName, item.ImageName,
                            item.FPos, item.Size, item.Bits, item.IMGNameDir});
    // The writer asks for the items' bytes once each, in their order.
    size_t next = 0;
    ArchiveComponent compress;
    // The writer's own item is ignored and the matching one taken by count; at() throws if the
    // writer asks more often than there are items.
    writeModArchive(compress, exported, mod, [&](const ExportItem&) { return bytesOf(items.at(next++)); });
}

std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& file : fs::recursive_directory_iterator(folder))
        if (file.is_regular_file())
            files[fs::relative(file.path(), folder).generic_string()] = readWholeFile(file.path());
    return files;
}

std::map<std::string, std::vector<uint8_t>> gameFiles(const fs::path& game)
{
    std::map<std::string, std::vector<uint8_t>> files = snapshot(game);
    std::erase_if(files, [](const auto& f) { return f.first.ends_with(".GTA3_Mod") || f.first.ends_with(".undo"); });
    return files;
}

bool anyJournal(const fs::path& game)
{
    for (const auto& f : fs::recursive_directory_iterator(game))
        if (f.path().extension() == ".undo")
            return true;
    return false;
}

void repaint(const TextureSpot& spot, uint8_t salt)
{
    const TextureEntry& t = spot.texture;
    File file(spot.dataFile, File::Mode::ReadWrite);
    // The pixels are the last size bytes of the record, and size must be known. With fpos 1000,
    // sizeBytes 4212 and size 4096 they start at 1116.
    const int64_t pixels = int64_t(t.fpos) + t.sizeBytes - *t.size;
    file.seek(pixels);
    std::vector<uint8_t> bytes = file.readBytes(size_t(*t.size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(bytes[i] ^ (salt + i % 7));
    file.seek(pixels);
    file.write(bytes.data(), bytes.size());
    file.flush();
}

namespace {

// The bytes a level of a kind needs at w x h, as a pattern: any bits are
// pixels of these kinds.
std::vector<uint8_t> levelBytes(TextureKind kind, int w, int h, uint8_t seed)
{
    // Sides round up to whole 4x4 blocks: a 2x2 level still takes one block, 8 bytes in DXT1.
    const size_t blocks = size_t(std::max(1, (w + 3) / 4)) * size_t(std::max(1, (h + 3) / 4));
    size_t size = size_t(w) * size_t(h) * 4;
    if (kind == TextureKind::Dxt1)
        size = blocks * 8;
    else if (kind == TextureKind::Dxt5)
        size = blocks * 16;
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7 + i / 251);
    return bytes;
}

} // namespace

RecordBytes recordLike(std::span<const uint8_t> old, TextureKind kind, int width, int height, int levels, uint8_t seed)
{
    std::vector<RecordBytes> pixels;
    // Each level halves the sides but stops at 1, and gets its own seed so that levels of equal
    // size still differ.
    for (int k = 0; k < levels; ++k)
        pixels.push_back(levelBytes(kind, std::max(1, width >> k), std::max(1, height >> k), uint8_t(seed + k)));
    return writeTextureRecordLike(old, kind, width, height, {}, std::move(pixels));
}

std::vector<uint8_t> modBytesLike(const ModItem& item, TextureKind kind, int width, int height, int levels)
{
    File f(item.IMGNameDir, File::Mode::Read);
    f.seek(item.FPos);
    // The whole old record: its levels and the extension chunk behind them.
    const std::vector<uint8_t> old = f.readBytes(size_t(item.Size) + RecordChunkHeaderSize);
    RecordBytes record = recordLike(old, kind, width, height, levels, 77);
    const TextureRecord described = describeTextureRecord(std::span<const uint8_t>(record), 0, int64_t(record.size()));
    // Cuts off what follows the last level, since the old bytes were read with the extension
    // chunk's header included.
    record.resize(size_t(described.sizeBytes()));
    return record;
}

} // namespace tr::test
