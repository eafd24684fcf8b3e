// The undo journal's records
//
// A journal is a signature and then records, back to back, appended by
// every edit of one data file and cut back by every undo:
//
//   journal offset 0   8 bytes  "TRUNDO1" and 0x1A
//   journal offset 8            records
//
//   record offset 0    u32      kind: 1 an edit that kept the data file's
//                               length (written by earlier versions, still
//                               read), 2 the completion mark of an edit,
//                               3 an edit (lengths and companion ranges),
//                               4 the undone mark of an edit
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
//   kind 3 payload     as kind 1, with two i64 after the label: the data
//                      file's old and new length; a range keeps only the
//                      old bytes that lay before the old length (an append
//                      keeps none). Behind the ranges: u64 count and the
//                      old bytes cut off by a shorter new length (from the
//                      new length to the old), then u32 companion count and
//                      per companion range: u32 path length and the path of
//                      its file (its name alone when it lies beside the
//                      journal), then a range as above (all its old bytes).
//   completion payload u64 number of the edit it completes
//   undone payload     u64 number of the edit whose old bytes went back
//                      while later edits stayed in the file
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
// take back a range that a crash left half written. An edit writes its data
// ranges, then its length, syncs, and only then its companion ranges (the
// directory rows that point at the new bytes); undo goes the other way.
//
// The newest edit is undone by cutting its record off. An older one whose
// bytes no later edit touched can be undone too; its record then stays, for
// the later records behind it, and an undone mark appended after its old
// bytes are back on disk says that it no longer counts: the history, the
// next append's numbering and every later undo pass over it. A crash before
// the mark leaves the edit in the history with its old bytes in place,
// which its undo, run again, finds and completes.
#include "journal/journal_records.h"

#include "io/error.h"
#include "io/file_kind.h"

#include <algorithm>
#include <cstring>

