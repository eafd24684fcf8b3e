/*
 * Copies entries out of a data file, and works out file names and the list of textures for picture
 * exports. An entry's range is checked against the data file before its target is written, and
 * extractEntries checks its whole batch before the first write. planTextureExport writes no
 * pictures: it sorts textures into exported and left out, with names from textureFileStems, and
 * renamedNote words the message for each name that had to change.
 */
#include "editor/core/export_commands.h"

#include "editor/core/resource_listing.h"
#include "editor/core/texture_kind.h"
#include "formats/safe_name.h"
#include "io/error.h"
#include "pixels/preview/png_file.h"
#include "pixels/preview/preview_image.h"
#include "io/file.h"
#include "io/replacing_file.h"
#include "io/text.h"

#include <algorithm>
#include <map>
#include <set>

namespace tr {

namespace {

// Bytes copied per step when an entry is extracted; entries run to megabytes.
constexpr size_t CopyChunk = 1 << 16;

// An entry's bytes must exist before a file is made for them: a damaged
// directory can claim bytes far beyond the data file's end.
void requireEntryInside(const File& source, const ResourceEntry& entry)
{
    const int64_t fileSize = source.size();
    // Subtracting instead of adding fpos and size avoids overflow, and the earlier test of fpos
    // keeps the difference from going negative. In a file of 1000 bytes an entry at 900 may claim
    // 100 bytes; 200 is refused.
    if (entry.fpos < 0 || entry.size < 0 || entry.fpos > fileSize || entry.size > fileSize - entry.fpos)
        throw Error("Entry " + entry.name + " reaches past the end of the data file: it claims " +
                    std::to_string(entry.size) + " bytes from byte " + std::to_string(entry.fpos) +
                    ", and the file has " + std::to_string(fileSize) + " bytes");
}

void copyBytes(File& source, int64_t offset, int64_t count, const std::filesystem::path& target)
{
    // Must come before the target is opened for writing, or choosing the data file itself as
    // target would put the source at risk.
    refuseToOverwriteSource(target, source.path());
    ReplacingFile replacing(target);
    File& out = replacing.file();
    source.seek(offset);
    // The buffer is never larger than the entry. 150000 bytes go in steps of 65536, 65536 and
    // 18928; a count of 0 gives an empty buffer, the loop is skipped and an empty file is
    // committed.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(std::max<int64_t>(count, 0), CopyChunk)));
    for (int64_t left = count; left > 0;) {
        const size_t step = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
        source.read(buffer.data(), step);
        out.write(buffer.data(), step);
        left -= int64_t(step);
    }
    replacing.commit();
}

} // namespace

std::string_view extensionOf(PictureFormat format) { return format == PictureFormat::Png ? PngExtension : TgaExtension; }

PictureFormat pictureFormatFor(const std::filesystem::path& target)
{
    return isPngName(target) ? PictureFormat::Png : PictureFormat::Tga;
}

std::string proposeTextureFileName(std::string_view textureName)
{
    // Only the last dot counts: "wall.old.bmp" becomes "wall.old.tga".
    const size_t dot = textureName.rfind('.');
    std::string base(dot == std::string_view::npos ? textureName : textureName.substr(0, dot));
    return base + std::string(TgaExtension);
}

std::string proposeAlphaFileName(std::string_view desc, std::string_view textureName)
{
    return std::string(desc.empty() ? textureName : desc) + std::string(TgaExtension);
}

std::filesystem::path alphaTargetFor(const std::filesystem::path& chosen)
{
    const std::string text = chosen.string();
    // ".tga" is searched anywhere in the text, so "road.TGA.old" is returned unchanged.
    if (toLowerAscii(text).find(TgaExtension) != std::string::npos || isPngName(chosen))
        return chosen;
    return std::filesystem::path(text + std::string(TgaExtension));
}

std::string renamedNote(std::string_view what, std::string_view name, std::string_view stem,
                        std::string_view written)
{
    if (stem == name)
        return {};
    // Names come from the file: printed escaped, as --list prints them.
    const std::string subject = std::string(what) + " " + escapedCell(std::string(name));
    // An unsuitable name is tested first; if the name itself would do, the stem can differ only
    // because an earlier one had taken it.
    if (safeFileComponent(name) != name)
        return subject + " cannot be a file name as it is and was written as " + escapedCell(std::string(written));
    return subject + " has the name of " + (what == "Texture" ? "a texture" : "an entry") +
           " before it and was written as " + escapedCell(std::string(written));
}

void extractEntry(const std::filesystem::path& dataFile, const ResourceEntry& entry,
                  const std::filesystem::path& target)
{
    File source(dataFile, File::Mode::Read);
    requireEntryInside(source, entry);
    copyBytes(source, entry.fpos, entry.size, target);
}

size_t extractEntries(const std::filesystem::path& dataFile, const RecordTable& directory,
                      const std::vector<std::string>& items, const std::filesystem::path& folder,
                      const ProgressStep& progress, std::vector<std::string>* renamed)
{
    File source(dataFile, File::Mode::Read);
    std::vector<std::pair<ResourceEntry, std::string>> chosen;
    // This first pass only looks up and checks. An entry reaching past the end of the file
    // therefore throws before any file of the batch is written.
    for (const std::string& item : items) {
        const int row = findRowNoCase(directory, ResourceField::Name, item);
        if (row < 0)
            continue;
        chosen.emplace_back(resourceEntryAt(directory, row), item);
        requireEntryInside(source, chosen.back().first);
    }
    // Copies of entries, not the game's data: each file written once,
    // without a sync of its own (writeFileOnce), the game's files refused.
    ExportTargets targets(dataFile);
    // All target names are gathered beforehand so that leftovers are cleared once, before the new
    // files are made.
    std::set<std::string> names;
    for (const auto& [entry, item] : chosen)
        names.insert(safeFileComponent(item));
    removeLeftoverTemporaries(folder, names);
    std::map<std::filesystem::path, std::string> written; // file -> the item written to it
    std::vector<uint8_t> bytes;
    size_t done = 0;
    for (const auto& [entry, item] : chosen) {
        const std::string file = safeFileComponent(item);
        const std::filesystem::path target = pathInside(folder, file);
        // The same item chosen twice writes its file again; two items that
        // come to one file name would replace each other's file.
        if (const auto earlier = written.find(target); earlier == written.end() || earlier->second != item)
            targets.claim(target);
        bytes.resize(size_t(entry.size));
        source.seek(entry.fpos);
        source.read(bytes.data(), bytes.size());
        writeFileOnce(target, bytes.data(), bytes.size());
        targets.wrote(target);
        // The file name serves as stem and as written name, since entries keep their extension. A
        // note arises only when safeFileComponent changed the item.
        if (const std::string note = renamedNote("Entry", item, file, file); renamed && !note.empty())
            renamed->push_back(note);
        // emplace keeps an existing key, so the result counts distinct files while progress counts
        // items: for A, A, B progress reaches 3 of 3 and 2 is returned.
        written.emplace(target, item);
        if (progress && !progress(++done, chosen.size()))
            break;
    }
    return written.size();
}

TextureExportPlan planTextureExport(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                                    PictureFormat format)
{
    // Named among all the textures given, those left out too, so that a
    // texture's file name does not depend on which others could be written.
    const std::vector<std::string> stems = textureFileStems(textures);
    const std::string extension(extensionOf(format));
    TextureExportPlan plan;
    for (size_t i = 0; i < textures.size(); ++i) {
        const TextureEntry& texture = textures[i];
        // The tests run from damage over kind to size, and the first that fails gives the one
        // reason reported.
        if (!texture.problem.empty()) {
            plan.leftOut.push_back({texture, "Texture " + escapedCell(texture.name) + " is damaged: " + texture.problem});
            continue;
        }
        if (!isShownKind(texture)) {
            const std::string what = texture.format.empty() ? unshownKindDescription(dataFile, texture) : texture.format;
            plan.leftOut.push_back(
                {texture, "Texture " + escapedCell(texture.name) + " has a kind this editor cannot show (" + what + ")"});
            continue;
        }
        // A refusal arrives as an exception and is turned into a reason here, so one texture does
        // not end the plan for the others.
        try {
            requireSavableSize(texture);
        } catch (const Error& refused) {
            plan.leftOut.push_back({texture, refused.what()});
            continue;
        }
        // exported and files grow together: the same index in both means the same texture. stems
        // is indexed by i, the position in the full input.
        plan.exported.push_back(texture);
        plan.files.push_back(stems[i] + extension);
        if (std::string note = renamedNote("Texture", texture.name, stems[i], plan.files.back()); !note.empty())
            plan.renamed.push_back(std::move(note));
    }
    return plan;
}

std::vector<std::string> textureFileStems(const std::vector<TextureEntry>& textures)
{
    // order holds positions in the input, sorted by pos; the stable sort keeps the given order
    // where pos is equal.
    std::vector<size_t> order(textures.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return textures[a].pos < textures[b].pos; });
    std::vector<std::string> names;
    names.reserve(order.size());
    for (size_t i : order)
        names.push_back(textures[i].name);
    const std::vector<std::string> stems = exportStems(names);
    std::vector<std::string> byGiven(textures.size());
    // Puts the stems back into the caller's order. For textures with pos 3, 1, 2 order is 1, 2, 0,
    // so the first stem goes to the second texture given and the last stem to the first.
    for (size_t k = 0; k < order.size(); ++k)
        byGiven[order[k]] = stems[k];
    return byGiven;
}

