// The archive component's two operations. Both open the file for one call
// and close it on every path (RAII), so no file stays open between commands.
//
// Adding an entry writes a provisional entry header and the name, runs the
// coder straight into the file, then goes back to fill the header in and
// finally rewrites the archive header with the new TotalUncompressedSize.
// Because that last rewrite happens only after the entry is complete, a
// failure part way leaves a file whose header still counts only the complete
// entries, and readers never look past them.
#include "container/tcompress.h"

#include "container/coder_methods.h"
#include "container/container_errors.h"
#include "io/file.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace tr {

namespace {

constexpr int kMaxNameLength = 32767; // NameLength is a signed 16-bit field

// The archive file as the coders see it: once armed, a failed write becomes
// the component's "disk full" error.
class ArchiveStream : public FileStream {
public:
    using FileStream::FileStream;
    // Stays false while an existing archive header is read and a new one written, so errors there
    // keep their own type. AppendStreamEntry sets it before the entry is written.
    bool writeFailsAsDiskFull = false;
    void write(const void* buffer, size_t count) override
    {
        if (!writeFailsAsDiskFull)
            return FileStream::write(buffer, count);
        try {
            FileStream::write(buffer, count);
        } catch (const Error&) {
            throw EInsufficientDiskSpace();
        }
    }
};

// Asks once and treats a short answer as an error, so it suits places where the size was checked
// beforehand. readUpTo is for places where running out of bytes is a normal end.
void readExactly(Stream& s, uint8_t* out, size_t count)
{
    if (s.readSome(out, count) != count)
        throwReadError();
}

// Reads up to count bytes, returning how many were there.
size_t readUpTo(Stream& s, uint8_t* out, size_t count)
{
    // One readSome may return less than asked before the end is reached, so only a return of 0
    // ends the loop early.
    size_t got = 0;
    while (got < count) {
        const size_t n = s.readSome(out + got, count - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Folds only A to Z and leaves bytes from 0x80 up alone, so name matching does not depend on the
// locale.
uint8_t asciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + ('a' - 'A')) : c; }

} // namespace

// The fields are packed without padding, the last ending at byte 21, which is why each is placed
// by offset and the struct is not copied whole. A method ID shorter than three characters is
// filled with zeros. checkHeader reads the same offsets, so the two must change together.
void TCompress::encodeArchiveHeader(const ArchiveHeader& h, uint8_t* out)
{
    std::memcpy(out, ArchiveHeader::kSignature.data(), 5);
    for (int i = 0; i < 3; ++i)
        out[5 + i] = i < int(h.MethodId.size()) ? uint8_t(h.MethodId[size_t(i)]) : 0;
    putU32(out + 8, uint32_t(h.TotalUncompressedSize));
    out[12] = h.ArchiveType;
    putU32(out + 13, uint32_t(h.Reserved));
    putU32(out + 17, uint32_t(h.LockFlag));
}

void TCompress::encodeEntryHeader(const EntryHeader& h, uint8_t* out)
{
    putU16(out + 0, uint16_t(h.NameLength));
    putU32(out + 2, uint32_t(h.Reserved1));
    putU16(out + 6, h.Reserved2);
    putU32(out + 8, uint32_t(h.UncompressedSize));
    putU32(out + 12, uint32_t(h.CompressedSize));
    out[16] = h.Method;
    putU32(out + 17, h.Checksum);
    putU32(out + 21, uint32_t(h.LockFlag));
}

EntryHeader TCompress::decodeEntryHeader(const uint8_t* in)
{
    EntryHeader h;
    // The cast restores the sign: a stored 0xFFFF becomes -1, which listEntries takes as the end
    // of the usable entries.
    h.NameLength = int16_t(getU16(in + 0));
    h.Reserved1 = int32_t(getU32(in + 2));
    h.Reserved2 = getU16(in + 6);
    h.UncompressedSize = int32_t(getU32(in + 8));
    h.CompressedSize = int32_t(getU32(in + 12));
    h.Method = in[16];
    h.Checksum = getU32(in + 17);
    h.LockFlag = int32_t(getU32(in + 21));
    return h;
}

bool TCompress::namesMatch(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(uint8_t(a[i])) != asciiLower(uint8_t(b[i])))
            return false;
    return true;
}

