// The undo: the newest edit's old bytes back into the data file and its
// companions, and the data file's old length, but only where every range
// still holds what the edit wrote (or already the old bytes), and only from
// a journal that reads whole or ends in a record that a crash explains.
//
// Companion ranges (directory rows) go back first and are synced before
// the data file is touched: a row never points at bytes that are gone.
//
// An older edit is undone alone only when no later edit shares its bytes:
// its old bytes then lie under nobody else's, and the later edits still
// find theirs where they wrote them.
#include "journal/edit_journal.h"

#include "io/error.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "journal/journal_records.h"

#include <algorithm>

namespace tr {

namespace fs = std::filesystem;
using namespace journal;

namespace {

// The journal as undo may act on it: a torn tail that a crash explains is
// dropped, any other damage raises.
JournalContents trustedContents(const fs::path& dataFile, const fs::path& journalPath)
{
    JournalContents contents = readAll(journalPath, false);
    if (!contents.problem.empty() && contents.cutShort) {
        const TornRecord torn = readTornRecord(journalPath, contents.readableEnd);
        if (torn.kind == 0 || torn.kind == KindComplete || torn.kind == KindUndone) {
            // A completion mark that a crash cut: its edit is undone as an
            // unmarked one, range by range as the file shows it. An undone
            // mark that a crash cut: its edit's old bytes are back, and its
            // undo, run again, finds them so and marks it.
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
    return contents;
}

JournalEdit withOldBytes(const fs::path& journalPath, const JournalEdit& newest)
{
    File journal(journalPath, File::Mode::Read);
    journal.bufferReads(JournalReadBuffer);
    journal.seek(newest.recordStart);
    RecordRead read = readRecord(journal, journal.size(), true);
    if (!read.ok)
        throw Error("The undo journal " + journalPath.string() + " changed while it was read (" + read.problem +
                    "). Nothing was written.");
    read.edit.complete = newest.complete;
    return std::move(read.edit);
}

enum class RangeState { Old, NeedsUndo, Other };

// Whether a range, as the file holds it now (size bytes long), still shows
// the edit: each segment holds the new bytes, or the old ones, or (in an
// interrupted edit) a cut write. Bytes past the old end were not there
// before the edit: undo drops them with the length, so in an interrupted
// edit they may hold anything.
//
// A cut write is a write of ours that stopped part-way inside a segment (a
// file-size limit, a full disk): the new bytes up to some point and the old
// ones behind it. Only the new segment's hash is kept, so the point cannot
// be proven; what shows it is the order a write goes in: one such segment
// in its range, every segment behind it holding its old bytes.
RangeState rangeState(File& file, int64_t size, const JournalRange& r, bool complete)
{
    const int64_t present = std::clamp<int64_t>(size - r.offset, 0, int64_t(r.length));
    std::vector<uint8_t> now(static_cast<size_t>(present));
    if (!now.empty())
        file.readAt(r.offset, now.data(), now.size());
    bool anyNew = false;
    bool cut = false; // a cut write was seen: every later segment holds its old bytes
    const auto segments = segmentsOf(r.offset, r.length);
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto [begin, end] = segments[i];
        const size_t there = std::clamp(now.size(), begin, end) - begin;
        const size_t before = std::clamp(r.oldBytes.size(), begin, end) - begin; // old bytes in the segment
        // Where the segment starts in what the file holds and in the old
        // bytes (their ends when they stop before it).
        const uint8_t* nowAt = now.data() + std::min(begin, now.size());
        const auto oldAt = r.oldBytes.begin() + long(std::min(begin, r.oldBytes.size()));
        if (there == end - begin && journalHash(nowAt, there) == r.segmentHashes[i]) {
            if (cut)
                return RangeState::Other;
            anyNew = true;
            continue;
        }
        if (there >= before && std::equal(nowAt, nowAt + before, oldAt)) {
            if (there == before)
                continue; // the old bytes, and nothing where the file had none
            if (!complete) {
                anyNew = true;
                continue;
            }
            return RangeState::Other;
        }
        if (!complete && !cut && there == end - begin && before == there) {
            cut = true;
            anyNew = true;
            continue;
        }
        return RangeState::Other;
    }
    return anyNew ? RangeState::NeedsUndo : RangeState::Old;
}

std::string changedSince(const JournalEdit& edit, const JournalRange& r, const fs::path& file)
{
    return "Cannot undo \"" + edit.label + "\": " + rangeText(r) + " in " + file.string() +
           " holds other bytes than the edit wrote; the file has changed since. Nothing was written.";
}

// What undo is to write, found before anything is written.
struct UndoPlan {
    int64_t size = 0;                 // the data file's length as found
    std::vector<size_t> ranges;       // of the edit's ranges, those to put back
    std::vector<size_t> companions;   // of its companion ranges, those to put back
};

UndoPlan checkCompanions(const JournalEdit& edit)
{
    UndoPlan plan;
    for (size_t k = 0; k < edit.companions.size(); ++k) {
        const JournalCompanionRange& c = edit.companions[k];
        std::error_code ec;
        if (!fs::is_regular_file(c.file, ec))
            throw Error("Cannot undo \"" + edit.label + "\": " + c.file.string() + " is gone. Nothing was written.");
        File file(c.file, File::Mode::Read);
        const int64_t size = file.size();
        if (c.range.offset > size || int64_t(c.range.length) > size - c.range.offset)
            throw Error("Cannot undo \"" + edit.label + "\": " + rangeText(c.range) + " lies outside " +
                        c.file.string() + ", which has changed since. Nothing was written.");
        switch (rangeState(file, size, c.range, edit.complete)) {
        case RangeState::Other:
            throw Error(changedSince(edit, c.range, c.file));
        case RangeState::NeedsUndo:
            plan.companions.push_back(k);
            break;
        case RangeState::Old:
            break;
        }
    }
    return plan;
}

// The lengths a data file may show while the edit (or its undo) is on its
// way: the old, the new, and between them the file as a cut or an
// interrupted append left it, or as an undo of a cut that put part of the
// cut bytes back left it.
void checkLength(File& data, const JournalEdit& edit, int64_t size, const fs::path& dataFile)
{
    // An edit that kept the length asks only that its ranges lie inside:
    // an older edit undone alone may since have given the file another.
    if (!edit.lengthChanged())
        return;
    const int64_t low = std::min(edit.oldLength, edit.newLength), high = std::max(edit.oldLength, edit.newLength);
    bool fits = size == edit.oldLength || size == edit.newLength;
    if (!fits && size > low && size < high)
        fits = edit.newLength < edit.oldLength || !edit.complete;
    if (fits && edit.newLength < edit.oldLength && size > edit.newLength) {
        std::vector<uint8_t> now(size_t(size - edit.newLength));
        data.readAt(edit.newLength, now.data(), now.size());
        fits = std::equal(now.begin(), now.end(), edit.cutBytes.begin());
    }
    if (!fits)
        throw Error("Cannot undo \"" + edit.label + "\": " + dataFile.string() + " is " + std::to_string(size) +
                    " bytes long and does not end as the edit left it (" + std::to_string(edit.oldLength) +
                    " bytes before, " + std::to_string(edit.newLength) +
                    " after); the file has changed since. Nothing was written.");
}

void checkData(File& data, const JournalEdit& edit, const fs::path& dataFile, UndoPlan& plan, UndoResult& result)
{
    plan.size = data.size();
    checkLength(data, edit, plan.size, dataFile);
    for (size_t k = 0; k < edit.ranges.size(); ++k) {
        const JournalRange& r = edit.ranges[k];
        // An edit that kept the file's length wrote inside it.
        if (!edit.lengthChanged() &&
            (r.offset < 0 || r.offset > plan.size || int64_t(r.length) > plan.size - r.offset))
            throw Error("Cannot undo \"" + edit.label + "\": " + rangeText(r) + " lies outside " +
                        dataFile.string() + ", which has changed since. Nothing was written.");
        switch (rangeState(data, plan.size, r, edit.complete)) {
        case RangeState::Other:
            throw Error(changedSince(edit, r, dataFile));
        case RangeState::NeedsUndo:
            plan.ranges.push_back(k);
            break;
        case RangeState::Old:
            ++result.alreadyOld;
            break;
        }
    }
}

void restoreCompanions(const JournalEdit& edit, const UndoPlan& plan)
{
    for (size_t k : plan.companions) {
        const JournalCompanionRange& c = edit.companions[k];
        File file(c.file, File::Mode::ReadWrite);
        file.writeAt(c.range.offset, c.range.oldBytes.data(), c.range.oldBytes.size());
        file.sync();
    }
}

void restoreData(File& data, const JournalEdit& edit, const UndoPlan& plan, const fs::path& dataFile,
                 UndoResult& result)
{
    for (size_t k : plan.ranges) {
        const JournalRange& r = edit.ranges[k];
        if (!r.oldBytes.empty())
            data.writeAt(r.offset, r.oldBytes.data(), r.oldBytes.size());
        result.restored.push_back(r.name);
    }
    if (edit.lengthChanged() && plan.size < edit.oldLength) {
        // The cut bytes go back behind what is left of them; a crash here
        // leaves a file that ends in a prefix of them, which undo accepts.
        const int64_t from = plan.size - edit.newLength;
        data.writeAt(plan.size, edit.cutBytes.data() + from, size_t(edit.oldLength - plan.size));
    } else if (edit.lengthChanged() && plan.size > edit.oldLength) {
        std::error_code ec;
        fs::resize_file(dataFile, uint64_t(edit.oldLength), ec);
        if (ec)
            throw Error("Cannot give " + dataFile.string() + " back its length of " +
                        std::to_string(edit.oldLength) + " bytes: " + ec.message() + ". Undo again to finish.");
    }
    data.sync();
}

// The journal once the edit at index is undone: the newest is cut off,
// with the undone edits that no standing edit follows; an older one, or a
// newest whose cut would drop the mark of an undone edit before it, gets
// an undone mark.
void forgetEdit(const fs::path& journalPath, const JournalContents& contents, size_t index)
{
    const JournalEdit& edit = contents.edits[index];
    if (index + 1 == contents.edits.size()) {
        int64_t cut = edit.recordStart;
        const int64_t lastStanding = index > 0 ? contents.edits[index - 1].recordStart : -1;
        for (const JournalUndoneEdit& u : contents.undone)
            if (u.recordStart > lastStanding)
                cut = std::min(cut, u.recordStart);
        const bool dropsMark = std::any_of(contents.undone.begin(), contents.undone.end(), [&](const JournalUndoneEdit& u) {
            return u.markStart >= cut && u.recordStart < cut;
        });
        if (!dropsMark) {
            truncateJournal(journalPath, cut);
            return;
        }
    }
    File journal(journalPath, File::Mode::ReadWrite);
    journal.seek(contents.readableEnd);
    writeUndoneMark(journal, edit.number);
    journal.sync();
}

UndoResult undoAt(const fs::path& dataFile, const fs::path& journalPath, const JournalContents& contents, size_t index)
{
    UndoResult result;
    result.edit = withOldBytes(journalPath, contents.edits[index]);
    // Every range is checked before any is written.
    UndoPlan plan = checkCompanions(result.edit);
    File data(dataFile, File::Mode::ReadWrite);
    checkData(data, result.edit, dataFile, plan, result);
    restoreCompanions(result.edit, plan);
    restoreData(data, result.edit, plan, dataFile, result);
    forgetEdit(journalPath, contents, index);
    return result;
}

struct Span {
    int64_t begin = 0, end = 0;
    bool overlaps(const Span& other) const { return begin < other.end && other.begin < end; }
};

// The bytes of the data file an edit wrote, or moved or cut by its length.
std::vector<Span> dataSpans(const JournalEdit& edit)
{
    std::vector<Span> spans;
    for (const JournalRange& r : edit.ranges)
        spans.push_back({r.offset, r.offset + int64_t(r.length)});
    if (edit.lengthChanged())
        spans.push_back({std::min(edit.oldLength, edit.newLength), std::max(edit.oldLength, edit.newLength)});
    return spans;
}

bool sharesBytes(const JournalEdit& a, const JournalEdit& b)
{
    const std::vector<Span> spansA = dataSpans(a), spansB = dataSpans(b);
    for (const Span& x : spansA)
        for (const Span& y : spansB)
            if (x.overlaps(y))
                return true;
    for (const JournalCompanionRange& x : a.companions)
        for (const JournalCompanionRange& y : b.companions)
            if (x.file.lexically_normal() == y.file.lexically_normal() &&
                Span{x.range.offset, x.range.offset + int64_t(x.range.length)}.overlaps(
                    {y.range.offset, y.range.offset + int64_t(y.range.length)}))
                return true;
    return false;
}

} // namespace

std::vector<size_t> editsInTheWay(const JournalContents& contents, size_t index)
{
    std::vector<size_t> found;
    const JournalEdit& edit = contents.edits.at(index);
    for (size_t k = index + 1; k < contents.edits.size(); ++k) {
        const JournalEdit& later = contents.edits[k];
        if (sharesBytes(edit, later) || (edit.lengthChanged() && later.lengthChanged()))
            found.push_back(k);
    }
    return found;
}

UndoResult undoEdit(const fs::path& dataFile, const std::string& label)
{
    const EditLock lock(dataFile);
    const fs::path journalPath = journalPathFor(dataFile);
    refuseJournalNotAPlainFile(journalPath);
    const JournalContents contents = trustedContents(dataFile, journalPath);
    size_t index = contents.edits.size();
    while (index > 0 && contents.edits[index - 1].label != label)
        --index;
    if (index == 0)
        throw Error("No edit of " + dataFile.string() + " is labelled \"" + label + "\". Nothing was written.");
    --index;
    if (const std::vector<size_t> later = editsInTheWay(contents, index); !later.empty()) {
        std::string names;
        for (size_t k : later)
            names += (names.empty() ? "\"" : ", \"") + contents.edits[k].label + "\"";
        throw Error("Cannot undo \"" + label + "\" alone: later edits of " + dataFile.string() +
                    " changed the same bytes (" + names + "); undo " + (later.size() == 1 ? "it" : "them") +
                    " first. Nothing was written.");
    }
    return undoAt(dataFile, journalPath, contents, index);
}

UndoResult undoNewestEdit(const fs::path& dataFile, const std::optional<std::string>& requiredLabel)
{
    const EditLock lock(dataFile);
    const fs::path journalPath = journalPathFor(dataFile);
    refuseJournalNotAPlainFile(journalPath);
    const JournalContents contents = trustedContents(dataFile, journalPath);
    const JournalEdit& newest = contents.edits.back();
    if (requiredLabel && newest.label != *requiredLabel)
        throw Error("The newest edit of " + dataFile.string() + " is \"" + newest.label + "\", not \"" +
                    *requiredLabel + "\"; undo that one first. Nothing was written.");

    return undoAt(dataFile, journalPath, contents, contents.edits.size() - 1);
}

} // namespace tr
