/*
 * Copies data out of a resource: raw entries byte for byte, and names, plans and grey pictures for
 * saved textures. The extracting functions check names and byte ranges first and then pass each
 * entry to copyBytes, which writes through a ReplacingFile and commits at the end.
 * planTextureExport sorts textures into those that can be written and those left out, then asks
 * textureExportFileNames for names that do not collide. Problems that stop a command are raised as
 * Error, while those of single textures in a plan become sentences in it.
 */
#include "editor/export_commands.h"

#include "editor/resource_listing.h"
#include "editor/texture_kind.h"
#include "formats/safe_name.h"
#include "io/error.h"
#include "pixels/preview/png_file.h"
#include "pixels/preview/preview_image.h"
#include "io/file.h"
#include "io/replacing_file.h"
#include "io/text.h"

#include <algorithm>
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
    // The negative and start checks come first so that the subtraction cannot overflow, as fpos +
    // size could with wild values. In a file of 1000 bytes, an entry at 900 may have 100 bytes but
    // not 101; an empty entry at 1000 passes.
    if (entry.fpos < 0 || entry.size < 0 || entry.fpos > fileSize || entry.size > fileSize - entry.fpos)
        throw Error("Entry " + entry.name + " reaches past the end of the data file: it claims " +
                    std::to_string(entry.size) + " bytes from byte " + std::to_string(entry.fpos) +
                    ", and the file has " + std::to_string(fileSize) + " bytes");
}

void copyBytes(File& source, int64_t offset, int64_t count, const std::filesystem::path& target)
{
    // Has to run before the target is opened for writing, since the source is still to be read.
    refuseToOverwriteSource(target, source.path());
    ReplacingFile replacing(target);
    File& out = replacing.file();
    source.seek(offset);
    // The buffer is no larger than the data: 150000 bytes go through 65536 bytes in steps of
    // 65536, 65536 and 18928. A count of 0 gives an empty buffer and skips the loop.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(std::max<int64_t>(count, 0), CopyChunk)));
    for (int64_t left = count; left > 0;) {
        const size_t step = size_t(std::min<int64_t>(left, int64_t(buffer.size())));
        source.read(buffer.data(), step);
        out.write(buffer.data(), step);
        left -= int64_t(step);
    }
    // Reached only when every byte was copied; a failed read or write leaves by exception before
    // it.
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
    // Only the last dot counts: "road.old.bmp" becomes "road.old.tga".
    const size_t dot = textureName.rfind('.');
    std::string base(dot == std::string_view::npos ? textureName : textureName.substr(0, dot));
    return base + std::string(TgaExtension);
}

std::string proposeAlphaFileName(std::string_view desc, std::string_view textureName)
{
    // A dot in the name is kept here: "road.a" becomes "road.a.tga".
    return std::string(desc.empty() ? textureName : desc) + std::string(TgaExtension);
}

std::filesystem::path alphaTargetFor(const std::filesystem::path& chosen)
{
    const std::string text = chosen.string();
    // The extension may stand anywhere, so "mask.TGA.old" is kept as chosen, while "mask" becomes
    // "mask.tga".
    if (toLowerAscii(text).find(TgaExtension) != std::string::npos || isPngName(chosen))
        return chosen;
    return std::filesystem::path(text + std::string(TgaExtension));
}

void requireSafeName(std::string_view what, std::string_view name)
{
    if (!isSafeFileName(name))
        throw Error(std::string(what) + " name \"" + std::string(name) +
                    "\" cannot be used as a file name in the chosen folder; nothing was written");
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
                      const ProgressStep& progress)
{
    // A pass of its own, before the data file is even opened, so that one refused name stops the
    // command with no file written.
    for (const std::string& item : items)
        requireSafeName("Entry", item);
    File source(dataFile, File::Mode::Read);
    std::vector<std::pair<ResourceEntry, std::string>> chosen;
    // Every row is looked up and checked against the data file before the first copy, so a damaged
    // entry late in the list also leaves the folder untouched. The item's own spelling is kept for
    // the file name.
    for (const std::string& item : items) {
        const int row = findRowNoCase(directory, ResourceField::Name, item);
        if (row < 0)
            continue;
        chosen.emplace_back(resourceEntryAt(directory, row), item);
        requireEntryInside(source, chosen.back().first);
    }
    // A set, because an item listed twice is copied twice to the same path but counts as one file
    // in the result.
    std::set<std::filesystem::path> written;
    size_t done = 0;
    for (const auto& [entry, item] : chosen) {
        copyBytes(source, entry.fpos, entry.size, folder / item);
        written.insert(folder / item);
        if (progress && !progress(++done, chosen.size()))
            break;
    }
    return written.size();
}

TextureExportPlan planTextureExport(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                                    PictureFormat format)
{
    TextureExportPlan plan;
    // The tests go from damage to kind to size, and the first that fails gives the reason.
    for (const TextureEntry& texture : textures) {
        if (!texture.problem.empty()) {
            plan.leftOut.push_back({texture, "Texture " + escapedCell(texture.name) + " is damaged: " + texture.problem});
            continue;
        }
        if (!isShownKind(texture)) {
            // The data file is consulted only when the texture has no format text. This call
            // stands outside the try below, so its errors reach the caller.
            const std::string what = texture.format.empty() ? unshownKindDescription(dataFile, texture) : texture.format;
            plan.leftOut.push_back(
                {texture, "Texture " + escapedCell(texture.name) + " has a kind this editor cannot show (" + what + ")"});
            continue;
        }
        // A refused size is a reason to leave out this one texture; catching it here lets the rest
        // of the plan go on.
        try {
            requireSavableSize(texture);
            plan.exported.push_back(texture);
        } catch (const Error& refused) {
            plan.leftOut.push_back({texture, refused.what()});
        }
    }
    // Names are made from the exported textures only, so one left out takes no name from another.
    // files[i] belongs to exported[i], which the comparison below relies on.
    const std::vector<std::string> files = textureExportFileNames(plan.exported, format);
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] != plan.exported[i].name + std::string(extensionOf(format)))
            plan.renamed.push_back("Texture " + escapedCell(plan.exported[i].name) +
                                   " has the name of a texture before it and was written as " + escapedCell(files[i]));
    return plan;
}

std::vector<std::string> textureExportFileNames(const std::vector<TextureEntry>& textures, PictureFormat format)
{
    const std::string extension(extensionOf(format));
    std::set<std::string> taken; // lower-case file names
    std::vector<std::string> names;
    names.reserve(textures.size());
    for (const TextureEntry& texture : textures) {
        std::string name = texture.name + extension;
        // Tries numbers from 2 until the name is free, checking made-up names too. For road, ROAD
        // and road_2 the files are road.tga, ROAD_2.tga and road_2_2.tga.
        for (int copy = 2; taken.count(toLowerAscii(name)); ++copy)
            name = texture.name + "_" + std::to_string(copy) + extension;
        taken.insert(toLowerAscii(name));
        names.push_back(std::move(name));
    }
    return names;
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
    // Comparing i + 3 with the size, instead of subtracting from it, also holds for an empty
    // picture and skips an incomplete last pixel.
    for (size_t i = 0; i + 3 < grey.bgra.size(); i += 4) {
        // Pixels are stored as B, G, R, A, hence the reversed indexes. The level is computed
        // before the three channels it depends on are overwritten.
        const uint8_t level = greyLevel(grey.bgra[i + 2], grey.bgra[i + 1], grey.bgra[i]);
        grey.bgra[i] = grey.bgra[i + 1] = grey.bgra[i + 2] = level;
        grey.bgra[i + 3] = 255;
    }
    return grey;
}


} // namespace tr
