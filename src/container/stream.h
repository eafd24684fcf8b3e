#pragma once
// The streams the archive component moves bytes between: the archive file
// itself and the caller's memory or file streams. A stream has a position and
// a size like a file; reads may come up short at the end, writes are whole
// or raise.
#include "io/file.h"

#include <cstdint>
#include <vector>

namespace tr {

class Stream {
public:
    virtual ~Stream() = default;
    virtual int64_t size() const = 0;
    virtual int64_t position() const = 0;
    virtual void seek(int64_t offset) = 0;
    virtual size_t readSome(void* buffer, size_t count) = 0; // up to count; 0 at the end
    virtual void write(const void* buffer, size_t count) = 0;
};

// Bytes in memory; writing past the end grows the stream.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int64_t size() const override { return int64_t(bytes_.size()); }
    int64_t position() const override { return int64_t(pos_); }
    void seek(int64_t offset) override;
    size_t readSome(void* buffer, size_t count) override;
    void write(const void* buffer, size_t count) override;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // Room for that many bytes in all, for a writer that knows how many come.
    void reserve(size_t count) { bytes_.reserve(count); }
    // Hands the bytes over and leaves the stream empty at 0, so a caller
    // can give the same storage to the next stream.
    std::vector<uint8_t> takeBytes()
    {
        pos_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// Bytes in memory owned elsewhere, read only: several threads may each
// read the same bytes through a view of their own.
class ByteViewStream : public Stream {
public:
    ByteViewStream(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    int64_t size() const override { return int64_t(size_); }
    int64_t position() const override { return int64_t(pos_); }
    void seek(int64_t offset) override;
    size_t readSome(void* buffer, size_t count) override;
    void write(const void* buffer, size_t count) override;

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

// A stream view of an open tr::File (not owned).
class FileStream : public Stream {
public:
    explicit FileStream(File& file) : file_(file) {}

    int64_t size() const override { return file_.size(); }
    int64_t position() const override { return file_.position(); }
    void seek(int64_t offset) override { file_.seek(offset); }
    size_t readSome(void* buffer, size_t count) override { return file_.readSome(buffer, count); }
    void write(const void* buffer, size_t count) override { file_.write(buffer, count); }

private:
    File& file_;
};

} // namespace tr
