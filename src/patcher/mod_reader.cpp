/*
 * Expands the entries of a mod held whole in memory, either one name at a time on the calling
 * thread or ahead of need on several. The constructor lists the entries and indexes them by
 * lower-cased name; later calls only read that index, which lets worker threads share it. Claimed
 * lengths are held against limits before anything is expanded. Both ways end in expandWith and
 * differ in the coder and stream they pass. An OrderedExpansion refers to its reader, which must
 * outlive it.
 */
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
    // A name held more than once counts with all its entries, as expand() joins them: a stored one
    // of 100 bytes and an LZH one of 300 uncompressed give 400.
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

bool ModReader::expandsAnywhere(std::string_view name) const
{
    const std::vector<size_t>* named = entriesNamed(name);
    // A name without entries counts as true: expanding it uses no coder and gives empty bytes, so
    // a worker can do it as well.
    return !named || std::all_of(named->begin(), named->end(),
                                 [&](size_t e) { return standardMethod(entries_[e].header.Method); });
}

std::vector<uint8_t> ModReader::expand(std::string_view name) { return expandWith(compress_, mod_, name, false); }

std::vector<uint8_t> ModReader::expandWith(ArchiveComponent& coder, Stream& mod, std::string_view name,
                                           bool roomForClaim) const
{
    const int64_t claimed = intactLength(name);
    // The limit applies to the sum over the name's entries, so two that would each pass alone can
    // be refused together.
    if (claimed > LargestTextureRecord && !equalsNoCase(name, FileListEntry) && !equalsNoCase(name, ChecksumsEntry))
        throw Error("The mod's entry " + std::string(name) + " claims " + std::to_string(claimed) +
                    " bytes, more than any texture record holds");
    MemoryStream out;
    if (const std::vector<size_t>* named = entriesNamed(name)) {
        if (roomForClaim)
            out.reserve(size_t(claimed)); // what intact data give, at once
        for (size_t i : *named)
            coder.expandListedEntry(mod, entries_[i], out);
    }
    return out.takeBytes();
}

OrderedExpansion::OrderedExpansion(ModReader& mod, std::vector<std::string> names, Check check, int threads,
                                   int64_t backlogBytes)
    : mod_(mod), names_(std::move(names)), check_(std::move(check)), expanded_(names_.size()),
      anywhere_(names_.size(), 0)
{
    for (size_t i = 0; i < names_.size(); ++i)
        anywhere_[i] = mod_.expandsAnywhere(names_[i]) ? 1 : 0;
    const int count = OrderedWork::threadsFor(threads, names_.size());
    const std::vector<uint8_t>& bytes = mod_.mod_.bytes();
    for (int t = 0; t < count; ++t) {
        // Each worker gets its own coder and its own read position over the reader's single
        // buffer, so threads never move one another's place in the mod.
        workers_.push_back(std::make_unique<Worker>(Worker{ArchiveComponent(), ByteViewStream(bytes.data(), bytes.size())}));
        workers_.back()->coder.Key = mod_.compress_.Key;
    }
    OrderedWork::Plan plan;
    plan.items = names_.size();
    plan.threads = count;
    plan.backlog = backlogBytes;
    // A custom entry waits with nothing expanded; a claim past any texture
    // record is refused before a byte is.
    plan.weight = [this](size_t i) {
        // Capped because expandWith refuses a larger claim without expanding it; counted in full,
        // such an entry would fill the backlog with bytes that never come to exist.
        return anywhere_[i] ? std::min(mod_.intactLength(names_[i]), LargestTextureRecord) : int64_t(0);
    };
    plan.produce = [this](size_t i, int worker) {
        if (!anywhere_[i])
            return;
        Worker& w = *workers_[size_t(worker)];
        // An item writes only its own slot, and expanded_ got its full size in the constructor, so
        // workers need no lock between them here.
        expanded_[i] = mod_.expandWith(w.coder, w.mod, names_[i], true);
        if (check_)
            check_(i, expanded_[i]);
    };
    // Started last, since the plan's functions use workers_ and anywhere_, which must be complete
    // by then.
    work_.emplace(std::move(plan));
}

OrderedExpansion::~OrderedExpansion() = default;

std::vector<uint8_t> OrderedExpansion::next()
{
    // Indexes the per-name arrays directly, so next() may be called at most once for each name.
    const size_t i = taken_++;
    work_->take(i);
    if (anywhere_[i])
        return std::move(expanded_[i]);
    // The reader's own component and stream are used here, so nothing else may expand through the
    // reader at the same moment.
    std::vector<uint8_t> bytes = mod_.expand(names_[i]);
    if (check_)
        check_(i, bytes);
    return bytes;
}

} // namespace tr
