#pragma once
// A file's bytes seen through the system's memory mapping, read only.
//
// For readers that pick small pieces out of a large file: each piece costs
// a memory access instead of a system call, and the bytes between the
// pieces are never touched by the program (the system brings in the pages
// it is asked for). Each first touch of a page costs a trap, though, so a
// reader that walks most of a large file (the patcher's index) reads it in
// pieces instead.
//
// The view shows the file as it is, also bytes written to it later through
// another handle. It must not be used on a file that another program may
// shorten meanwhile: reading a page past the new end faults.
#include <cstdint>
#include <filesystem>
#include <span>

namespace tr {

class MappedFile {
public:
    // Raises CannotOpenError when the file cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // All bytes of the file (empty for an empty file).
    std::span<const uint8_t> bytes() const { return {data_, size_t(size_)}; }
    int64_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
#ifdef _WIN32
    void* file_ = nullptr;
    void* mapping_ = nullptr;
#endif
};

} // namespace tr
