// The undo journal
//
// A journal is a signature and then records, back to back, appended by
// every edit of one data file and cut back by every undo:
//
//   journal offset 0   8 bytes  "TRUNDO1" and 0x1A
//   journal offset 8            records
//
//   record offset 0    u32      kind: 1 an edit, 2 the completion mark of one
//   record offset 4    u64      payload length in bytes
//   record offset 12            payload
//   behind the payload u64      journalHash of the 12 header bytes and the payload
//
//   edit payload       u64 edit number, i64 time (seconds since 1970 UTC),
//                      u32 label length and the label's bytes,
//                      u32 range count, then per range: u64 offset in the
//                      data file, u32 length, u32 name length and the
//                      name's bytes, one u64 journalHash of the new bytes
//                      per segment (the range cut at every multiple of
//                      SegmentSize in the file), and the range's old bytes
//                      (length of them)
//   completion payload u64 number of the edit it completes
//
// All integers little-endian. Why it is shaped so: a record is appended and
// synced before the data file is touched, so a record that does not read
// whole (cut short by a crash, or damaged on disk) belongs to an edit that
// never wrote anything; the reader stops there and no undo acts on it. The
// payload length lets a writer find the end of the readable records by
// seeking from header to header, without reading the old bytes, and cut off
// a torn tail before it appends. The new bytes themselves are not kept,
// only their hashes: undo needs to know that a range still holds them, not
// what they were. Hashing segments rather than whole ranges lets undo also
// take back a range that a crash left half written.
#include "journal/edit_journal.h"

#include "io/error.h"
#include "io/file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

namespace tr {

namespace {

namespace fs = std::filesystem;

constexpr std::array<uint8_t, 8> Signature = {'T', 'R', 'U', 'N', 'D', 'O', '1', 0x1A};
constexpr int64_t SignatureSize = int64_t(Signature.size());
constexpr uint32_t KindEdit = 1;
constexpr uint32_t KindComplete = 2;
constexpr int64_t RecordHeaderSize = 12; // kind u32, payload length u64
constexpr int64_t ChecksumSize = 8;
constexpr int64_t RangeFixedSize = 8 + 4 + 4; // offset, length, name length
// Old bytes are read and hashed in pieces of this many bytes, so checking a
// journal of many megabytes needs no buffer of that size.
constexpr size_t ReadPiece = 1 << 16;
// Records are handed to the system in pieces of at most this many bytes.
constexpr size_t WritePiece = 1 << 18;

constexpr uint64_t Prime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t rotl(uint64_t v, int n) { return v << n | v >> (64 - n); }

uint64_t mixWord(uint64_t state, uint64_t word) { return rotl(state ^ (word * Prime1), 31) * Prime2; }

// Little-endian fields into a byte string.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
uint64_t get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The segments of a range: [begin, end) offsets within it, cut at every
// multiple of SegmentSize in the file.
std::vector<std::pair<size_t, size_t>> segmentsOf(int64_t offset, size_t length)
{
    std::vector<std::pair<size_t, size_t>> out;
    size_t at = 0;
    while (at < length) {
        const int64_t fileAt = offset + int64_t(at);
        const size_t end = std::min(length, at + size_t(SegmentSize - fileAt % SegmentSize));
        out.emplace_back(at, end);
        at = end;
    }
    return out;
}

// Reads one record's payload from the journal, hashing everything read, and
// refusing to read past the payload's declared end.
class PayloadReader {
public:
    PayloadReader(File& file, uint64_t length, JournalHasher& hasher) : file_(file), left_(length), hasher_(hasher) {}

