#include "patcher/target_writer.h"

#include "edits/dictionary_rewrite.h"
#include "formats/entry_placement.h"
#include "io/error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tr {

namespace {

constexpr uint32_t LargestVersionTwoSectors = UINT16_MAX; // a version-2 row's size is 16 bits

} // namespace

TargetWriter::TargetWriter(const std::filesystem::path& dataFile, int64_t indexedSize, std::string label,
                           Journaling journaling)
    : file_(dataFile, File::Mode::ReadWrite), label_(std::move(label)), journaling_(journaling),
      queued_(dataFile, label_)
{
    size_ = file_.size();
    if (size_ != indexedSize)
        throw Error("The file " + dataFile.string() + " changed its length while it was indexed");
}

TargetWriter::~TargetWriter() = default;
TargetWriter::TargetWriter(TargetWriter&&) noexcept = default;
TargetWriter& TargetWriter::operator=(TargetWriter&&) noexcept = default;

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

DictionaryRewrite& TargetWriter::rewriteOf(const std::filesystem::path& chosen)
{
    if (!rewrite_)
        rewrite_ = std::make_unique<DictionaryRewrite>(chosen);
    return *rewrite_;
}

const std::vector<uint8_t>& TargetWriter::entryBytes(const std::filesystem::path& chosen, int index)
{
    return rewriteOf(chosen).entryBytes(index);
}

void TargetWriter::rewriteDictionary(const std::filesystem::path& chosen, int index, DictionaryBytes dictionary)
{
    DictionaryRewrite& rewrite = rewriteOf(chosen);
    rewrite.entryBytes(index); // read before anything is queued: a refusal queues nothing
    // Refused here rather than when the edit is made, where it would refuse
    // the whole edit of the data file.
    if (rewrite.archiveVersion() == 2 && sectorsFor(int64_t(dictionary.size())) > LargestVersionTwoSectors)
        throw Error("Entry " + rewrite.rows().at(size_t(index)).name + " would take " +
                    std::to_string(sectorsFor(int64_t(dictionary.size()))) +
                    " sectors; a San Andreas archive's row holds at most " + std::to_string(LargestVersionTwoSectors));
    rewritten_[index] = std::move(dictionary);
}

const DictionaryBytes* TargetWriter::rewritten(int index) const
{
    const auto found = rewritten_.find(index);
    return found == rewritten_.end() ? nullptr : &found->second;
}

std::vector<bool> TargetWriter::finish()
{
    JournaledWrite queued = std::move(queued_);
    queued_ = JournaledWrite(file_.path(), label_);
    // The rewritten dictionaries go behind every in-place write: a texture
    // written in place into a dictionary that is then written anew is
    // overwritten by it, as the run's order says.
    const bool rewrite = rewriting();
    const size_t rewriteFrom = queued.size();
    if (rewrite) {
        for (auto& [index, dictionary] : rewritten_)
            rewrite_->replace(index, std::move(dictionary));
        rewritten_.clear();
        rewrite_->addTo(queued);
        queued.checkFirst([rewrite = rewrite_.get()](File& data) { rewrite->check(data); });
    }
    const size_t rewriteTo = queued.size();
    std::vector<bool> written;
    bool whole = true; // a failed write leaves every row as it was, so no dictionary moved
    if (journaling_ == Journaling::Off) {
        written = queued.writeWithoutJournal();
    } else {
        CommitResult result = queued.commit();
        whole = result.failure.empty();
        written = std::move(result);
    }
    if (rewrite) {
        for (size_t k = rewriteFrom; k < rewriteTo; ++k)
            whole = whole && k < written.size() && written[k];
        written.resize(rewriteFrom);
        written.push_back(whole);
    }
    rewrite_.reset();
    return written;
}

} // namespace tr
