#pragma once
// ArchiveComponent: the archive component that writes and reads mod files.
//
// File layout: a 21-byte ArchiveHeader, then the entries in the order they
// were added, each a 25-byte EntryHeader, the entry name and the entry's
// compressed bytes. All integers little-endian.
//
//   ArchiveHeader  0 "VORK" 0x1A   5 MethodId (3 letters)   8 TotalUncompressedSize
//                  12 ArchiveType (1 = caMulti)   13 Reserved   17 LockFlag
//   EntryHeader    0 NameLength (i16)   2 Reserved1   6 Reserved2 (u16)
//                  8 UncompressedSize   12 CompressedSize   16 Method (u8)
//                  17 Checksum   21 LockFlag
//
// There is no index: readers walk the entries from the front, and the
// header's TotalUncompressedSize tells them where the counted entries end, so
// bytes of an addition that failed half way are never read as an entry.
#include "container/coder_frame.h"
#include "container/stream.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tr {

struct CoderMethod;

class File;

struct ArchiveHeader {
    static constexpr int Size = 21;                          // bytes
    static constexpr std::array<uint8_t, 5> Signature = {'V', 'O', 'R', 'K', 0x1A};
    static constexpr uint8_t TypeMulti = 1;                  // caMulti, the only type used

    std::string MethodId;            // 3 letters
    int32_t TotalUncompressedSize = 0;
    uint8_t ArchiveType = TypeMulti;
    int32_t Reserved = 0;
    int32_t LockFlag = 0;
};

struct EntryHeader {
    static constexpr int Size = 25; // bytes, name follows
    int16_t NameLength = 0;
    int32_t Reserved1 = 0;
    uint16_t Reserved2 = 0;
    int32_t UncompressedSize = 0;
    int32_t CompressedSize = 0;
    uint8_t Method = 0;
    uint32_t Checksum = 0;
    int32_t LockFlag = 0;
};

constexpr int32_t Locked = 2; // LockFlag of data written with a key

using TCompressEvent = std::function<void(Stream& dest, Stream& source, std::string& compressId,
                                          int32_t& outputSize, int32_t& checksum)>;
using TExpandEvent = std::function<void(Stream& dest, Stream& source, int32_t sourceSize, int32_t destSize,
                                        const std::string& compressId, int32_t& checksum)>;
using TRecognizeEvent = std::function<void(const std::string& compressId, bool& recognized)>;

class ArchiveComponent {
public:
    // Settings. Both programs keep Key 0 and assign no handler.
    int32_t Key = 0;
    TCompressEvent OnCompress;
    TExpandEvent OnExpand;
    TRecognizeEvent OnRecognize;
    TShowProgressEvent OnShowProgress;

    // Compresses `source` from its position to its end with `method` (0..4)
    // and appends it as entry `name`, creating the archive when needed.
    // An entry that does not shrink is stored (method 0) instead.
    void AppendStreamEntry(const std::filesystem::path& archive, Stream& source, const std::string& name,
                           int method);
    // The same on an archive the caller holds open for reading and writing
    // (an empty file becomes a new archive). A writer of many entries opens
    // the file once instead of once per entry; the bytes are the same, and
    // after each call the file is a complete archive handed to the system.
    // Between two calls on the same file the caller leaves it alone: the
    // component remembers where the archive ends and what its header says,
    // and reads neither again while the file's length is the one it left.
    void AppendStreamEntry(File& archive, Stream& source, const std::string& name, int method);

    // The same entry in two steps, for a writer that codes several entries
    // at once: codeEntry codes `source` (position to end) into the entry's
    // bytes apart from any archive (on a component of the coding thread's
    // own, with this one's Key; not for the custom method, whose handler
    // sees the archive's header), and appendCodedEntry appends such an entry
    // to a held-open archive as AppendStreamEntry would have. Appending the
    // coded entries in order gives the file AppendStreamEntry gives.
    struct CodedEntry {
        std::vector<uint8_t> bytes; // entry header, name, data
        int method = 0;             // the method asked for
        int32_t uncompressedSize = 0;
        int32_t compressedSize = 0;
    };
    CodedEntry codeEntry(Stream& source, const std::string& name, int method);
    void appendCodedEntry(File& archive, const CodedEntry& entry);
    // A writer of many entries that owns the held file outright (nobody
    // else writes it until it is done) may have the header written once:
    // after deferArchiveHeader(file), additions through that file write only
    // their entries and keep the archive's end and header in the process,
    // asking the system nothing; finishArchive(file) then writes the header
    // as the last addition would have left it, so the file's bytes are the
    // same. Until then the header on disk counts none of the deferred
    // entries, and a reader finds only the entries from before.
    void deferArchiveHeader(File& archive);
    void finishArchive(File& archive);
    // Forgets that file (its deferral, its end and header) without writing:
    // for a writer that gives the file up after an error.
    void forgetArchive(const File& archive) noexcept;

