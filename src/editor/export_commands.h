#pragma once
// The work of the commands that copy data out of the open resource: saving a
// texture or its alpha channel as TGA, extracting raw entries, exporting
// every texture of a dictionary. The main window asks the user for names and
// folders and then calls these; the headless commands call them directly.
//
// Names read from the archive or a dictionary become file names inside a
// folder the user chose. A name that could leave that folder ("/", "\",
// "..", NUL) is refused before anything is written, naming the culprit.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "pixels/preview/tga_file.h"
#include "table/record_table.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

// Extensions of the picture files the commands write.
inline constexpr std::string_view TgaExtension = ".tga";
inline constexpr std::string_view PngExtension = ".png";

// The picture files textures are written as: the classic TGA, or PNG.
enum class PictureFormat { Tga, Png };
// ".tga" or ".png".
std::string_view extensionOf(PictureFormat format);
// The format a file name asks for by its extension: PNG for ".png"
// (letter case ignored), else TGA.
PictureFormat pictureFormatFor(const std::filesystem::path& target);

// "Save Texture": the name with its extension (from the last ".") replaced
// by ".tga", or ".tga" added when it has none.
std::string proposeTextureFileName(std::string_view textureName);
// "Save Alpha-Channel": mask name + ".tga", or the texture name + ".tga"
// when there is no mask name; nothing is replaced.
std::string proposeAlphaFileName(std::string_view desc, std::string_view textureName);
// The name the alpha picture is written to: the chosen one, with ".tga"
// appended unless its lower-case form already holds ".tga" or ends in ".png".
std::filesystem::path alphaTargetFor(const std::filesystem::path& chosen);

// Raises a tr::Error naming the name when it may not become a file name in
// the chosen folder; what names the refused thing is e.g. "Texture".
void requireSafeName(std::string_view what, std::string_view name);

// Copies an entry's bytes, exactly as stored, into target (created or
// replaced).
void extractEntry(const std::filesystem::path& dataFile, const ResourceEntry& entry,
                  const std::filesystem::path& target);

// Told after each file of a long command: files written so far and of all.
// Returning false stops the command after that file (the files written stay).
using ProgressStep = std::function<bool(size_t done, size_t total)>;

// "Mass Extract TXDs": for each item, the first row of the directory table
// (in its current order) whose Name equals it ignoring case is copied to
// folder/item; items without a row are skipped. Every item's name is
// checked before the first file is written. Returns the files written.
size_t extractEntries(const std::filesystem::path& dataFile, const RecordTable& directory,
                      const std::vector<std::string>& items, const std::filesystem::path& folder,
                      const ProgressStep& progress = {});

// "Export all textures" writes the textures it can and leaves out, before
// anything is written, those it cannot: a kind the editor cannot show, or
// stored pixels that disagree with the texture's size. Both lists keep the
// order given; each texture left out comes with a sentence that names it
// and says why. File errors while finding the reasons are raised.
struct LeftOutTexture {
    TextureEntry texture;
    std::string reason;
};
struct TextureExportPlan {
    std::vector<TextureEntry> exported;
    std::vector<LeftOutTexture> leftOut;
    // One sentence for each exported texture whose name an earlier one
    // already took (ignoring case), saying which file it goes to instead.
    std::vector<std::string> renamed;
};
TextureExportPlan planTextureExport(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                                    PictureFormat format = PictureFormat::Tga);

// The file names "Export all textures" gives the textures, in their order:
// <Name>.tga (or .png), except that a name an earlier texture already took (ignoring
// case, as the game and some file systems do) becomes <Name>_2.tga,
// <Name>_3.tga, ... so that no texture's file replaces another's.
std::vector<std::string> textureExportFileNames(const std::vector<TextureEntry>& textures,
                                               PictureFormat format = PictureFormat::Tga);

// The rows of the texture table, in its current order.
std::vector<TextureEntry> texturesInTableOrder(const RecordTable& textures);

// The alpha view's picture turned into 256 grey levels, as the view keeps
// it after "Save Alpha-Channel" (each of B, G, R holds the level; A 255).
DecodedImage greyPicture(const DecodedImage& picture);


} // namespace tr
