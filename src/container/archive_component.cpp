// The archive component's two operations. Both open the file for one call
// and close it on every path (RAII), so no file stays open between commands.
//
// Adding an entry builds its header, name and coded bytes in memory, writes
// them behind the archive's last entry in one piece and then rewrites the
// archive header with the new TotalUncompressedSize. Because that rewrite
// happens only after the entry is complete, a failure part way leaves a
// file whose header still counts only the complete entries, and readers
// never look past them.
#include "container/archive_component.h"

#include "container/coder_methods.h"
#include "container/container_errors.h"
#include "io/file.h"
#include "io/text.h"

#include <cstring>

namespace tr {

namespace {

constexpr int MaxNameLength = 32767; // NameLength is a signed 16-bit field

void readExactly(Stream& s, uint8_t* out, size_t count)
{
    if (s.readSome(out, count) != count)
        throwReadError();
}

// Reads up to count bytes, returning how many were there.
size_t readUpTo(Stream& s, uint8_t* out, size_t count)
{
    size_t got = 0;
    while (got < count) {
        const size_t n = s.readSome(out + got, count - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Bytes of the stream from its position to its end, as an entry records
// them (an entry's sizes are 32-bit fields).
int32_t remainingLength(const Stream& s)
{
    const int64_t remaining = s.size() - s.position();
    return int32_t(remaining < 0 ? 0 : remaining);
}

} // namespace

void ArchiveComponent::encodeArchiveHeader(const ArchiveHeader& h, uint8_t* out)
{
    std::memcpy(out, ArchiveHeader::Signature.data(), 5);
    for (int i = 0; i < 3; ++i)
        out[5 + i] = i < int(h.MethodId.size()) ? uint8_t(h.MethodId[size_t(i)]) : 0;
    putU32(out + 8, uint32_t(h.TotalUncompressedSize));
    out[12] = h.ArchiveType;
    putU32(out + 13, uint32_t(h.Reserved));
    putU32(out + 17, uint32_t(h.LockFlag));
}

void ArchiveComponent::encodeEntryHeader(const EntryHeader& h, uint8_t* out)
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

EntryHeader ArchiveComponent::decodeEntryHeader(const uint8_t* in)
{
    EntryHeader h;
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

bool ArchiveComponent::checkHeader(Stream& file, ArchiveHeader& h, int& methodIndex)
{
    if (file.size() - file.position() < ArchiveHeader::Size)
        return false;
    uint8_t raw[ArchiveHeader::Size];
    readExactly(file, raw, sizeof raw);
    if (std::memcmp(raw, ArchiveHeader::Signature.data(), 5) != 0)
        throw EInvalidHeader();
    if (raw[12] != ArchiveHeader::TypeMulti)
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
    bool recognized = false;
    if (OnRecognize)
        OnRecognize(h.MethodId, recognized);
    if (!recognized)
        throw EUnrecognizedCompressionMethod(h.MethodId);
    methodIndex = methodCUS;
    return true;
}

void ArchiveComponent::AppendStreamEntry(const std::filesystem::path& archive, Stream& source,
                                         const std::string& name, int method)
{
    const CoderMethod& requested = requireAppendable(name, method);
    std::error_code ec;
    const bool exists = std::filesystem::exists(archive, ec);
    File file(archive, exists ? File::Mode::ReadWrite : File::Mode::Create);
    appendEntry(file, source, name, requested, exists, false);
}

void ArchiveComponent::AppendStreamEntry(File& archive, Stream& source, const std::string& name, int method)
{
    appendEntry(archive, source, name, requireAppendable(name, method), true, true);
}

const CoderMethod& ArchiveComponent::requireAppendable(const std::string& name, int method)
{
    const CoderMethod* requested = coderMethodByIndex(method);
    if (!requested)
        throw Error("Invalid compression method " + std::to_string(method));
    if (name.size() > size_t(MaxNameLength))
        throw Error("Entry name too long");
    return *requested;
}

// The length check costs one question to the system; the header read and
// the seeks it spares cost several per entry, which for a thousand small
// entries came to more than coding them.
bool ArchiveComponent::stillAsLeft(const File& file) const
{
    return held_.file == &file && held_.path == file.path() && file.size() == held_.end;
}

void ArchiveComponent::appendEntry(File& file, Stream& source, const std::string& name, const CoderMethod& requested,
                                   bool exists, bool heldOpen)
{
    Placement at = locate(file, requested, exists, heldOpen);
    CodedEntry entry = code(source, name, remainingLength(source), requested.index, at.header,
                            std::move(entryStorage_));
    place(file, at, entry, heldOpen);
    entryStorage_ = std::move(entry.bytes);
}

ArchiveComponent::CodedEntry ArchiveComponent::codeEntry(Stream& source, const std::string& name, int method)
{
    const CoderMethod& requested = requireAppendable(name, method);
    if (requested.index == methodCUS)
        throw Error("A custom method's entry is coded only as it is appended");
    ArchiveHeader unused;
    return code(source, name, remainingLength(source), requested.index, unused, {});
}

void ArchiveComponent::appendCodedEntry(File& archive, const CodedEntry& entry)
{
    place(archive, locate(archive, *coderMethodByIndex(entry.method), true, true), entry, true);
}

ArchiveComponent::Placement ArchiveComponent::locate(File& file, const CoderMethod& requested, bool exists,
                                                     bool heldOpen)
{
    Placement at;
    at.deferred = heldOpen && deferredFor_ == &file;
    if (heldOpen && (at.deferred ? held_.file == &file && held_.path == file.path() : stillAsLeft(file))) {
        at.header = held_.header;
        at.entryStart = held_.end;
    } else {
        held_ = HeldArchive();
        FileStream out(file);
        at.header = openOrStartArchive(out, exists, requested.id);
        at.entryStart = out.position();
    }
    return at;
}

ArchiveComponent::CodedEntry ArchiveComponent::code(Stream& source, const std::string& name, int32_t length,
                                                    int method, ArchiveHeader& header, std::vector<uint8_t> storage)
{
    storage.clear();
    MemoryStream entry(std::move(storage));
    writeProvisionalEntry(entry, name);
    const CompressedData data = compressWithFallback(entry, source, length, method, header, entry.position());
    fillInEntryHeader(entry, 0, int16_t(name.size()), length, data);
    CodedEntry coded;
    coded.method = method;
    coded.uncompressedSize = length;
    coded.compressedSize = data.size;
    coded.bytes = entry.takeBytes();
    return coded;
}

void ArchiveComponent::place(File& file, Placement at, const CodedEntry& entry, bool heldOpen)
{
    at.header.TotalUncompressedSize =
        int32_t(uint32_t(at.header.TotalUncompressedSize) + uint32_t(entry.uncompressedSize));
    recordStatus(entry.compressedSize, entry.uncompressedSize);
    writeEntryAndHeader(file, at.entryStart, entry.bytes, at.deferred ? nullptr : &at.header);
    if (heldOpen)
        held_ = {&file, file.path(), at.entryStart + int64_t(entry.bytes.size()), at.header};
}

// An existing archive keeps its own header (and so its method ID); a new
// file, or one too short to hold a header, gets a fresh header at offset 0.
// Either way the file is left at the end, where the entry goes.
ArchiveHeader ArchiveComponent::openOrStartArchive(Stream& out, bool exists, const char* requestedId)
{
    ArchiveHeader header;
    header.MethodId = requestedId;
    header.LockFlag = Key > 0 ? Locked : 0;
    bool startNew = !exists;
    if (exists) {
        out.seek(0); // an archive held open is left wherever the last append ended
        ArchiveHeader found;
        int foundIndex = 0;
        if (checkHeader(out, found, foundIndex))
            header = found; // later additions keep the archive's own ID
        else
            startNew = true;
    }
    if (startNew) {
        uint8_t raw[ArchiveHeader::Size];
        out.seek(0);
        encodeArchiveHeader(header, raw);
        out.write(raw, sizeof raw);
    } else {
        out.seek(out.size());
    }
    return header;
}

// Only the name length counts yet; fillInEntryHeader writes the rest once
// the data is there. Returns where the entry starts.
int64_t ArchiveComponent::writeProvisionalEntry(Stream& out, const std::string& name)
{
    const int64_t entryStart = out.position();
    EntryHeader entry;
    entry.NameLength = int16_t(name.size());
    uint8_t raw[EntryHeader::Size] = {};
    encodeEntryHeader(entry, raw);
    out.write(raw, sizeof raw);
    out.write(name.data(), name.size());
    return entryStart;
}

ArchiveComponent::CompressedData ArchiveComponent::compressWithFallback(Stream& out, Stream& source,
                                                                         int32_t length, int method,
                                                                         ArchiveHeader& header, int64_t dataStart)
{
    const int64_t sourceStart = source.position();
    state_.Key = Key;
    state_.OnShowProgress = OnShowProgress;
    try {
        return compressOnce(out, source, length, method, header);
    } catch (const EUnableToCompress&) {
        // Storing writes exactly `length` bytes over the failed attempt,
        // which never got further than that.
        out.seek(dataStart);
        source.seek(sourceStart);
        return compressOnce(out, source, length, methodNON, header);
    }
}

// A custom entry is the handler's to write, and the handler may rename the
// archive's method ID.
ArchiveComponent::CompressedData ArchiveComponent::compressOnce(Stream& out, Stream& source, int32_t length,
                                                                int method, ArchiveHeader& header)
{
    CompressedData data;
    data.method = method;
    if (method == methodCUS) {
        int32_t outputSize = 0;
        int32_t sum = 0;
        if (OnCompress)
            OnCompress(out, source, header.MethodId, outputSize, sum);
        data.size = outputSize;
        data.checksum = uint32_t(sum);
    } else {
        data.size = state_.RunCoder(out, source, length, 0, method, CoderDirection::Compress, false, data.checksum);
    }
    return data;
}

void ArchiveComponent::fillInEntryHeader(Stream& out, int64_t entryStart, int16_t nameLength,
                                         int32_t uncompressedSize, const CompressedData& data)
{
    EntryHeader entry;
    entry.NameLength = nameLength;
    entry.UncompressedSize = uncompressedSize;
    entry.CompressedSize = data.size;
    entry.Method = uint8_t(data.method);
    entry.Checksum = data.checksum + uint32_t(Key);
    entry.LockFlag = Key > 0 ? Locked : 0;
    const int64_t entryEnd = out.position();
    uint8_t raw[EntryHeader::Size];
    encodeEntryHeader(entry, raw);
    out.seek(entryStart);
    out.write(raw, sizeof raw);
    out.seek(entryEnd);
}

void ArchiveComponent::recordStatus(int32_t compressedSize, int32_t uncompressedSize)
{
    ratio_ = uncompressedSize == 0 ? 100 : PercentOf(compressedSize, uncompressedSize);
}

// The header last, so that only a complete entry is ever counted by it;
// none where it waits for finishArchive. Both go straight to the system at
// their offsets: the file's own position is never asked for or moved.
void ArchiveComponent::writeEntryAndHeader(File& file, int64_t entryStart, const std::vector<uint8_t>& entry,
                                           const ArchiveHeader* header)
{
    uint8_t raw[ArchiveHeader::Size];
    if (header)
        encodeArchiveHeader(*header, raw);
    try {
        file.writeAt(entryStart, entry.data(), entry.size());
        if (header)
            file.writeAt(0, raw, sizeof raw);
    } catch (const WriteFailedError& failed) {
        throw EInsufficientDiskSpace(failed.systemError());
    } catch (const Error&) {
        throw EInsufficientDiskSpace();
    }
}

void ArchiveComponent::deferArchiveHeader(File& archive)
{
    deferredFor_ = &archive;
    held_ = HeldArchive(); // the first addition reads the archive as it is
}

void ArchiveComponent::forgetArchive(const File& archive) noexcept
{
    if (deferredFor_ == &archive)
        deferredFor_ = nullptr;
    if (held_.file == &archive)
        held_ = HeldArchive();
}

void ArchiveComponent::finishArchive(File& archive)
{
    if (deferredFor_ != &archive)
        return;
    deferredFor_ = nullptr;
    if (held_.file != &archive || held_.path != archive.path())
        return; // nothing was added: the header on disk is the archive's own
    uint8_t raw[ArchiveHeader::Size];
    encodeArchiveHeader(held_.header, raw);
    try {
        archive.writeAt(0, raw, sizeof raw);
    } catch (const WriteFailedError& failed) {
        throw EInsufficientDiskSpace(failed.systemError());
    } catch (const Error&) {
        throw EInsufficientDiskSpace();
    }
}

void ArchiveComponent::ExtractStreamEntry(const std::filesystem::path& archive, Stream& dest, const std::string& name)
{
    File file(archive, File::Mode::Read);
    FileStream in(file);
    for (const ListedEntry& entry : listEntries(in))
        if (equalsNoCase(entry.name, name))
            expandListedEntry(in, entry, dest);
}

std::vector<ArchiveComponent::ListedEntry> ArchiveComponent::listEntries(Stream& in)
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
        uint8_t raw[EntryHeader::Size];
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
        entries.push_back({e, entryName, dataStart, header.MethodId});
        in.seek(dataStart + e.CompressedSize);
        done += e.UncompressedSize;
    }
    return entries;
}

void ArchiveComponent::expandListedEntry(Stream& archive, const ListedEntry& entry, Stream& dest)
{
    archive.seek(entry.dataStart);
    expandEntry(archive, dest, entry.header, entry.archiveMethodId);
}

void ArchiveComponent::expandEntry(Stream& file, Stream& dest, const EntryHeader& e, const std::string& archiveId)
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
        state_.Key = Key;
        state_.OnShowProgress = OnShowProgress;
        try {
            const int32_t produced = state_.RunCoder(dest, file, e.CompressedSize, e.UncompressedSize, e.Method,
                                                     CoderDirection::Expand, e.LockFlag == Locked, checksum,
                                                     /*limitOutput=*/true, /*boundByDestLength=*/true);
            // The LZ coders produce exactly the entry's length from intact
            // data; fewer bytes mean the data ran out, whatever the sum says.
            if ((e.Method == methodLH5 || e.Method == methodLZH) && produced < e.UncompressedSize)
                complete = false;
        } catch (const ELZHBadDecodeTable&) {
            if (e.LockFlag > 0)
                throw EInvalidKey();
            throw;
        }
    }
    if (complete && (checksum == e.Checksum || (e.Checksum == 0 && e.Method == methodNON)))
        return;
    if (e.LockFlag <= 0)
        throw EBadChecksum();
    if (!complete || uint32_t(Key) + checksum != e.Checksum)
        throw EInvalidKey();
}

} // namespace tr
