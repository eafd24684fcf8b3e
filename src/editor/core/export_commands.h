#pragma once
// The work of the commands that copy data out of the open resource: saving a
// texture or its alpha channel as TGA, extracting raw entries, exporting
// every texture of a dictionary. The main window asks the user for names and
// folders and then calls these; the headless commands call them directly.
//
// Names read from the archive or a dictionary become file names inside a
// folder the user chose. A name that could leave that folder ("/", "\",
// "..", NUL, a device name, ...) is made one safe file name in it
// (safeFileComponent), and the command says which name became which file.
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

// The sentence a command says when the name of a thing (what: "Texture",
// "Entry") had to be changed to become the file written; empty when the
// file carries the name as it is (before the extension).
std::string renamedNote(std::string_view what, std::string_view name, std::string_view stem,
                        std::string_view written);

// Copies an entry's bytes, exactly as stored, into target (created or
// replaced).
void extractEntry(const std::filesystem::path& dataFile, const ResourceEntry& entry,
                  const std::filesystem::path& target);

// Told after each file of a long command: files written so far and of all.
// Returning false stops the command after that file (the files written stay).
using ProgressStep = std::function<bool(size_t done, size_t total)>;

// "Mass Extract TXDs": for each item, the first row of the directory table
// (in its current order) whose Name equals it ignoring case is copied to
// folder/<item made safe>; items without a row are skipped. Each item whose
// name had to change adds its sentence to renamed. Returns the files
// written.
size_t extractEntries(const std::filesystem::path& dataFile, const RecordTable& directory,
                      const std::vector<std::string>& items, const std::filesystem::path& folder,
                      const ProgressStep& progress = {}, std::vector<std::string>* renamed = nullptr);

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
    std::vector<std::string> files; // the file name of each exported texture
    std::vector<LeftOutTexture> leftOut;
    // One sentence for each exported texture whose name an earlier one
    // already took (ignoring case), or that cannot be a file name as it is,
    // saying which file it goes to instead.
    std::vector<std::string> renamed;
};
TextureExportPlan planTextureExport(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                                    PictureFormat format = PictureFormat::Tga);

// The names (without extension) the textures of one dictionary are exported
// under, in the order given: exportStems of their names taken in dictionary
// order (by Pos), so the second "road" of the dictionary is "road#2"
// whatever order a table shows them in. A folder import matches pictures
// to textures through the same names.
std::vector<std::string> textureFileStems(const std::vector<TextureEntry>& textures);

// The file names "Export all textures" gives the textures, in their order:
// textureFileStems with ".tga" (or ".png").
std::vector<std::string> textureExportFileNames(const std::vector<TextureEntry>& textures,
                                               PictureFormat format = PictureFormat::Tga);

// The sub-folder a whole archive's export writes a dictionary's textures
// to: its name without the extension.
std::string dictionaryFolderName(const std::string& dictionaryName);
// The sub-folders of the dictionaries of a whole archive's export, in the
// order given (directory order): exportStems of their dictionaryFolderName.
std::vector<std::string> dictionaryFolderNames(const std::vector<ResourceEntry>& dictionaries);

// The rows of the texture table, in its current order.
std::vector<TextureEntry> texturesInTableOrder(const RecordTable& textures);

// The alpha view's picture turned into 256 grey levels, as the view keeps
// it after "Save Alpha-Channel" (each of B, G, R holds the level; A 255).
DecodedImage greyPicture(const DecodedImage& picture);


} // namespace tr
