#pragma once
// Edits that change a dictionary's records rather than pixels in place: a
// texture replaced by a record of another size, kind or level count, added,
// removed or renamed. Each is one edit of the data file's undo journal,
// written through the rebuilt dictionary's one write (edits/dictionary_rewrite.h),
// labelled with what it did. The window and the headless commands call
// these; the pictures' side (making a record from a picture) is in
// reshaped_import.h.
#include "edits/dictionary_rewrite.h"
#include "formats/dictionary_rebuild.h"
#include "formats/texture_record.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tr {

class DictionaryTextureEdit {
public:
    // The dictionary entry (letter case ignored; a loose .txd's own name or
    // any name for it) of the game file as the user chose it, read once.
    DictionaryTextureEdit(const std::filesystem::path& chosen, const std::string& entry);

    // The entry's name as stored (a loose dictionary's file name).
    const std::string& dictionaryName() const { return dictionary_; }
    const DictionaryParts& parts() const { return parts_; }
    // The record of the texture named name, letter case ignored; tr::Error
    // naming the texture and the dictionary when there is none.
    int indexOf(const std::string& name) const;
    TextureRecord record(int index) const;
    std::span<const uint8_t> recordBytes(int index) const;
    // The RenderWare version of the dictionary chunk, which a record added
    // to an empty dictionary takes.
    uint32_t dictionaryVersion() const;

    // Each writes one edit and returns its label.
    // "Import X into Y at 512x512 DXT1, 10 levels": record replaces texture index.
    std::string replace(int index, std::span<const uint8_t> record);
    // "Add texture X to Y": record goes behind the last one.
    std::string add(std::span<const uint8_t> record);
    // "Remove texture X from Y".
    std::string remove(int index);
    // "Rename texture X to Z in Y" (or "Change the mask of texture X in Y"
    // when only the mask changes).
    std::string rename(int index, const std::optional<std::string>& name, const std::optional<std::string>& mask);

    // Where the last edit put the dictionary.
    const DictionaryPlaced& placed() const { return placed_; }

private:
    std::string commit(DictionaryBytes rebuilt, std::string label);
    DictionaryRewrite rewrite_;
    int entryIndex_ = 0;
    std::string dictionary_;
    std::vector<uint8_t> bytes_;
    DictionaryParts parts_;
    DictionaryPlaced placed_;
};

// "512x512 DXT1, 10 levels": the shape an import's label names.
std::string textureShapeText(const TextureRecord& record);

} // namespace tr
