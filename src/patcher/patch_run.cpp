#include "patcher/patch_run.h"

#include "container/mod_package.h"
#include "formats/archive_directory.h"
#include "formats/dictionary_rebuild.h"
#include "formats/texture_dictionary.h"
#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "patcher/mod_file_list.h"
#include "patcher/patch_list.h"
#include "patcher/patch_messages.h"
#include "patcher/resized_record.h"
#include "patcher/target_location.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

namespace tr {

namespace fs = std::filesystem;

namespace {

// Why the mod's record may not replace the target's, or empty: it must
// describe itself soundly as the same texture, of the same kind and size,
// level for level, and be as long as its own sizes say.
std::string recordMismatch(const TextureRecord& target, const TextureRecord& offered)
{
    if (!offered.sound())
        return "its record is damaged (" + offered.damage + ")";
    if (!equalsNoCase(offered.name, target.name))
        return "its record is named " + escapedCell(offered.name) + ", the target's " + escapedCell(target.name);
    if (offered.platform != target.platform || offered.typeWord != target.typeWord ||
        offered.rasterFormat != target.rasterFormat)
        return "its record is of another kind (" + kindTextOf(offered) + ", the target " + kindTextOf(target) + ")";
    if (offered.width != target.width || offered.height != target.height)
        return "its record is " + std::to_string(offered.width) + "x" + std::to_string(offered.height) +
               ", the target " + std::to_string(target.width) + "x" + std::to_string(target.height);
    if (offered.levels.size() != target.levels.size())
        return "its record has " + std::to_string(offered.levels.size()) + " levels, the target " +
               std::to_string(target.levels.size());
    for (size_t i = 0; i < target.levels.size(); ++i)
        if (offered.levels[i].size != target.levels[i].size)
            return "the size word of its level " + std::to_string(i) + " is " + std::to_string(offered.levels[i].size) +
                   ", the target's " + std::to_string(target.levels[i].size);
    if (offered.sizeBytes() != target.sizeBytes())
        return "its record's sizes add up to " + std::to_string(offered.sizeBytes()) + " bytes, the target's to " +
               std::to_string(target.sizeBytes());
    return {};
}

std::string decimal(int64_t n) { return std::to_string(n); }

// Bytes of expanded entries that keep a thread busy for about as long as
// starting it costs and more: a mod of a few megabytes is done by a couple
// of threads behind the index as soon as by a dozen, whose start-up and
// stacks cost the run more than they win.
constexpr int64_t ExpandedPerThread = int64_t(1) << 20;

std::string hex(uint32_t n)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(n));
    return text;
}