    // Expands every entry named `name` (ASCII case ignored), in file order,
    // to `dest` at its position. No match: dest unchanged, no error.
    void ExtractStreamEntry(const std::filesystem::path& archive, Stream& dest, const std::string& name);

    // One entry as the reading walk of ExtractStreamEntry meets it: its
    // header, its name, the offset of its data in the archive, and the
    // archive's MethodId (a custom expander is told it).
    struct ListedEntry {
        EntryHeader header;
        std::string name;
        int64_t dataStart = 0;
        std::string archiveMethodId;
    };
    // The walk alone, on an archive opened by the caller: runs the header
    // check and lists every entry ExtractStreamEntry would visit, in file
    // order, expanding none. A caller that expands many entries of one
    // archive walks it once instead of once per entry.
    std::vector<ListedEntry> listEntries(Stream& archive);
    // Expands one listed entry of that archive to dest at its position, with
    // the checks ExtractStreamEntry makes (lock, checksum, completeness).
    void expandListedEntry(Stream& archive, const ListedEntry& entry, Stream& dest);

    // Status of the last coder run; nothing in the programs reads it.
    int32_t compressionRatio() const { return ratio_; }

    // Field forms, public for tests and tools.
    static void encodeArchiveHeader(const ArchiveHeader& h, uint8_t* out);
    static void encodeEntryHeader(const EntryHeader& h, uint8_t* out);
    static EntryHeader decodeEntryHeader(const uint8_t* in);

private:

    // What one compression of an entry's data produced.
    struct CompressedData {
        int method = 0;        // the method used, methodNON after the fallback
        int32_t size = 0;      // bytes written behind the name
        uint32_t checksum = 0; // without the key
    };

    // Checks the header at the file's position; returns false when fewer than
    // 21 bytes are left (no header), else fills `h` and the method index.
    bool checkHeader(Stream& file, ArchiveHeader& h, int& methodIndex);

    // The method asked for (Error for an unknown index or a name too long
    // for an entry header), checked before the archive is touched.
    static const CoderMethod& requireAppendable(const std::string& name, int method);
    void appendEntry(File& file, Stream& source, const std::string& name, const CoderMethod& requested,
                     bool exists, bool heldOpen);
    // Where an append goes: the archive's header as it stands and the
    // entry's start; deferred when the header waits for finishArchive.
    struct Placement {
        ArchiveHeader header;
        int64_t entryStart = 0;
        bool deferred = false;
    };
    Placement locate(File& file, const CoderMethod& requested, bool exists, bool heldOpen);
    CodedEntry code(Stream& source, const std::string& name, int32_t length, int method, ArchiveHeader& header,
                    std::vector<uint8_t> storage);
    // Writes the entry there and counts it in the header.
    void place(File& file, Placement at, const CodedEntry& entry, bool heldOpen);
    // The steps of code and locate, in order.
    ArchiveHeader openOrStartArchive(Stream& out, bool exists, const char* requestedId);
    int64_t writeProvisionalEntry(Stream& out, const std::string& name);
    CompressedData compressWithFallback(Stream& out, Stream& source, int32_t length, int method,
                                        ArchiveHeader& header, int64_t dataStart);
    CompressedData compressOnce(Stream& out, Stream& source, int32_t length, int method, ArchiveHeader& header);
    void fillInEntryHeader(Stream& out, int64_t entryStart, int16_t nameLength, int32_t uncompressedSize,
                           const CompressedData& data);
    void recordStatus(int32_t compressedSize, int32_t uncompressedSize);
    static void writeEntryAndHeader(File& file, int64_t entryStart, const std::vector<uint8_t>& entry,
                                    const ArchiveHeader* header);

    void expandEntry(Stream& file, Stream& dest, const EntryHeader& e, const std::string& archiveId);

    // The archive the last held-open append left, as it left it.
    struct HeldArchive {
        const File* file = nullptr;
        std::filesystem::path path;
        int64_t end = 0;
        ArchiveHeader header;
    };
    bool stillAsLeft(const File& file) const;

    CoderFrame state_;
    HeldArchive held_;
    const File* deferredFor_ = nullptr; // the held file whose header waits for finishArchive
    std::vector<uint8_t> entryStorage_; // an entry is built here, then written in one piece
    int32_t ratio_ = 0;
};

} // namespace tr
