#pragma once
// Writing texture records anew: the whole texture native chunk of a texture
// of any kind, for a dictionary that gains a texture or one whose texture
// changes size, kind or level count. The bytes are those texture_record.cpp
// reads; texture_record_writer.cpp explains the words written for each kind.
#include "formats/texture_kind_name.h"
#include "formats/texture_record.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tr {

using RecordBytes = std::vector<uint8_t>;

constexpr uint32_t PlatformGta3 = 8;        // GTA3 and Vice City PC: compression byte
constexpr uint32_t PlatformSanAndreas = 9;  // San Andreas PC: Direct3D format word
constexpr uint32_t FilterLinearWrap = 0x1102; // linear filter, wrap in u and v
constexpr int LargestTextureSide = 4096;      // pixels
constexpr int LongestTextureName = TextureHeader::NameSize - 1; // the field keeps its NUL
constexpr uint8_t RasterTypeTexture = 4;

// Every header word of a record as it is to be stored, unchecked: the
// generator builds records that lie through this, the checked writer below
// records that do not.
struct TextureRecordFields {
    uint32_t version = 0;        // RenderWare version word of all three chunk headers
    uint32_t platform = PlatformGta3;
    uint32_t filterFlags = FilterLinearWrap;
    std::string name;            // at most 32 bytes are stored
    std::string mask;
    uint32_t rasterFormat = 0;
    uint32_t alphaOrFormat = 0;
    int width = 0;
    int height = 0;
    uint8_t depth = 0;
    uint8_t levelCount = 0;      // 0: levels.size()
    uint8_t rasterType = RasterTypeTexture;
    uint8_t compression = 0;
    RecordBytes palette;         // as stored (R G B A entries)
    std::vector<RecordBytes> levels; // each behind its own size word
    RecordBytes extension;       // the extension chunk's contents
};
RecordBytes assembleTextureRecord(const TextureRecordFields& fields);

// The words a kind is stored with on a platform, as the games write them.
struct KindWords {
    uint32_t rasterFormat = 0;
    uint32_t alphaOrFormat = 0;
    uint8_t depth = 0;
    uint8_t compression = 0;
};
// depth 0 takes the kind's usual depth; PAL4 also takes 4 (indices packed
// two to a byte) and 888 also 24 (three bytes a pixel).
KindWords kindWordsFor(TextureKind kind, uint32_t platform, int levelCount, int depth = 0);

// A texture to be written, every part checked by writeTextureRecord.
struct NewTextureRecord {
    TextureKind kind = TextureKind::Bgra8888;
    uint32_t platform = PlatformGta3;
    uint32_t version = 0;        // the dictionary's own, so the record fits it
    std::string name;            // 1 to 31 characters
    std::string mask;            // 0 to 31 characters
    uint32_t filterFlags = FilterLinearWrap;
    int width = 0;               // 1 to 4096; DXT: a multiple of 4
    int height = 0;
    int depth = 0;               // as kindWordsFor
    RecordBytes palette;         // PAL4: 32 entries, PAL8: 256, R G B A; else empty
    std::vector<RecordBytes> levels; // level k: (width >> k) x (height >> k), at least 1x1
    RecordBytes extension;       // the extension chunk's contents
};

// The most mip levels a texture of these sides can have: halving down to 1x1.
int mostLevelsFor(int width, int height);

// Refuses (tr::Error naming the texture) sides out of 1..4096 and, for a
// DXT kind, sides that are no multiple of 4, naming the next size that is:
// the check writeTextureRecord makes, for callers that want it before they
// encode any pixels.
void checkTextureSides(const std::string& name, TextureKind kind, int width, int height);

// The whole record, or a tr::Error naming the texture and what is wrong
// (a name too long, a side out of range or, for DXT, not a multiple of 4
// with the next size that is, too many levels, a palette or a level whose
// length is not the one its layout needs).
RecordBytes writeTextureRecord(const NewTextureRecord& texture);

// What a record keeps when it is written anew in another kind, size or
// level count: name, mask, filter flags, platform, version and its
// extension chunk's contents, read from a sound record's bytes (a damaged
// or unknown one is refused). The caller fills kind, sides, palette and
// levels.
NewTextureRecord newRecordLike(std::span<const uint8_t> record);

// The same written at once: the record's kind, sides and pixels replaced.
RecordBytes writeTextureRecordLike(std::span<const uint8_t> record, TextureKind kind, int width, int height,
                                   RecordBytes palette, std::vector<RecordBytes> levels, int depth = 0);

} // namespace tr
