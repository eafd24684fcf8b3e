/*
 * Builds the record that is to take a target record's place and judges it by parsing the finished
 * bytes. The mod's bytes come first and a closing chunk behind them, then the size word is set,
 * and only then is the whole described and compared with the target. A mismatch is reported as
 * text rather than thrown, so refusal has to be looked at before bytes is used.
 */
#include "patcher/resized_record.h"

#include "io/file.h"
#include "io/text.h"

namespace tr {

namespace {

constexpr int ChunkVersionOffset = 8; // u32 of every chunk header

std::string sidesOf(const TextureRecord& r) { return std::to_string(r.width) + "x" + std::to_string(r.height); }

} // namespace

ResizedRecord resizedRecordFor(std::span<const uint8_t> targetRecord, const TextureRecord& target,
                               std::span<const uint8_t> modBytes)
{
    ResizedRecord out;
    if (modBytes.size() < size_t(TextureHeader::Size)) {
        out.refusal = "its record is " + std::to_string(modBytes.size()) + " bytes, too short for a texture";
        return out;
    }
    const int64_t levelsEnd = target.sizeBytes();
    out.bytes.assign(modBytes.begin(), modBytes.end());
    // The target's tail is taken only when it holds at least a chunk header and lies within the
    // bytes given: with levels ending at 1000 and next at 1100, bytes 1000 to 1099 are appended.
    if (target.next >= levelsEnd + RecordChunkHeaderSize && target.next <= int64_t(targetRecord.size())) {
        out.bytes.insert(out.bytes.end(), targetRecord.begin() + levelsEnd, targetRecord.begin() + target.next);
    } else {
        // A record without a closing chunk of its own gets an empty one.
        uint8_t extension[RecordChunkHeaderSize] = {};
        putU32(extension, ChunkExtension);
        // The size word stays zero from the initialiser; the version is that of the target's own
        // header.
        putU32(extension + ChunkVersionOffset, getU32(targetRecord.data() + ChunkVersionOffset));
        out.bytes.insert(out.bytes.end(), extension, extension + RecordChunkHeaderSize);
    }
    // The size leaves out the chunk header itself, and is set before the description below so that
    // the final bytes are the ones judged.
    putU32(out.bytes.data() + TextureHeader::ChunkSizeOffset, uint32_t(out.bytes.size() - RecordChunkHeaderSize));

    out.offered = describeTextureRecord(std::span<const uint8_t>(out.bytes), 0, int64_t(out.bytes.size()));
    const TextureRecord& offered = out.offered;
    if (!offered.sound())
        out.refusal = "its record is damaged (" + offered.damage + ")";
    else if (!offered.textureChunk)
        out.refusal = "its record is no texture native chunk";
    else if (offered.next != int64_t(out.bytes.size()))
        out.refusal = "its record ends at byte " + std::to_string(offered.next) + " of " +
                      std::to_string(out.bytes.size());
    else if (!equalsNoCase(offered.name, target.name))
        out.refusal = "its record is named " + offered.name + ", the target's " + target.name;
    else if (offered.platform != target.platform)
        out.refusal = "its record is of platform " + std::to_string(offered.platform) + ", the target of platform " +
                      std::to_string(target.platform);
    return out;
}

std::string resizedLine(const std::string& texture, const std::string& dictionary, const TextureRecord& from,
                        const TextureRecord& to)
{
    return "Resized " + texture + " of " + dictionary + ": " + sidesOf(from) + " " + kindTextOf(from) + " -> " +
           sidesOf(to) + " " + kindTextOf(to);
}

} // namespace tr
