// Which game a file is of
//
// Archives: GTA3 and Vice City keep a directory (".dir") beside the data
// file, the first version; San Andreas one ".img" opening with "VER2", the
// second (archive_directory.cpp).
//
// Dictionaries carry no game name. Every chunk header holds, in its third
// word, the stamp of the RenderWare library that wrote it: since 3.1.0.1
// the version packed with a build number, as
//
//   bits 30..31  0       bits 16..21  the low 6 bits of the version (e.g. 3 of 3.6.0.3)
//   bits 22..29  version - 0x30000, shifted right by 8 (e.g. 0x60 for 3.6)
//   bits 0..15   build number
//
// and before that the bare version (0x310 for 3.1.0). San Andreas' files
// were written by 3.6, the earlier games' by 3.1 to 3.4; and the record's
// platform word says 9 (Direct3D 9) for San Andreas, 8 before it. Either
// mark makes a San Andreas dictionary.
#include "formats/game_version.h"

#include "formats/texture_dictionary.h"
#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"

#include <algorithm>

namespace tr {

namespace {

constexpr uint32_t FirstSanAndreasVersion = 0x36000; // RenderWare 3.6
constexpr uint32_t SanAndreasPlatform = 9;
constexpr int ChunkVersionOffset = 8;
// The first record's platform word, from the dictionary's start.
constexpr int FirstPlatformOffset = DictionaryRecordsOffset + TextureHeader::PlatformOffset;
static_assert(FirstPlatformOffset + 4 == DictionaryGameBytes);

uint32_t versionOfStamp(uint32_t stamp)
{
    if ((stamp & 0xFFFF0000u) == 0)
        return stamp << 8;
    return (((stamp >> 14) & 0x3FF00u) + 0x30000u) | ((stamp >> 16) & 0x3Fu);
}

} // namespace

std::string archiveVersionText(int version)
{
    return version == 2 ? "Archive version 2 (San Andreas)" : "Archive version 1 (GTA3/Vice City)";
}

bool DictionaryGame::sanAndreas() const
{
    return renderWare >= FirstSanAndreasVersion || platform == SanAndreasPlatform;
}

DictionaryGame dictionaryGameOf(std::span<const uint8_t> head)
{
    DictionaryGame game;
    if (head.size() < size_t(DictionaryRecordsOffset) || getU32(head.data()) != ChunkTextureDictionary)
        return game;
    game.renderWare = versionOfStamp(getU32(head.data() + ChunkVersionOffset));
    if (head.size() >= size_t(DictionaryGameBytes) &&
        getU32(head.data() + DictionaryRecordsOffset) == ChunkTextureNative)
        game.platform = getU32(head.data() + FirstPlatformOffset);
    return game;
}

std::string dictionaryGameText(const DictionaryGame& game)
{
    if (game.renderWare == 0)
        return {};
    std::string text = game.sanAndreas() ? "San Andreas dictionary" : "GTA3/Vice City dictionary";
    text += " (RenderWare " + std::to_string(game.renderWare >> 16) + "." +
            std::to_string((game.renderWare >> 12) & 0xF);
    if (game.platform != 0)
        text += ", platform " + std::to_string(game.platform);
    return text + ")";
}

std::string dictionaryGameText(const std::filesystem::path& dataFile, const ResourceEntry& dictionary)
{
    try {
        File file(dataFile, File::Mode::Read);
        const int64_t size = std::min<int64_t>(file.size(), dictionary.fpos + dictionary.size);
        if (dictionary.fpos < 0 || dictionary.fpos >= size)
            return {};
        uint8_t head[DictionaryGameBytes];
        const size_t count = size_t(std::min<int64_t>(size - dictionary.fpos, DictionaryGameBytes));
        file.readAt(dictionary.fpos, head, count);
        return dictionaryGameText(dictionaryGameOf({head, count}));
    } catch (const Error&) {
        return {};
    }
}

} // namespace tr
