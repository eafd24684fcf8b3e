// Rebuilding a texture dictionary
//
// A dictionary is a chunk tree (texture_dictionary.cpp): the dictionary
// chunk header, a struct chunk of 4 bytes with the texture count, the
// texture records back to back, then the dictionary's own extension chunk.
// An edit changes the records between the struct and that extension chunk;
// everything else is written back as it was read, byte for byte:
//
//   - the count word keeps its high half: San Andreas stores its device id
//     there beside a 16-bit count, and the game checks it;
//   - every record the edit does not touch keeps its bytes, its extension
//     chunk (which may hold data of its own) included, even a record whose
//     own sizes are damaged, as long as its end can be told;
//   - the dictionary's extension chunk, and whatever else lies between the
//     last record and the end of the dictionary chunk, stays behind the
//     records.
//
// Two sizes change with the records: the dictionary chunk's, which covers
// all of it, and the count. The struct chunk's size stays 4 and each record
// carries its own chunk sizes. Bytes behind the dictionary chunk (the zeros
// that fill an archive entry's last sector) are not part of it and are left
// out: the result is the dictionary alone.
//
// A dictionary whose head, count or record ends cannot be trusted is
// refused rather than rewritten: writing it anew would fix in place bytes
// the game reads differently than we do. A new record must be one whole
// sound texture native chunk of the dictionary's platform, and names stay
// unique in the dictionary, letter case ignored (the game finds a texture by
// name; of two with one name it would only ever find one). Records are told
// apart by their position, so a dictionary that already holds two textures
// of one name can still be edited.
#include "formats/dictionary_rebuild.h"

#include "formats/texture_dictionary.h"
#include "formats/texture_record.h"
#include "formats/texture_record_writer.h"
#include "io/error.h"
#include "io/file.h"
#include "io/text.h"

#include <cstring>
#include <limits>

