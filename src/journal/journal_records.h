#pragma once
// The journal's records as bytes: the pieces that the append (edit_journal.cpp)
// and the undo (journal_undo.cpp) share. Not for use outside src/journal;
// the format itself is described in journal_records.cpp.
#include "io/file.h"
#include "journal/edit_journal.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tr::journal {

inline constexpr std::array<uint8_t, 8> Signature = {'T', 'R', 'U', 'N', 'D', 'O', '1', 0x1A};
inline constexpr int64_t SignatureSize = int64_t(Signature.size());
inline constexpr uint32_t KindEdit = 1;
inline constexpr uint32_t KindComplete = 2;
inline constexpr uint32_t KindGrowingEdit = 3; // an edit with the data file's lengths and companion ranges
inline constexpr uint32_t KindUndone = 4;       // an edit taken back while later edits stayed
inline constexpr int64_t RecordHeaderSize = 12; // kind u32, payload length u64
inline constexpr int64_t ChecksumSize = 8;
inline constexpr int64_t RangeFixedSize = 8 + 4 + 4; // offset, length, name length
inline constexpr int64_t CompletionRecordSize = RecordHeaderSize + 8 + ChecksumSize;


// The segments of a range: [begin, end) offsets within it, cut at every
// multiple of SegmentSize in the file.
std::vector<std::pair<size_t, size_t>> segmentsOf(int64_t offset, size_t length);
// journalHash of each segment of the range's bytes, in order.
std::vector<uint64_t> segmentHashes(int64_t offset, const uint8_t* bytes, size_t length);

struct RecordHeader {
    uint32_t kind = 0;
    uint64_t length = 0;
};

// A journal read record by record, field by field, is read through a
// buffer of this many bytes (File::bufferReads): a page at a time cost a
// call for every old texture record it holds.
inline constexpr size_t JournalReadBuffer = 1 << 16;

// The number of old bytes a range keeps: those that lay before the data
// file's old end (all of them in a record without lengths).
size_t oldBytesKept(int64_t offset, uint32_t length, int64_t oldLength);

struct RecordRead {
    bool ok = false;        // false: the journal ends inside it (cutShort) or it fails its checks
    RecordHeader header;
    JournalEdit edit;       // an edit record (either form)
    uint64_t completes = 0; // a completion mark or an undone mark: the number of its edit
    std::string problem;
    bool cutShort = false;
};
// Reads the record at the file's position.
RecordRead readRecord(File& file, int64_t fileSize, bool keepOldBytes);

// What an edit record holds, for its writer: the new bytes and where they
// go; the old bytes are read from the files as the record is written.
struct RecordRange {
    int64_t offset = 0;
    const std::vector<uint8_t>* bytes = nullptr;
    const std::string* name = nullptr;
};
struct RecordCompanion {
    std::filesystem::path file;
    RecordRange range;
};
struct EditRecordPlan {
    std::filesystem::path journal; // where the record goes
    uint64_t number = 0;
    int64_t time = 0;
    std::string label;
    int64_t oldLength = 0;
    int64_t newLength = 0;
    std::vector<RecordRange> ranges;
    std::vector<RecordCompanion> companions;
};
// The length of the record's payload.
uint64_t editPayloadLength(const EditRecordPlan& plan);
// Appends the edit's record (the growing form) at the journal's position,
// reading the old bytes from data and the companion files. Returns for each
// range, then each companion range, whether it already held its new bytes.
std::vector<bool> writeEditRecord(File& journal, File& data, const EditRecordPlan& plan);
void writeCompletionMark(File& journal, uint64_t number);
void writeUndoneMark(File& journal, uint64_t number);

bool signatureOk(File& file);
// The journal holds fewer bytes than the signature, and those are its start
// (or none): what a crash leaves while a journal is begun.
bool isTornSignature(const std::filesystem::path& journal);

// Raises tr::Error when the journal's path is a symbolic link (following it
// would read or write a file outside the game folder) or something other
// than a regular file: a FIFO would hold every read up for good, a folder
// or a device is no journal.
void refuseJournalNotAPlainFile(const std::filesystem::path& journal);

// Every record of the journal, each checked against its hash.
JournalContents readAll(const std::filesystem::path& journal, bool keepOldBytes);

// What can be read of a record that the journal's end cuts short: the kind
// (0 when the cut leaves less than its first 4 bytes), and of an edit the
// ranges as far as they reach, each with the segment hashes and old bytes
// that lie before the cut.
struct TornRecord {
    uint32_t kind = 0;
    std::vector<JournalRange> ranges;
};
TornRecord readTornRecord(const std::filesystem::path& journal, int64_t start);

// What the data file shows of the edit whose record the journal's end cuts
// at start. An edit's record is synced before its first write, so a record
// that a crash cut short never wrote anything: Crash when some segment of
// the record's readable ranges holds other bytes than the edit would have
// written, and none holds them (or the cut hit a completion mark, which
// changes nothing of the data file). Written when a segment holds the new
// bytes: the record was whole once and lost its end since. Unknown when
// nothing can tell.
enum class TornTail { Crash, Written, Unknown };
TornTail judgeTornTail(const std::filesystem::path& journal, int64_t start, const std::filesystem::path& dataFile);

// Appends one record, hashing as it goes. The bytes are gathered in one
// buffer of its own and handed to the system a piece at a time: a patch
// run's record holds the old bytes of a thousand textures, too many calls
// in small pieces, and too much fresh memory in one.
class RecordWriter {
public:
    RecordWriter(File& file, uint32_t kind, uint64_t length);
    void write(const void* bytes, size_t count);
    void finish();

private:
    void drain();

    File& file_;
    JournalHasher hasher_;
    std::vector<uint8_t> buffer_;
};

// Cuts the journal back to end bytes; a journal left with no record goes.
void truncateJournal(const std::filesystem::path& journal, int64_t end);

std::string rangeText(const JournalRange& r);

} // namespace tr::journal
