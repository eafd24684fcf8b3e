#pragma once
// A texture dictionary written anew into its game file at whatever length
// it now has, as one edit of the data file's undo journal: a loose .txd
// takes its new length; an archive entry stays in its sectors when it fits
// them or moves behind everything else, its directory row following it.
// The editor's imports, adds, removes and renames and the patcher's mods
// that change a texture's size all write through here. How the bytes are
// ordered on disk, and why, is explained in dictionary_rewrite.cpp.
#include "edits/directory_rows.h"
#include "formats/dictionary_rebuild.h"
#include "formats/entry_placement.h"
#include "journal/edit_journal.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tr {

class File;

// What one rewritten dictionary did in its file.
struct DictionaryPlaced {
    int index = 0;               // entry, directory order (0 for a loose dictionary)
    std::string entry;           // its name
    Placement placement = Placement::InPlace;
    int64_t oldLength = 0;       // bytes the entry had (its sectors; a loose file's length)
    int64_t newLength = 0;       // bytes of the new dictionary
    DirectoryRow row;            // the entry's new row (archives)
};

class DictionaryRewrite {
public:
    // The game file as the user chose it: a loose ".txd", an archive's ".dir"
    // or San Andreas' ".img". Reads its directory (tr::Error when it cannot).
    explicit DictionaryRewrite(std::filesystem::path chosen);

    const std::filesystem::path& chosen() const { return chosen_; }
    const std::filesystem::path& dataFile() const { return dataFile_; }
    // 0 for a loose dictionary, else the archive's version (1 or 2).
    int archiveVersion() const { return version_; }
    // The entries in directory order (one for a loose dictionary).
    const std::vector<DirectoryRow>& rows() const { return rows_; }
    // The entry named name, letter case ignored; tr::Error naming it when
    // there is none.
    int indexOf(const std::string& name) const;

    // The entry's bytes as stored now (its sectors; the whole loose file),
    // read once and kept: the edit checks under its lock that they are still
    // so. A rebuild takes them as they are (it stops at the dictionary's end).
    const std::vector<uint8_t>& entryBytes(int index);

    // Queues entry index to be written as newDictionary, one whole
    // dictionary chunk (as dictionary_rebuild.h makes it). Queued again, the
    // later bytes win. A loose file keeps whatever lay behind its chunk.
    void replace(int index, DictionaryBytes newDictionary);

    // Adds what the queued dictionaries ask for to write: the bytes, the
    // zeros behind them in their sectors, the data file's length, and the
    // changed rows (a ".dir"'s as companion ranges, a version-2 archive's
    // as companion ranges of the .img itself, both written after the data).
    // Returns where each queued dictionary goes, in the order queued.
    std::vector<DictionaryPlaced> addTo(JournaledWrite& write);

    // Refuses (tr::Error, "... Nothing was written.") when the directory, the
    // data file's length or a queued entry's bytes are no longer what was
    // read. To be called under the edit's lock (JournaledWrite::checkFirst);
    // commit does.
    void check(File& data) const;

    // addTo and check as one edit labelled label, committed.
    std::vector<DictionaryPlaced> commit(const std::string& label);

private:
    std::filesystem::path chosen_;
    std::filesystem::path dataFile_;
    int version_ = 0;
    std::vector<DirectoryRow> rows_;
    StoredDirectory directory_; // archives only
    int64_t dataLength_ = 0;
    std::map<int, std::vector<uint8_t>> read_;  // entries read, by index
    std::vector<std::pair<int, DictionaryBytes>> queued_;
};

} // namespace tr
