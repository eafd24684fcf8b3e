#include "editor/core/mod_creation.h"

#include "container/coder_frame.h"
#include "container/container_errors.h"
#include "container/mod_package.h"
#include "container/stream.h"
#include "formats/archive_directory.h"
#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "io/ordered_work.h"
#include "io/replacing_file.h"
#include "io/text.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

namespace tr {

namespace {

// Bytes read past a record's Size to reach the end of its chunk: an
// extension chunk is 12 bytes of header and seldom more than a few of data.
constexpr int64_t RecordReadBeyond = 64 * 1024;
// Bytes read past Size with the record in its first read: an empty
// extension chunk's header and room to spare.
constexpr int64_t RecordReadAhead = 64;

// Bytes of checked records Create Mod keeps to pack as they were checked
// (a whole game's textures are some hundreds of megabytes; past this the
// rest are read again).
constexpr int64_t KeptRecordBytes = int64_t(256) << 20;

// The file list's records of the items. A texture read from a first-version
// archive names its ".dir", the file the patcher reads the entries from; a
// version-2 ".img" holds its own rows and is named as it is. Each source is
// looked at once, however many of its textures the list holds.
std::vector<ModFileRecord> fileListRecords(const std::vector<ExportItem>& items);

ModItem modItemOf(const ExportItem& item)
{
    ModItem m;
    m.Pos = item.pos;
    m.IMGNameDir = item.imgNameDir;
    m.TXDName = item.txdName;
    m.ImageName = item.imageName;
    m.FPos = item.fpos.value_or(0);
    m.Size = item.size.value_or(0);
    m.Bits = item.bits.value_or(0);
    return m;
}

// Why the Size bytes at FPos are not the texture record the item names,
// or empty. The record is read as it stands in its source: a record of a
// kind beyond the classic three ends by its chunk header, which also spans
// the extension chunk behind the pixels, so a little past Size is read too
// (no more than an extension chunk takes: a chunk size that reaches
// further is the record's damage). A sound record's Size bytes go to
// `checked` when one is given.
std::string recordMismatch(const ExportItem& item, ItemReader& reader, std::vector<uint8_t>* checked)
{
    const int64_t fpos = *item.fpos, size = *item.size;
    if (size < TextureHeader::Size)
        return "Size " + std::to_string(size) + " is too small for a texture record (" +
               std::to_string(TextureHeader::Size) + " bytes of header alone)";
    File& file = reader.sourceOf(item);
    const int64_t room = reader.sourceSize() - fpos;
    // One read in the common case: Size and the few bytes of an empty
    // extension chunk; a longer chunk is read up to where it ends.
    std::vector<uint8_t> bytes(size_t(std::clamp<int64_t>(room, TextureHeader::Size, size + RecordReadAhead)), 0);
    file.readAt(fpos, bytes.data(), bytes.size());
    const int64_t byChunk =
        RecordChunkHeaderSize + int64_t(getU32(bytes.data() + TextureHeader::ChunkSizeOffset));
    const int64_t span = std::min(room, std::max(size, std::min(byChunk, size + RecordReadBeyond)));
    const size_t had = bytes.size();
    bytes.resize(size_t(span), 0);
    if (bytes.size() > had)
        file.readAt(fpos + int64_t(had), bytes.data() + had, bytes.size() - had);
    const TextureRecord record = describeTextureRecord(std::span<const uint8_t>(bytes), 0, span);
    const std::string at = "the bytes at FPos " + std::to_string(fpos);
    // As the dictionary reader takes them: a classic record by its type
    // word, any other by its chunk header.
    if (!record.classic && !record.textureChunk)
        return at + " are no texture record";
    if (toLowerAscii(record.name) != toLowerAscii(item.imageName))
        return at + " are the texture record of " + (record.name.empty() ? "no name" : record.name) + ", not of " +
               (item.imageName.empty() ? "no name" : item.imageName);
    if (!record.sound())
        return "the texture record at FPos " + std::to_string(fpos) + " is damaged: " + record.damage;
    if (record.sizeBytes() != size)
        return "the texture record at FPos " + std::to_string(fpos) + " is " + std::to_string(record.sizeBytes()) +
               " bytes long, not Size " + std::to_string(size);
    if (checked) {
        bytes.resize(size_t(size));
        *checked = std::move(bytes);
    }
    return {};
}

// Threads that code a mod's textures, when not asked for a number: as
// many as the machine runs at once.
constexpr int MachineThreads = 0;
// Bytes of textures read and coded ahead of the one being written, at
// most: bounds the memory of finished entries that wait their turn (a
// texture longer than this is coded alone).
constexpr int64_t CodingAheadBytes = int64_t(64) << 20;

// A texture's entry as a coding thread left it: the coded entry and the
// sum of its bytes.
struct CodedTexture {
    ArchiveComponent::CodedEntry entry;
    uint32_t checksum = 0;
};

} // namespace

std::string describeExportItem(const ExportItem& item)
{
    const std::string number = "Item " + std::to_string(item.pos);
    if (!item.imageName.empty() && !item.txdName.empty())
        return number + " (texture " + item.imageName + " of " + item.txdName + ")";
    // A guessed or damaged line: say field by field what it gave.
    const auto text = [](const char* what, const std::string& value) {
        return value.empty() ? std::string("no ") + what : std::string(what) + " " + value;
    };
    const auto figure = [](const char* what, const std::optional<int32_t>& value) {
        return value ? std::string(what) + " " + std::to_string(*value) : std::string("no ") + what;
    };
    return number + " (" + text("texture", item.imageName) + ", " + text("dictionary", item.txdName) + ", " +
           text("source", item.imgNameDir) + ", " + figure("FPos", item.fpos) + ", " + figure("Size", item.size) +
           ")";
}

namespace {

// What the check asks the system about a source file.
struct SourceFacts {
    bool exists = false;
    bool regular = false;
    bool sizeFailed = false;
    uintmax_t size = 0;
};

SourceFacts sourceFactsOf(const std::string& path)
{
    SourceFacts facts;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    facts.exists = std::filesystem::exists(status);
    facts.regular = std::filesystem::is_regular_file(status);
    if (facts.exists && facts.regular) {
        facts.size = std::filesystem::file_size(path, ec);
        facts.sizeFailed = bool(ec);
    }
    return facts;
}

// The check of one item against what its source file is. A mod's items
// mostly share one or two source files: their facts are asked for once.
template <class FactsOf>
void checkItemWith(const ExportItem& item, FactsOf&& factsOf, ItemReader& reader,
                   std::vector<uint8_t>* checked = nullptr)
{
    const auto refuse = [&](const std::string& why) {
        throw Error(describeExportItem(item) + ": " + why + ". The mod was not written.");
    };
    if (item.imgNameDir.find('\0') != std::string::npos)
        refuse("the source path holds a NUL byte");
    if (!item.fpos || *item.fpos < 0)
        refuse("FPos must be a byte offset, 0 or more");
    if (!item.size || *item.size <= 0)
        refuse("Size must be a byte count above 0");
    const SourceFacts& facts = factsOf(item.imgNameDir);
    if (!facts.exists)
        refuse("Cannot open file " + item.imgNameDir);
    if (!facts.regular)
        refuse(item.imgNameDir + " is not a regular file");
    if (facts.sizeFailed || int64_t(*item.fpos) + *item.size > int64_t(facts.size))
        refuse(item.imgNameDir + " holds " + std::to_string(facts.size) + " bytes, too few for FPos " +
               std::to_string(*item.fpos) + " with Size " + std::to_string(*item.size));
    if (const std::string why = recordMismatch(item, reader, checked); !why.empty())
        refuse(why);
}

} // namespace

void checkExportItem(const ExportItem& item)
{
    SourceFacts facts;
    ItemReader reader;
    checkItemWith(
        item, [&](const std::string& path) -> const SourceFacts& { return facts = sourceFactsOf(path); }, reader);
}

ItemReader::ItemReader() = default;
ItemReader::~ItemReader() = default;

File& ItemReader::sourceOf(const ExportItem& item)
{
    if (!file_ || path_ != item.imgNameDir) {
        file_.reset();
        file_.emplace(item.imgNameDir, File::Mode::Read);
        path_ = item.imgNameDir;
        size_ = file_->size();
    }
    return *file_;
}

std::vector<uint8_t> ItemReader::bytesOf(const ExportItem& item)
{
    // An unset number reads as 0, as the list's empty fields always did.
    const int64_t fpos = item.fpos.value_or(0);
    const int64_t size = item.size.value_or(0);
    sourceOf(item);
    const std::string span = "FPos " + std::to_string(fpos) + " with Size " + std::to_string(size);
    if (fpos < 0 || size < 0)
        throw Error(span + " names no bytes of " + item.imgNameDir);
    if (fpos + size > size_)
        throw Error(item.imgNameDir + " holds " + std::to_string(size_) + " bytes, too few for the record at " +
                    span + " (bytes " + std::to_string(fpos) + " to " + std::to_string(fpos + size - 1) + ")");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file_->readAt(fpos, bytes.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> exportItemBytes(const ExportItem& item) { return ItemReader().bytesOf(item); }

void createMod(ArchiveComponent& compress, const std::vector<ExportItem>& items, const std::filesystem::path& target,
               const ModProgress& progress)
{
    // The finished mod is renamed over the chosen name: were that one of the
    // files the textures come from, the game file would be gone.
    std::set<std::string> sources;
    for (const ExportItem& item : items)
        if (sources.insert(item.imgNameDir).second && !item.imgNameDir.empty())
            refuseToOverwriteSource(target, item.imgNameDir);
    // No source changes while its records are checked and packed: an edit
    // under way would put half of its bytes into the mod. A source that is
    // missing or no regular file is left to the check, which names it.
    std::vector<std::unique_ptr<ReadLock>> reading;
    for (const std::string& source : sources) {
        std::error_code error;
        if (!source.empty() && source.find('\0') == std::string::npos &&
            std::filesystem::is_regular_file(source, error))
            reading.push_back(std::make_unique<ReadLock>(source));
    }
    // Every line is checked before the first byte of the mod is written.
    // The check reads each record through the same held-open source as the
    // write does: a thousand opens of one archive cost more than its reads.
    // What is packed is the bytes the check read, kept up to a limit in all;
    // beyond it a record is read again, under the same lock.
    std::map<std::string, SourceFacts> facts;
    ItemReader reader;
    std::vector<std::vector<uint8_t>> checked(items.size());
    int64_t kept = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        const ExportItem& item = items[k];
        const bool keep = kept + int64_t(item.size.value_or(0)) <= KeptRecordBytes;
        checkItemWith(
            item,
            [&](const std::string& path) -> const SourceFacts& {
                auto found = facts.find(path);
                if (found == facts.end())
                    found = facts.emplace(path, sourceFactsOf(path)).first;
                return found->second;
            },
            reader, keep ? &checked[k] : nullptr);
        if (keep)
            kept += int64_t(checked[k].size());
    }

    writeModArchive(
        compress, items, target,
        [&](const ExportItem& item) {
            std::vector<uint8_t>& bytes = checked[size_t(&item - items.data())];
            return bytes.empty() ? reader.bytesOf(item) : std::move(bytes);
        },
        progress);
}

namespace {

// A full disk is named by the mod's own file, not its temporary one, nor by
// the item that happened to be written when the room ran out.
void refuseFullDisk(int systemError, const std::filesystem::path& target)
{
    if (isDiskFull(systemError))
        throw Error(diskFullText(target.string()) + ". The mod was not written.");
}

void writeModEntries(ArchiveComponent& compress, const std::vector<ExportItem>& items,
                     const std::filesystem::path& target, const ModBytes& bytesOf, const ModProgress& progress,
                     int codingThreads);

} // namespace

void writeModArchive(ArchiveComponent& compress, const std::vector<ExportItem>& items,
                     const std::filesystem::path& target, const ModBytes& bytesOf, const ModProgress& progress,
                     int codingThreads)
{
    try {
        writeModEntries(compress, items, target, bytesOf, progress, codingThreads);
    } catch (const EInsufficientDiskSpace& full) {
        refuseFullDisk(full.systemError(), target);
        throw;
    } catch (const WriteFailedError& failed) {
        refuseFullDisk(failed.systemError(), target);
        throw;
    }
}

namespace {

void writeModEntries(ArchiveComponent& compress, const std::vector<ExportItem>& items,
                     const std::filesystem::path& target, const ModBytes& bytesOf, const ModProgress& progress,
                     int codingThreads)
{
    // The archive stays open while the entries go in: opening it anew for
    // each of a thousand textures cost more than coding them.
    ReplacingFile mod(target);
    File& archive = mod.file();
    // The file is ours alone until it is renamed into place: the header is
    // written once, when the last entry is in.
    compress.deferArchiveHeader(archive);
    struct Forget {
        ArchiveComponent& compress;
        const File& archive;
        ~Forget() { compress.forgetArchive(archive); }
    } forget{compress, archive};

    MemoryStream fileList(encodeFileList(fileListRecords(items)));
    compress.AppendStreamEntry(archive, fileList, FileListEntry, methodLH5);

    const int total = int(items.size());
    if (progress)
        progress(0, total);
    std::vector<uint32_t> checksums;
    checksums.reserve(items.size());
    // The textures are coded on several threads while this one appends
    // them in order, coding too whenever the one it waits for is not done.
    // Each is coded by itself into the same bytes whichever thread codes it
    // (a coder per thread, the match finder per thread), so the mod is the
    // same file as one coded in turn. Their bytes are taken in item order,
    // one at a time (bytesOf may count its calls), as a thread takes the
    // item up; after a failure no new item is started, and the writer meets
    // the failure at its item, after every item before it.
    const int threads = OrderedWork::threadsFor(codingThreads > 0 ? codingThreads : MachineThreads, items.size());
    std::vector<std::unique_ptr<ArchiveComponent>> coders;
    for (int t = 0; t < threads; ++t) {
        coders.push_back(std::make_unique<ArchiveComponent>());
        coders.back()->Key = compress.Key;
    }
    std::vector<std::vector<uint8_t>> read(items.size());
    std::vector<CodedTexture> coded(items.size());
    OrderedWork::Plan plan;
    plan.items = items.size();
    plan.threads = threads;
    plan.backlog = CodingAheadBytes;
    plan.weight = [&](size_t k) { return int64_t(items[k].size.value_or(0)); };
    plan.begin = [&](size_t k) { read[k] = bytesOf(items[k]); };
    plan.produce = [&](size_t k, int worker) {
        MemoryStream source(std::move(read[k]));
        coded[k].checksum = crc32Of(source.bytes().data(), source.bytes().size());
        coded[k].entry = coders[size_t(worker)]->codeEntry(source, modArcName(items[k].pos), methodLH5);
    };
    OrderedWork coding(std::move(plan));
    for (int k = 0; k < total; ++k) {
        try {
            coding.take(size_t(k));
            checksums.push_back(coded[size_t(k)].checksum);
            compress.appendCodedEntry(archive, coded[size_t(k)].entry);
            coded[size_t(k)] = CodedTexture();
        } catch (const EInsufficientDiskSpace& full) {
            refuseFullDisk(full.systemError(), target);
            throw;
        } catch (const WriteFailedError& failed) {
            refuseFullDisk(failed.systemError(), target);
            throw;
        } catch (const std::exception& error) {
            throw Error(describeExportItem(items[size_t(k)]) + ": " + error.what() + ". The mod was not written.");
        }
        if (progress)
            progress(k + 1, total);
    }
    MemoryStream sums(encodeChecksums(checksums));
    compress.AppendStreamEntry(archive, sums, ChecksumsEntry, methodLH5);
    compress.finishArchive(archive);
    mod.commit();
}

std::vector<ModFileRecord> fileListRecords(const std::vector<ExportItem>& items)
{
    std::map<std::string, bool> namesItself;
    std::vector<ModFileRecord> records;
    records.reserve(items.size());
    for (const ExportItem& item : items) {
        ModFileRecord record = modRecordFor(modItemOf(item));
        auto [source, fresh] = namesItself.try_emplace(item.imgNameDir, false);
        if (fresh)
            source->second = archiveVersionOf(item.imgNameDir) == 2;
        if (source->second)
            record.IMGName = std::filesystem::path(item.imgNameDir).filename().string();
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

} // namespace tr