    bool fits(uint64_t count) const { return count <= left_; }
    void read(void* out, size_t count)
    {
        if (!fits(count))
            throw Error("field beyond its record");
        file_.read(out, count);
        hasher_.update(static_cast<const uint8_t*>(out), count);
        left_ -= count;
    }
    uint32_t u32()
    {
        uint8_t b[4];
        read(b, 4);
        return getU32(b);
    }
    uint64_t u64()
    {
        uint8_t b[8];
        read(b, 8);
        return get64(b);
    }
    std::string text()
    {
        const uint32_t n = u32();
        if (!fits(n))
            throw Error("text beyond its record");
        std::string s(n, '\0');
        read(s.data(), n);
        return s;
    }
    // Reads count bytes, keeping them only when asked.
    void bytes(uint64_t count, std::vector<uint8_t>* keep)
    {
        if (!fits(count))
            throw Error("bytes beyond their record");
        if (keep)
            keep->resize(size_t(count));
        std::vector<uint8_t> piece;
        for (uint64_t done = 0; done < count;) {
            const size_t step = size_t(std::min<uint64_t>(count - done, ReadPiece));
            uint8_t* at = keep ? keep->data() + done : (piece.resize(step), piece.data());
            read(at, step);
            done += step;
        }
    }
    uint64_t left() const { return left_; }

private:
    File& file_;
    uint64_t left_;
    JournalHasher& hasher_;
};

struct RecordHeader {
    uint32_t kind = 0;
    uint64_t length = 0;
};

std::array<uint8_t, RecordHeaderSize> encodeHeader(uint32_t kind, uint64_t length)
{
    std::array<uint8_t, RecordHeaderSize> h{};
    putU32(h.data(), kind);
    for (int i = 0; i < 8; ++i)
        h[size_t(4 + i)] = uint8_t(length >> (8 * i));
    return h;
}

// Reads the record at the file's position; fills edit for an edit record,
// completes for a completion mark. Returns false when the journal ends
// inside it (cutShort) or it fails its checks (problem set).
bool readRecord(File& file, int64_t fileSize, bool keepOldBytes, JournalEdit& edit, uint64_t& completes,
                RecordHeader& header, std::string& problem, bool& cutShort)
{
    const int64_t start = file.position();
    uint8_t raw[RecordHeaderSize];
    if (fileSize - start < RecordHeaderSize) {
        cutShort = true;
        problem = "the journal ends inside a record at byte " + std::to_string(start);
        return false;
    }
    file.read(raw, sizeof raw);
    header.kind = getU32(raw);
    header.length = get64(raw + 4);
    if (header.length > uint64_t(fileSize - start - RecordHeaderSize) ||
        uint64_t(fileSize - start - RecordHeaderSize) - header.length < uint64_t(ChecksumSize)) {
        cutShort = true;
        problem = "the journal ends inside a record at byte " + std::to_string(start);
        return false;
    }
    JournalHasher hasher;
    hasher.update(raw, sizeof raw);
    PayloadReader in(file, header.length, hasher);
    try {
        if (header.kind == KindEdit) {
            edit = JournalEdit{};
            edit.recordStart = start;
            edit.number = in.u64();
            edit.time = int64_t(in.u64());
            edit.label = in.text();
            const uint32_t count = in.u32();
            if (!in.fits(uint64_t(count) * RangeFixedSize))
                throw Error("range count beyond its record");
            edit.ranges.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                JournalRange r;
                r.offset = int64_t(in.u64());
                r.length = in.u32();
                r.name = in.text();
                if (r.offset < 0)
                    throw Error("a range before the file's start");
                const size_t segments = segmentsOf(r.offset, r.length).size();
                if (!in.fits(uint64_t(segments) * 8 + r.length))
                    throw Error("range beyond its record");
                r.segmentHashes.resize(segments);
                for (uint64_t& h : r.segmentHashes)
                    h = in.u64();
                in.bytes(r.length, keepOldBytes ? &r.oldBytes : nullptr);
                edit.ranges.push_back(std::move(r));
            }
        } else if (header.kind == KindComplete) {
            completes = in.u64();
        } else {
            throw Error("unknown record kind");
        }
        if (in.left() != 0)
            throw Error("bytes left over in its record");
    } catch (const Error& e) {
        problem = "the record at byte " + std::to_string(start) + " is damaged (" + e.what() + ")";
        return false;
    }
    uint8_t sum[ChecksumSize];
    file.read(sum, sizeof sum);
    if (get64(sum) != hasher.digest()) {
        problem = "the record at byte " + std::to_string(start) + " fails its checksum";
        return false;
    }
    return true;
}

bool signatureOk(File& file)
{
    if (file.size() < SignatureSize)
        return false;
    std::array<uint8_t, Signature.size()> s{};
    file.seek(0);
    file.read(s.data(), s.size());
    return s == Signature;
}

JournalContents readAll(const fs::path& journal, bool keepOldBytes)
{
    JournalContents contents;
    std::error_code ec;
    if (!fs::exists(journal, ec))
        return contents;
    File file(journal, File::Mode::Read);
    const int64_t size = file.size();
    if (!signatureOk(file)) {
        contents.problem = journal.string() + " is no undo journal of this program";
        return contents;
    }
    contents.readableEnd = SignatureSize;
    while (file.position() < size) {
        JournalEdit edit;
        uint64_t completes = 0;
        RecordHeader header;
        std::string problem;
        bool cutShort = false;
        if (!readRecord(file, size, keepOldBytes, edit, completes, header, problem, cutShort)) {
            contents.problem = problem;
            contents.cutShort = cutShort;
            break;
        }
        if (header.kind == KindEdit) {
            contents.edits.push_back(std::move(edit));
        } else {
            auto it = std::find_if(contents.edits.begin(), contents.edits.end(),
                                   [&](const JournalEdit& e) { return e.number == completes; });
            if (it == contents.edits.end()) {
                contents.problem = "a completion mark at byte " + std::to_string(contents.readableEnd) +
                                   " names no edit";
                break;
            }
            it->complete = true;
        }
        contents.readableEnd = file.position();
    }
    return contents;
}

// What an append needs of an existing journal: where its readable records
// end and the last edit number, found from header to header without
// reading the old bytes.
struct AppendPoint {
    int64_t end = SignatureSize;
    uint64_t lastNumber = 0;
};

AppendPoint findAppendPoint(File& file)
{
    AppendPoint point;
    const int64_t size = file.size();
    int64_t at = SignatureSize;
    while (size - at >= RecordHeaderSize) {
        file.seek(at);
        uint8_t raw[RecordHeaderSize];
        file.read(raw, sizeof raw);
        const uint32_t kind = getU32(raw);
        const uint64_t length = get64(raw + 4);
        const uint64_t room = uint64_t(size - at - RecordHeaderSize);
        if ((kind != KindEdit && kind != KindComplete) || length < 8 || length > room ||
            room - length < uint64_t(ChecksumSize))
            break;
        if (kind == KindEdit) {
            uint8_t number[8];
            file.read(number, sizeof number);
            point.lastNumber = std::max(point.lastNumber, get64(number));
        }
        at += RecordHeaderSize + int64_t(length) + ChecksumSize;
        point.end = at;
    }
    return point;
}

// Appends one record, hashing as it goes. The bytes are gathered in one
// buffer of its own and handed to the system a piece at a time: a patch
// run's record holds the old bytes of a thousand textures, too many calls
// in small pieces, and too much fresh memory in one.
class RecordWriter {
public:
    RecordWriter(File& file, uint32_t kind, uint64_t length) : file_(file)
    {
        buffer_.reserve(size_t(std::min<uint64_t>(RecordHeaderSize + length + ChecksumSize, WritePiece)));
        const auto header = encodeHeader(kind, length);
        write(header.data(), header.size());
    }
    void write(const void* bytes, size_t count)
    {
        const auto* b = static_cast<const uint8_t*>(bytes);
        hasher_.update(b, count);
        while (count > 0) {
            const size_t step = std::min(count, WritePiece - buffer_.size());
            buffer_.insert(buffer_.end(), b, b + step);
            b += step;
            count -= step;
            if (buffer_.size() == WritePiece)
                drain();
        }
    }
    void finish()
    {
        put64(buffer_, hasher_.digest());
        drain();
    }

private:
    void drain()
    {
        file_.write(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    File& file_;
    JournalHasher hasher_;
    std::vector<uint8_t> buffer_;
};

void truncateJournal(const fs::path& journal, int64_t end)
{
    std::error_code ec;
    if (end <= SignatureSize) {
        fs::remove(journal, ec);
    } else {
        fs::resize_file(journal, uint64_t(end), ec);
        if (!ec) {
            File f(journal, File::Mode::ReadWrite);
            f.sync();
        }
    }
    if (ec)
        throw Error("Cannot shorten the undo journal " + journal.string() + ": " + ec.message());
}

std::string rangeText(const JournalRange& r)
{
    return (r.name.empty() ? std::string("bytes") : r.name) + " (" + std::to_string(r.length) + " bytes at offset " +
           std::to_string(r.offset) + ")";
}

} // namespace

// ---------------------------------------------------------------- hashing

void JournalHasher::update(const uint8_t* bytes, size_t count)
{
    length_ += count;
    size_t i = 0;
    while (pendingCount_ > 0 && pendingCount_ < 8 && i < count)
        pending_ |= uint64_t(bytes[i++]) << (8 * pendingCount_++);
    if (pendingCount_ == 8) {
        state_ = mixWord(state_, pending_);
        pending_ = 0;
        pendingCount_ = 0;
    }
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8); // the machines we build for are little-endian
        state_ = mixWord(state_, word);
    }
    for (; i < count; ++i)
        pending_ |= uint64_t(bytes[i]) << (8 * pendingCount_++);
}

