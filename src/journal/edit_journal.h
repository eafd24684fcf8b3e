#pragma once
// Undo for in-place writes: a write-ahead journal beside the game file.
//
// Both programs overwrite texture records inside the user's game files. An
// edit (one import, or one patch run's work on one data file) goes through
// JournaledWrite: before the first byte of the data file changes, the
// edit's label, its time and, for every range about to be written, the
// offset, the old bytes and a hash of the new bytes are appended to the
// journal and synced to disk; then the ranges are written and the data file
// synced; then the edit is marked complete. A crash at any point leaves
// either an untouched data file (the journal record never completed) or a
// journal that knows every byte that may have changed.
//
// undoNewestEdit puts the old bytes back, newest edit first, but only when
// every range still holds the bytes the edit wrote (or already the old
// ones): a file changed since is refused whole, naming what changed. An
// edit interrupted before its completion mark is undone the same way.
// undoEdit also takes back an older edit alone, when no later edit touched
// its bytes, its length or its companion ranges (editsInTheWay); the edit
// is then marked undone in the journal and drops out of the history.
//
// The journal is "<data file>.undo" (gta3.img.undo, mytex.txd.undo).
// Deleting it forgets the history and nothing else. Its bytes are read like
// any file from disk, and checked whole before every append and undo: a
// damaged journal stops every further edit of its data file
// (DamagedJournalError) until the user keeps it aside (resetJournal). The
// one cut a journal may show without damage is a record cut short by a
// crash during its append, before its edit wrote anything: the data file's
// bytes in the record's ranges prove that, and only then is the cut record
// dropped. A journal is never opened through a symbolic link.
//
// Every edit and undo holds the data file's EditLock (src/io/file_lock.h)
// from the journal's check to the last sync.
#include "io/error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tr {

class File;

// The journal that belongs to a data file.
std::filesystem::path journalPathFor(const std::filesystem::path& dataFile);

// A 64-bit hash of bytes, the journal's check of new bytes and of its own
// records: not cryptographic, but any damage or a different write shows.
// Fed in pieces of any size it gives the hash of the pieces joined.
class JournalHasher {
public:
    static constexpr uint64_t InitialState = 0x6a09e667f3bcc908ull;
    void update(const uint8_t* bytes, size_t count);
    uint64_t digest() const;

private:
    uint64_t state_ = InitialState;
    uint64_t pending_ = 0; // bytes of an unfinished 8-byte word
    int pendingCount_ = 0;
    uint64_t length_ = 0;
};
uint64_t journalHash(const uint8_t* bytes, size_t count);

// Ranges are checked in segments that never cross a multiple of
// SegmentSize bytes in the file: a disk writes such a sector whole or not at
// all, so after a crash in the middle of a range each segment holds either
// its old or its new bytes, and undo can tell that from a later change.
constexpr int64_t SegmentSize = 512;

struct JournalRange {
    int64_t offset = 0;
    uint32_t length = 0;                // bytes written, and bytes kept of the old
    std::string name;                   // what the bytes are, for messages (a texture name)
    std::vector<uint64_t> segmentHashes; // journalHash of the new bytes of each segment
    std::vector<uint8_t> oldBytes;      // as they were before the edit; read only for an undo
};

// A range of a second file that belongs to the data file (the archive's
// directory beside its .img), written after the data file and undone first.
struct JournalCompanionRange {
    std::filesystem::path file;
    JournalRange range; // its old bytes are all there: a companion keeps its length
};

struct JournalEdit {
    uint64_t number = 0;      // increasing within one journal
    std::string label;        // "Import wall_brick into generic.txd", a mod's file name
    int64_t time = 0;         // seconds since 1970-01-01 UTC
    std::vector<JournalRange> ranges;
    bool complete = false;    // the completion mark was written
    int64_t recordStart = 0;  // where its record begins in the journal
    // The data file's length before and after the edit; both -1 in a record
    // written before edits could change it (the length stayed). A range's
    // old bytes are those that lay before oldLength.
    int64_t oldLength = -1;
    int64_t newLength = -1;
    std::vector<JournalCompanionRange> companions;
    std::vector<uint8_t> cutBytes; // old bytes from newLength to oldLength; read only for an undo

    int64_t bytes() const;    // sum of the ranges' lengths
    bool lengthChanged() const { return oldLength != newLength; }
};

// An edit taken back while later edits stayed (see undoEdit): its record
// and the mark that says so stay in the journal.
struct JournalUndoneEdit {
    uint64_t number = 0;
    int64_t recordStart = 0; // where the edit's record begins
    int64_t markStart = 0;   // where its undone mark begins
};

