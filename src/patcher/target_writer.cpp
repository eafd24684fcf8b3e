#include "patcher/target_writer.h"

#include "io/error.h"

namespace tr {

TargetWriter::TargetWriter(const std::filesystem::path& dataFile) : file_(dataFile, File::Mode::ReadWrite)
{
    size_ = file_.size();
}

void TargetWriter::readAt(int64_t offset, void* buffer, size_t count) { file_.readAt(offset, buffer, count); }

void TargetWriter::writeAt(int64_t offset, const std::vector<uint8_t>& bytes)
{
    if (offset < 0 || offset > size_ || int64_t(bytes.size()) > size_ - offset)
        throw Error("Writing " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) +
                    " would change the length of " + file_.path().string());
    file_.seek(offset);
    file_.write(bytes.data(), bytes.size());
    file_.flush();
}

void TargetWriter::finish() { file_.sync(); }

} // namespace tr
