// A texture pack is imported in two passes: the plan matches pictures to
// textures by name and reads nothing but the pictures' sizes, so the user
// can judge it before anything is encoded; the run encodes each texture
// and collects the bytes, and only at the end writes them all as one
// journaled edit. A stop or a texture that refuses its picture therefore
// never leaves a half-written texture, and what was encoded is still
// written, as one edit. Encoding a pack takes a while, and another program
// may rebuild the archive meanwhile; so the edit checks every texture's
// record again under its lock, and one that moved or changed refuses the
// whole edit rather than have bytes land at stale offsets.
//
// Reading a picture's header, and reading and encoding a picture, need
// nothing of the other pictures, so worker threads do them, ahead of the
// calling thread, which takes the results in plan order
// (io/ordered_work.h): the items, the progress, where a stop takes effect
// and the edit come out as one thread makes them.
#include "editor/core/folder_import.h"

#include "editor/core/picture_batch.h"
#include "editor/core/texture_import.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "editor/core/resource_listing.h"
#include "io/error.h"
#include "io/ordered_work.h"
#include "io/text.h"
#include "editor/core/texture_write.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/prepared_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace tr {

namespace {

// The picture files directly in folder, by name. A picture's name on
// something that is no regular file (a FIFO, a device) goes to skipped:
// reading it could block or never end.
std::vector<fs::path> picturesIn(const fs::path& folder, std::vector<fs::path>* skipped = nullptr)
{
    // The readers a process has do not change; an archive's pack is
    // hundreds of folders.
    static const std::set<std::string> suffixes = [] {
        std::set<std::string> all;
        for (const QString& suffix : pictureFileSuffixes())
            all.insert(suffix.toStdString());
        return all;
    }();
    std::vector<fs::path> pictures;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string extension = toLowerAscii(entry.path().extension().string());
        if (extension.size() <= 1 || !suffixes.count(extension.substr(1)) || entry.is_directory(error))
            continue;
        if (entry.is_regular_file(error))
            pictures.push_back(entry.path());
        else if (skipped)
            skipped->push_back(entry.path());
    }
    if (error)
        throw Error("Cannot read folder " + folder.string() + ": " + error.message());
    std::sort(pictures.begin(), pictures.end());
    if (skipped)
        std::sort(skipped->begin(), skipped->end());
    return pictures;
}

// Qt makes a picture reader's plugin on the first thread that asks for one
// and ties it to that thread. Asked here for every reader (an empty buffer
// is offered to each), on the thread that outlives the workers, none is
// left to a worker that is gone when the program ends.
void makePictureReadersHere()
{
    QByteArray nothing;
    QBuffer empty(&nothing);
    empty.open(QIODevice::ReadOnly);
    QImageReader(&empty).canRead();
}

// Each match's picture size read from its header, on worker threads: a
// pack of thousands of pictures is as many files to open.
void measurePictures(FolderImportPlan& plan, unsigned threads)
{
    makePictureReadersHere();
    runOrdered(
        plan.matched.size(), batchThreads(threads), [&](size_t i) { return pictureSize(plan.matched[i].picture); },
        [&](size_t i, QSize size) {
            FolderMatch& match = plan.matched[i];
            match.unreadable = !size.isValid();
            match.resampled = !match.unreadable
                              && (size.width() != match.texture.width || size.height() != match.texture.height);
            return true;
        });
}

// Matches the pictures of one folder against one dictionary's textures.
void matchFolder(const fs::path& dataFile, const ResourceEntry& dictionary, const fs::path& folder,
                 FolderImportPlan& plan)
{
    const std::vector<TextureEntry> textures = texturesOf(dataFile, dictionary);
    // The names an export gives the textures, each unique ignoring case.
    const std::vector<std::string> stems = textureFileStems(textures);
    std::map<size_t, fs::path> byTexture; // texture index -> picture
    for (const fs::path& picture : picturesIn(folder, &plan.skipped)) {
        const std::string stem = picture.stem().string();
        const auto found = std::find_if(stems.begin(), stems.end(),
                                        [&](const std::string& s) { return equalsNoCase(s, stem); });
        if (found == stems.end() || byTexture.count(size_t(found - stems.begin()))) {
            plan.unmatched.push_back(picture);
            continue;
        }
        byTexture[size_t(found - stems.begin())] = picture;
    }
    for (const auto& [index, picture] : byTexture)
        plan.matched.push_back({picture, dictionary, textures[index]});
}

} // namespace

size_t FolderImportPlan::resampledCount() const
{
    return size_t(std::count_if(matched.begin(), matched.end(), [](const FolderMatch& m) { return m.resampled; }));
}

std::vector<fs::path> FolderImportPlan::unreadablePictures() const
{
    std::vector<fs::path> pictures;
    for (const FolderMatch& m : matched)
        if (m.unreadable)
            pictures.push_back(m.picture);
    return pictures;
}

