#include "patcher/mod_reader.h"

#include "container/coder_frame.h"
#include "container/stream.h"
#include "io/error.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "patcher/patch_messages.h"

namespace tr {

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
            switch (h.Method) {
            case methodNON: length += h.CompressedSize; break;
            case methodRLE:
            case methodLZH:
            case methodLH5: length += h.UncompressedSize; break;
            default: break; // no coder runs for it: nothing comes out
            }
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
    std::vector<uint8_t> bytes = expand(FileListEntry);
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
        aheadThread_.join();
    }
}

void ModReader::expandAhead(std::vector<std::string> names)
{
    if (aheadThread_.joinable())
        return;
    for (std::string& name : names)
        name = toLowerAscii(name);
    aheadNames_ = std::move(names);
    ahead_.assign(aheadNames_.size(), Ahead());
    asked_ = 0;
    passed_ = 0;
    stopAhead_ = false;
    const int32_t key = compress_.Key;
    aheadThread_ = std::thread([this, key] { expandInOrder(key); });
}

void ModReader::expandInOrder(int32_t key)
{
    // A coder of the thread's own, reading the mod's bytes through a view
    // of its own: the reader's stream and component stay the run's.
    ArchiveComponent coder;
    coder.Key = key;
    ByteViewStream mod(mod_.bytes().data(), mod_.bytes().size());
    int64_t taken = 0;
    for (size_t i = 0; i < aheadNames_.size(); ++i) {
        const std::vector<size_t>* named = entriesNamed(aheadNames_[i]);
        bool standard = named != nullptr;
        if (named)
            for (size_t e : *named) {
                const int method = entries_[e].header.Method;
                standard = standard && (method == methodNON || method == methodRLE || method == methodLZH ||
                                        method == methodLH5);
            }
        const int64_t claimed = intactLength(aheadNames_[i]);
        {
            std::lock_guard lock(aheadMutex_);
            if (stopAhead_)
                return;
            if (i < passed_)
                continue; // its item was refused before it was expanded
        }
        Ahead result;
        if (!standard || claimed > AheadEntryBytes || taken + claimed > AheadBytes) {
            result.state = Ahead::State::Left;
        } else {
            taken += claimed;
            try {
                MemoryStream out;
                for (size_t e : *named)
                    coder.expandListedEntry(mod, entries_[e], out);
                result.bytes = out.takeBytes();
                result.state = Ahead::State::Expanded;
            } catch (...) {
                result.error = std::current_exception();
                result.state = Ahead::State::Failed;
            }
        }
        {
            std::lock_guard lock(aheadMutex_);
            ahead_[i] = std::move(result);
        }
        aheadChanged_.notify_all();
    }
}

std::vector<uint8_t> ModReader::expand(std::string_view name)
{
    if (aheadThread_.joinable()) {
        const std::string lower = toLowerAscii(name);
        std::unique_lock lock(aheadMutex_);
        size_t i = asked_;
        while (i < aheadNames_.size() && aheadNames_[i] != lower)
            ++i;
        if (i < aheadNames_.size()) {
            for (size_t passed = asked_; passed < i; ++passed)
                ahead_[passed] = Ahead(); // frees what a refused item left
            passed_ = i;
            asked_ = i + 1;
            aheadChanged_.wait(lock, [&] { return ahead_[i].state != Ahead::State::Waiting; });
            Ahead result = std::move(ahead_[i]);
            lock.unlock();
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
