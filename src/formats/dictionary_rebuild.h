#pragma once
// Texture dictionaries written anew around one edit: a texture replaced by
// a record of any size, kind or level count, added at the end, removed, or
// renamed. Every other byte of the dictionary stays as it was; the counts
// and chunk sizes the edit changes are recomputed. What is kept and why is
// explained in dictionary_rebuild.cpp.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tr {

using DictionaryBytes = std::vector<uint8_t>;

// Where one record lies in a dictionary's bytes.
struct DictionaryRecordSpan {
    int64_t begin = 0;
    int64_t end = 0; // first byte behind the record
    std::string name;
};

// A dictionary taken apart: its records in dictionary order and the bytes
// around them. A damaged dictionary (no dictionary and struct chunk at its
// head, a count beyond the records it holds, a record whose end cannot be
// told, a chunk size that does not cover its records or reaches past the
// bytes) is refused with a tr::Error that says why.
struct DictionaryParts {
    uint32_t countWord = 0;     // as stored: a San Andreas device id in its high half
    int64_t recordsEnd = 0;     // first byte behind the last record
    int64_t end = 0;            // first byte behind the dictionary chunk
    std::vector<DictionaryRecordSpan> records;
};
DictionaryParts splitDictionary(std::span<const uint8_t> dictionary);

// The dictionary with record `index` (0-based, dictionary order) replaced by
// newRecord, whole (a texture native chunk, as texture_record_writer makes).
DictionaryBytes replaceDictionaryTexture(std::span<const uint8_t> dictionary, int index,
                                         std::span<const uint8_t> newRecord);
// The dictionary with newRecord behind its last record.
DictionaryBytes addDictionaryTexture(std::span<const uint8_t> dictionary, std::span<const uint8_t> newRecord);
// The dictionary without record `index`.
DictionaryBytes removeDictionaryTexture(std::span<const uint8_t> dictionary, int index);
// The dictionary with record `index` renamed: a new name, a new mask, or
// both (an empty optional keeps what the record has).
DictionaryBytes renameDictionaryTexture(std::span<const uint8_t> dictionary, int index,
                                        const std::optional<std::string>& name,
                                        const std::optional<std::string>& mask);

} // namespace tr