struct JournalContents {
    std::vector<JournalEdit> edits; // oldest first; an undone edit is none of them
    std::vector<JournalUndoneEdit> undone;
    uint64_t lastNumber = 0;        // the highest edit number given, undone edits too
    int64_t readableEnd = 0;        // end of the last record that reads whole
    std::string problem;            // why reading stopped early; empty when the journal reads whole
    bool cutShort = false;          // the problem is a last record that was never finished
};

// Reads the journal of a data file (no journal: no edits). The old bytes
// of the ranges are checked but not kept; undo reads them for its edit.
JournalContents readJournal(const std::filesystem::path& dataFile);

// The steps of a journaled write, for tests that stop it half way as a
// crash would (the hook throws; nothing is rolled back).
enum class JournalStep {
    RecordSynced,     // the edit is in the journal; no byte of the data file changed yet
    RangeWritten,     // one more range is written (index given)
    LengthSet,        // the data file has its new length (only when it changes)
    DataSynced,       // every range is written and synced; no companion byte and no completion mark is
    CompanionWritten, // one more companion range is written (index given)
    CompanionSynced,  // every companion range is synced; the completion mark is not written
};

// Tests only: while one lives, every journaled write of this thread calls
// the hook at each step; a hook that throws stops the write there, as a
// crash would (nothing is rolled back).
class JournalStepHook {
public:
    explicit JournalStepHook(std::function<void(JournalStep, size_t)> hook);
    ~JournalStepHook();
    JournalStepHook(const JournalStepHook&) = delete;
    JournalStepHook& operator=(const JournalStepHook&) = delete;
};

// The journal of a data file cannot be trusted: its message names the
// journal, what is wrong with it, and the way on.
class DamagedJournalError : public Error {
public:
    DamagedJournalError(const std::filesystem::path& dataFile, const std::string& problem);
};

// Keeps a damaged journal aside, so that the data file starts a new
// history: moves it to "<journal>.damaged-<UTC time>" and returns that path.
// Raises tr::Error when the data file has no journal or it cannot be moved.
std::filesystem::path resetJournal(const std::filesystem::path& dataFile);

// Runs edit, an edit of dataFile. When the journal turns out damaged it asks
// (the question names the journal, the damage and what a reset costs)
// whether to keep the journal aside; on yes it resets it and runs edit once
// more, on no it returns false having written nothing.
bool editOrResetDamagedJournal(const std::filesystem::path& dataFile, const std::function<void()>& edit,
                               const std::function<bool(const std::string& question)>& ask);

// What a commit did: for each add whether its bytes were written, and
// whether the edit found every byte already in place and so wrote nothing,
// not even a journal record (a mod applied a second time).
struct CommitResult : std::vector<bool> {
    bool alreadyInPlace = false;
    // Why a range's write failed, naming the file, which may then be partly
    // written; empty when every write went through.
    std::string failure;
};

class JournaledWrite {
public:
    JournaledWrite(std::filesystem::path dataFile, std::string label);

    // Queues bytes to be written at offset; name says what they are. Bytes
    // that overlap earlier ones of the same edit replace them (as writing
    // them in order would), and are journaled as one range.
    // seenInPlace: the caller read the file holding these very bytes already
    // (a mod applied a second time). commit checks that first, under the
    // lock, and a range that still holds them is neither journaled nor
    // written: undoing it would put back the same bytes. Without the hint
    // such a range is found only while its old bytes go into the journal,
    // so it is journaled, though not written.
    // Bytes may reach past the data file's end: they are appended (a gap
    // before them reads as zeros).
    void add(int64_t offset, std::vector<uint8_t> bytes, std::string name, bool seenInPlace = false);
    size_t size() const { return added_; }

    // The data file's length once the edit is done. Bytes queued by add may reach
    // past the file's current end (they are appended); a shorter length cuts the
    // file, and the bytes cut off are kept in the journal. Without a call the
    // length stays as it is.
    void setLength(int64_t length) { length_ = length; }
    // Bytes written over a range of a second file that belongs to the data file
    // (the archive's directory beside its .img): written after every byte of the
    // data file is on disk, undone before them. The range must lie inside that file.
    // The same for a range of the data file itself (the rows at the head of a
    // version-2 archive): written, like a companion range, only once every
    // other byte of the edit is on disk, and undone first. It must lie inside
    // both the file's old and new length and clear of every range added.
    void addAfterData(int64_t offset, std::vector<uint8_t> bytes, std::string name);
    void addCompanion(const std::filesystem::path& file, int64_t offset, std::vector<uint8_t> bytes, std::string name);