// Returns false only when too few bytes are left for a header, which AppendStreamEntry takes as
// "start a new archive" and listEntries as "no entries". A full-sized header with a wrong
// signature, type or ID throws instead, so a foreign file is not overwritten. On success the
// stream stands at the first entry.
bool TCompress::checkHeader(Stream& file, ArchiveHeader& h, int& methodIndex)
{
    if (file.size() - file.position() < ArchiveHeader::kSize)
        return false;
    uint8_t raw[ArchiveHeader::kSize];
    readExactly(file, raw, sizeof raw);
    if (std::memcmp(raw, ArchiveHeader::kSignature.data(), 5) != 0)
        throw EInvalidHeader();
    if (raw[12] != ArchiveHeader::kTypeMulti)
        throw EInvalidHeaderArchiveType();
    h.MethodId.assign(reinterpret_cast<const char*>(raw + 5), 3);
    h.TotalUncompressedSize = int32_t(getU32(raw + 8));
    h.ArchiveType = raw[12];
    h.Reserved = int32_t(getU32(raw + 13));
    h.LockFlag = int32_t(getU32(raw + 17));
    if (const CoderMethod* m = coderMethodById(h.MethodId)) {
        methodIndex = m->index;
        return true;
    }
    // An ID missing from the method table is offered to the OnRecognize handler. Without a
    // handler, or if it leaves the flag false, the archive is refused.
    bool recognized = false;
    if (OnRecognize)
        OnRecognize(h.MethodId, recognized);
    if (!recognized)
        throw EUnrecognizedCompressionMethod(h.MethodId);
    methodIndex = methodCUS;
    return true;
}

void TCompress::AppendStreamEntry(const std::filesystem::path& archive, Stream& source, const std::string& name,
                                  int method)
{
    // The method and the name are checked before the file is opened, so a bad argument neither
    // creates nor alters an archive. A name of 32768 bytes would turn negative in the 16-bit
    // length field and stop listEntries at this entry.
    const CoderMethod* requested = coderMethodByIndex(method);
    if (!requested)
        throw Error("Invalid compression method " + std::to_string(method));
    if (name.size() > size_t(kMaxNameLength))
        throw Error("Entry name too long");

    ArchiveHeader header;
    header.MethodId = requested->id;
    header.LockFlag = Key > 0 ? kLocked : 0;

    std::error_code ec;
    const bool exists = std::filesystem::exists(archive, ec);
    File file(archive, exists ? File::Mode::ReadWrite : File::Mode::Create);
    ArchiveStream out(file);
    bool startNew = !exists;
    if (exists) {
        ArchiveHeader found;
        int foundIndex = 0;
        if (checkHeader(out, found, foundIndex))
            header = found; // later additions keep the archive's own ID
        else
            startNew = true;
    }
    uint8_t raw[ArchiveHeader::kSize];
    // A new header goes to offset 0. If the file existed, it was shorter than a header, so this
    // write covers all its old bytes.
    if (startNew) {
        out.seek(0);
        encodeArchiveHeader(header, raw);
        out.write(raw, sizeof raw);
    } else {
        out.seek(out.size());
    }

    out.writeFailsAsDiskFull = true;
    const auto started = std::chrono::steady_clock::now();
    const int64_t remaining64 = source.size() - source.position();
    const int32_t remaining = int32_t(remaining64 < 0 ? 0 : remaining64);
    // The sum is made in unsigned arithmetic because signed overflow is undefined. It stays in
    // memory until the archive header is rewritten at the end.
    header.TotalUncompressedSize = int32_t(uint32_t(header.TotalUncompressedSize) + uint32_t(remaining));

    const int64_t entryStart = out.position();
    const int64_t sourceStart = source.position();
    EntryHeader entry;
    entry.NameLength = int16_t(name.size());
    uint8_t rawEntry[EntryHeader::kSize] = {};
    encodeEntryHeader(entry, rawEntry);
    out.write(rawEntry, sizeof rawEntry);
    out.write(name.data(), name.size());

    state_.Key = Key;
    state_.OnShowProgress = OnShowProgress;
    int used = method;
    uint32_t checksum = 0;
    int32_t written = 0;
    // Used for the first attempt and for the stored retry. It clears the checksum each time, so
    // the retry does not build on the sum of a failed attempt. For the custom method, size and
    // checksum are whatever the OnCompress handler reports.
    auto compressWith = [&](int m) {
        checksum = 0;
        if (m == methodCUS) {
            int32_t outputSize = 0;
            int32_t sum = 0;
            if (OnCompress)
                OnCompress(out, source, header.MethodId, outputSize, sum);
            written = outputSize;
            checksum = uint32_t(sum);
        } else {
            written = state_.RunCoder(out, source, remaining, 0, m, CoderDirection::Compress, false, checksum);
        }
    };
    try {
        compressWith(method);
    } catch (const EUnableToCompress&) {
        // Storing writes exactly `remaining` bytes over the failed attempt,
        // which never got further than that.
        out.seek(entryStart + EntryHeader::kSize + int64_t(name.size()));
        // The failed coder has already consumed input, so the source goes back too, to where the
        // caller had it, which need not be 0.
        source.seek(sourceStart);
        used = methodNON;
        compressWith(methodNON);
    }
    // The key is added to the stored sum: a data sum of 1000 with Key 7 is stored as 1007.
    // expandEntry adds its own key to the sum it computes and compares. With Key 0 the sum stays
    // plain.
    checksum += uint32_t(Key);

    entry.UncompressedSize = remaining;
    entry.CompressedSize = written;
    entry.Method = uint8_t(used);
    entry.Checksum = checksum;
    entry.LockFlag = Key > 0 ? kLocked : 0;
    const int64_t entryEnd = out.position();
    encodeEntryHeader(entry, rawEntry);
    out.seek(entryStart);
    out.write(rawEntry, sizeof rawEntry);
    out.seek(entryEnd);

    ratio_ = remaining == 0 ? 100 : PercentOf(written, remaining);
    elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                     .count();

    encodeArchiveHeader(header, raw);
    out.seek(0);
    out.write(raw, sizeof raw);
    try {
        file.flush();
    } catch (const Error&) {
        throw EInsufficientDiskSpace();
    }
}