namespace {

FolderImportPlan emptyPlan(const fs::path& dataFile, const fs::path& folder)
{
    if (!fs::is_directory(folder))
        throw Error("No folder " + folder.string());
    FolderImportPlan plan;
    plan.dataFile = dataFile;
    fs::path named = fs::absolute(folder).lexically_normal();
    if (named.filename().empty())
        named = named.parent_path(); // "pack/" names pack
    plan.folderName = named.filename().string();
    return plan;
}

} // namespace

FolderImportPlan planFolderImport(const fs::path& dataFile, const ResourceEntry& dictionary, const fs::path& folder,
                                  unsigned threads)
{
    FolderImportPlan plan = emptyPlan(dataFile, folder);
    matchFolder(dataFile, dictionary, folder, plan);
    measurePictures(plan, threads);
    return plan;
}

FolderImportPlan planArchiveFolderImport(const fs::path& chosen, const fs::path& folder, unsigned threads)
{
    FolderImportPlan plan = emptyPlan(dataFileFor(chosen), folder);
    plan.unmatched = picturesIn(folder, &plan.skipped); // an archive's pictures lie in its dictionaries' folders
    std::vector<ResourceEntry> dictionaries;
    for (const ResourceEntry& entry : readDirectoryEntries(chosen))
        if (isTextureDictionaryName(entry.name))
            dictionaries.push_back(entry);
    // The folders an export gives the dictionaries, each unique ignoring
    // case; a folder may also carry a dictionary's whole name.
    const std::vector<std::string> folderNames = dictionaryFolderNames(dictionaries);
    std::set<const ResourceEntry*> taken;
    std::vector<fs::path> folders;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_directory(error))
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& sub : folders) {
        const std::string name = sub.filename().string();
        auto found = std::find_if(dictionaries.begin(), dictionaries.end(), [&](const ResourceEntry& d) {
            return !taken.count(&d) && equalsNoCase(folderNames[size_t(&d - dictionaries.data())], name);
        });
        if (found == dictionaries.end())
            found = std::find_if(dictionaries.begin(), dictionaries.end(),
                                 [&](const ResourceEntry& d) { return !taken.count(&d) && equalsNoCase(d.name, name); });
        if (found == dictionaries.end()) {
            for (const fs::path& picture : picturesIn(sub, &plan.skipped))
                plan.unmatched.push_back(picture);
            continue;
        }
        taken.insert(&*found);
        matchFolder(plan.dataFile, *found, sub, plan);
    }
    measurePictures(plan, threads);
    return plan;
}

std::string folderImportLabel(size_t pictures, const std::string& folderName)
{
    return "Import " + std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures") + " from " + folderName;
}

namespace {

// One match made ready on a worker: the write of its new record, or why
// the texture refuses its picture.
struct PreparedMatch {
    std::string refusal;
    double psnr = 0;
    std::optional<TextureWrite> write;
};

PreparedMatch prepareMatch(const fs::path& dataFile, const FolderMatch& match)
{
    PreparedMatch prepared;
    try {
        const TextureEntry& texture = match.texture;
        if (const std::optional<std::string> why = refusalFor(texture, false)) {
            prepared.refusal = *why;
        } else if (importsByKind(texture)) {
            const KindImport import(dataFile, texture, match.dictionary);
            const EncodedTexture encoded = import.encode(loadRgbaPicture(match.picture), nullptr);
            prepared.write = import.textureWrite(encoded);
            prepared.psnr = encoded.psnr;
        } else {
            const TextureImport import(dataFile, placeOf(texture, match.dictionary), false);
            const EncodedTexture encoded = import.encode(loadPicture(match.picture));
            prepared.write = import.textureWrite(encoded);
            prepared.psnr = encoded.psnr;
        }
    } catch (const Error& error) {
        prepared.refusal = error.what();
    }
    return prepared;
}

} // namespace

FolderImportOutcome runFolderImport(const FolderImportPlan& plan, const ProgressStep& progress, unsigned threads)
{
    FolderImportOutcome outcome;
    std::vector<TextureWrite> writes;
    const size_t total = plan.matched.size();
    makePictureReadersHere();
    runOrdered(
        total, batchThreads(threads), [&](size_t i) { return prepareMatch(plan.dataFile, plan.matched[i]); },
        [&](size_t i, PreparedMatch prepared) {
            outcome.items.push_back({&plan.matched[i], std::move(prepared.refusal), prepared.psnr});
            if (prepared.write)
                writes.push_back(std::move(*prepared.write));
            if (progress && !progress(i + 1, total)) {
                outcome.stopped = i + 1 < total;
                return false;
            }
            return true;
        });
    if (writes.empty())
        return outcome;
    const std::string label = folderImportLabel(writes.size(), plan.folderName);
    // Every texture's record is checked again under the edit's lock; one
    // that changed refuses the edit (tr::Error naming it), writing nothing.
    const TexturesWritten written = writeTextures(plan.dataFile, label, std::move(writes));
    outcome.label = label;
    size_t next = 0;
    for (FolderImportOutcome::Item& item : outcome.items) {
        if (!item.refusal.empty())
            continue;
        if (!written[next++])
            item.refusal = written.failure;
        else
            ++outcome.imported;
    }
    return outcome;
}

} // namespace tr
