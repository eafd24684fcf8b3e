#pragma once
// A mod's record for a texture that changed its size, kind or level count
// since the target was made: with --allow-resize the patcher replaces the
// target's record by it, and the dictionary around it is written anew
// (dictionary_rewrite.h), instead of overwriting the record in place.
//
// A mod carries a record up to the end of its last level; the record goes
// on with its extension chunk, which the mod does not carry. The record
// written is therefore the mod's bytes followed by the target's own
// extension chunk, the texture native chunk's size word made to cover both:
// what the game reads behind the pixels (San Andreas keeps plugin data
// there) stays the target's, as it does for a record overwritten in place.
//
// What may change is the texture's pixels and their shape; what it is may
// not: the record must describe itself soundly as a texture native chunk of
// the same name and platform as the target's (a dictionary holds textures
// of one platform, and the game finds a texture by name).
#include "formats/texture_record.h"
#include "formats/texture_record_writer.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tr {

// The most bytes a mod's entry for a resized texture may expand to: every
// level of the largest 32-bit texture fits twice over. A longer entry is
// refused before it is expanded.
constexpr int64_t LargestResizedRecord = int64_t(LargestTextureSide) * LargestTextureSide * 4 * 2;

struct ResizedRecord {
    RecordBytes bytes;      // the whole record as it is to stand in the dictionary
    TextureRecord offered;  // described from bytes
    std::string refusal;    // why it may not replace the target's; empty when it may
};

// targetRecord: the target's record from its first byte to at least its
// end (target describes it from offset 0); modBytes: the mod's entry.
ResizedRecord resizedRecordFor(std::span<const uint8_t> targetRecord, const TextureRecord& target,
                               std::span<const uint8_t> modBytes);

// "Resized TEXTURE of DICTIONARY: WxH KIND -> WxH KIND", the sides and the
// kind as the listing shows them.
std::string resizedLine(const std::string& texture, const std::string& dictionary, const TextureRecord& from,
                        const TextureRecord& to);

} // namespace tr