    // A check of the data file as commit finds it, holding the lock, before
    // anything is journaled or written: what was read when an edit began
    // (minutes ago, while the user chose a picture) may have changed since.
    // It raises to refuse the edit.
    void checkFirst(std::function<void(File& data)> check) { check_ = std::move(check); }

    // Journals the edit, writes every range, sets the length, writes the
    // companion ranges, marks the edit complete. Before anything is
    // written, each range must lie inside the data file's new length, each
    // companion range inside its file, and the journal record must be on
    // disk; failing either, nothing changes and the error is raised.
    // Returns for each add whether its bytes were written: a range whose
    // write fails is reported false, the others are still written, but no
    // companion range is (it would point at bytes that are not there).
    CommitResult commit();

    // Lays the queued bytes over buffer, which holds count bytes of the
    // data file from offset: the file as commit will leave it.
    void overlay(int64_t offset, uint8_t* buffer, size_t count) const;

    // Only to measure what the journal costs: writes the queued bytes
    // straight to the data file, with neither journal nor lock, and
    // reports them as commit does.
    std::vector<bool> writeWithoutJournal();

private:
    static constexpr size_t NoRange = SIZE_MAX;
    struct Pending {
        std::vector<uint8_t> bytes;
        std::string name;
        uint64_t order; // when it was queued or last joined: ranges are journaled in this order
        size_t id;
        bool seenInPlace; // every add joined here was; only decides whether commit checks first
    };
    struct Range {
        int64_t offset;
        const Pending* pending;
    };
    struct Companion {
        std::filesystem::path file;
        int64_t offset;
        std::vector<uint8_t> bytes;
        std::string name;
        bool inDataFile; // added by addAfterData
    };
    std::vector<Range> ranges() const; // in journal order
    CommitResult perAdd(const std::vector<Range>& ranges, const std::vector<bool>& rangeWritten);
    struct Plan;
    void checkBounds(const Plan& plan) const;
    bool findNothingToDo(File& data, Plan& plan) const;
    void journalRecord(File& data, Plan& plan);
    void writeData(File& data, Plan& plan, std::vector<bool>& rangeWritten, std::string& failure) const;
    void writeCompanions(Plan& plan) const;

    std::filesystem::path dataFile_;
    std::string label_;
    std::map<int64_t, Pending> pending_; // by offset; no two overlap
    // For each range ever queued, the range it was joined into (itself
    // while it stands): an add's bytes are found in the range at the end
    // of that trail.
    std::vector<size_t> mergedInto_;
    std::vector<size_t> rangeOf_; // for each add, the range it queued
    uint64_t nextOrder_ = 0;
    size_t added_ = 0;
    std::function<void(File&)> check_;
    std::optional<int64_t> length_;
    std::vector<Companion> companions_;
};

struct UndoResult {
    JournalEdit edit;                  // the edit that was undone
    std::vector<std::string> restored; // names of the ranges whose old bytes went back
    int alreadyOld = 0;                // ranges that held their old bytes already
};

// Undoes the newest edit of the data file. When requiredLabel is given the
// newest edit must carry it (the patcher undoes only its own mod). Raises
// tr::Error, writing nothing, when there is nothing to undo, when the
// journal's newest record cannot be trusted, or when any range holds other
// bytes than the edit wrote.
UndoResult undoNewestEdit(const std::filesystem::path& dataFile,
                          const std::optional<std::string>& requiredLabel = std::nullopt);

// The later edits (indexes into contents.edits) that keep edits[index] from
// being undone alone: those that wrote bytes it wrote, or that its change of
// the data file's length moved or cut; any that changed the length too,
// when it did; those that wrote over its companion ranges. Putting its old
// bytes back would undo their bytes, or leave a length they do not expect.
std::vector<size_t> editsInTheWay(const JournalContents& contents, size_t index);

// Undoes the newest edit labelled label, whether or not later edits follow
// it. An older one is undone only when editsInTheWay finds none; its old
// bytes go back as undoNewestEdit puts them, and an undone mark in the
// journal then takes it out of the history. Raises tr::Error, writing
// nothing, when no edit carries the label, when later edits are in the way
// (naming them), or for undoNewestEdit's reasons.
UndoResult undoEdit(const std::filesystem::path& dataFile, const std::string& label);

} // namespace tr
