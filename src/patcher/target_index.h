#pragma once
// The index of one target: every directory entry of its archive (or the one
// entry of a loose dictionary) in DirIndex, and every texture of every
// dictionary in TextureIndex, keyed by Kombi = dictionary name + "." +
// texture name. A run builds it once at the first item of a target and
// then finds each item's texture by one look-up of its key instead of
// reading dictionaries again.
//
// Indexing reads what the key and the checks need and nothing more: the
// directory file, and of each dictionary its head, its count and each
// record's header and size word, through the shared dictionary walker over
// the data file read a dictionary at a time (one read per dictionary: a
// mapping would cost a trap and a page-table update per few pages touched,
// which on a virtual machine outweighs copying the bytes). Every count and
// size is bounded by the entry and the data file; a damaged target raises a
// tr::Error, which the run reports as "Error parsing".
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "io/file.h"
#include "patcher/patch_reporter.h"
#include "table/record_table.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tr {

// The dictionaries a run's look-ups can reach. A look-up matches a row when
// txdName + "." + imageName equals the row's Kombi, letter case ignored, so
// it can only reach a dictionary whose name, followed by ".", begins the
// key: for "a.txd.b" + "." + "c" both "a" and "a.txd" and "a.txd.b" qualify
// (a texture name may hold dots too). Indexing exactly those dictionaries
// gives every look-up the row a full index would give, since the rows of a
// dictionary keep their order and no other dictionary can hold a match.
class NamedDictionaries {
public:
    void addLookup(std::string_view txdName, std::string_view imageName);
    bool reaches(std::string_view entryName) const;

private:
    std::unordered_set<std::string> names_; // lower-cased
};

struct DirIndexEntry {
    int32_t pos = 0;   // entry number, from 1
    std::string name;  // as stored
    std::string size;  // bytes, as decimal text (filled for the record, never read)
    int64_t fpos = 0;  // byte offset in the data file
};

namespace DirIndexField {
inline constexpr FieldId Pos{0, "Pos"};
inline constexpr FieldId Name{1, "Name"};
inline constexpr FieldId Size{2, "Size"};
inline constexpr FieldId String{3, "String"}; // declared, never filled
inline constexpr FieldId NewPos{4, "NewPos"}; // declared, never filled
inline constexpr FieldId FPos{5, "FPos"};
} // namespace DirIndexField

// TextureIndex holds the texture table's fields and then this one.
namespace TextureIndexField {
inline constexpr FieldId Kombi{TextureField::Count, "Kombi"};
} // namespace TextureIndexField

// Rows reserved when the tables are made; size hints, not limits.
constexpr size_t DirIndexReserve = 5000;
constexpr size_t TextureIndexReserve = 15000;
// Width of DirIndex's Size text: the decimal of any 64-bit size fits.
constexpr int DirIndexSizeWidth = 24;
// Width of the key: the longest entry name, ".", the longest texture name.
constexpr int KombiWidth = DirectoryNameWidth + 1 + TextureNameWidth;

class TargetIndex {
public:
    TargetIndex();

    RecordTable& DirIndex() { return dirIndex_; }
    const RecordTable& DirIndex() const { return dirIndex_; }
    RecordTable& TextureIndex() { return textureIndex_; }
    const RecordTable& TextureIndex() const { return textureIndex_; }

    // Empties both tables, takes the target's kind and data file from path
    // (".txd" in any letter case: a loose dictionary, its own data file;
    // else an archive directory with its ".img" beside it) and lists the
    // directory into DirIndex. The first row becomes current.
    void IndexDirectory(const std::filesystem::path& path);

    // Reads every dictionary listed in DirIndex (entries whose name holds
    // ".txd" in any letter case) into TextureIndex, moving the progress bar
    // from dictionary to dictionary and back to 0 at the end.
    void IndexTextures(PatchReporter& progress);
    // The same for only the dictionaries that the look-ups can reach; the
    // others are neither read nor checked. The progress bar moves as above.
    void IndexTextures(PatchReporter& progress, const NamedDictionaries& only);

    const std::filesystem::path& dataFile() const { return dataFile_; }
    bool isLooseDictionary() const { return loose_; }

    // Bytes of the data file as they are on disk, through a handle that
    // stays open until releaseData or the next IndexDirectory. The run reads
    // each record it patches here, once.
    void readData(int64_t offset, void* buffer, size_t count);
    // The data file's length when IndexTextures read it.
    int64_t dataSize() const { return dataSize_; }
    // Closes that handle (the tables stay), so no game file stays open
    // while the program waits for the user.
    void releaseData() { data_.reset(); }

    // The first TextureIndex row whose Kombi equals txdName + "." +
    // imageName, letter case ignored.
    std::optional<int> findKombi(std::string_view txdName, std::string_view imageName) const;

    // Where the walk went on behind the record in that row: the next row's
    // record of the same dictionary, else the end of its dictionary's entry
    // (or of the data file when that comes first). The record's bytes, and
    // whatever of them the checks read, lie before it.
    int64_t recordEnd(int textureRow) const;

    // The directory entry of the dictionary that holds the record in that
    // row.
    const ResourceEntry& dictionaryOf(int textureRow) const { return entries_.at(dictionaryOf_.at(size_t(textureRow))); }

private:
    RecordTable dirIndex_;
    RecordTable textureIndex_;
    std::optional<File> data_;
    int64_t dataSize_ = 0;
    std::filesystem::path dataFile_;
    bool loose_ = false;
    std::vector<ResourceEntry> entries_;           // DirIndex in Pos order, with sizes as numbers
    std::vector<int64_t> recordEnd_;               // by TextureIndex row
    std::vector<size_t> dictionaryOf_;             // by TextureIndex row: its entry in entries_
    std::unordered_map<std::string, int> byKombi_; // lower-cased key -> first row

    void indexTextures(PatchReporter& progress, const NamedDictionaries* only);
};

} // namespace tr
