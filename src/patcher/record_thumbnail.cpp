#include "patcher/record_thumbnail.h"

#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"
#include "pixels/preview/texture_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tr {

namespace {

// The most bytes of a record's chunk that may lie behind its last level:
// the extension chunk there holds a few words, never pixels.
constexpr int64_t LargestTail = 64 * 1024; // bytes

} // namespace

DecodedImage recordThumbnail(std::span<const uint8_t> record, int edge)
{
    if (record.size() < size_t(TextureHeader::Size))
        throw Error("the record is cut short");
    // A mod carries a record up to the end of its last level, and the
    // game's is read the same way, while the record's chunk goes on over the
    // extension chunk behind it. Zeros stand in for that tail, so the record
    // is described as its dictionary holds it.
    std::vector<uint8_t> whole;
    std::span<const uint8_t> bytes = record;
    const int64_t chunkEnd =
        RecordChunkHeaderSize + int64_t(getU32(record.data() + TextureHeader::ChunkSizeOffset));
    if (chunkEnd > int64_t(record.size()) && chunkEnd - int64_t(record.size()) <= LargestTail) {
        whole.assign(record.begin(), record.end());
        whole.resize(size_t(chunkEnd));
        bytes = whole;
    }
    const TextureRecord described = describeTextureRecord(bytes, 0, int64_t(bytes.size()));
    if (!described.sound())
        throw Error("damaged: " + described.damage);
    if (described.pixelsEnd > int64_t(record.size()))
        throw Error("the record is cut short");
    if (!described.decodable())
        throw Error("a kind that cannot be shown (" + formatTextOf(described) + ")");
    const MipLevel& level = described.levels.front();
    const int64_t needed = neededLevelBytes(described, level);
    if (int64_t(level.size) < needed || level.pixelsPos() + needed > int64_t(bytes.size()))
        throw Error("its full-size level holds fewer bytes than its size needs");
    if (level.width <= 0 || level.height <= 0)
        throw Error("an empty picture");
    const uint8_t* palette = described.paletteEntries > 0 ? bytes.data() + described.palettePos : nullptr;
    const DecodedImage full =
        decodeLevelBytes(described, 0, palette, bytes.data() + level.pixelsPos(), size_t(needed));

    const int longer = std::max(full.width, full.height);
    DecodedImage small;
    small.width = std::max(1, int(int64_t(full.width) * edge / longer));
    small.height = std::max(1, int(int64_t(full.height) * edge / longer));
    small.bgra.resize(size_t(small.width) * size_t(small.height) * 4);
    for (int y = 0; y < small.height; ++y) {
        const int sy = texelUnder(y, small.height, full.height);
        for (int x = 0; x < small.width; ++x) {
            const int sx = texelUnder(x, small.width, full.width);
            std::memcpy(&small.bgra[(size_t(y) * size_t(small.width) + size_t(x)) * 4],
                        &full.bgra[(size_t(sy) * size_t(full.width) + size_t(sx)) * 4], 4);
        }
    }
    return small;
}

} // namespace tr
