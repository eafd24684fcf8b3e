// Feeds arbitrary bytes to the game-file readers the way a user's files
// reach them: once as a loose ".txd", once as an archive whose ".dir" and
// ".img" both hold the bytes, and once as that ".img" alone, San Andreas'
// archive of rows and entries in one file. Every row listed is previewed (colour, alpha
// and the grey alpha file) and the colour image is read back as the view
// does. A reader may refuse the bytes with a tr::Error; anything else (a
// crash, a sanitizer report, an allocation sized by an unchecked count) is
// a finding.
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "io/file.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/tga_file.h"

#include "scratch_folder.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path& workDir()
{
    return fuzzfiles::scratchFolder("tr-fuzz-formats-");
}

void previewAll(const std::filesystem::path& dataFile, const tr::RecordTable& textures)
{
    for (int row = 0; row < textures.count(); ++row) {
        const tr::TextureEntry t = tr::textureEntryAt(textures, row);
        try {
            tr::decodeTga(tr::BuildColourImage(dataFile, t));
        } catch (const tr::Error&) {
        }
        try {
            tr::BuildAlphaImage(dataFile, t);
            tr::buildAlphaGreyImage(dataFile, t);
        } catch (const tr::Error&) {
        }
    }
}

void listAndPreview(const std::filesystem::path& chosen)
{
    tr::RecordTable directory = tr::makeDirectoryTable();
    try {
        tr::ReadDirectory(chosen, directory);
    } catch (const tr::Error&) {
        return;
    }
    const auto dataFile = tr::dataFileFor(chosen);
    tr::RecordTable textures = tr::makeTextureTable();
    for (int row = 0; row < directory.count(); ++row) {
        textures.clear();
        try {
            tr::ReadDictionary(dataFile, tr::resourceEntryAt(directory, row), textures);
        } catch (const tr::Error&) {
            // The rows read before the fault stay and are previewed too.
        }
        previewAll(dataFile, textures);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& dir = workDir();
    tr::writeWholeFile(dir / "input.txd", data, size);
    listAndPreview(dir / "input.txd");

    tr::writeWholeFile(dir / "input.dir", data, size);
    tr::writeWholeFile(dir / "input.img", data, size);
    listAndPreview(dir / "input.dir");
    listAndPreview(dir / "input.img");
    return 0;
}
