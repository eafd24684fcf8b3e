#pragma once
// A read-only view of [0, end) of a data file for the readers of the
// formats. Over an open file it is refilled on demand, up to WindowSize
// bytes from the position asked for, so a dictionary of small records costs
// a few large reads rather than one per record and large pixel blocks are
// skipped unread; over the file's bytes in memory (a mapping) it hands out
// pointers into them, so only the bytes a reader interprets are touched.
#include "io/file.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace tr {

class ByteWindow {
public:
    static constexpr size_t WindowSize = 64 * 1024; // bytes fetched per refill

    ByteWindow(File& file, int64_t end) : file_(&file), end_(end) {}
    explicit ByteWindow(std::span<const uint8_t> whole) : whole_(whole.data()), end_(int64_t(whole.size())) {}

    // The position no read may reach past.
    int64_t end() const { return end_; }

    // Pointer to count bytes at pos; the caller has checked pos + count <= end().
    const uint8_t* at(int64_t pos, size_t count)
    {
        if (whole_)
            return whole_ + pos;
        if (pos < start_ || pos + int64_t(count) > start_ + int64_t(bytes_.size())) {
            const int64_t length = std::min<int64_t>(std::max(count, WindowSize), end_ - pos);
            bytes_.resize(size_t(length));
            file_->readAt(pos, bytes_.data(), bytes_.size()); // one call, no stream buffer between
            start_ = pos;
        }
        return bytes_.data() + (pos - start_);
    }

    uint32_t u32(int64_t pos) { return getU32(at(pos, 4)); }

private:
    File* file_ = nullptr;
    const uint8_t* whole_ = nullptr;
    int64_t end_;
    int64_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

} // namespace tr
