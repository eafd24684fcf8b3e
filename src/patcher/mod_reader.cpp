#include "patcher/mod_reader.h"

#include "container/coder_frame.h"
#include "container/stream.h"
#include "io/error.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "patcher/patch_messages.h"

#include <algorithm>

namespace tr {

namespace {

// The methods a coder of the component expands; a custom or unknown one
// gives nothing.
bool standardMethod(int method)
{
    return method == methodNON || method == methodRLE || method == methodLZH || method == methodLH5;
}

} // namespace

ModReader::ModReader(ArchiveComponent& compress, const std::filesystem::path& mod)
    : compress_(compress), mod_(readWholeFile(mod))
{
    entries_ = compress_.listEntries(mod_);
    for (size_t i = 0; i < entries_.size(); ++i)
        byName_[toLowerAscii(entries_[i].name)].push_back(i);
}

const std::vector<size_t>* ModReader::entriesNamed(std::string_view name) const
{
    // The component compares the letters A to Z without case and every
    // other byte exactly: the same as comparing the ASCII-lowered names.
    const auto found = byName_.find(toLowerAscii(name));
    return found == byName_.end() ? nullptr : &found->second;
}

bool ModReader::has(std::string_view name) const { return entriesNamed(name) != nullptr; }

int64_t ModReader::intactLength(std::string_view name) const
{
    int64_t length = 0;
    if (const std::vector<size_t>* named = entriesNamed(name))
        for (size_t i : *named) {
            const EntryHeader& h = entries_[i].header;
            if (standardMethod(h.Method))
                length += h.Method == methodNON ? h.CompressedSize : h.UncompressedSize;
        }
    return length;
}

std::vector<uint8_t> ModReader::fileListBytes()
{
    if (!has(FileListEntry))
        throw Error(PatchMessage::NoFileList);
    const int64_t claimed = intactLength(FileListEntry);
    if (claimed > LargestFileList)
        throw Error(FillPlaceholders(PatchMessage::FileListTooLong, {std::to_string(claimed)}));
    std::vector<uint8_t> bytes;
    try {
        bytes = expand(FileListEntry);
    } catch (const Error& damaged) {
        throw Error(FillPlaceholders(PatchMessage::FileListDamaged, {damaged.what()}));
    }
    if (bytes.size() < sizeof(int32_t))
        throw Error(PatchMessage::FileListCut);
    return bytes;
}

ModReader::~ModReader()
{
    if (aheadThread_.joinable()) {
        {
            std::lock_guard lock(aheadMutex_);
            stopAhead_ = true;
        }
        aheadChanged_.notify_all();
        aheadThread_.join();
    }
}

void ModReader::expandAhead(std::vector<std::string> names, int64_t aheadBytes)
{
    if (aheadThread_.joinable())
        return;
    for (std::string& name : names)
        name = toLowerAscii(name);
    aheadNames_ = std::move(names);
    aheadClaims_.assign(aheadNames_.size(), -1);
    for (size_t i = 0; i < aheadNames_.size(); ++i) {
        const std::vector<size_t>* named = entriesNamed(aheadNames_[i]);
        const bool standard = named && std::all_of(named->begin(), named->end(), [&](size_t e) {
                                  return standardMethod(entries_[e].header.Method);
                              });
        const int64_t claimed = intactLength(aheadNames_[i]);
        if (standard && claimed <= AheadEntryBytes)
            aheadClaims_[i] = claimed;
    }
    ahead_.assign(aheadNames_.size(), Ahead());
    asked_ = passed_ = next_ = 0;
    held_ = 0;
    aheadBytes_ = aheadBytes;
    stopAhead_ = false;
    helper_ = std::make_unique<ArchiveComponent>();
    helper_->Key = compress_.Key;
    const int32_t key = compress_.Key;
    aheadThread_ = std::thread([this, key] { expandInOrder(key); });
}

size_t ModReader::claimNext()
{
    for (; next_ < aheadNames_.size(); ++next_) {
        Ahead& a = ahead_[next_];
        if (next_ < passed_ || a.state != Ahead::State::Waiting)
            continue; // passed over, or taken up by expand() for itself
        if (aheadClaims_[next_] < 0) {
            a.state = Ahead::State::Left;
            continue;
        }
        if (held_ + aheadClaims_[next_] > aheadBytes_ && held_ > 0)
            return NoName; // no room until the run takes what waits for it
        a.state = Ahead::State::Claimed;
        held_ += aheadClaims_[next_];
        return next_++;
    }
    return NoName;
}

void ModReader::expandClaimed(size_t i, ArchiveComponent& coder, ByteViewStream& mod)
{
    Ahead result;
    try {
        MemoryStream out;
        out.reserve(size_t(aheadClaims_[i])); // at most AheadEntryBytes
        for (size_t e : *entriesNamed(aheadNames_[i]))
            coder.expandListedEntry(mod, entries_[e], out);
        result.bytes = out.takeBytes();
        result.state = Ahead::State::Expanded;
    } catch (...) {
        result.error = std::current_exception();
        result.state = Ahead::State::Failed;
    }
    {
        std::lock_guard lock(aheadMutex_);
        if (i < passed_) {
            held_ -= aheadClaims_[i]; // passed over while it was expanded
            ahead_[i] = Ahead();
        } else {
            ahead_[i] = std::move(result);
        }
    }
    aheadChanged_.notify_all();
}

void ModReader::expandInOrder(int32_t key)
{
    // A coder of the thread's own, reading the mod's bytes through a view
    // of its own: the reader's stream and component stay the run's.
    ArchiveComponent coder;
    coder.Key = key;
    ByteViewStream mod(mod_.bytes().data(), mod_.bytes().size());
    for (;;) {
        size_t i = NoName;
        {
            std::unique_lock lock(aheadMutex_);
            aheadChanged_.wait(lock, [&] {
                if (stopAhead_)
                    return true;
                i = claimNext();
                return i != NoName || next_ >= aheadNames_.size();
            });
            if (stopAhead_ || i == NoName)
                return;
        }
        expandClaimed(i, coder, mod);
    }
}

std::vector<uint8_t> ModReader::expand(std::string_view name)
{
    if (const int64_t claimed = intactLength(name); claimed > LargestTextureRecord &&
                                                  !equalsNoCase(name, FileListEntry) &&
                                                  !equalsNoCase(name, ChecksumsEntry))
        throw Error("The mod's entry " + std::string(name) + " claims " + std::to_string(claimed) +
                    " bytes, more than any texture record holds");
    if (aheadThread_.joinable()) {
        const std::string lower = toLowerAscii(name);
        std::unique_lock lock(aheadMutex_);
        size_t i = asked_;
        while (i < aheadNames_.size() && aheadNames_[i] != lower)
            ++i;
        if (i < aheadNames_.size()) {
            for (size_t passed = asked_; passed < i; ++passed) {
                Ahead& a = ahead_[passed];
                if (a.state == Ahead::State::Expanded || a.state == Ahead::State::Failed)
                    held_ -= aheadClaims_[passed];
                if (a.state != Ahead::State::Claimed) // a claimed one is dropped when it is done
                    a = Ahead();                      // frees what a refused item left
            }
            passed_ = i;
            asked_ = i + 1;
            ByteViewStream mod(mod_.bytes().data(), mod_.bytes().size());
            for (;;) {
                Ahead& a = ahead_[i];
                if (a.state == Ahead::State::Waiting)
                    a.state = Ahead::State::Left; // nobody has it yet: expanded below, here
                if (a.state != Ahead::State::Claimed)
                    break;
                // The thread is at this name: expand one after it meanwhile.
                if (const size_t next = claimNext(); next != NoName) {
                    lock.unlock();
                    expandClaimed(next, *helper_, mod);
                    lock.lock();
                } else {
                    aheadChanged_.wait(lock);
                }
            }
            Ahead result = std::move(ahead_[i]);
            if (result.state == Ahead::State::Expanded || result.state == Ahead::State::Failed)
                held_ -= aheadClaims_[i];
            lock.unlock();
            aheadChanged_.notify_all(); // room again for the thread
            if (result.state == Ahead::State::Expanded)
                return std::move(result.bytes);
            if (result.state == Ahead::State::Failed)
                std::rethrow_exception(result.error);
        }
    }
    MemoryStream out;
    if (const std::vector<size_t>* named = entriesNamed(name)) {
        for (size_t i : *named)
            compress_.expandListedEntry(mod_, entries_[i], out);
    }
    return out.bytes();
}

} // namespace tr
