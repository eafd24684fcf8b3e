#pragma once
// Imports that give a texture a new size, kind or level count, and textures
// added from a picture: the record is made anew from the picture (every
// level resampled straight from it and encoded in the kind's layout) and
// written through the rebuilt dictionary (dictionary_texture_edit.h). An
// import whose every choice is "keep" is none of these: it stays the
// in-place import of texture_import.h, byte for byte.
#include "editor/core/dictionary_texture_edit.h"
#include "editor/core/folder_import.h"
#include "editor/core/texture_import.h"
#include "formats/texture_kind_name.h"
#include "formats/texture_record_writer.h"
#include "pixels/import/rgba_image.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tr {

// What an import makes of the texture.
struct ImportShape {
    enum class Size { Keep, Picture, Given };
    enum class Levels { Keep, Full, Given };
    Size size = Size::Keep;       // keep: the texture's; picture: the picture's own
    int width = 0;                // Given
    int height = 0;
    std::optional<TextureKind> kind; // empty: keep the texture's
    Levels levels = Levels::Keep; // keep: the texture's count, as far as the new size allows; full: down to 1x1
    int levelCount = 0;           // Given
    bool keepsEverything() const { return size == Size::Keep && !kind && levels == Levels::Keep; }
};

// "--size keep|picture|WxH", "--kind KIND|keep" and "--levels keep|full|N"
// taken out of args wherever they stand (UsageError for a bad value).
ImportShape takeImportShape(std::vector<std::string>& args);

// The sides, kind and level count of the new record.
struct TextureShape {
    TextureKind kind = TextureKind::Dxt1;
    int width = 0;
    int height = 0;
    int levels = 1;
};

// The shape an import gives the stored texture, the picture being
// pictureWidth x pictureHeight; refuses (tr::Error naming the texture) sides
// out of 1..4096, DXT sides that are no multiple of 4 (naming the next size
// up) and more levels than the size has.
TextureShape resolveImportShape(const TextureRecord& stored, const ImportShape& shape, int pictureWidth,
                                int pictureHeight);

// The record made from the picture: like's name, mask, flags, platform,
// version and extension, the shape's kind, sides and levels. alpha, when
// given, supplies the alpha channel by its grey levels.
RecordBytes recordFromPicture(NewTextureRecord like, const TextureShape& shape, const RgbaImage& colour,
                              const RgbaImage* alpha = nullptr, int depth = 0);

// A texture made anew in a shape, prepared without writing: the record to
// write, where its alpha comes from, its quality line and level 0 as the
// record's bytes show it.
struct ReshapedTexture {
    RecordBytes record;
    AlphaOrigin alpha = AlphaOrigin::Opaque;
    double psnr = 0;
    std::string quality; // "road: 512x512 DXT1, 10 levels, PSNR 41.2 dB"
    DecodedImage levelZero;
};

// One reshaping import into one texture, its dictionary read once: the
// window prepares as often as the user changes the shape and writes the
// very record it showed; the headless import prepares once and writes.
class ReshapedImport {
public:
    ReshapedImport(const std::filesystem::path& chosen, const std::string& entry, const std::string& texture);

    // The record as stored when the import began.
    const TextureRecord& stored() const { return stored_; }
    // Its place among the dictionary's records, from 0.
    int index() const { return index_; }
    // The record the shape gives the texture (refusals as resolveImportShape
    // and recordFromPicture raise them); alpha, when given, supplies the
    // alpha by its grey levels. Writes nothing.
    ReshapedTexture prepare(const RgbaImage& colour, const RgbaImage* alpha, const ImportShape& shape) const;
    // The prepared record in the texture's place, one edit (refused when the
    // dictionary changed since it was read); returns its label.
    std::string write(const ReshapedTexture& prepared);

private:
    DictionaryTextureEdit edit_;
    int index_ = 0;
    TextureRecord stored_;
};

// texrigger --import with a shape other than keep-everything: the texture's
// record replaced by one of the new shape, one edit; returns its label.
// quality, when given, receives the new texture's quality line.
std::string importReshaped(const std::filesystem::path& chosen, const std::string& entry,
                           const std::string& texture, const RgbaImage& colour, const RgbaImage* alpha,
                           const ImportShape& shape, std::string* quality = nullptr);

// What an added texture is made as.
struct AddOptions {
    std::optional<TextureKind> kind; // empty: dxt1 for an opaque picture, dxt5 for one with alpha
    std::optional<int> levels;       // empty: full, down to 1x1
    std::string mask;
};

// Whether every pixel of the picture is opaque.
bool opaquePicture(const RgbaImage& picture);

// texrigger --add-texture: a texture named name made from the picture, at
// its own size, behind the dictionary's last record; platform, version and
// filter flags taken from the dictionary's first record (platform 8 and the
// dictionary's version when it holds none). One edit; returns its label.
std::string addTextureFromPicture(const std::filesystem::path& chosen, const std::string& entry,
                                  const std::string& name, const RgbaImage& picture, const AddOptions& options);

// texrigger --import-folder with a shape other than keep-everything: every
// matched texture made anew in that shape, each dictionary rebuilt once
// around all of its textures, the whole run one edit ("Import N pictures
// from <folder>"). A texture whose picture or shape is refused is noted and
// left as it is; the dictionaries read when the plan was made are checked
// again under the edit's lock. The new records are made on worker
// threads, threads of them (0: as many as the machine has); the edit is
// the same for any number.
FolderImportOutcome runShapedFolderImport(const std::filesystem::path& chosen, const FolderImportPlan& plan,
                                          const ImportShape& shape, unsigned threads = 0);

} // namespace tr