// Restores the run's end state however it ends: an error that leaves the
// run early still closes the target and leaves no mod file open.
template <class Step>
class OnExit {
public:
    explicit OnExit(Step step) : step_(std::move(step)) {}
    ~OnExit() { step_(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    Step step_;
};

// Lines to a held log, the progress bar's moves straight to the window.
class LinesHeld : public PatchReporter {
public:
    LinesHeld(HeldLog& lines, PatchReporter& bar) : lines_(lines), bar_(bar) {}
    void logLine(const std::string& line) override { lines_.logLine(line); }
    void appendToLastLine(const std::string& text) override { lines_.appendToLastLine(text); }
    void setProgressRange(int maximum) override { bar_.setProgressRange(maximum); }
    void setProgressPosition(int position) override { bar_.setProgressPosition(position); }

private:
    HeldLog& lines_;
    PatchReporter& bar_;
};

} // namespace

// Why the mod's record, as a chunk, cannot stand where the target's does,
// or empty. Its chunk header decides where the walk of the dictionary goes
// on behind it: a record of another chunk type, or of a chunk size one byte
// off, would leave the records behind it unreadable.
std::string Patcher::chunkMismatch(const ItemTarget& target, const std::vector<uint8_t>& written,
                                   const TextureRecord& offered)
{
    const uint32_t targetType = getU32(target.record.data() + TextureHeader::ChunkTypeOffset);
    const uint32_t offeredType = getU32(written.data() + TextureHeader::ChunkTypeOffset);
    if (offeredType != targetType)
        return targetType == ChunkTextureNative
                   ? "its chunk is of type " + hex(offeredType) + ", not a texture's (" + hex(ChunkTextureNative) + ")"
                   : "its chunk is of type " + hex(offeredType) + ", the target's " + hex(targetType);
    const uint32_t targetSize = getU32(target.record.data() + TextureHeader::ChunkSizeOffset);
    const uint32_t offeredSize = getU32(written.data() + TextureHeader::ChunkSizeOffset);
    if (offeredSize != targetSize)
        return "its chunk size is " + decimal(offeredSize) + " bytes, the target's " + decimal(targetSize);
    if (offered.next != target.described.next)
        return "its record ends at byte " + decimal(offered.next) + ", the target's at " +
               decimal(target.described.next);
    return {};
}

fs::path searchFolderOf(const fs::path& mod) { return mod.parent_path(); }

Patcher::Patcher() : patchList_(makePatchList())
{
    // The component's settings as the window sets them when it is made.
    compress_.Key = 0;
}

void Patcher::closeTarget(PatchReporter& reporter)
{
    std::vector<bool> written;
    std::string failure;
    if (target_) {
        // Taken out first: whatever finish() does, this target is done.
        TargetWriter target = std::move(*target_);
        target_.reset();
        const bool rewriting = target.rewriting();
        try {
            written = target.finish();
            if (rewriting && !written.empty())
                held_.resolveDeferred(written.size() - 1);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    index_.releaseData();
    targetLock_.reset();
    writtenAt_.clear();
    resizedAt_.clear();
    view_ = DictionaryView();
    // Only now, with the game's file let go: a reader of the log that stops
    // reading (a full pipe) must not keep the file locked.
    written_ += held_.release(reporter, written, PatchMessage::WrittenOk);
    if (!failure.empty())
        reporter.logLine(FillPlaceholders(PatchMessage::ErrorWriting, {dataFileShown_, failure}));
}

bool Patcher::readFileList(const fs::path& mod, PatchReporter& reporter)
{
    try {
        mod_.emplace(compress_, mod);
        const std::vector<ModFileRecord> records = readCheckedFileList(*mod_);
        checksums_ = readChecksums(*mod_, records);
        fillPatchList(patchList_, records);
    } catch (const std::exception& error) {
        mod_.reset();
        patchList_.clear();
        reporter.logLine(PatchMessage::ErrorOpeningMod);
        reporter.logLine(error.what());
        return false;
    }
    return true;
}

PatchOutcome Patcher::applyMod(const fs::path& mod, const fs::path& searchFolder, PatchReporter& reporter)
{
    closeTarget(reporter);
    patchList_.clear();
    PatchOutcome outcome;
    label_ = mod.filename().string();
    written_ = 0;
    inPlace_ = 0;
    missing_.clear();
    const OnExit leave([&] {
        // An error that ends the run early: what was checked by then is
        // still written (and journaled), and its lines are shown.
        if (wholeModCheck_.valid())
            wholeModCheck_.wait(); // it reads the mod
        try {
            closeTarget(reporter);
        } catch (...) {
        }
        target_.reset();
        held_ = HeldLog();
        index_.releaseData();
        mod_.reset();
        expanded_.clear();
        expandedFirst_.clear();
    });
    if (!readFileList(mod, reporter))
        return outcome;
    outcome.modRead = true;
    // The whole mod is checked on a thread of its own while this one
    // indexes the first target, and waited for before the first item.
    std::vector<PatchItem> items;
    for (int row = 0; row < patchList_.count(); ++row)
        items.push_back(patchItemAt(patchList_, row));
    expanded_.assign(items.size(), {});
    expandedFirst_.assign(items.size(), false);
    wholeModCheck_ = std::async(std::launch::async, [this, items = std::move(items)] { return expandWholeMod(items); });
    const auto modIsWhole = [&] {
        if (!wholeModCheck_.valid())
            return true;
        const std::string damage = wholeModCheck_.get();
        if (damage.empty())
            return true;
        // Nothing of the open target was written yet: it is let go as it is,
        // and what its indexing said comes out once its lock is.
        target_.reset();
        targetLock_.reset();
        index_.releaseData();
        held_.release(reporter, {}, PatchMessage::WrittenOk);
        reporter.logLine(PatchMessage::ErrorOpeningMod);
        reporter.logLine(damage);
        outcome.modRead = false;
        return false;
    };

    std::string previous;
    reporter.logLine(PatchMessage::LetsStart);
    patchList_.first();
    outcome.items = patchList_.count();
    reporter.setProgressRange(outcome.items);
    for (int row = 0; row < patchList_.count(); ++row) {
        const std::string imgName = patchList_.text(row, PatchField::IMGName);
        if (imgName != previous) {
            previous = imgName;
            startTarget(imgName, searchFolder, reporter);
            if (!modIsWhole())
                return outcome;
            if (!target_) {
                // "Cannot find" or "Error parsing" said why; a check still
                // gives the item its line.
                if (checkOnly_)
                    reportSkip(row, {});
                continue;
            }
            held_.setProgressRange(outcome.items);
        }
        applyItem(row, reporter);
    }
    closeTarget(reporter);
    outcome.written = written_;
    outcome.inPlace = inPlace_;
    outcome.missingTargets = missing_;
    reporter.setProgressPosition(0);
    return outcome;
}

// A mod is taken whole or not at all: every entry is expanded, and its
// checksum checked, before the first item, so a mod cut short in its
// download writes nothing instead of the textures before the cut. Runs on
// a thread of its own; the patch list is read only through the copy made
// here, before the run goes on.
std::string Patcher::expandWholeMod(const std::vector<PatchItem>& items)
{
    // Entries claiming more than any record are left to their items, which
    // refuse them unexpanded.
    std::vector<size_t> rows;
    std::vector<std::string> names;
    for (size_t row = 0; row < items.size(); ++row)
        if (mod_->intactLength(items[row].arcName) <= LargestEntryCheckedFirst) {
            rows.push_back(row);
            names.push_back(items[row].arcName);
        }
    // Each entry is expanded and held against its checksum on whichever
    // thread gets to it; this one takes them in order. The processor that
    // indexes the targets meanwhile is left to it.
    const int machine = int(std::max(1u, std::thread::hardware_concurrency()));
    int64_t claimed = 0;
    for (const std::string& name : names)
        claimed += mod_->intactLength(name);
    const int threads = int(std::clamp<int64_t>(claimed / ExpandedPerThread, 1, std::max(1, machine - 1)));
    OrderedExpansion expansion(
        *mod_, names,
        [&](size_t i, const std::vector<uint8_t>& bytes) {
            const auto noted = checksums_.find(toLowerAscii(names[i]));
            if (noted != checksums_.end() && noted->second != crc32Of(bytes.data(), bytes.size()))
                throw Error(PatchMessage::EntryChecksum);
        },
        threads);
    int64_t kept = 0;
    for (const size_t row : rows) {
        try {
            expanded_[row] = expansion.next();
        } catch (const std::exception& error) {
            return FillPlaceholders(PatchMessage::EntryDamaged,
                                    {items[row].arcName, items[row].txdName, items[row].imageName, error.what()});
        }
        kept += int64_t(expanded_[row].size());
        if (kept > LargestKeptAfterCheck)
            std::vector<uint8_t>().swap(expanded_[row]);
        else
            expandedFirst_[row] = true;
    }
    return {};
}

void Patcher::skipItem(PatchReporter& log, int row, const std::string& line, int64_t offset)
{
    log.logLine(line);
    if (checkOnly_)
        reportSkip(row, line, offset);
}

void Patcher::reportSkip(int row, const std::string& line, int64_t offset)
{
    ItemVerdict verdict;
    verdict.dictionary = patchList_.text(row, PatchField::TXDName);
    verdict.texture = patchList_.text(row, PatchField::ImageName);
    verdict.kind = ItemVerdict::Kind::Skipped;
    if (target_) {
        verdict.dataFile = target_->path();
        verdict.offset = offset;
        // The log line's own words, without its arrow.
        std::string_view why(line);
        if (why.starts_with("--> Skipping"))
            why.remove_prefix(std::string_view("--> Skipping").size());
        while (!why.empty() && (why.front() == ' ' || why.front() == ':'))
            why.remove_prefix(1);
        verdict.reason = std::string(why);
    } else {
        verdict.reason = targetProblem_;
    }
    checkOnly_(verdict);
}

// Every item of the target (also those of another spelling's turn, which
// costs nothing in results) can only reach these dictionaries; a game's
// archive holds thousands more that no look-up of this mod touches.
NamedDictionaries Patcher::dictionariesNamedFor(const std::string& imgName) const
{
    NamedDictionaries named;
    for (int row = 0; row < patchList_.count(); ++row)
        if (patchList_.text(row, PatchField::IMGName) == imgName)
            named.addLookup(patchList_.text(row, PatchField::TXDName), patchList_.text(row, PatchField::ImageName));
    return named;
}

void Patcher::startTarget(const std::string& imgName, const fs::path& searchFolder, PatchReporter& reporter)
{
    const TargetLocation where = locateTarget(searchFolder, imgName);
    // The same data file under another spelling of its name goes on with
    // the open target's edit; any other target first finishes it.
    std::error_code ec;
    const bool sameData =
        target_ && !where.refused && fs::equivalent(dataFileFor(where.path), target_->path(), ec);
    if (!sameData)
        closeTarget(reporter);
    // Lines are held from here on, also without an open target: a target's
    // lines come out once its lock is let go. The bar still moves while it
    // indexes, unless an open target's run holds it back too.
    LinesHeld linesHeld(held_, reporter);
    PatchReporter& log = target_ ? static_cast<PatchReporter&>(held_) : linesHeld;
    const auto drop = [&](const std::string& line) {
        log.logLine(line);
        targetProblem_ = line;
        closeTarget(reporter);
    };
    const auto missing = [&] {
        if (std::find(missing_.begin(), missing_.end(), imgName) == missing_.end())
            missing_.push_back(imgName);
        return drop(FillPlaceholders(PatchMessage::CannotFind, {escapedCell(toLowerAscii(where.shown))}));
    };
    targetShown_ = where.shown;
    if (where.refused)
        return missing();
    try {
        // Only proves that the file is there and its data file may be
        // written (the .dir of an archive is only read).
        File probe(where.path, File::Mode::Read);
    } catch (const Error&) {
        return missing();
    }
    std::error_code absent;
    if (fs::exists(dataFileFor(where.path), absent)) { // a missing one is indexing's error
        try {
            File dataProbe(dataFileFor(where.path), File::Mode::ReadWrite);
        } catch (const Error&) {
            // There, but not to be written: "Cannot find" would send the
            // user looking for a file they can see.
            const fs::path shownData = fs::path(where.shown).parent_path() / dataFileFor(where.path).filename();
            return drop(FillPlaceholders(PatchMessage::ReadOnly, {escapedCell(shownData.string())}));
        }
    }
    if (!target_ && fs::exists(dataFileFor(where.path), ec)) {
        try {
            targetLock_ = std::make_unique<EditLock>(dataFileFor(where.path));
        } catch (const FileBusyError& busy) {
            return drop(busy.what());
        }
    }
    log.logLine(PatchMessage::Indexing + escapedCell(toLowerAscii(where.shown)));
    try {
        index_.IndexDirectory(where.path);
        index_.IndexTextures(log, dictionariesNamedFor(imgName));
    } catch (const std::exception&) {
        return drop(FillPlaceholders(PatchMessage::ErrorParsing, {escapedCell(where.shown)}));
    }
    const int textures = index_.TextureIndex().count();
    log.logLine(PatchMessage::Parsed + decimal(textures) +
                (textures == 1 ? PatchMessage::TextureSingular : PatchMessage::TexturePlural));
    indexedChosen_ = where.path;
    if (target_) {
        target_->rebind(index_.dataSize());
        return;
    }
    dataFileShown_ = (fs::path(where.shown).parent_path() / index_.dataFile().filename()).string();
    targetChosen_ = where.path;
    // Not caught: a data file that indexing could read but that cannot be
    // written ends the run with the file layer's message.
    target_.emplace(index_.dataFile(), index_.dataSize(), label_, journaling_);
}

void Patcher::applyItem(int row, PatchReporter& reporter)
{
    const std::string& txdName = patchList_.text(row, PatchField::TXDName);
    const std::string& imageName = patchList_.text(row, PatchField::ImageName);
    const std::string& arcName = patchList_.text(row, PatchField::ArcName);
    if (!target_)
        return skipItem(reporter, row,
                        FillPlaceholders(PatchMessage::SkippingNoTarget,
                                         {escapedCell(toLowerAscii(txdName)), escapedCell(toLowerAscii(imageName))}));
    HeldLog& log = held_; // the target's writes come when it ends
    const std::optional<int> found = index_.findKombi(txdName, imageName);
    if (!found) {
        skipItem(log, row, FillPlaceholders(PatchMessage::SkippingNotFound, {escapedCell(txdName), escapedCell(imageName)}));
        log.setProgressPosition(row + 1);
        return;
    }
    std::optional<ItemTarget> target = readItemTarget(*found);
    if (!target)
        return skipItem(log, row, FillPlaceholders(PatchMessage::ErrorParsing, {escapedCell(targetShown_)}),
                        index_.TextureIndex().integer(*found, TextureField::FPos));
    if (toLowerAscii(target->nameRead) != toLowerAscii(imageName))
        return skipItem(log, row,
                        FillPlaceholders(PatchMessage::SkippingNames,
                                         {escapedCell(toLowerAscii(target->nameRead)), escapedCell(imageName)}),
                        target->fpos);
    bool checkedFirst = false;
    std::optional<std::vector<uint8_t>> bytes = modBytesFor(row, *target, arcName, imageName, checkedFirst);
    if (!bytes)
        return;
    if (allowResize_ && (target->rewritten || changesShape(*target, *bytes))) {
        resizeItem(row, *target, *bytes, txdName, imageName, arcName);
        log.setProgressPosition(row + 1);
        return;
    }
    if (!offeredFits(row, *target, *bytes, checkedFirst, txdName, imageName, arcName))
        return;

    // A texture that already holds the mod's bytes (the mod applied again)
    // is neither journaled nor written, once the commit has seen it so; its
    // line says so instead of announcing a write.
    const std::vector<uint8_t>& record = target->record;
    const bool inPlace =
        record.size() >= bytes->size() && std::equal(bytes->begin(), bytes->end(), record.begin());
    if (checkOnly_) {
        checkOnly_({txdName, imageName, inPlace ? ItemVerdict::Kind::InPlace : ItemVerdict::Kind::WouldChange, {},
                    target_->path(), target->fpos, int64_t(bytes->size())});
        log.setProgressPosition(row + 1);
        return;
    }
    inPlace_ += inPlace ? 1 : 0;
    log.logLine(FillPlaceholders(inPlace ? PatchMessage::AlreadyInPlace : PatchMessage::Injecting,
                                 {escapedCell(toLowerAscii(txdName)), escapedCell(toLowerAscii(target->nameRead))}));
    try {
        const size_t write = target_->writeAt(target->fpos, std::move(*bytes), target->nameRead, inPlace);
        writtenAt_.insert(target->fpos);
        log.writeOutcome(write,
                         FillPlaceholders(PatchMessage::ErrorWriting,
                                          {dataFileShown_, std::string(WriteFailedError().what())}),
                         inPlace);
    } catch (const Error& error) {
        log.logLine(FillPlaceholders(PatchMessage::ErrorWriting, {dataFileShown_, std::string(error.what())}));
    }
    log.setProgressPosition(row + 1);
}

// The record as it is now: its header (as earlier items of the run leave
// it), and its layout, from which the length the mod's bytes must have
// follows: every level of every kind, inside the dictionary's entry.
// Earlier writes of the run passed the same layout check, so the file's
// bytes as indexed describe the same layout. The record's bytes are read
// once, from where it begins to where the index's walk went on behind it,
// and described from offset 0.
std::optional<Patcher::ItemTarget> Patcher::readItemTarget(int textureRow)
{
    ItemTarget t;
    t.row = textureRow;
    t.fpos = index_.TextureIndex().integer(textureRow, TextureField::FPos);
    t.dictionary = index_.dictionaryOf(textureRow).pos - 1;
    t.rewritten = target_->rewritten(t.dictionary);
    uint8_t header[TextureHeader::Size];
    try {
        if (t.rewritten) {
            // A dictionary an earlier item of the run wrote anew: the record
            // is the one of those bytes, at its place among their records.
            const DictionaryParts parts = splitDictionary(*t.rewritten);
            t.recordIndex = index_.TextureIndex().integer(textureRow, TextureField::Pos) - 1;
            if (t.recordIndex < 0 || size_t(t.recordIndex) >= parts.records.size())
                return std::nullopt;
            const DictionaryRecordSpan& span = parts.records[size_t(t.recordIndex)];
            t.record.assign(t.rewritten->begin() + span.begin, t.rewritten->begin() + span.end);
        } else {
            t.record.resize(size_t(index_.recordEnd(textureRow) - t.fpos));
            index_.readData(t.fpos, t.record.data(), t.record.size());
        }
        // The header as the run's earlier writes leave it: the file's bytes
        // just read, with the queued writes laid over them.
        if (t.record.size() >= sizeof header) {
            std::memcpy(header, t.record.data(), sizeof header);
            if (!t.rewritten)
                target_->overlay(t.fpos, header, sizeof header);
        } else {
            target_->readAt(t.fpos, header, sizeof header);
        }
        t.described = describeTextureRecord(std::span<const uint8_t>(t.record), 0, int64_t(t.record.size()));
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!t.described.sound())
        return std::nullopt;
    const char* nameField = reinterpret_cast<const char*>(header + TextureHeader::NameOffset);
    t.nameRead.assign(nameField, strnlen(nameField, TextureHeader::NameSize));
    return t;
}

// The mod's bytes of an item, or nothing when they cannot be the record's
// (the reason logged): a claim longer than the record is refused
// unexpanded, so a small mod cannot make the run allocate gigabytes.
std::optional<std::vector<uint8_t>> Patcher::modBytesFor(int row, const ItemTarget& target, const std::string& arcName,
                                                         const std::string& imageName, bool& checkedFirst)
{
    const int64_t expected = target.described.sizeBytes();
    const auto skip = [&](const std::string& line) {
        skipItem(held_, row, line, target.fpos);
        return std::nullopt;
    };
    const int64_t intact = mod_->intactLength(arcName);
    // Longer than the record even when intact (or, letting textures change
    // size, than any texture can be): refused unexpanded.
    if (intact > (allowResize_ ? LargestResizedRecord : expected))
        return skip(FillPlaceholders(PatchMessage::SkippingSizes, {decimal(expected), decimal(intact)}));
    std::vector<uint8_t> bytes;
    checkedFirst = expandedFirst_.at(size_t(row)); // its checksum too
    if (checkedFirst) {
        bytes = std::move(expanded_[size_t(row)]);
        expandedFirst_[size_t(row)] = false;
    } else {
        try {
            bytes = mod_->expand(arcName);
        } catch (const std::exception&) {
            return skip(FillPlaceholders(PatchMessage::SkippingCompression, {escapedCell(imageName)}));
        }
    }
    if (int64_t(bytes.size()) != expected && !allowResize_)
        return skip(FillPlaceholders(PatchMessage::SkippingSizes, {decimal(expected), decimal(int64_t(bytes.size()))}));
    return bytes;
}

// Whether the mod's bytes may stand where the target's record is: the same
// texture as a whole chunk, bytes the mod's checksum vouches for, no other
// bytes for a texture an earlier item of the mod gave, and a dictionary
// that still walks whole with them. The reason is logged when not.
bool Patcher::offeredFits(int row, const ItemTarget& target, const std::vector<uint8_t>& bytes, bool checkedFirst,
                          const std::string& txdName, const std::string& imageName, const std::string& arcName)
{
    const auto skip = [&](const std::string& line) {
        skipItem(held_, row, line, target.fpos);
        return false;
    };
    // A mod carries a record up to the end of its last level; the record's
    // own chunk goes on over the target's extension chunk, which stays. The
    // record is judged as it will stand once written: the mod's bytes
    // followed by that tail.
    const int64_t expected = int64_t(bytes.size());
    const std::vector<uint8_t>& record = target.record;
    std::vector<uint8_t> written(bytes);
    if (target.described.next > expected && target.described.next <= int64_t(record.size()))
        written.insert(written.end(), record.begin() + expected, record.begin() + target.described.next);
    const TextureRecord offered = describeTextureRecord(std::span<const uint8_t>(written), 0, int64_t(written.size()));
    std::string why = recordMismatch(target.described, offered);
    if (why.empty())
        why = chunkMismatch(target, written, offered);
    if (!why.empty())
        return skip(FillPlaceholders(PatchMessage::SkippingRecord, {escapedCell(imageName), why}));
    const auto noted = checksums_.find(toLowerAscii(arcName));
    if (!checkedFirst && noted != checksums_.end() && noted->second != crc32Of(bytes.data(), bytes.size()))
        return skip(FillPlaceholders(PatchMessage::SkippingChecksum, {escapedCell(imageName)}));
    if (writtenAt_.contains(target.fpos)) {
        // Only the second would stand, though both would log "OK!".
        std::vector<uint8_t> first(bytes.size());
        target_->readAt(target.fpos, first.data(), first.size());
        if (first != bytes)
            return skip(FillPlaceholders(PatchMessage::SkippingNamedTwice,
                                         {escapedCell(toLowerAscii(txdName)), escapedCell(toLowerAscii(target.nameRead))}));
    }
    if (const std::string broken = dictionaryBreak(target, bytes); !broken.empty())
        return skip(FillPlaceholders(PatchMessage::SkippingRecord,
                                     {escapedCell(imageName), "written over its dictionary it would leave " + broken}));
    return true;
}

// Why the dictionary of the target's record would no longer walk as it
// does with bytes laid over the record (on top of the run's earlier
// writes), or empty: every record must still be found where it was, and
// none that was sound may turn damaged. The walk reads only headers and
// size words, so it costs little beside the copy, which is kept for the
// dictionary's next item.
std::string Patcher::dictionaryBreak(const ItemTarget& target, const std::vector<uint8_t>& bytes)
{
    const ResourceEntry& dictionary = index_.dictionaryOf(target.row);
    if (view_.fpos != dictionary.fpos) {
        view_ = DictionaryView();
        const int64_t end = std::min(index_.dataSize(), dictionary.fpos + dictionary.size);
        view_.bytes.resize(size_t(std::max<int64_t>(0, end - dictionary.fpos)));
        index_.readData(dictionary.fpos, view_.bytes.data(), view_.bytes.size());
        target_->overlay(dictionary.fpos, view_.bytes.data(), view_.bytes.size());
        try {
            view_.rows = walkRows(view_.bytes, dictionary.name);
        } catch (const Error& error) {
            view_ = DictionaryView();
            return std::string("a dictionary that cannot be read (") + error.what() + ")";
        }
        view_.fpos = dictionary.fpos;
    }
    const size_t at = size_t(target.fpos - dictionary.fpos);
    if (at + bytes.size() > view_.bytes.size())
        return "a record reaching past its entry";
    std::vector<uint8_t> before(view_.bytes.begin() + int64_t(at), view_.bytes.begin() + int64_t(at + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), view_.bytes.begin() + int64_t(at));
    std::string why;
    std::vector<WalkedRow> after;
    try {
        after = walkRows(view_.bytes, dictionary.name);
    } catch (const Error& error) {
        why = std::string("a dictionary that cannot be read (") + error.what() + ")";
    }
    if (why.empty() && after.size() != view_.rows.size())
        why = "a dictionary of " + std::to_string(after.size()) + " textures where " +
              std::to_string(view_.rows.size()) + " were";
    for (size_t k = 0; why.empty() && k < after.size(); ++k) {
        if (after[k].fpos != view_.rows[k].fpos)
            why = "its texture " + std::to_string(k + 1) + " at another place";
        else if (view_.rows[k].sound && !after[k].sound)
            why = "its texture " + std::to_string(k + 1) + " damaged";
    }
    if (!why.empty()) {
        std::copy(before.begin(), before.end(), view_.bytes.begin() + int64_t(at));
        return why;
    }
    view_.rows = std::move(after);
    return {};
}

// Whether the mod's record is of another length, kind, size or level count
// than the target's, or otherwise would not stand where it is as it is.
bool Patcher::changesShape(const ItemTarget& target, const std::vector<uint8_t>& bytes)
{
    const int64_t expected = target.described.sizeBytes();
    if (int64_t(bytes.size()) != expected)
        return true;
    std::vector<uint8_t> written(bytes);
    if (target.described.next > expected && target.described.next <= int64_t(target.record.size()))
        written.insert(written.end(), target.record.begin() + expected, target.record.begin() + target.described.next);
    const TextureRecord offered = describeTextureRecord(std::span<const uint8_t>(written), 0, int64_t(written.size()));
    return !recordMismatch(target.described, offered).empty() || !chunkMismatch(target, written, offered).empty();
}

// A record of another shape (or any record of a dictionary already written
// anew) replaces the target's in its dictionary, which is written anew
// when the target ends (TargetWriter::rewriteDictionary): from the bytes on
// disk with the run's in-place writes laid over them, or from the bytes an
// earlier item of the run made. The reason is logged when it may not.
void Patcher::resizeItem(int row, const ItemTarget& target, const std::vector<uint8_t>& bytes,
                         const std::string& txdName, const std::string& imageName, const std::string& arcName)
{
    ResizedRecord resized = resizedRecordFor(target.record, target.described, bytes);
    if (!resized.refusal.empty())
        return skipItem(held_, row, FillPlaceholders(PatchMessage::SkippingRecord, {escapedCell(imageName), resized.refusal}),
                        target.fpos);
    const auto noted = checksums_.find(toLowerAscii(arcName));
    if (noted != checksums_.end() && noted->second != crc32Of(bytes.data(), bytes.size()))
        return skipItem(held_, row, FillPlaceholders(PatchMessage::SkippingChecksum, {escapedCell(imageName)}),
                        target.fpos);
    const ResourceEntry& entry = index_.dictionaryOf(target.row);
    // A dictionary is written anew by its place in the directory it was
    // first read through; the same data file reached through another
    // directory (San Andreas' .img named beside a .dir of it) counts its
    // entries otherwise.
    std::error_code ec;
    if (!fs::equivalent(indexedChosen_, targetChosen_, ec))
        return skipItem(held_, row,
                        FillPlaceholders(PatchMessage::SkippingRecord,
                                         {escapedCell(imageName), "its data file is open through " +
                                                                      escapedCell(targetChosen_.filename().string()) +
                                                                      " in this run, not " +
                                                                      escapedCell(indexedChosen_.filename().string())}),
                        target.fpos);
    // Only the second would stand, though both would log "OK!".
    const bool givenBefore = writtenAt_.contains(target.fpos) ||
                             (target.rewritten && resizedAt_.contains(target.recordIndex + (int64_t(target.dictionary) << 32)));
    if (givenBefore && resized.bytes != target.record)
        return skipItem(held_, row,
                        FillPlaceholders(PatchMessage::SkippingNamedTwice,
                                         {escapedCell(toLowerAscii(txdName)), escapedCell(toLowerAscii(target.nameRead))}),
                        target.fpos);
    int recordIndex = target.recordIndex;
    try {
        DictionaryBytes current;
        if (target.rewritten) {
            current = *target.rewritten;
        } else {
            current = target_->entryBytes(targetChosen_, target.dictionary);
            target_->overlay(entry.fpos, current.data(), current.size());
            const DictionaryParts parts = splitDictionary(current);
            for (size_t k = 0; k < parts.records.size(); ++k)
                if (entry.fpos + parts.records[k].begin == target.fpos)
                    recordIndex = int(k);
            if (recordIndex < 0)
                throw Error("its dictionary holds no record at byte " + decimal(target.fpos));
        }
        DictionaryBytes rebuilt = replaceDictionaryTexture(current, recordIndex, resized.bytes);
        // A check stops here: the dictionary would take the record, and
        // nothing is written.
        if (checkOnly_) {
            checkOnly_({txdName, imageName,
                        resized.bytes == target.record ? ItemVerdict::Kind::InPlace : ItemVerdict::Kind::WouldChange,
                        {}, target_->path(), target.fpos, int64_t(target.record.size())});
            return;
        }
        target_->rewriteDictionary(targetChosen_, target.dictionary, std::move(rebuilt));
    } catch (const Error& error) {
        return skipItem(held_, row,
                        FillPlaceholders(PatchMessage::SkippingRecord, {escapedCell(imageName), std::string(error.what())}),
                        target.fpos);
    }
    resizedAt_.insert(recordIndex + (int64_t(target.dictionary) << 32));
    const bool sameShape = resized.offered.width == target.described.width &&
                           resized.offered.height == target.described.height &&
                           kindTextOf(resized.offered) == kindTextOf(target.described) &&
                           resized.offered.sizeBytes() == target.described.sizeBytes();
    held_.logLine(FillPlaceholders(PatchMessage::Injecting,
                                   {escapedCell(toLowerAscii(txdName)), escapedCell(toLowerAscii(target.nameRead))}));
    held_.writeOutcome(HeldLog::Deferred,
                       FillPlaceholders(PatchMessage::ErrorWriting, {dataFileShown_, std::string(WriteFailedError().what())}),
                       false,
                       sameShape ? std::string()
                                 : resizedLine(escapedCell(target.nameRead), escapedCell(entry.name), target.described,
                                               resized.offered));
}

std::vector<Patcher::WalkedRow> Patcher::walkRows(const std::vector<uint8_t>& dictionary, const std::string& name)
{
    std::vector<WalkedRow> rows;
    listDictionaryTextures(std::span<const uint8_t>(dictionary), 0, 0, int64_t(dictionary.size()), name,
                           [&](const TextureEntry& t) { rows.push_back({t.fpos, t.problem.empty()}); });
    return rows;
}

} // namespace tr
