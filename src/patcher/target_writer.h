#pragma once
// The open target of a patch run: the data file whose texture records the
// mod overwrites in place. Every byte the patcher writes into a game file
// goes through writeAt here and nowhere else, and from here through the
// undo journal (src/journal): the run's writes to one data file are one
// journaled edit, labelled with the mod's file name, so "Undo last mod" can
// take them back byte for byte, even after a crash half way.
//
// That is why writeAt only queues: finish() journals the old bytes of every
// queued range (but one that holds its bytes already), writes them all, and
// marks the edit complete, and only then says which writes reached the
// file. Until then reads see the file as the queued writes will leave it (a
// later item of the same run checks the name an earlier one wrote): the
// file's bytes with the queued bytes laid over them.
//
// A write never changes the file's length: bytes that would reach past the
// end are refused at writeAt, before anything is queued. Only a dictionary
// written anew around a texture of another size (rewriteDictionary) may
// move or grow, through the shared edit of dictionary_rewrite.h, added to
// the same journaled edit behind every in-place write.
#include "formats/dictionary_rebuild.h"
#include "io/file.h"
#include "journal/edit_journal.h"

#include <map>
#include <memory>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tr {

class DictionaryRewrite;

// Off only to measure what the journal costs (the patcher benchmark): the
// queued bytes then go straight to the file, without a way back.
enum class Journaling { On, Off };

class TargetWriter {
public:
    // Opens the data file for reading and writing (CannotOpenError when it
    // is missing or not writable); indexedSize is its length as the caller
    // read it, which it must still have. label names the edit in the
    // journal (the mod's file name).
    TargetWriter(const std::filesystem::path& dataFile, int64_t indexedSize, std::string label = {},
                 Journaling journaling = Journaling::On);
    ~TargetWriter();
    TargetWriter(TargetWriter&&) noexcept;
    TargetWriter& operator=(TargetWriter&&) noexcept;

    const std::filesystem::path& path() const { return file_.path(); }
    int64_t size() const { return size_; }

    // The same file indexed again: it must still have that length.
    void rebind(int64_t indexedSize);

    // Exactly count bytes at offset, as the queued writes will leave them
    // (ReadPastEndError when the file ends before).
    void readAt(int64_t offset, void* buffer, size_t count);
    // Lays the queued writes over count bytes of the file at offset that the
    // caller has read itself.
    void overlay(int64_t offset, uint8_t* buffer, size_t count) const;

    // Queues bytes to be written over the file at offset; name says what
    // they are (the texture); seenInPlace, that the caller read the file
    // holding them already (see JournaledWrite::add). Returns the write's
    // number, from 0, by which finish() reports it. Raises tr::Error and
    // queues nothing when they would reach past the file's end.
    size_t writeAt(int64_t offset, std::vector<uint8_t> bytes, std::string name = {}, bool seenInPlace = false);
    size_t queued() const { return queued_.size(); }

    // Queues the dictionary at index (directory order) of the target chosen
    // (its .dir, San Andreas' .img or the loose .txd) to be written anew as
    // dictionary; queued again, the later bytes win. finish() adds it to the
    // edit, where it goes in place or moves to the archive's end, and first
    // checks under the edit's lock that the directory and the entry are
    // still as read. Raises tr::Error, queuing nothing, when the target
    // cannot be read.
    void rewriteDictionary(const std::filesystem::path& chosen, int index, DictionaryBytes dictionary);
    // The dictionary at index as it was queued to be written anew, or null.
    const DictionaryBytes* rewritten(int index) const;
    // Whether finish() reports a rewrite: as one more write behind all
    // others, written only when every one of its dictionaries and rows was.
    bool rewriting() const { return !rewritten_.empty(); }
    // The entry's bytes as they are on disk, read once by the rewrite.
    const std::vector<uint8_t>& entryBytes(const std::filesystem::path& chosen, int index);

    // Journals and writes everything queued and puts it on the disk; for
    // each write whether its bytes reached the file. Raises tr::Error, with
    // nothing of the data file changed, when the journal cannot take the
    // edit; WriteFailedError when the final sync fails.
    std::vector<bool> finish();

private:
    File file_;
    int64_t size_ = 0;
    std::string label_;
    Journaling journaling_;
    JournaledWrite queued_; // the writes so far, joined where they overlap
    std::unique_ptr<DictionaryRewrite> rewrite_;   // the target's directory, once a dictionary is rewritten
    std::map<int, DictionaryBytes> rewritten_;      // the dictionaries to be written anew, by index
    DictionaryRewrite& rewriteOf(const std::filesystem::path& chosen);
};

} // namespace tr
