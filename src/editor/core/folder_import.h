#pragma once
// Importing a folder of pictures (a texture pack) into the textures they
// are named after: a picture whose file name, without its extension and
// letter case ignored, names a texture of the dictionary is imported into
// it; for a whole archive the pictures of each dictionary lie in a
// sub-folder named after it (as exporting a whole archive writes them). The
// whole run is one edit of the data file's undo journal, so one undo takes
// all of it back.
#include "editor/core/export_commands.h"
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tr {

// A picture and the texture it goes into.
struct FolderMatch {
    std::filesystem::path picture;
    ResourceEntry dictionary;
    TextureEntry texture;
    bool resampled = false;  // the picture's size is not the texture's
    bool unreadable = false; // no picture reader tells its size: the import will refuse it
};

// What a folder import will do, found before anything is written.
struct FolderImportPlan {
    std::filesystem::path dataFile;
    std::string folderName;                  // for the edit's label
    std::vector<FolderMatch> matched;        // in dictionary order, then texture order
    std::vector<std::filesystem::path> unmatched; // pictures that name no texture (or one another picture took)
    std::vector<std::filesystem::path> skipped;   // named as pictures but no regular file (a FIFO, a device)
    size_t resampledCount() const;
    std::vector<std::filesystem::path> unreadablePictures() const;
};

// The pictures directly in folder against the textures of one dictionary.
// The pictures' headers are read on worker threads, threads of them (0: as
// many as the machine has).
FolderImportPlan planFolderImport(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                                  const std::filesystem::path& folder, unsigned threads = 0);
// Every texture dictionary of the archive (or the loose dictionary)
// against the sub-folder named after it: the entry's name with or without
// its extension, letter case ignored. Pictures directly in folder and
// sub-folders naming no dictionary are unmatched.
FolderImportPlan planArchiveFolderImport(const std::filesystem::path& chosen, const std::filesystem::path& folder,
                                         unsigned threads = 0);

struct FolderImportOutcome {
    struct Item {
        const FolderMatch* match = nullptr;
        std::string refusal; // empty: imported
        double psnr = 0;     // the import's quality figure (EncodedTexture::psnr)
    };
    std::vector<Item> items; // the matches handled, in plan order
    size_t imported = 0;
    bool stopped = false;    // the progress asked to stop before every match was handled
    std::string label;       // the edit's label; empty when nothing was imported
};

// "Import N pictures from <folder name>".
std::string folderImportLabel(size_t pictures, const std::string& folderName);

// Imports every matched picture, a texture that refuses its picture noted
// and skipped, and writes all of them as one edit. progress is told after
// each match, in plan order, on the calling thread; returning false stops
// there, and what was done is written. The pictures are read and encoded
// on worker threads, threads of them (0: as many as the machine has),
// which run ahead of the matches handled; the edit, its bytes, the items and the
// point a stop takes effect are the same for any number. Under the edit's
// lock every texture's record is checked again: when one changed since it
// was read (another program rebuilt the archive), the edit is refused as
// tr::Error naming the texture and nothing is written.
FolderImportOutcome runFolderImport(const FolderImportPlan& plan, const ProgressStep& progress = {},
                                    unsigned threads = 0);

} // namespace tr
