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
#include <cstring>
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
        return "its record is named " + offered.name + ", the target's " + target.name;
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

} // namespace

fs::path searchFolderOf(const fs::path& mod) { return mod.parent_path(); }

Patcher::Patcher() : patchList_(makePatchList())
{
    // The component's settings as the window sets them when it is made.
    compress_.MakeDirectories = false;
    compress_.ExceptionOnFileError = false;
    compress_.Key = 0;
    compress_.CheckSpaceBeforeExpand = false;
}

void Patcher::closeTarget(PatchReporter& reporter)
{
    if (target_) {
        // Taken out first: whatever finish() does, this target is done.
        TargetWriter target = std::move(*target_);
        target_.reset();
        std::vector<bool> written;
        std::string failure;
        const bool rewriting = target.rewriting();
        try {
            written = target.finish();
            if (rewriting && !written.empty())
                held_.resolveDeferred(written.size() - 1);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        written_ += held_.release(reporter, written, PatchMessage::WrittenOk);
        if (!failure.empty())
            reporter.logLine(FillPlaceholders(PatchMessage::ErrorWriting, {dataFileShown_, failure}));
    }
    index_.releaseData();
    targetLock_.reset();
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
    const OnExit leave([&] {
        // An error that ends the run early: what was checked by then is
        // still written (and journaled), and its lines are shown.
        try {
            closeTarget(reporter);
        } catch (...) {
        }
        target_.reset();
        held_ = HeldLog();
        index_.releaseData();
        mod_.reset();
    });
    if (!readFileList(mod, reporter))
        return outcome;
    outcome.modRead = true;
    // The items' entries are expanded on a second processor while this
    // one indexes the targets, and on both once it has its index; a machine
    // of one processor does both in turn.
    if (std::thread::hardware_concurrency() > 1 && patchList_.count() > 1) {
        std::vector<std::string> names;
        for (int row = 0; row < patchList_.count(); ++row)
            names.push_back(patchList_.text(row, PatchField::ArcName));
        mod_->expandAhead(std::move(names));
    }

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
            if (!target_)
                continue; // "Cannot find" or "Error parsing" said why
            held_.setProgressRange(outcome.items);
        }
        applyItem(row, reporter);
    }
    closeTarget(reporter);
    outcome.written = written_;
    reporter.setProgressPosition(0);
    return outcome;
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
    PatchReporter& log = target_ ? static_cast<PatchReporter&>(held_) : reporter;
    const auto drop = [&] {
        if (target_)
            closeTarget(reporter);
        targetLock_.reset();
    };
    targetShown_ = where.shown;
    if (where.refused) {
        log.logLine(FillPlaceholders(PatchMessage::CannotFind, {toLowerAscii(where.shown)}));
        return drop();
    }
    try {
        // Only proves that the file is there and its data file may be
        // written (the .dir of an archive is only read).
        File probe(where.path, File::Mode::Read);
        std::error_code missing;
        if (fs::exists(dataFileFor(where.path), missing)) // a missing one is indexing's error
            File dataProbe(dataFileFor(where.path), File::Mode::ReadWrite);
    } catch (const Error&) {
        log.logLine(FillPlaceholders(PatchMessage::CannotFind, {toLowerAscii(where.shown)}));
        return drop();
    }
    if (!target_ && fs::exists(dataFileFor(where.path), ec)) {
        try {
            targetLock_ = std::make_unique<EditLock>(dataFileFor(where.path));
        } catch (const FileBusyError& busy) {
            log.logLine(busy.what());
            return drop();
        }
    }
    log.logLine(PatchMessage::Indexing + toLowerAscii(where.shown));
    try {
        index_.IndexDirectory(where.path);
        index_.IndexTextures(log, dictionariesNamedFor(imgName));
    } catch (const std::exception&) {
        log.logLine(FillPlaceholders(PatchMessage::ErrorParsing, {where.shown}));
        return drop();
    }
    const int textures = index_.TextureIndex().count();
    log.logLine(PatchMessage::Parsed + decimal(textures) +
                (textures == 1 ? PatchMessage::TextureSingular : PatchMessage::TexturePlural));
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
    if (!target_) {
        reporter.logLine(
            FillPlaceholders(PatchMessage::SkippingNoTarget, {toLowerAscii(txdName), toLowerAscii(imageName)}));
        return;
    }
    HeldLog& log = held_; // the target's writes come when it ends
    const std::optional<int> found = index_.findKombi(txdName, imageName);
    if (!found) {
        log.logLine(FillPlaceholders(PatchMessage::SkippingNotFound, {txdName, imageName}));
        log.setProgressPosition(row + 1);
        return;
    }

    // The record as it is now: its header (as earlier items of the run
    // leave it), and its layout, from which the length the mod's bytes must
    // have follows: every level of every kind, inside the dictionary's
    // entry. Earlier writes of the run passed the same layout check, so the
    // file's bytes as indexed describe the same layout.
    // The record's bytes are read once, from where it begins to where the
    // index's walk went on behind it, and described from offset 0. In a
    // dictionary an earlier item of the run wrote anew (a texture of another
    // size) the record is the one of those new bytes.
    const int64_t fpos = index_.TextureIndex().integer(*found, TextureField::FPos);
    const int dictionary = index_.TextureIndex().integer(*found, TextureField::DirID) - 1;
    const DictionaryBytes* rewritten = target_->rewritten(dictionary);
    uint8_t header[TextureHeader::Size];
    TextureRecord target;
    std::vector<uint8_t> record;
    int recordIndex = 0; // in a dictionary written anew
    try {
        if (rewritten) {
            const DictionaryParts parts = splitDictionary(*rewritten);
            recordIndex = index_.TextureIndex().integer(*found, TextureField::Pos) - 1;
            if (recordIndex < 0 || size_t(recordIndex) >= parts.records.size())
                throw Error("the texture's record is gone from its dictionary");
            const DictionaryRecordSpan& span = parts.records[size_t(recordIndex)];
            record.assign(rewritten->begin() + span.begin, rewritten->begin() + span.end);
        } else {
            record.resize(size_t(index_.recordEnd(*found) - fpos));
            index_.readData(fpos, record.data(), record.size());
        }
        // The header as the run's earlier writes leave it: the file's bytes
        // just read, with the queued writes laid over them.
        if (record.size() >= sizeof header) {
            std::memcpy(header, record.data(), sizeof header);
            if (!rewritten)
                target_->overlay(fpos, header, sizeof header);
        } else {
            target_->readAt(fpos, header, sizeof header);
        }
        target = describeTextureRecord(std::span<const uint8_t>(record), 0, int64_t(record.size()));
        if (!target.sound())
            throw Error(target.damage);
    } catch (const Error&) {
        log.logLine(FillPlaceholders(PatchMessage::ErrorParsing, {targetShown_}));
        return;
    }
    const int64_t expected = target.sizeBytes();

    const char* nameField = reinterpret_cast<const char*>(header + TextureHeader::NameOffset);
    const std::string nameRead(nameField, strnlen(nameField, TextureHeader::NameSize));
    if (toLowerAscii(nameRead) != toLowerAscii(imageName)) {
        log.logLine(FillPlaceholders(PatchMessage::SkippingNames, {toLowerAscii(nameRead), imageName}));
        return;
    }

    const int64_t intact = mod_->intactLength(arcName);
    if (intact > (allowResize_ ? LargestResizedRecord : expected)) {
        // Longer than the record even when intact: refused unexpanded.
        log.logLine(FillPlaceholders(PatchMessage::SkippingSizes, {decimal(expected), decimal(intact)}));
        return;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = mod_->expand(arcName);
    } catch (const std::exception&) {
        log.logLine(FillPlaceholders(PatchMessage::SkippingCompression, {imageName}));
        return;
    }
    const auto resize = [&] {
        ResizedRecord resized = resizedRecordFor(record, target, bytes);
        if (!resized.refusal.empty()) {
            log.logLine(FillPlaceholders(PatchMessage::SkippingRecord, {imageName, resized.refusal}));
            return;
        }
        if (!checksumHolds(arcName, bytes, imageName))
            return;
        const std::string entry = index_.DirIndex().text(dictionary, DirIndexField::Name);
        rewriteRecord(dictionary, fpos, recordIndex, std::move(resized.bytes), txdName, imageName, nameRead,
                      resizedLine(nameRead, entry, target, resized.offered));
        log.setProgressPosition(row + 1);
    };
    if (int64_t(bytes.size()) != expected) {
        if (allowResize_)
            return resize();
        log.logLine(
            FillPlaceholders(PatchMessage::SkippingSizes, {decimal(expected), decimal(int64_t(bytes.size()))}));
        return;
    }
    // A mod carries a record up to the end of its last level; the record's
    // own chunk goes on over the target's extension chunk, which stays. The
    // record is judged as it will stand once written: the mod's bytes
    // followed by that tail.
    std::vector<uint8_t> written(bytes);
    if (target.next > expected && target.next <= int64_t(record.size()))
        written.insert(written.end(), record.begin() + expected, record.begin() + target.next);
    const TextureRecord offered = describeTextureRecord(std::span<const uint8_t>(written), 0, int64_t(written.size()));
    if (const std::string why = recordMismatch(target, offered); !why.empty()) {
        if (allowResize_)
            return resize();
        log.logLine(FillPlaceholders(PatchMessage::SkippingRecord, {imageName, why}));
        return;
    }
    if (rewritten) {
        // The same size in a dictionary written anew: it goes into those
        // bytes, as any record of it does.
        if (!checksumHolds(arcName, bytes, imageName))
            return;
        rewriteRecord(dictionary, fpos, recordIndex, resizedRecordFor(record, target, bytes).bytes, txdName, imageName,
                      nameRead, {});
        log.setProgressPosition(row + 1);
        return;
    }
    if (!checksumHolds(arcName, bytes, imageName))
        return;

    log.logLine(FillPlaceholders(PatchMessage::Injecting, {toLowerAscii(txdName), toLowerAscii(nameRead)}));
    // A texture that already holds the mod's bytes (the mod applied again)
    // is neither journaled nor written, once the commit has seen it so.
    const bool inPlace = int64_t(record.size()) >= expected && std::equal(bytes.begin(), bytes.end(), record.begin());
    try {
        const size_t write = target_->writeAt(fpos, std::move(bytes), nameRead, inPlace);
        log.writeOutcome(write, FillPlaceholders(PatchMessage::ErrorWriting,
                                                 {dataFileShown_, std::string(WriteFailedError().what())}));
    } catch (const Error& error) {
        log.logLine(FillPlaceholders(PatchMessage::ErrorWriting, {dataFileShown_, std::string(error.what())}));
    }
    log.setProgressPosition(row + 1);
}