namespace tr {

namespace {

constexpr int DictionaryStructSize = 4; // the count word
constexpr int DictionaryStructSizeOffset = ChunkHeaderSize + ChunkSizeOffset;
constexpr uint32_t CountMask = 0xffff; // the count is 16 bits beside a device id
constexpr int64_t LargestCount = CountMask;

[[noreturn]] void refuse(const std::string& why) { throw Error("The texture dictionary " + why); }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

uint32_t newCountWord(uint32_t old, size_t count)
{
    if (int64_t(count) > LargestCount)
        refuse("would hold " + std::to_string(count) + " textures; it holds at most " +
               std::to_string(LargestCount));
    return (old & ~CountMask) | uint32_t(count);
}

void checkIndex(const DictionaryParts& parts, int index)
{
    if (index < 0 || size_t(index) >= parts.records.size())
        refuse("holds " + std::to_string(parts.records.size()) + " textures; there is none at index " +
               std::to_string(index));
}

// The name must not be another record's, letter case ignored; `except` is
// the record being replaced or renamed (-1 for none).
void checkUnique(const DictionaryParts& parts, const std::string& name, int except)
{
    for (size_t k = 0; k < parts.records.size(); ++k)
        if (int(k) != except && equalsNoCase(parts.records[k].name, name))
            refuse("already holds a texture named " + quoted(parts.records[k].name) + " (at index " +
                   std::to_string(k) + "); texture " + quoted(name) + " cannot take that name");
}

uint32_t platformOf(std::span<const uint8_t> bytes, int64_t recordBegin)
{
    return getU32(bytes.data() + recordBegin + TextureHeader::PlatformOffset);
}

// The new record's name, after making sure it is one whole sound record
// of the dictionary's platform.
std::string checkNewRecord(std::span<const uint8_t> dictionary, const DictionaryParts& parts,
                           std::span<const uint8_t> record)
{
    if (record.size() < size_t(TextureHeader::Size))
        refuse("cannot take a texture record of " + std::to_string(record.size()) + " bytes");
    const TextureRecord r = describeTextureRecord(record, 0, int64_t(record.size()));
    if (!r.textureChunk || !r.sound())
        refuse("cannot take texture " + quoted(r.name) + ": its record " +
               (r.sound() ? std::string("is no texture native chunk") : "is damaged: " + r.damage));
    if (r.next != int64_t(record.size()))
        refuse("cannot take texture " + quoted(r.name) + ": its record is " + std::to_string(r.next) +
               " bytes by its chunk size, " + std::to_string(record.size()) + " were given");
    for (const DictionaryRecordSpan& other : parts.records) {
        const uint32_t theirs = platformOf(dictionary, other.begin);
        if (theirs == PlatformGta3 || theirs == PlatformSanAndreas) {
            if (theirs != r.platform)
                refuse("holds textures of platform " + std::to_string(theirs) + "; texture " + quoted(r.name) +
                       " is of platform " + std::to_string(r.platform));
            break;
        }
    }
    return r.name;
}

// A damaged record kept as it was can read differently once the bytes
// around it move: a chunk size that reached past the old dictionary's end
// (so its contents told where it ends) may fall inside a grown one and
// swallow the record behind it. So the result is read again as the game
// would, and refused unless every record lies where it was put.
void checkWalksAsBuilt(std::span<const uint8_t> built, const std::vector<std::span<const uint8_t>>& records)
{
    std::string unreadable;
    try {
        const DictionaryParts again = splitDictionary(built);
        int64_t at = DictionaryRecordsOffset;
        bool asBuilt = again.records.size() == records.size();
        for (size_t k = 0; asBuilt && k < records.size(); ++k) {
            asBuilt = again.records[k].begin == at && again.records[k].end == at + int64_t(records[k].size());
            at += int64_t(records[k].size());
        }
        if (asBuilt)
            return;
    } catch (const Error& e) {
        unreadable = e.what();
    }
    // Which record reads otherwise, for the message: the first whose end
    // differs from where it was put.
    const int64_t dictionaryEnd = ChunkHeaderSize + int64_t(getU32(built.data() + ChunkSizeOffset));
    int64_t at = DictionaryRecordsOffset;
    for (size_t k = 0; k < records.size(); ++k) {
        const int64_t end = at + int64_t(records[k].size());
        const TextureRecord r = describeTextureRecord(built, at, dictionaryEnd);
        if (r.next != end)
            refuse("cannot be rebuilt around texture " + quoted(r.name) + " at index " + std::to_string(k) +
                   ": it is damaged, and among the new bytes it would be read to end elsewhere "
                   "(its chunk size and its contents disagree on its length)");
        at = end;
    }
    refuse("cannot be rebuilt: the result would not read whole" + (unreadable.empty() ? "" : " (" + unreadable + ")"));
}

// The dictionary with its records replaced by `records`, in order.
DictionaryBytes assemble(std::span<const uint8_t> dictionary, const DictionaryParts& parts,
                         const std::vector<std::span<const uint8_t>>& records)
{
    size_t total = size_t(DictionaryRecordsOffset) + size_t(parts.end - parts.recordsEnd);
    for (const auto& r : records)
        total += r.size();
    if (total - ChunkHeaderSize > std::numeric_limits<uint32_t>::max())
        refuse("would grow past 4 GB");
    DictionaryBytes out(total);
    size_t at = 0;
    const auto append = [&](std::span<const uint8_t> piece) {
        if (!piece.empty())
            std::memcpy(out.data() + at, piece.data(), piece.size());
        at += piece.size();
    };
    append(dictionary.first(DictionaryRecordsOffset));
    for (const auto& r : records)
        append(r);
    append(dictionary.subspan(size_t(parts.recordsEnd), size_t(parts.end - parts.recordsEnd)));
    putU32(&out[ChunkSizeOffset], uint32_t(out.size() - ChunkHeaderSize));
    putU32(&out[DictionaryCountOffset], newCountWord(parts.countWord, records.size()));
    checkWalksAsBuilt(out, records);
    return out;
}

std::vector<std::span<const uint8_t>> recordsOf(std::span<const uint8_t> dictionary, const DictionaryParts& parts)
{
    std::vector<std::span<const uint8_t>> records;
    records.reserve(parts.records.size() + 1);
    for (const DictionaryRecordSpan& r : parts.records)
        records.push_back(dictionary.subspan(size_t(r.begin), size_t(r.end - r.begin)));
    return records;
}

void putName(uint8_t* field, const std::string& name)
{
    std::memset(field, 0, TextureHeader::NameSize);
    std::memcpy(field, name.data(), name.size());
}

} // namespace

DictionaryParts splitDictionary(std::span<const uint8_t> d)
{
    const int64_t size = int64_t(d.size());
    if (size < DictionaryRecordsOffset)
        refuse("is too short to hold a texture count: " + std::to_string(size) + " bytes");
    if (getU32(d.data()) != ChunkTextureDictionary || getU32(d.data() + ChunkHeaderSize) != ChunkStruct)
        refuse("is no texture dictionary: it does not begin with the chunks of one");
    const uint32_t structSize = getU32(d.data() + DictionaryStructSizeOffset);
    if (structSize != DictionaryStructSize)
        refuse("has a struct chunk of " + std::to_string(structSize) + " bytes where its texture count's " +
               std::to_string(DictionaryStructSize) + " belong");
    DictionaryParts parts;
    parts.end = ChunkHeaderSize + int64_t(getU32(d.data() + ChunkSizeOffset));
    if (parts.end > size)
        refuse("says by its chunk size that it is " + std::to_string(parts.end) + " bytes long, but only " +
               std::to_string(size) + " are there");
    if (parts.end < DictionaryRecordsOffset)
        refuse("says by its chunk size that it is " + std::to_string(parts.end) +
               " bytes long, too short for its own texture count");
    parts.countWord = getU32(d.data() + DictionaryCountOffset);
    const int32_t count = textureCountOf(parts.countWord);
    if (count < 0)
        refuse("claims " + std::to_string(count) + " textures");

    int64_t pos = DictionaryRecordsOffset;
    for (int32_t k = 0; k < count; ++k) {
        if (pos + TextureHeader::Size > parts.end)
            refuse("claims " + std::to_string(count) + " textures but ends after " + std::to_string(k));
        const TextureRecord r = describeTextureRecord(d, pos, parts.end);
        if (!r.classic && !r.textureChunk)
            refuse("claims " + std::to_string(count) + " textures but holds " + std::to_string(k) +
                   ": the bytes at index " + std::to_string(k) + " are no texture record");
        if (r.next <= pos || r.next > parts.end)
            refuse("cannot be rebuilt: texture " + quoted(r.name) + " at index " + std::to_string(k) +
                   " is damaged and where it ends cannot be told (" + r.damage + ")");
        parts.records.push_back({pos, r.next, r.name});
        pos = r.next;
    }
    parts.recordsEnd = pos;
    return parts;
}

DictionaryBytes replaceDictionaryTexture(std::span<const uint8_t> dictionary, int index,
                                         std::span<const uint8_t> newRecord)
{
    const DictionaryParts parts = splitDictionary(dictionary);
    checkIndex(parts, index);
    checkUnique(parts, checkNewRecord(dictionary, parts, newRecord), index);
    auto records = recordsOf(dictionary, parts);
    records[size_t(index)] = newRecord;
    return assemble(dictionary, parts, records);
}

DictionaryBytes addDictionaryTexture(std::span<const uint8_t> dictionary, std::span<const uint8_t> newRecord)
{
    const DictionaryParts parts = splitDictionary(dictionary);
    checkUnique(parts, checkNewRecord(dictionary, parts, newRecord), -1);
    auto records = recordsOf(dictionary, parts);
    records.push_back(newRecord);
    return assemble(dictionary, parts, records);
}

DictionaryBytes removeDictionaryTexture(std::span<const uint8_t> dictionary, int index)
{
    const DictionaryParts parts = splitDictionary(dictionary);
    checkIndex(parts, index);
    auto records = recordsOf(dictionary, parts);
    records.erase(records.begin() + index);
    return assemble(dictionary, parts, records);
}

DictionaryBytes renameDictionaryTexture(std::span<const uint8_t> dictionary, int index,
                                        const std::optional<std::string>& name, const std::optional<std::string>& mask)
{
    const DictionaryParts parts = splitDictionary(dictionary);
    checkIndex(parts, index);
    const DictionaryRecordSpan& target = parts.records[size_t(index)];
    for (const auto* text : {&name, &mask}) {
        if (!*text)
            continue;
        const char* what = text == &name ? "name" : "mask";
        if ((*text)->size() > size_t(LongestTextureName) || (*text)->find('\0') != std::string::npos)
            refuse("cannot give texture " + quoted(target.name) + " the " + what + " " + quoted(**text) +
                   ": a " + what + " is at most " + std::to_string(LongestTextureName) +
                   " characters without a zero byte");
    }
    if (name && name->empty())
        refuse("cannot give texture " + quoted(target.name) + " an empty name");
    if (name)
        checkUnique(parts, *name, index);

    std::vector<uint8_t> renamed(dictionary.begin() + target.begin, dictionary.begin() + target.end);
    if (name)
        putName(&renamed[TextureHeader::NameOffset], *name);
    if (mask)
        putName(&renamed[TextureHeader::MaskOffset], *mask);
    auto records = recordsOf(dictionary, parts);
    records[size_t(index)] = renamed;
    return assemble(dictionary, parts, records);
}

} // namespace tr