// Expands each match into dest in archive order, and leaves dest untouched, without an error, when
// no name matches. The list is complete before the first expansion moves the stream, and each
// entry carries its own data offset.
void TCompress::ExtractStreamEntry(const std::filesystem::path& archive, Stream& dest, const std::string& name)
{
    File file(archive, File::Mode::Read);
    FileStream in(file);
    for (const ListedEntry& entry : listEntries(in))
        if (namesMatch(entry.name, name))
            expandListedEntry(in, entry, dest);
}

// Walks from header to header, adding up uncompressed sizes until they reach the archive's total.
// With a total of 300 and entries of 100 and 200, done goes 0, 100, 300, and whatever follows is
// not listed. A header or name cut short by the end of the file also ends the walk, keeping the
// entries found so far.
std::vector<TCompress::ListedEntry> TCompress::listEntries(Stream& in)
{
    std::vector<ListedEntry> entries;
    in.seek(0);
    ArchiveHeader header;
    int methodIndex = 0;
    if (!checkHeader(in, header, methodIndex))
        return entries;

    int64_t done = 0;
    std::string entryName;
    for (;;) {
        uint8_t raw[EntryHeader::kSize];
        if (readUpTo(in, raw, sizeof raw) < sizeof raw)
            break;
        const EntryHeader e = decodeEntryHeader(raw);
        // A negative length or size cannot come from a writer; stop rather
        // than read backwards (which could walk the same bytes forever).
        if (e.NameLength < 0 || e.CompressedSize < 0)
            break;
        entryName.resize(size_t(e.NameLength));
        if (readUpTo(in, reinterpret_cast<uint8_t*>(entryName.data()), entryName.size()) < entryName.size())
            break;
        if (done >= header.TotalUncompressedSize)
            break;
        const int64_t dataStart = in.position();
        // The entry's data are skipped, not read. The archive's method ID goes along with each
        // entry because the OnExpand handler needs it later.
        entries.push_back({e, entryName, dataStart, header.MethodId});
        in.seek(dataStart + e.CompressedSize);
        done += e.UncompressedSize;
    }
    return entries;
}

void TCompress::expandListedEntry(Stream& archive, const ListedEntry& entry, Stream& dest)
{
    archive.seek(entry.dataStart);
    expandEntry(archive, dest, entry.header, entry.archiveMethodId);
}

// Output goes to dest while the checksum is still being computed, so after an exception dest may
// already hold bytes that the caller must discard. Only the missing-key test comes before any
// output.
void TCompress::expandEntry(Stream& file, Stream& dest, const EntryHeader& e, const std::string& archiveId)
{
    if (e.LockFlag > 0 && Key == 0)
        throw EInvalidKey();
    uint32_t checksum = 0;
    bool complete = true;
    if (e.Method == methodCUS && OnExpand) {
        int32_t sum = 0;
        OnExpand(dest, file, e.CompressedSize, e.UncompressedSize, archiveId, sum);
        checksum = uint32_t(sum);
    } else {
        // state_ is a member that compression and expansion share, so the current key and progress
        // handler are copied into it before each run.
        state_.Key = Key;
        state_.OnShowProgress = OnShowProgress;
        const auto started = std::chrono::steady_clock::now();
        try {
            const int32_t produced = state_.RunCoder(dest, file, e.CompressedSize, e.UncompressedSize, e.Method,
                                                     CoderDirection::Expand, e.LockFlag == kLocked, checksum);
            // The LZ coders produce exactly the entry's length from intact
            // data; fewer bytes mean the data ran out, whatever the sum says.
            if ((e.Method == methodLH5 || e.Method == methodLZH) && produced < e.UncompressedSize)
                complete = false;
        } catch (const ELZHBadDecodeTable&) {
            // A wrong key can garble the data enough to break the decode tables, so for a locked
            // entry the error names the key.
            if (e.LockFlag > 0)
                throw EInvalidKey();
            throw;
        }
        elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                         .count();
    }
    // A stored entry whose checksum field is 0 is accepted without comparison. Other entries must
    // match, and an LZ entry that came out short is refused even if its sum agrees.
    if (complete && (checksum == e.Checksum || (e.Checksum == 0 && e.Method == methodNON)))
        return;
    if (e.LockFlag <= 0)
        throw EBadChecksum();
    // A locked entry normally gets here, since its stored sum includes the key: 1000 computed plus
    // Key 7 equals the stored 1007 and passes.
    if (!complete || uint32_t(Key) + checksum != e.Checksum)
        throw EInvalidKey();
}

} // namespace tr
