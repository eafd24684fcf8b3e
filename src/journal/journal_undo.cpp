// The undo: the newest edit's old bytes back into the data file, but only
// where every range still holds what the edit wrote (or already the old
// bytes), and only from a journal that reads whole or ends in a record that
// a crash explains.
#include "journal/edit_journal.h"

#include "io/error.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "journal/journal_records.h"

#include <algorithm>

namespace tr {

namespace fs = std::filesystem;
using namespace journal;

UndoResult undoNewestEdit(const fs::path& dataFile, const std::optional<std::string>& requiredLabel)
{
    const EditLock lock(dataFile);
    const fs::path journalPath = journalPathFor(dataFile);
    refuseJournalNotAPlainFile(journalPath);
    JournalContents contents = readAll(journalPath, false);
    if (!contents.problem.empty() && contents.cutShort) {
        const TornRecord torn = readTornRecord(journalPath, contents.readableEnd);
        if (torn.kind == 0 || torn.kind == KindComplete) {
            // A completion mark that a crash cut: its edit is undone as an
            // unmarked one, range by range as the file shows it.
            truncateJournal(journalPath, contents.readableEnd);
            contents = readAll(journalPath, false);
        } else {
            switch (judgeTornTail(journalPath, contents.readableEnd, dataFile)) {
            case TornTail::Crash:
                // The record of an edit that never wrote: it goes, and the
                // next undo reaches the edit before it.
                truncateJournal(journalPath, contents.readableEnd);
                throw Error("The newest record of the undo journal " + journalPath.string() +
                            " is incomplete (" + contents.problem + ") and " + dataFile.string() +
                            " does not hold the bytes it was to write: the edit never reached the file. Nothing "
                            "was written; the incomplete record was removed, so undo again to go on with the edit "
                            "before it.");
            case TornTail::Written:
                throw Error("The newest edit of " + dataFile.string() + " cannot be taken back: " +
                            dataFile.string() + " holds the bytes it wrote, but its record in the undo journal " +
                            journalPath.string() + " is cut short (" + contents.problem +
                            "), so not all of its old bytes are known. Nothing was written.");
            case TornTail::Unknown:
                throw Error("The newest edit of " + dataFile.string() + " cannot be taken back: its record in "
                            "the undo journal " + journalPath.string() + " is cut short (" + contents.problem +
                            ") and the file does not show whether the edit reached it. Nothing was written.");
            }
        }
    }
    if (!contents.problem.empty())
        throw DamagedJournalError(dataFile, contents.problem);
    if (contents.edits.empty())
        throw Error("There is no edit of " + dataFile.string() + " to undo.");
    const JournalEdit& newest = contents.edits.back();
    if (requiredLabel && newest.label != *requiredLabel)
        throw Error("The newest edit of " + dataFile.string() + " is \"" + newest.label + "\", not \"" +
                    *requiredLabel + "\"; undo that one first. Nothing was written.");

    // The newest edit with its old bytes.
    UndoResult result;
    {
        File journal(journalPath, File::Mode::Read);
        journal.bufferReads(JournalReadBuffer);
        journal.seek(newest.recordStart);
        uint64_t completes = 0;
        RecordHeader header;
        std::string problem;
        bool cutShort = false;
        if (!readRecord(journal, journal.size(), true, result.edit, completes, header, problem, cutShort))
            throw Error("The undo journal " + journalPath.string() + " changed while it was read (" + problem +
                        "). Nothing was written.");
        result.edit.complete = newest.complete;
    }

    // Every range is checked before any is written. Within an edit no two
    // ranges overlap, and each segment holds its old or its new bytes unless
    // something else wrote there since.
    File data(dataFile, File::Mode::ReadWrite);
    const int64_t dataSize = data.size();
    std::vector<size_t> toWrite;
    for (size_t k = 0; k < result.edit.ranges.size(); ++k) {
        const JournalRange& r = result.edit.ranges[k];
        if (r.offset < 0 || r.offset > dataSize || int64_t(r.length) > dataSize - r.offset)
            throw Error("Cannot undo \"" + result.edit.label + "\": " + rangeText(r) + " lies outside " +
                        dataFile.string() + ", which has changed since. Nothing was written.");
        data.seek(r.offset);
        const std::vector<uint8_t> now = data.readBytes(r.length);
        const auto segments = segmentsOf(r.offset, r.length);
        const std::vector<uint64_t> nowHashes = segmentHashes(r.offset, now.data(), now.size());
        bool anyNew = false;
        for (size_t i = 0; i < segments.size(); ++i) {
            const auto [begin, end] = segments[i];
            if (nowHashes[i] == r.segmentHashes[i]) {
                anyNew = true;
            } else if (!std::equal(now.begin() + long(begin), now.begin() + long(end), r.oldBytes.begin() + long(begin))) {
                throw Error("Cannot undo \"" + result.edit.label + "\": " + rangeText(r) + " in " +
                            dataFile.string() +
                            " holds other bytes than the edit wrote; the file has changed since. Nothing was written.");
            }
        }
        if (anyNew)
            toWrite.push_back(k);
        else
            ++result.alreadyOld;
    }

    for (size_t k : toWrite) {
        const JournalRange& r = result.edit.ranges[k];
        data.seek(r.offset);
        data.write(r.oldBytes.data(), r.oldBytes.size());
        result.restored.push_back(r.name);
    }
    data.sync();
    truncateJournal(journalPath, newest.recordStart);
    return result;
}

} // namespace tr
