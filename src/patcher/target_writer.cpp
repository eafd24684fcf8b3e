#include "patcher/target_writer.h"

#include "io/error.h"

#include <algorithm>
#include <cstring>

namespace tr {

TargetWriter::TargetWriter(const std::filesystem::path& dataFile, int64_t indexedSize, std::string label,
                           Journaling journaling)
    : file_(dataFile, File::Mode::ReadWrite), label_(std::move(label)), journaling_(journaling)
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
    // Later writes over earlier ones, as the file will hold them. A run
    // reads two small pieces per item, so a walk over the queue is cheap
    // next to the expansion of the item's bytes.
    const int64_t end = offset + int64_t(count);
    for (const Queued& q : queued_) {
        const int64_t qEnd = q.offset + int64_t(q.bytes.size());
        const int64_t from = std::max(offset, q.offset);
        const int64_t to = std::min(end, qEnd);
        if (from < to)
            std::memcpy(out + (from - offset), q.bytes.data() + (from - q.offset), size_t(to - from));
    }
}

size_t TargetWriter::writeAt(int64_t offset, std::vector<uint8_t> bytes, std::string name)
{
    if (offset < 0 || offset > size_ || int64_t(bytes.size()) > size_ - offset)
        throw Error("Writing " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset) +
                    " would change the length of " + file_.path().string());
    queued_.push_back({offset, std::move(bytes), std::move(name)});
    return queued_.size() - 1;
}

std::vector<bool> TargetWriter::finish()
{
    std::vector<Queued> queued = std::move(queued_);
    queued_.clear();
    if (journaling_ == Journaling::Off) {
        std::vector<bool> written;
        for (const Queued& q : queued) {
            try {
                file_.writeAt(q.offset, q.bytes.data(), q.bytes.size());
                written.push_back(true);
            } catch (const Error&) {
                written.push_back(false);
            }
        }
        file_.sync();
        return written;
    }
    JournaledWrite edit(file_.path(), label_);
    for (Queued& q : queued)
        edit.add(q.offset, std::move(q.bytes), std::move(q.name));
    return edit.commit();
}

} // namespace tr
