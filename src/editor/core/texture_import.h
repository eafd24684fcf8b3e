#pragma once
// The window-free half of the two import commands: which textures take a
// picture, where a texture's pixel block lies, and the import itself, one
// pipeline for every kind: the record described from the data file (read
// once), each level made from the picture, encoded into the target layout
// (pixels/import: texture_encoders.h), the new record's bytes
// (texture_writer.h), and one journaled write that checks the record again
// under the edit's lock (texture_write.h). The window's command adds its
// questions and previews; the headless command (texrigger --import) is all
// of it.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "formats/texture_lookup.h"
#include "formats/texture_record.h"
#include "io/file.h"
#include "pixels/import/rgba_image.h"
#include "pixels/preview/tga_file.h"
#include "pixels/import/prepared_picture.h"
#include "pixels/import/texture_encoders.h"
#include "pixels/import/texture_writer.h"
#include "editor/core/texture_write.h"

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tr {

// Why the texture takes no picture (an import with withAlpha true takes an
// alpha picture too), or nothing when it does.
std::optional<std::string> refusalFor(const TextureEntry& texture, bool withAlpha);

// Where the texture's pixel block lies in the data file, bounded by its
// dictionary entry.
TexturePlace placeOf(const TextureEntry& texture, const ResourceEntry& dictionary);

// The colour form a colour picture is prepared to.
Reduction colourReduction(const TextureEntry& texture, bool withAlpha);

// Whether the import takes a colour picture: always but for the alpha
// import of a 32-bit texture, whose colours stay.
bool wantsColourPicture(const TextureEntry& texture, bool withAlpha);

// The prepared pictures of one import: the colour picture (absent when only
// the alpha of a 32-bit texture changes) and the alpha picture (only with
// alpha).
struct Pictures {
    std::optional<PreparedPicture> colour;
    std::optional<PreparedPicture> alpha;
};

// Where the alpha of an imported texture comes from.
enum class AlphaOrigin {
    Opaque,       // the kind keeps no alpha, or neither picture nor texture had any
    Picture,      // the picture's own alpha (a pixel of it below 255)
    AlphaPicture, // the grey levels of a separate alpha picture
    Kept,         // a picture without alpha: the texture's stored alpha, level 0's resampled to each level
};

// "The texture keeps its alpha": what the import says when a picture
// without alpha leaves the texture's alpha in place.
extern const char* const KeptAlphaNote;

// Where the texture's alpha comes from, short enough to share the
// preview's line with the figure: "Alpha from the picture", ...,
// KeptAlphaNote.
std::string alphaOriginText(AlphaOrigin origin);

// The new pixels of a texture of any kind: the palette's bytes (paletted
// kinds) and each level's pixel bytes, exactly as many as the level needs;
// with where its alpha came from and the import's quality figure
// (importedLevelPsnr of the decoded level 0 against the picture at that
// size, colour and alpha when the kind keeps alpha; infinity when equal).
struct EncodedTexture : EncodedPixels {
    ImportedPicture made = ImportedPicture::Colour; // what the import took, for the undo history
    AlphaOrigin alpha = AlphaOrigin::Opaque;
    double psnr = 0;
};

// "PSNR 38.2 dB"; a lossless import (infinity) reads "PSNR inf dB".
std::string psnrText(double psnr);
// The quality figure of a whole new record made from picture: its level 0
// as stored against the picture at that size.
double recordPsnr(std::span<const uint8_t> record, const RgbaImage& picture);
// "road: 512x512 DXT1, 10 levels, PSNR 41.2 dB" for a new record.
std::string recordQualityLine(const TextureRecord& record, double psnr);
std::string recordQualityLine(std::span<const uint8_t> record, double psnr);

// "NAME: WxH KIND, N levels, PSNR xx.x dB", the line texrigger --import
// prints for a texture as written (KIND as the texture list's Format
// column shows it).
std::string importQualityLine(const TextureRecord& written, const EncodedTexture& encoded);

// The classic target of a place: Palette8 with 256 entries or Bgra8888,
// one level of the place's size.
TextureTarget classicTarget(const TexturePlace& place);

// The classic texture at the place, its block read from the data file (one
// look, the place checked as the write checks it again).
DescribedTexture describeClassicTexture(const std::filesystem::path& dataFile, const TexturePlace& place);

// One import of one classic texture: the block as stored is read (and the
// place checked against the file) when the import begins, so a texture that
// cannot be written is refused before any picture is asked for, and the
// alpha import of a 32-bit texture merges into those bytes without reading
// the file again.
class TextureImport {
public:
    TextureImport(std::filesystem::path dataFile, TexturePlace place, bool withAlpha);

    // Encodes the pictures and writes them over the block, as one edit of
    // the data file's undo journal (the place checked again under its lock).
    void write(const Pictures& pictures) const;
    // The same write, for an edit of several textures.
    TextureWrite textureWrite(const Pictures& pictures) const;

    // The colour import of a picture as loaded. A picture with alpha gives
    // a texture whose kind keeps alpha that alpha (a palette chosen in
    // R, G, B, A, dithered premultiplied); a picture without alpha keeps
    // the alpha the texture holds. A picture without alpha into a texture
    // without any alpha, or into a kind that shows none, is encoded by the
    // classic path, its bytes those of write(Pictures) with the colour
    // picture alone.
    EncodedTexture encode(const QImage& picture) const;
    // The alpha import's encoding of the prepared pictures, with its quality
    // figure against the pictures as loaded at the texture's size: the
    // colour picture's colours (the stored ones when a 32-bit texture keeps
    // its colours) and the alpha picture's grey levels.
    EncodedTexture encodeWithAlpha(const Pictures& pictures, const RgbaImage* colourPicture,
                                   const RgbaImage& alphaPicture) const;
    // Level 0 as the encoded bytes show it.
    DecodedImage preview(const EncodedTexture& encoded) const;
    // Whether the stored kind keeps alpha (a classic 8-bit palette of 888
    // entries shows none).
    bool hasAlpha() const { return record_ && record_->hasAlpha(); }
    // The stored record as described when the import began; absent when
    // the place names none.
    const std::optional<TextureRecord>& record() const { return record_; }
    void write(const EncodedTexture& encoded) const;
    TextureWrite textureWrite(const EncodedTexture& encoded) const;

private:
    EncodedPixels encoded(const Pictures& pictures) const;
    EncodedTexture scored(EncodedPixels pixels, const RgbaImage& reference, AlphaOrigin origin) const;
    std::filesystem::path dataFile_;
    TexturePlace place_;
    bool withAlpha_;
    DescribedTexture described_;
    std::optional<TextureRecord> record_;
};

// The kinds beyond the three classic ones (DXT, 4-bit palettes, every
// 16-bit layout, mip levels, ...) take a picture through KindImport; the
// classic kinds keep the classic path above and its bytes.
bool importsByKind(const TextureEntry& texture);

// One import into a texture of any kind, in place: the record keeps its
// length and every size word; only its palette and the pixels of its
// levels change. The record is described from the file when the import
// begins (refused, as tr::Error, when damaged, of an unknown kind, outside
// its dictionary or with a level shorter than its size needs), its pixels
// read in the same look, and again under the write's lock, which is refused
// when it changed in between.
class KindImport {
public:
    KindImport(std::filesystem::path dataFile, const TextureEntry& texture, const ResourceEntry& dictionary);

    const TextureRecord& record() const { return record_; }
    const std::string& name() const { return name_; }
    // Whether the stored kind keeps alpha (an alpha picture is refused otherwise).
    bool hasAlpha() const;

    // Every level made anew from the colour picture, each resampled straight
    // from it; the alpha comes from the grey levels of the alpha picture
    // when given, else from the picture when it has any, else the stored
    // alpha of level 0 is kept (resampled to each smaller level).
    EncodedTexture encode(const RgbaImage& colour, const RgbaImage* alpha) const;
    // The stored colours of level 0 with the alpha picture put in, every
    // level made anew from that.
    EncodedTexture encodeAlpha(const RgbaImage& alpha) const;
    // Level 0 as the encoded bytes show it.
    DecodedImage preview(const EncodedTexture& encoded) const;

    // What the encoding step is asked for: the stored record's own layout,
    // size and levels.
    const TextureTarget& target() const { return described_.target; }

    // The write of the encoded pixels, for an edit of several textures: one
    // range from the palette through the last level's pixels, the size
    // words between them unchanged, and the check under the edit's lock
    // that the record is still the one described.
    TextureWrite textureWrite(const EncodedTexture& encoded) const;
    // The same as an edit of its own, labelled as the classic import.
    void write(const EncodedTexture& encoded) const;

private:
    std::filesystem::path dataFile_;
    std::string name_;
    std::string dictionary_;
    ByteRange entry_;
    TextureRecord record_;
    DescribedTexture described_;
    EncodedTexture finished(std::vector<RgbaImage> levels, const RgbaImage& reference, AlphaOrigin origin) const;
};

// The refusal of an alpha picture for a kind stored without alpha.
std::string noAlphaRefusal(const KindImport& import);

// A picture file read into the encoders' form.
RgbaImage loadRgbaPicture(const std::filesystem::path& picture);

// texrigger --import / --import-alpha: the import without windows on a
// texture the lookup found. picture is the colour picture (not used by the
// alpha import of a 32-bit texture), alpha the alpha picture when one is
// imported; refusals are raised as tr::Error. Gives the lines to print:
// KeptAlphaNote when the texture keeps its alpha, then importQualityLine.
std::vector<std::string> runHeadlessImport(const TextureLocation& where,
                                           const std::optional<std::filesystem::path>& picture,
                                           const std::optional<std::filesystem::path>& alpha);

} // namespace tr
