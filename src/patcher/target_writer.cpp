#include "patcher/target_writer.h"

#include "io/error.h"

#include <cstring>

namespace tr {

TargetWriter::TargetWriter(const std::filesystem::path& dataFile, std::span<const uint8_t> view)
    : file_(dataFile, File::Mode::ReadWrite), view_(view)
{
    size_ = file_.size();
    if (size_ != int64_t(view_.size()))
        throw Error("The file " + dataFile.string() + " changed its length while it was indexed");
}

void TargetWriter::readAt(int64_t offset, void* buffer, size_t count)
{
    if (offset < 0 || offset > size_ || int64_t(count) > size_ - offset)
        throw ReadPastEndError();
    std::memcpy(buffer, view_.data() + offset, count);
}

void TargetWriter::writeAt(int64_t offset, const std::vector<uint8_t>& bytes)
{
    if (offset < 0 || offset > size_ || int64_t(bytes.size()) > size_ - offset)
        throw Error("Writing " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) +
                    " would change the length of " + file_.path().string());
    file_.writeAt(offset, bytes.data(), bytes.size());
}

void TargetWriter::finish() { file_.sync(); }

} // namespace tr