uint64_t JournalHasher::digest() const
{
    uint64_t h = mixWord(state_, pending_ ^ uint64_t(pendingCount_));
    h ^= length_ * Prime2;
    h ^= h >> 33;
    h *= Prime1;
    h ^= h >> 29;
    return h;
}

uint64_t journalHash(const uint8_t* bytes, size_t count)
{
    JournalHasher h;
    h.update(bytes, count);
    return h.digest();
}

// ---------------------------------------------------------------- reading

fs::path journalPathFor(const fs::path& dataFile)
{
    fs::path journal = dataFile;
    journal += ".undo";
    return journal;
}

int64_t JournalEdit::bytes() const
{
    int64_t sum = 0;
    for (const JournalRange& r : ranges)
        sum += r.length;
    return sum;
}

JournalContents readJournal(const fs::path& dataFile) { return readAll(journalPathFor(dataFile), false); }

// ---------------------------------------------------------------- writing

JournaledWrite::JournaledWrite(fs::path dataFile, std::string label)
    : dataFile_(std::move(dataFile)), label_(std::move(label))
{
}

void JournaledWrite::add(int64_t offset, std::vector<uint8_t> bytes, std::string name)
{
    ++added_;
    if (bytes.empty()) {
        rangeOf_.push_back(SIZE_MAX); // nothing to write, nothing to fail
        return;
    }
    Pending merged{offset, std::move(bytes), std::move(name)};
    // Every pending range that overlaps the new bytes joins them: the union
    // is one stretch, filled with the earlier bytes and then the new ones.
    for (size_t i = pending_.size(); i-- > 0;) {
        Pending& p = pending_[i];
        const int64_t pEnd = p.offset + int64_t(p.bytes.size());
        const int64_t mEnd = merged.offset + int64_t(merged.bytes.size());
        if (pEnd <= merged.offset || mEnd <= p.offset)
            continue;
        const int64_t begin = std::min(p.offset, merged.offset);
        const int64_t end = std::max(pEnd, mEnd);
        std::vector<uint8_t> joined(size_t(end - begin));
        std::copy(p.bytes.begin(), p.bytes.end(), joined.begin() + (p.offset - begin));
        std::copy(merged.bytes.begin(), merged.bytes.end(), joined.begin() + (merged.offset - begin));
        std::string names = p.name == merged.name ? p.name : p.name + ", " + merged.name;
        merged = {begin, std::move(joined), std::move(names)};
        pending_.erase(pending_.begin() + long(i));
        for (size_t& r : rangeOf_) {
            if (r == i)
                r = SIZE_MAX - 1; // re-pointed below
            else if (r != SIZE_MAX && r != SIZE_MAX - 1 && r > i)
                --r;
        }
    }
    pending_.push_back(std::move(merged));
    for (size_t& r : rangeOf_)
        if (r == SIZE_MAX - 1)
            r = pending_.size() - 1;
    rangeOf_.push_back(pending_.size() - 1);
}