bool Patcher::checksumHolds(const std::string& arcName, const std::vector<uint8_t>& bytes,
                            const std::string& imageName)
{
    const auto noted = checksums_.find(toLowerAscii(arcName));
    if (noted != checksums_.end() && noted->second != crc32Of(bytes.data(), bytes.size())) {
        held_.logLine(FillPlaceholders(PatchMessage::SkippingChecksum, {imageName}));
        return false;
    }
    return true;
}

// The record replaced in its dictionary, which is then written anew when
// the target ends (TargetWriter::rewriteDictionary): from the bytes on disk
// with the run's in-place writes laid over them, or from the bytes an
// earlier item of the run made.
void Patcher::rewriteRecord(int dictionary, int64_t fpos, int recordIndex, RecordBytes newRecord,
                            const std::string& txdName, const std::string& imageName, const std::string& nameRead,
                            const std::string& resized)
{
    try {
        DictionaryBytes current;
        if (const DictionaryBytes* rewritten = target_->rewritten(dictionary)) {
            current = *rewritten;
        } else {
            const int64_t entryStart = index_.DirIndex().largeInteger(dictionary, DirIndexField::FPos);
            current = target_->entryBytes(targetChosen_, dictionary);
            target_->overlay(entryStart, current.data(), current.size());
            const DictionaryParts parts = splitDictionary(current);
            recordIndex = -1;
            for (size_t k = 0; k < parts.records.size(); ++k)
                if (entryStart + parts.records[k].begin == fpos)
                    recordIndex = int(k);
            if (recordIndex < 0)
                throw Error("the dictionary holds no record at byte " + decimal(fpos));
        }
        target_->rewriteDictionary(targetChosen_, dictionary,
                                   replaceDictionaryTexture(current, recordIndex, newRecord));
    } catch (const Error& error) {
        held_.logLine(FillPlaceholders(PatchMessage::SkippingRecord, {imageName, std::string(error.what())}));
        return;
    }
    held_.logLine(FillPlaceholders(PatchMessage::Injecting, {toLowerAscii(txdName), toLowerAscii(nameRead)}));
    held_.writeOutcome(HeldLog::Deferred,
                       FillPlaceholders(PatchMessage::ErrorWriting, {dataFileShown_, std::string(WriteFailedError().what())}),
                       resized);
}

} // namespace tr