namespace tr {

namespace journal {

namespace {

// Old bytes are read and hashed in pieces of this many bytes, so checking a
// journal of many megabytes needs no buffer of that size.
constexpr size_t ReadPiece = 1 << 16;
// Records are handed to the system in pieces of at most this many bytes.
constexpr size_t WritePiece = 1 << 18;

constexpr uint64_t Prime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t Prime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t rotl(uint64_t v, int n) { return v << n | v >> (64 - n); }

uint64_t mixWord(uint64_t state, uint64_t word) { return rotl(state ^ (word * Prime1), 31) * Prime2; }

uint64_t finishHash(uint64_t state, uint64_t pending, int pendingCount, uint64_t length)
{
    uint64_t h = mixWord(state, pending ^ uint64_t(pendingCount));
    h ^= length * Prime2;
    h ^= h >> 33;
    h *= Prime1;
    h ^= h >> 29;
    return h;
}

uint64_t load64(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8); // the machines we build for are little-endian
    return word;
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
        return getU64(b);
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

std::array<uint8_t, RecordHeaderSize> encodeHeader(uint32_t kind, uint64_t length)
{
    std::array<uint8_t, RecordHeaderSize> h{};
    putU32(h.data(), kind);
    for (int i = 0; i < 8; ++i)
        h[size_t(4 + i)] = uint8_t(length >> (8 * i));
    return h;
}

} // namespace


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

std::vector<uint64_t> segmentHashes(int64_t offset, const uint8_t* bytes, size_t length)
{
    // Each hash is a chain of multiplications that waits for the one before,
    // so whole segments are hashed four at a time: four chains the processor
    // runs side by side, a journal of megabytes in a quarter of the time.
    constexpr size_t Lanes = 4;
    constexpr size_t Words = size_t(SegmentSize) / 8;
    const auto segments = segmentsOf(offset, length);
    std::vector<uint64_t> out(segments.size());
    size_t i = 0;
    while (i < segments.size()) {
        size_t lanes = 0;
        while (lanes < Lanes && i + lanes < segments.size() &&
               segments[i + lanes].second - segments[i + lanes].first == size_t(SegmentSize))
            ++lanes;
        if (lanes < Lanes) {
            const auto [begin, end] = segments[i];
            out[i++] = journalHash(bytes + begin, end - begin);
            continue;
        }
        // Four named states, so that they stay in registers.
        const uint8_t* p0 = bytes + segments[i].first;
        const uint8_t* p1 = bytes + segments[i + 1].first;
        const uint8_t* p2 = bytes + segments[i + 2].first;
        const uint8_t* p3 = bytes + segments[i + 3].first;
        uint64_t s0 = JournalHasher::InitialState, s1 = s0, s2 = s0, s3 = s0;
        for (size_t at = 0; at < Words * 8; at += 8) {
            s0 = mixWord(s0, load64(p0 + at));
            s1 = mixWord(s1, load64(p1 + at));
            s2 = mixWord(s2, load64(p2 + at));
            s3 = mixWord(s3, load64(p3 + at));
        }
        out[i] = finishHash(s0, 0, 0, size_t(SegmentSize));
        out[i + 1] = finishHash(s1, 0, 0, size_t(SegmentSize));
        out[i + 2] = finishHash(s2, 0, 0, size_t(SegmentSize));
        out[i + 3] = finishHash(s3, 0, 0, size_t(SegmentSize));
        i += Lanes;
    }
    return out;
}

size_t oldBytesKept(int64_t offset, uint32_t length, int64_t oldLength)
{
    if (oldLength < 0)
        return length;
    return size_t(std::clamp<int64_t>(oldLength - offset, 0, int64_t(length)));
}

namespace {

// One range as the edit records hold it: offset, length, name, segment
// hashes, old bytes (kept of them: those before the old end).
JournalRange readRange(PayloadReader& in, int64_t oldLength, bool keepOldBytes)
{
    JournalRange r;
    r.offset = int64_t(in.u64());
    r.length = in.u32();
    r.name = in.text();
    if (r.offset < 0)
        throw Error("a range before the file's start");
    const size_t segments = segmentsOf(r.offset, r.length).size();
    const size_t kept = oldBytesKept(r.offset, r.length, oldLength);
    if (!in.fits(uint64_t(segments) * 8 + kept))
        throw Error("range beyond its record");
    r.segmentHashes.resize(segments);
    for (uint64_t& h : r.segmentHashes)
        h = in.u64();
    in.bytes(kept, keepOldBytes ? &r.oldBytes : nullptr);
    return r;
}

void readEdit(PayloadReader& in, bool growing, bool keepOldBytes, JournalEdit& edit, const std::filesystem::path& journal)
{
    edit.number = in.u64();
    edit.time = int64_t(in.u64());
    edit.label = in.text();
    if (growing) {
        edit.oldLength = int64_t(in.u64());
        edit.newLength = int64_t(in.u64());
        if (edit.oldLength < 0 || edit.newLength < 0)
            throw Error("a negative length");
    }
    const uint32_t count = in.u32();
    if (!in.fits(uint64_t(count) * RangeFixedSize))
        throw Error("range count beyond its record");
    edit.ranges.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        edit.ranges.push_back(readRange(in, edit.oldLength, keepOldBytes));
    if (!growing)
        return;
    const uint64_t cut = in.u64();
    if (cut != uint64_t(std::max<int64_t>(edit.oldLength - edit.newLength, 0)))
        throw Error("cut bytes that do not match the lengths");
    in.bytes(cut, keepOldBytes ? &edit.cutBytes : nullptr);
    const uint32_t companions = in.u32();
    if (!in.fits(uint64_t(companions) * (4 + RangeFixedSize)))
        throw Error("companion count beyond its record");
    for (uint32_t i = 0; i < companions; ++i) {
        JournalCompanionRange c;
        c.file = in.text();
        if (c.file.is_relative())
            c.file = std::filesystem::absolute(journal).parent_path() / c.file;
        c.range = readRange(in, -1, keepOldBytes);
        edit.companions.push_back(std::move(c));
    }
}

} // namespace

RecordRead readRecord(File& file, int64_t fileSize, bool keepOldBytes)
{
    RecordRead out;
    const int64_t start = file.position();
    uint8_t raw[RecordHeaderSize];
    const auto cut = [&] {
        out.cutShort = true;
        out.problem = "the journal ends inside a record at byte " + std::to_string(start);
        return out;
    };
    if (fileSize - start < RecordHeaderSize)
        return cut();
    file.read(raw, sizeof raw);
    out.header.kind = getU32(raw);
    out.header.length = getU64(raw + 4);
    if (out.header.length > uint64_t(fileSize - start - RecordHeaderSize) ||
        uint64_t(fileSize - start - RecordHeaderSize) - out.header.length < uint64_t(ChecksumSize))
        return cut();
    JournalHasher hasher;
    hasher.update(raw, sizeof raw);
    PayloadReader in(file, out.header.length, hasher);
    try {
        if (out.header.kind == KindEdit || out.header.kind == KindGrowingEdit) {
            out.edit.recordStart = start;
            readEdit(in, out.header.kind == KindGrowingEdit, keepOldBytes, out.edit, file.path());
        } else if (out.header.kind == KindComplete || out.header.kind == KindUndone) {
            out.completes = in.u64();
        } else {
            throw Error("unknown record kind");
        }
        if (in.left() != 0)
            throw Error("bytes left over in its record");
    } catch (const Error& e) {
        out.problem = "the record at byte " + std::to_string(start) + " is damaged (" + e.what() + ")";
        return out;
    }
    uint8_t sum[ChecksumSize];
    file.read(sum, sizeof sum);
    if (getU64(sum) != hasher.digest()) {
        out.problem = "the record at byte " + std::to_string(start) + " fails its checksum";
        return out;
    }
    out.ok = true;
    return out;
}

namespace {

// A companion beside the journal (the .dir beside the .img) is recorded by
// its name alone, so that a game folder moved or reached by another path
// still undoes; any other by its full path.
std::filesystem::path companionPathInRecord(const std::filesystem::path& journal, const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(journal, ec).parent_path();
    if (!ec && file.parent_path() == folder)
        return file.filename();
    return file;
}

uint64_t rangeRecordLength(const RecordRange& r, int64_t oldLength)
{
    return RangeFixedSize + r.name->size() + 8 * segmentsOf(r.offset, r.bytes->size()).size() +
           oldBytesKept(r.offset, uint32_t(r.bytes->size()), oldLength);
}

// Writes one range's fields, its old bytes read from source through current
// (one buffer for every range: a patch run journals a thousand scattered
// ranges, and a buffer of their own for each would cost more fresh memory
// than the journal's writing costs time). Returns whether the range already
// holds its new bytes.
bool writeRange(RecordWriter& record, File& source, const RecordRange& r, int64_t oldLength,
                std::vector<uint8_t>& current)
{
    const std::vector<uint8_t>& bytes = *r.bytes;
    std::vector<uint8_t> fixed;
    appendU64(fixed, uint64_t(r.offset));
    appendU32(fixed, uint32_t(bytes.size()));
    appendU32(fixed, uint32_t(r.name->size()));
    record.write(fixed.data(), fixed.size());
    record.write(r.name->data(), r.name->size());
    fixed.clear();
    for (const uint64_t hash : segmentHashes(r.offset, bytes.data(), bytes.size()))
        appendU64(fixed, hash);
    record.write(fixed.data(), fixed.size());
    current.resize(oldBytesKept(r.offset, uint32_t(bytes.size()), oldLength));
    if (!current.empty())
        source.readAt(r.offset, current.data(), current.size());
    record.write(current.data(), current.size());
    return current == bytes;
}

} // namespace

uint64_t editPayloadLength(const EditRecordPlan& plan)
{
    uint64_t length = 8 + 8 + 4 + plan.label.size() + 8 + 8 + 4;
    for (const RecordRange& r : plan.ranges)
        length += rangeRecordLength(r, plan.oldLength);
    length += 8 + uint64_t(std::max<int64_t>(plan.oldLength - plan.newLength, 0)) + 4;
    for (const RecordCompanion& c : plan.companions)
        length += 4 + companionPathInRecord(plan.journal, c.file).string().size() + rangeRecordLength(c.range, -1);
    return length;
}

std::vector<bool> writeEditRecord(File& journal, File& data, const EditRecordPlan& plan)
{
    std::vector<bool> inPlace;
    std::vector<uint8_t> current;
    RecordWriter record(journal, KindGrowingEdit, editPayloadLength(plan));
    std::vector<uint8_t> fixed;
    appendU64(fixed, plan.number);
    appendU64(fixed, uint64_t(plan.time));
    appendU32(fixed, uint32_t(plan.label.size()));
    record.write(fixed.data(), fixed.size());
    record.write(plan.label.data(), plan.label.size());
    fixed.clear();
    appendU64(fixed, uint64_t(plan.oldLength));
    appendU64(fixed, uint64_t(plan.newLength));
    appendU32(fixed, uint32_t(plan.ranges.size()));
    record.write(fixed.data(), fixed.size());
    for (const RecordRange& r : plan.ranges)
        inPlace.push_back(writeRange(record, data, r, plan.oldLength, current));
    const uint64_t cut = uint64_t(std::max<int64_t>(plan.oldLength - plan.newLength, 0));
    fixed.clear();
    appendU64(fixed, cut);
    record.write(fixed.data(), fixed.size());
    for (uint64_t done = 0; done < cut;) {
        current.resize(size_t(std::min<uint64_t>(cut - done, ReadPiece)));
        data.readAt(plan.newLength + int64_t(done), current.data(), current.size());
        record.write(current.data(), current.size());
        done += current.size();
    }
    fixed.clear();
    appendU32(fixed, uint32_t(plan.companions.size()));
    record.write(fixed.data(), fixed.size());
    for (const RecordCompanion& c : plan.companions) {
        const std::string path = companionPathInRecord(plan.journal, c.file).string();
        fixed.clear();
        appendU32(fixed, uint32_t(path.size()));
        record.write(fixed.data(), fixed.size());
        record.write(path.data(), path.size());
        File companion(c.file, File::Mode::Read);
        inPlace.push_back(writeRange(record, companion, c.range, -1, current));
    }
    record.finish();
    return inPlace;
}

namespace {

void writeMark(File& journal, uint32_t kind, uint64_t number)
{
    RecordWriter mark(journal, kind, 8);
    std::vector<uint8_t> payload;
    appendU64(payload, number);
    mark.write(payload.data(), payload.size());
    mark.finish();
}

} // namespace

void writeCompletionMark(File& journal, uint64_t number) { writeMark(journal, KindComplete, number); }
void writeUndoneMark(File& journal, uint64_t number) { writeMark(journal, KindUndone, number); }

bool signatureOk(File& file)
{
    if (file.size() < SignatureSize)
        return false;
    std::array<uint8_t, Signature.size()> s{};
    file.seek(0);
    file.read(s.data(), s.size());
    return s == Signature;
}

JournalContents readAll(const std::filesystem::path& journal, bool keepOldBytes)
{
    JournalContents contents;
    std::error_code ec;
    if (!std::filesystem::exists(journal, ec))
        return contents;
    File file(journal, File::Mode::Read);
    file.bufferReads(JournalReadBuffer);
    const int64_t size = file.size();
    if (!signatureOk(file)) {
        contents.problem = journal.string() + " is no undo journal of this program";
        return contents;
    }
    contents.readableEnd = SignatureSize;
    while (file.position() < size) {
        RecordRead read = readRecord(file, size, keepOldBytes);
        if (!read.ok) {
            contents.problem = read.problem;
            contents.cutShort = read.cutShort;
            break;
        }
        if (read.header.kind == KindUndone) {
            auto it = std::find_if(contents.edits.begin(), contents.edits.end(),
                                   [&](const JournalEdit& e) { return e.number == read.completes; });
            if (it == contents.edits.end()) {
                contents.problem = "an undone mark at byte " + std::to_string(contents.readableEnd) +
                                   " names no edit";
                break;
            }
            contents.undone.push_back({it->number, it->recordStart, contents.readableEnd});
            contents.edits.erase(it);
        } else if (read.header.kind != KindComplete) {
            contents.lastNumber = std::max(contents.lastNumber, read.edit.number);
            contents.edits.push_back(std::move(read.edit));
        } else {
            auto it = std::find_if(contents.edits.begin(), contents.edits.end(),
                                   [&](const JournalEdit& e) { return e.number == read.completes; });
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


void truncateJournal(const std::filesystem::path& journal, int64_t end)
{
    std::error_code ec;
    if (end <= SignatureSize) {
        std::filesystem::remove(journal, ec);
    } else {
        std::filesystem::resize_file(journal, uint64_t(end), ec);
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

RecordWriter::RecordWriter(File& file, uint32_t kind, uint64_t length) : file_(file)
{
    buffer_.reserve(size_t(std::min<uint64_t>(RecordHeaderSize + length + ChecksumSize, WritePiece)));
    const auto header = encodeHeader(kind, length);
    write(header.data(), header.size());
}

void RecordWriter::write(const void* bytes, size_t count)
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

void RecordWriter::finish()
{
    appendU64(buffer_, hasher_.digest());
    drain();
}

void RecordWriter::drain()
{
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

bool isTornSignature(const std::filesystem::path& journal)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(journal, ec);
    if (ec || size >= uintmax_t(SignatureSize))
        return false;
    const std::vector<uint8_t> bytes = readWholeFile(journal);
    return std::equal(bytes.begin(), bytes.end(), Signature.begin());
}

void refuseJournalNotAPlainFile(const std::filesystem::path& journal)
{
    const PathKind kind = pathKind(journal, false);
    if (!isNoFile(kind))
        return;
    if (kind == PathKind::SymbolicLink)
        throw Error("The undo journal " + journal.string() +
                    " is a symbolic link; a journal is never followed elsewhere. Nothing was written.");
    std::filesystem::path dataFile = journal;
    dataFile.replace_extension();
    throw Error("The undo journal " + journal.string() + " is " + describeNoFile(kind) +
                ", not a journal file. To go on, keep it aside and start a new history: texrigger --journal-reset " +
                dataFile.string() + " moves it to " + journal.string() + ".damaged-<time>. Nothing was written.");
}

namespace {

// Number of segments of a range, without listing them: a length read from
// a torn record is not checked by any hash and may be huge.
uint64_t segmentCount(int64_t offset, uint64_t length)
{
    if (length == 0)
        return 0;
    const uint64_t first = uint64_t(SegmentSize - offset % SegmentSize);
    if (length <= first)
        return 1;
    return 1 + (length - first + uint64_t(SegmentSize) - 1) / uint64_t(SegmentSize);
}

} // namespace

TornRecord readTornRecord(const std::filesystem::path& journal, int64_t start)
{
    TornRecord torn;
    File file(journal, File::Mode::Read);
    const int64_t size = file.size();
    if (start < 0 || start >= size)
        return torn;
    file.seek(start);
    const std::vector<uint8_t> tail = file.readBytes(size_t(size - start));
    size_t at = 0;
    // at may stand beyond the tail (the header's fixed part is skipped
    // unread), so the room left is never taken from an unsigned difference
    // alone.
    const auto has = [&](uint64_t n) { return at <= tail.size() && tail.size() - at >= n; };
    const auto u32 = [&] { const uint32_t v = getU32(tail.data() + at); at += 4; return v; };
    const auto u64 = [&] { const uint64_t v = getU64(tail.data() + at); at += 8; return v; };
    if (!has(4))
        return torn;
    torn.kind = getU32(tail.data());
    at = size_t(RecordHeaderSize) + 16; // the header, the edit's number and time
    const bool growing = torn.kind == KindGrowingEdit;
    if ((torn.kind != KindEdit && !growing) || !has(4))
        return torn;
    const uint32_t labelLength = u32();
    if (!has(uint64_t(labelLength) + (growing ? 16 : 0) + 4))
        return torn;
    at += labelLength;
    int64_t oldLength = -1;
    if (growing) {
        oldLength = int64_t(u64());
        at += 8; // the new length
    }
    const uint32_t count = u32();
    for (uint32_t i = 0; i < count && has(uint64_t(RangeFixedSize)); ++i) {
        JournalRange r;
        r.offset = int64_t(u64());
        r.length = u32();
        const uint32_t nameLength = u32();
        if (r.offset < 0 || !has(nameLength))
            break;
        r.name.assign(reinterpret_cast<const char*>(tail.data() + at), nameLength);
        at += nameLength;
        const uint64_t segments = segmentCount(r.offset, r.length);
        const uint64_t hashes = std::min<uint64_t>(segments, (tail.size() - at) / 8);
        for (uint64_t k = 0; k < hashes; ++k)
            r.segmentHashes.push_back(u64());
        const size_t kept = oldLength < 0 ? r.length : oldBytesKept(r.offset, r.length, std::max<int64_t>(oldLength, 0));
        if (hashes == segments) {
            const size_t old = size_t(std::min<uint64_t>(kept, tail.size() - at));
            r.oldBytes.assign(tail.begin() + long(at), tail.begin() + long(at + old));
            at += old;
        }
        const bool whole = hashes == segments && r.oldBytes.size() == kept;
        torn.ranges.push_back(std::move(r));
        if (!whole)
            break;
    }
    return torn;
}

TornTail judgeTornTail(const std::filesystem::path& journal, int64_t start, const std::filesystem::path& dataFile)
{
    const TornRecord torn = readTornRecord(journal, start);
    if (torn.kind == 0 || torn.kind == KindComplete || torn.kind == KindUndone)
        return TornTail::Crash;
    if (torn.kind != KindEdit && torn.kind != KindGrowingEdit)
        return TornTail::Unknown;
    File data(dataFile, File::Mode::Read);
    const int64_t dataSize = data.size();
    bool notWritten = false;
    for (const JournalRange& r : torn.ranges) {
        size_t end = 0;
        for (size_t i = 0; i < r.segmentHashes.size(); ++i) {
            const size_t begin = end;
            end = std::min<size_t>(r.length, begin + size_t(SegmentSize - (r.offset + int64_t(begin)) % SegmentSize));
            if (r.offset > dataSize || int64_t(end) > dataSize - r.offset) {
                // Bytes an edit was to append are not there: not written.
                // Bytes of an edit that kept the length were, once.
                if (torn.kind == KindGrowingEdit) {
                    notWritten = true;
                    continue;
                }
                return TornTail::Unknown;
            }
            data.seek(r.offset + int64_t(begin));
            const std::vector<uint8_t> now = data.readBytes(end - begin);
            const bool holdsOld = r.oldBytes.size() >= end &&
                                  std::equal(now.begin(), now.end(), r.oldBytes.begin() + long(begin));
            if (journalHash(now.data(), now.size()) != r.segmentHashes[i])
                notWritten = true;
            else if (!holdsOld)
                return TornTail::Written; // the new bytes, unmistakably
        }
    }
    return notWritten ? TornTail::Crash : TornTail::Unknown;
}

} // namespace journal

// ---------------------------------------------------------------- hashing

void JournalHasher::update(const uint8_t* bytes, size_t count)
{
    length_ += count;
    size_t i = 0;
    while (pendingCount_ > 0 && pendingCount_ < 8 && i < count)
        pending_ |= uint64_t(bytes[i++]) << (8 * pendingCount_++);
    if (pendingCount_ == 8) {
        state_ = journal::mixWord(state_, pending_);
        pending_ = 0;
        pendingCount_ = 0;
    }
    for (; i + 8 <= count; i += 8)
        state_ = journal::mixWord(state_, journal::load64(bytes + i));
    for (; i < count; ++i)
        pending_ |= uint64_t(bytes[i]) << (8 * pendingCount_++);
}

uint64_t JournalHasher::digest() const { return journal::finishHash(state_, pending_, pendingCount_, length_); }

uint64_t journalHash(const uint8_t* bytes, size_t count)
{
    JournalHasher h;
    h.update(bytes, count);
    return h.digest();
}

} // namespace tr
