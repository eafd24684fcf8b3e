// Writing a rebuilt dictionary into its game file
//
// A dictionary that gains or loses bytes no longer fits where it was, so
// the edit that writes it changes the file's layout, and still goes through
// the undo journal as one edit that a kill at any moment leaves either
// untouched or undoable:
//
//   - a loose ".txd" is the dictionary (and whatever lay behind its chunk,
//     kept behind it): its bytes are written from the start and the file
//     takes its new length; a shorter file's cut bytes go into the journal;
//   - an archive entry goes where entry_placement.cpp plans it: from its own
//     first sector when it fits its sectors (the rest of them zeroed), else
//     behind everything else on a sector boundary, its old sectors left as
//     a hole until the archive is compacted. Its row then says where it is
//     and how many sectors it takes.
//
// The row is what makes the new bytes the entry, so it is written last:
// the journal writes every data range, sets the length and syncs the data
// file before it writes a companion range. A first-version archive's row is
// in the ".dir" beside the ".img", a companion file. A version-2 archive's
// row is at the head of the ".img" itself; it is added as a range the
// journal writes after the data (JournaledWrite::addAfterData), behind the
// same sync, rather than as a plain range: plain ranges reach the disk
// together in whatever order the system likes, and a power cut could keep a
// row pointing at sectors whose bytes never arrived. Undo puts the rows back first, then the bytes and the
// length. Only the row's offset and size words are written: its name field
// keeps every byte it had.
//
// Everything the placement was planned from (the directory, the data file's
// length, the entry's bytes the rebuild started from) is read when the edit
// begins and checked again under the edit's lock: another program's write
// in between would make the plan point at the wrong sectors, so the edit is
// refused instead.
#include "edits/dictionary_rewrite.h"

#include "formats/archive_directory.h"
#include "io/error.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "io/text.h"

#include <algorithm>

namespace tr {

namespace fs = std::filesystem;

namespace {

// The refusal of an edit planned from bytes another program changed since.
std::string changed(const fs::path& file, const std::string& what)
{
    return file.string() + " has changed since it was read (" + what + "). Nothing was written.";
}

} // namespace

DictionaryRewrite::DictionaryRewrite(fs::path chosen) : chosen_(std::move(chosen))
{
    dataFile_ = dataFileFor(chosen_);
    if (resourceKindOf(chosen_) == ResourceKind::LooseDictionary) {
        version_ = 0;
        rows_.push_back({0, 0, chosen_.filename().string()});
    } else {
        directory_ = readStoredDirectory(chosen_);
        version_ = directory_.version;
        rows_ = directory_.rows;
    }
    std::error_code ec;
    const auto size = fs::file_size(dataFile_, ec);
    if (ec)
        throwCannotOpen(dataFile_.string());
    dataLength_ = int64_t(size);
}

int DictionaryRewrite::indexOf(const std::string& name) const
{
    for (size_t k = 0; k < rows_.size(); ++k)
        if (equalsNoCase(rows_[k].name, name))
            return int(k);
    throw Error("There is no entry " + name + " in " + chosen_.string());
}

const std::vector<uint8_t>& DictionaryRewrite::entryBytes(int index)
{
    if (index < 0 || size_t(index) >= rows_.size())
        throw Error(chosen_.string() + " holds " + std::to_string(rows_.size()) + " entries; there is none at index " +
                    std::to_string(index));
    auto found = read_.find(index);
    if (found != read_.end())
        return found->second;
    const ReadLock lock(dataFile_);
    File data(dataFile_, File::Mode::Read);
    const int64_t size = data.size();
    int64_t from = 0, to = size;
    if (version_ != 0) {
        from = rows_[size_t(index)].offsetBytes();
        to = rows_[size_t(index)].endBytes();
        if (from > size || to > size)
            throw Error("Entry " + rows_[size_t(index)].name + " runs past the end of " + dataFile_.string());
    }
    std::vector<uint8_t> bytes(size_t(to - from));
    data.readAt(from, bytes.data(), bytes.size());
    return read_.emplace(index, std::move(bytes)).first->second;
}

void DictionaryRewrite::replace(int index, DictionaryBytes newDictionary)
{
    entryBytes(index);
    for (auto& [queuedIndex, bytes] : queued_)
        if (queuedIndex == index) {
            bytes = std::move(newDictionary);
            return;
        }
    queued_.emplace_back(index, std::move(newDictionary));
}

std::vector<DictionaryPlaced> DictionaryRewrite::addTo(JournaledWrite& write)
{
    std::vector<DictionaryPlaced> placed;
    if (queued_.empty())
        return placed;
    if (version_ == 0) {
        const auto& [index, bytes] = queued_.back();
        const std::vector<uint8_t>& old = read_.at(index);
        std::vector<uint8_t> whole = bytes;
        const int64_t end = splitDictionary(old).end;
        whole.insert(whole.end(), old.begin() + long(end), old.end());
        const int64_t length = int64_t(whole.size());
        write.add(0, std::move(whole), rows_[0].name);
        write.setLength(length);
        placed.push_back({0, rows_[0].name, Placement::InPlace, int64_t(old.size()), int64_t(bytes.size()), {}});
        return placed;
    }

    std::vector<DirectoryRow> rows = rows_;
    int64_t length = dataLength_;
    for (const auto& [index, bytes] : queued_) {
        const EntryPlacementPlan plan = planEntryPlacement(rows, length, index, int64_t(bytes.size()));
        const std::string& name = rows[size_t(index)].name;
        // The zeros that fill the sectors around the bytes join them in one
        // range, so the journal and the history see one piece per dictionary.
        int64_t from = plan.writeAt, to = plan.writeAt + int64_t(bytes.size());
        for (const ZeroRange& zeros : plan.zeroRanges) {
            from = std::min(from, zeros.offset);
            to = std::max(to, zeros.offset + zeros.length);
        }
        std::vector<uint8_t> piece(size_t(to - from), 0);
        std::copy(bytes.begin(), bytes.end(), piece.begin() + (plan.writeAt - from));
        write.add(from, std::move(piece), name);
        const DirectoryRow& was = rows[size_t(index)];
        placed.push_back({index, name, plan.placement, was.endBytes() - was.offsetBytes(), int64_t(bytes.size()),
                          plan.row});
        rows[size_t(index)] = plan.row;
        length = plan.dataFileLength;
    }
    write.setLength(length);

    addChangedRows(write, directory_, rows);
    return placed;
}

void DictionaryRewrite::check(File& data) const
{
    if (data.size() != dataLength_)
        throw Error(changed(dataFile_, "its length"));
    if (version_ != 0 && directoryBytesNow(directory_) != directory_.bytes)
        throw Error(changed(chosen_, "its directory"));
    std::vector<uint8_t> now;
    for (const auto& [index, bytes] : queued_) {
        const std::vector<uint8_t>& old = read_.at(index);
        now.resize(old.size());
        data.readAt(version_ == 0 ? 0 : rows_[size_t(index)].offsetBytes(), now.data(), now.size());
        if (now != old)
            throw Error(changed(dataFile_, "entry " + rows_[size_t(index)].name));
    }
}

std::vector<DictionaryPlaced> DictionaryRewrite::commit(const std::string& label)
{
    JournaledWrite write(dataFile_, label);
    std::vector<DictionaryPlaced> placed = addTo(write);
    write.checkFirst([this](File& data) { check(data); });
    const CommitResult result = write.commit();
    if (!result.failure.empty())
        throw Error(result.failure);
    return placed;
}

} // namespace tr
