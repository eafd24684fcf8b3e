#pragma once
// A file opened for one command and closed when the object goes away, also
// when the command fails. Reads are exact: a read that finds fewer bytes
// than asked for raises "Stream read error", so a reader never works on
// bytes it did not get. Offsets and sizes are 64-bit; the formats narrow
// them where their own fields are 32-bit.
#include "io/error.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tr {

class File {
public:
    enum class Mode {
        Read,      // read only; the file must exist
        ReadWrite, // read and write in place; the file must exist, its length is kept
        Create,    // created, or emptied when it exists; read and write
        CreateNew, // created; fails when a file of that name exists
    };

    File(const std::filesystem::path& path, Mode mode);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    const std::filesystem::path& path() const { return path_; }
    int64_t size() const;
    int64_t position() const;
    void seek(int64_t offset);

    void read(void* buffer, size_t count);          // exact, or "Stream read error"
    size_t readSome(void* buffer, size_t count);    // up to count; 0 at the end
    std::vector<uint8_t> readBytes(size_t count);   // exact
    // Exactly count bytes at offset, or "Stream read error", straight from
    // the system in one call; the position is left as it was. For readers
    // of scattered records, which would otherwise pay a seek, a refill of
    // the library's buffer and a copy out of it per record.
    void readAt(int64_t offset, void* buffer, size_t count);
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    int32_t readI32();

    void write(const void* buffer, size_t count);   // all of it, or "Stream write error"
    // All count bytes at offset, handed straight to the system (no buffer
    // holds them back); the position is left as it was. For in-place
    // writers that must know at once whether the system took the bytes.
    void writeAt(int64_t offset, const void* buffer, size_t count);
    void writeU32(uint32_t value);
    // Reads through a buffer of `bytes` from now on, for a file read start to
    // end in many small pieces (the stream's own buffer is a page). Call it
    // before the first read.
    void bufferReads(size_t bytes);
    void flush();  // hands the buffered bytes to the system
    void sync();   // flush, and wait until the system has them on the disk

private:
    void close() noexcept;
    // The failure of a write to this file: a full disk names the file.
    WriteFailedError writeFailure(int systemError) const;
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    bool writable_ = false;
    std::unique_ptr<char[]> readBuffer_; // set by bufferReads; outlives file_
};

// Whole-file helpers for small files and tests.
std::vector<uint8_t> readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const void* data, size_t size);
inline void writeWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    writeWholeFile(path, bytes.data(), bytes.size());
}

// Little-endian field access on byte buffers: file formats here are all LE.
inline uint16_t getU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint64_t getU64(const uint8_t* p) { return uint64_t(getU32(p)) | uint64_t(getU32(p + 4)) << 32; }
// The same words appended to a growing buffer (a record being built).
inline void appendU32(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    putU32(&out[at], v);
}
inline void appendU64(std::vector<uint8_t>& out, uint64_t v)
{
    appendU32(out, uint32_t(v));
    appendU32(out, uint32_t(v >> 32));
}

} // namespace tr
