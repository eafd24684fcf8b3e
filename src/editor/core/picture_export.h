#pragma once
// The export commands that write picture files beyond the grey and colour
// TGA files: PNG files of textures and alpha views in any format Qt's
// picture writers offer. Apart from export_commands.h because they stand on
// Qt's picture writers, which the commands writing TGA files and raw
// entries do without.
#include "editor/core/export_commands.h"
#include "pixels/preview/tga_file.h"

#include <filesystem>
#include <vector>

namespace tr {

// "Save Texture" into a file of either format, by its extension: the TGA
// of the texture (for every kind beyond the classic three its decoded
// level 0, 32-bit), or the PNG of the same picture.
void saveTexturePicture(const std::filesystem::path& dataFile, const TextureEntry& texture,
                        const std::filesystem::path& target);

// "Export all textures": each texture, in the order given, to the folder
// under its name in files (made by textureExportFileNames, or the plan's),
// on threads worker threads (0: all the machine has; see picture_batch.h).
// Every file is checked to lie inside the folder before the first is
// written, and none may be a file of the game. Returns the files written.
size_t exportAllTextures(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                         const std::vector<std::string>& files, const std::filesystem::path& folder,
                         const ProgressStep& progress = {}, PictureFormat format = PictureFormat::Tga,
                         unsigned threads = 0);
// The same named by textureExportFileNames of textures alone.
size_t exportAllTextures(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                         const std::filesystem::path& folder, const ProgressStep& progress = {},
                         PictureFormat format = PictureFormat::Tga);
// The plan's exported textures under the plan's file names.
size_t exportAllTextures(const std::filesystem::path& dataFile, const TextureExportPlan& plan,
                         const std::filesystem::path& folder, const ProgressStep& progress = {},
                         PictureFormat format = PictureFormat::Tga, unsigned threads = 0);

// Writes a grey picture in the format registered for the target's
// extension: the grey TGA for ".tga", else the picture writers Qt offers.
// An extension without a writer raises a tr::Error and writes nothing, and
// so does a target that is the source file the picture came from.
void savePictureByExtension(const DecodedImage& grey, const std::filesystem::path& target,
                            const std::filesystem::path& source);

} // namespace tr
