/*
 * Loads one texture dictionary, splits it into records and turns each change into one committed
 * edit. The constructor fills bytes_ and parts_, which the getters and the edits read. replace,
 * add, remove and rename each build a whole new dictionary and a label, and pass both to the
 * private commit. commit leaves bytes_ and parts_ as they were, so after an edit they still
 * describe the dictionary before it.
 */
#include "editor/core/dictionary_texture_edit.h"

#include "formats/archive_directory.h"
#include "formats/texture_kind_name.h"
#include "io/error.h"
#include "io/file.h"
#include "io/text.h"

#include <cctype>

namespace tr {

namespace fs = std::filesystem;

namespace {

constexpr int64_t ChunkVersionOffset = 8; // the dictionary chunk header's third word

std::string upper(std::string_view text)
{
    // toupper is undefined for negative values, so each char goes through unsigned char first.
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

DictionaryTextureEdit::DictionaryTextureEdit(const fs::path& chosen, const std::string& entry) : rewrite_(chosen)
{
    // With archive version 0 entry 0 is taken and the given name is not looked at.
    entryIndex_ = rewrite_.archiveVersion() == 0 ? 0 : rewrite_.indexOf(entry);
    dictionary_ = rewrite_.rows()[size_t(entryIndex_)].name;
    bytes_ = rewrite_.entryBytes(entryIndex_);
    parts_ = splitDictionary(bytes_);
}

int DictionaryTextureEdit::indexOf(const std::string& name) const
{
    // Among records of the same name the first one wins.
    for (size_t k = 0; k < parts_.records.size(); ++k)
        if (equalsNoCase(parts_.records[k].name, name))
            return int(k);
    throw Error("No texture named " + name + " in " + dictionary_);
}

TextureRecord DictionaryTextureEdit::record(int index) const
{
    // at() throws for an index out of range; a negative one becomes a huge size_t and is caught as
    // well.
    const DictionaryRecordSpan& span = parts_.records.at(size_t(index));
    return describeTextureRecord(std::span<const uint8_t>(bytes_), span.begin, parts_.recordsEnd);
}

std::span<const uint8_t> DictionaryTextureEdit::recordBytes(int index) const
{
    const DictionaryRecordSpan& span = parts_.records.at(size_t(index));
    return std::span<const uint8_t>(bytes_).subspan(size_t(span.begin), size_t(span.end - span.begin));
}

uint32_t DictionaryTextureEdit::dictionaryVersion() const { return getU32(bytes_.data() + ChunkVersionOffset); }

// Exactly one entry is replaced per commit, so the first placement returned is this dictionary's.
std::string DictionaryTextureEdit::commit(DictionaryBytes rebuilt, std::string label)
{
    rewrite_.replace(entryIndex_, std::move(rebuilt));
    placed_ = rewrite_.commit(label).front();
    return label;
}

std::string DictionaryTextureEdit::replace(int index, std::span<const uint8_t> newRecord)
{
    // The label needs the new record's shape, so the record is parsed before anything is
    // committed.
    const TextureRecord made = describeTextureRecord(newRecord, 0, int64_t(newRecord.size()));
    return commit(replaceDictionaryTexture(bytes_, index, newRecord),
                  "Import " + parts_.records.at(size_t(index)).name + " into " + dictionary_ + " at " +
                      textureShapeText(made));
}

std::string DictionaryTextureEdit::add(std::span<const uint8_t> newRecord)
{
    const TextureRecord made = describeTextureRecord(newRecord, 0, int64_t(newRecord.size()));
    return commit(addDictionaryTexture(bytes_, newRecord), "Add texture " + made.name + " to " + dictionary_);
}

std::string DictionaryTextureEdit::remove(int index)
{
    const std::string name = parts_.records.at(size_t(index)).name;
    return commit(removeDictionaryTexture(bytes_, index), "Remove texture " + name + " from " + dictionary_);
}

std::string DictionaryTextureEdit::rename(int index, const std::optional<std::string>& name,
                                          const std::optional<std::string>& mask)
{
    const std::string was = parts_.records.at(size_t(index)).name;
    // When both name and mask are given, the label mentions only the rename.
    std::string label = name ? "Rename texture " + was + " to " + *name + " in " + dictionary_
                             : "Change the mask of texture " + was + " in " + dictionary_;
    return commit(renameDictionaryTexture(bytes_, index, name, mask), std::move(label));
}

std::string textureShapeText(const TextureRecord& record)
{
    // A record of 64x32 in DXT1 with a single level gives "64x32 DXT1, 1 level"; without a known
    // layout the kind reads "unknown kind".
    const int levels = int(record.levels.size());
    const std::string kind =
        record.layout ? upper(textureKindName(kindOfLayout(*record.layout, record.oneBitAlpha))) : "unknown kind";
    return std::to_string(record.width) + "x" + std::to_string(record.height) + " " + kind + ", " +
           std::to_string(levels) + (levels == 1 ? " level" : " levels");
}

} // namespace tr
