#include "patcher/target_writer.h"

#include "io/error.h"

#include <algorithm>
#include <cstring>

namespace tr {

TargetWriter::TargetWriter(const std::filesystem::path& dataFile, int64_t indexedSize, std::string label,
                           Journaling journaling)
    : file_(dataFile, File::Mode::ReadWrite), label_(std::move(label)), journaling_(journaling),
      queued_(dataFile, label_)
{
    size_ = file_.size();
    if (size_ != indexedSize)
        throw Error("The file " + dataFile.string() + " changed its length while it was indexed");
}

void TargetWriter::rebind(int64_t indexedSize)
{
    if (indexedSize != size_)
        throw Error("The file " + file_.path().string() + " changed its length while it was indexed");
}

void TargetWriter::readAt(int64_t offset, void* buffer, size_t count)
{
    if (offset < 0 || offset > size_ || int64_t(count) > size_ - offset)
        throw ReadPastEndError();
    auto* out = static_cast<uint8_t*>(buffer);
    file_.readAt(offset, out, count);
    // Later writes over earlier ones, as the file will hold them: the queue
    // keeps them joined by offset, so a read meets only what it overlaps,
    // however many textures the run has written.
    queued_.overlay(offset, out, count);
}

void TargetWriter::overlay(int64_t offset, uint8_t* buffer, size_t count) const
{
    queued_.overlay(offset, buffer, count);
}

size_t TargetWriter::writeAt(int64_t offset, std::vector<uint8_t> bytes, std::string name, bool seenInPlace)
{
    if (offset < 0 || offset > size_ || int64_t(bytes.size()) > size_ - offset)
        throw Error("Writing " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) +
                    " would change the length of " + file_.path().string());
    queued_.add(offset, std::move(bytes), std::move(name), seenInPlace);
    return queued_.size() - 1;
}

std::vector<bool> TargetWriter::finish()
{
    JournaledWrite queued = std::move(queued_);
    queued_ = JournaledWrite(file_.path(), label_);
    if (journaling_ == Journaling::Off)
        return queued.writeWithoutJournal();
    return queued.commit();
}

} // namespace tr
