#include "container/stream.h"

#include "io/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tr {

void MemoryStream::seek(int64_t offset)
{
    if (offset < 0)
        throw SeekError();
    pos_ = size_t(offset);
}

size_t MemoryStream::readSome(void* buffer, size_t count)
{
    if (pos_ >= bytes_.size())
        return 0;
    const size_t n = std::min(count, bytes_.size() - pos_);
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

void MemoryStream::write(const void* buffer, size_t count)
{
    if (count == 0)
        return;
    if (pos_ > bytes_.size())
        bytes_.resize(pos_); // written past the end: the gap reads as zeros
    // What lies over bytes already there is copied onto them; the rest is
    // appended, not first zeroed and then overwritten.
    const auto* in = static_cast<const uint8_t*>(buffer);
    const size_t over = std::min(count, bytes_.size() - pos_);
    if (over > 0)
        std::memcpy(bytes_.data() + pos_, in, over);
    bytes_.insert(bytes_.end(), in + over, in + count);
    pos_ += count;
}

void ByteViewStream::seek(int64_t offset)
{
    if (offset < 0)
        throw SeekError();
    pos_ = size_t(offset);
}

size_t ByteViewStream::readSome(void* buffer, size_t count)
{
    if (pos_ >= size_)
        return 0;
    const size_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, bytes_ + pos_, n);
    pos_ += n;
    return n;
}

void ByteViewStream::write(const void*, size_t) { throw WriteFailedError(EROFS); }

} // namespace tr