std::vector<bool> JournaledWrite::commit()
{
    std::vector<bool> rangeWritten(pending_.size(), false);
    auto perAdd = [&] {
        std::vector<bool> out;
        for (size_t r : rangeOf_)
            out.push_back(r == SIZE_MAX || rangeWritten[r]);
        return out;
    };
    if (pending_.empty())
        return perAdd();
    File data(dataFile_, File::Mode::ReadWrite);
    const int64_t dataSize = data.size();

    for (const Pending& p : pending_)
        if (p.offset < 0 || p.bytes.size() > uint64_t(UINT32_MAX) || p.offset > dataSize ||
            int64_t(p.bytes.size()) > dataSize - p.offset)
            throw Error("Cannot write " + p.name + " at byte " + std::to_string(p.offset) + ": it lies outside " +
                        dataFile_.string() + ". Nothing was written.");
    // The old bytes go from the data file straight into the record, through
    // one buffer: a patch run journals a thousand scattered ranges, and a
    // buffer of their own for each would cost more fresh memory than the
    // journal's writing costs time.
    std::vector<uint8_t> current;

    // The record, on disk before the data file changes.
    // A torn record at the end (an append that a crash or a full disk cut
    // short) is cut off first: records behind it could never be read.
    const fs::path journalPath = journalPathFor(dataFile_);
    std::error_code ec;
    AppendPoint point;
    if (fs::exists(journalPath, ec) && fs::file_size(journalPath, ec) > 0) {
        {
            File existing(journalPath, File::Mode::Read);
            if (!signatureOk(existing))
                throw Error(journalPath.string() + " is no undo journal of this program; move it away to go on. "
                            "Nothing was written.");
            point = findAppendPoint(existing);
            if (point.end == existing.size())
                point.end = -1; // nothing to cut
        }
        if (point.end >= 0)
            truncateJournal(journalPath, point.end);
    }
    const bool started = fs::exists(journalPath, ec) && fs::file_size(journalPath, ec) >= uint64_t(SignatureSize);
    File journal(journalPath, started ? File::Mode::ReadWrite : File::Mode::Create);
    if (!started)
        journal.write(Signature.data(), Signature.size());
    journal.seek(journal.size());

    uint64_t length = 8 + 8 + 4 + label_.size() + 4;
    for (const Pending& p : pending_)
        length += RangeFixedSize + p.name.size() + 8 * segmentsOf(p.offset, p.bytes.size()).size() + p.bytes.size();
    const uint64_t number = point.lastNumber + 1;
    {
        RecordWriter record(journal, KindEdit, length);
        std::vector<uint8_t> fixed;
        put64(fixed, number);
        put64(fixed, uint64_t(int64_t(std::time(nullptr))));
        put32(fixed, uint32_t(label_.size()));
        record.write(fixed.data(), fixed.size());
        record.write(label_.data(), label_.size());
        fixed.clear();
        put32(fixed, uint32_t(pending_.size()));
        record.write(fixed.data(), fixed.size());
        for (size_t i = 0; i < pending_.size(); ++i) {
            const Pending& p = pending_[i];
            fixed.clear();
            put64(fixed, uint64_t(p.offset));
            put32(fixed, uint32_t(p.bytes.size()));
            put32(fixed, uint32_t(p.name.size()));
            record.write(fixed.data(), fixed.size());
            record.write(p.name.data(), p.name.size());
            fixed.clear();
            for (const auto& [begin, end] : segmentsOf(p.offset, p.bytes.size()))
                put64(fixed, journalHash(p.bytes.data() + begin, end - begin));
            record.write(fixed.data(), fixed.size());
            data.seek(p.offset);
            current.resize(p.bytes.size());
            data.read(current.data(), current.size());
            record.write(current.data(), current.size());
        }
        record.finish();
    }
    journal.sync();
    if (onStep)
        onStep(JournalStep::RecordSynced, 0);

    bool allWritten = true;
    for (size_t i = 0; i < pending_.size(); ++i) {
        try {
            data.writeAt(pending_[i].offset, pending_[i].bytes.data(), pending_[i].bytes.size());
            rangeWritten[i] = true;
        } catch (const Error&) {
            allWritten = false;
        }
        if (onStep)
            onStep(JournalStep::RangeWritten, i);
    }
    data.sync();
    if (onStep)
        onStep(JournalStep::DataSynced, 0);

    // An edit with a failed range stays unmarked: undo then treats it as an
    // interrupted one and checks every range as it finds it.
    if (allWritten) {
        RecordWriter mark(journal, KindComplete, 8);
        std::vector<uint8_t> payload;
        put64(payload, number);
        mark.write(payload.data(), payload.size());
        mark.finish();
        // Handed to the system, not waited for: an edit whose mark a crash
        // loses is undone exactly as a marked one, so the wait would buy
        // nothing but time.
        journal.flush();
    }
    return perAdd();
}

// ---------------------------------------------------------------- undo

UndoResult undoNewestEdit(const fs::path& dataFile, const std::optional<std::string>& requiredLabel)
{
    const fs::path journalPath = journalPathFor(dataFile);
    const JournalContents contents = readAll(journalPath, false);
    if (!contents.problem.empty()) {
        if (contents.cutShort) {
            // Its record never finished, so its edit never wrote a byte; the
            // torn tail goes, and the next undo reaches the edit before it.
            truncateJournal(journalPath, contents.readableEnd);
            throw Error("The newest record of the undo journal " + journalPath.string() +
                        " is incomplete (" + contents.problem + "): its edit never reached " + dataFile.string() +
                        ". Nothing was written; the incomplete record was removed, so undo again to go on with "
                        "the edit before it.");
        }
        throw Error("The undo journal " + journalPath.string() + " cannot be trusted: " + contents.problem +
                    ". Nothing was written. Delete the journal to forget the history.");
    }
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
        bool anyNew = false;
        for (size_t i = 0; i < segments.size(); ++i) {
            const auto [begin, end] = segments[i];
            if (journalHash(now.data() + begin, end - begin) == r.segmentHashes[i]) {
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