std::vector<std::string> textureExportFileNames(const std::vector<TextureEntry>& textures, PictureFormat format)
{
    std::vector<std::string> names = textureFileStems(textures);
    for (std::string& name : names)
        name += extensionOf(format);
    return names;
}

std::string dictionaryFolderName(const std::string& dictionaryName)
{
    // A name whose only dot is its first character is kept whole, as cutting there would leave an
    // empty folder name.
    const size_t dot = dictionaryName.rfind('.');
    return dot == std::string::npos || dot == 0 ? dictionaryName : dictionaryName.substr(0, dot);
}

std::vector<std::string> dictionaryFolderNames(const std::vector<ResourceEntry>& dictionaries)
{
    std::vector<std::string> names;
    names.reserve(dictionaries.size());
    for (const ResourceEntry& dictionary : dictionaries)
        names.push_back(dictionaryFolderName(dictionary.name));
    // Cutting extensions can make names equal, so the stems are made distinct after the cut.
    return exportStems(names);
}

std::vector<TextureEntry> texturesInTableOrder(const RecordTable& textures)
{
    std::vector<TextureEntry> rows;
    rows.reserve(size_t(textures.count()));
    for (int row = 0; row < textures.count(); ++row)
        rows.push_back(textureEntryAt(textures, row));
    return rows;
}

DecodedImage greyPicture(const DecodedImage& picture)
{
    DecodedImage grey = picture;
    // Pixels are four bytes in the order B, G, R, A, which is why red is read at i + 2. The bound
    // i + 3 leaves an incomplete last pixel untouched and holds for an empty picture too.
    for (size_t i = 0; i + 3 < grey.bgra.size(); i += 4) {
        // The level is computed before the three channels are overwritten, since it depends on all
        // of them.
        const uint8_t level = greyLevel(grey.bgra[i + 2], grey.bgra[i + 1], grey.bgra[i]);
        grey.bgra[i] = grey.bgra[i + 1] = grey.bgra[i + 2] = level;
        grey.bgra[i + 3] = 255;
    }
    return grey;
}


} // namespace tr
