// Nothing is written before every picture is prepared (and, in the window,
// accepted). The import reads what it replaces once, when it begins, with
// the checks the write makes again under its lock (texture_write), so a
// texture that cannot be written is refused before the user picks
// pictures, and a record that changed meanwhile refuses the write. Between
// the two the work is bytes alone: the pictures encoded into the target
// (the stored record's own description today) and put into the stored
// record's pieces.
#include "editor/texture_import.h"

#include "io/error.h"
#include "io/file.h"
#include "pixels/import/level_encoders.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/texture_encoders.h"
#include "pixels/preview/texture_decoder.h"

#include <utility>

namespace fs = std::filesystem;

namespace tr {

namespace {

const char* const SorryReplace16 = "Sorry, can't replace 16bit images :(";
const char* const NoAlphaFor16 = "16 bit textures don't support alpha-blending!";

} // namespace

std::optional<std::string> refusalFor(const TextureEntry& texture, bool withAlpha)
{
    if (texture.bits == 16)
        return withAlpha ? NoAlphaFor16 : SorryReplace16;
    if (importsByKind(texture))
        return std::nullopt;
    if (!texture.problem.empty())
        return "The texture " + texture.name + " is damaged (" + texture.problem
               + "), so no picture can be imported into it.";
    if (!texture.recognised() || (*texture.bits != 8 && *texture.bits != 32))
        return "The texture " + texture.name + " is of a kind this editor cannot read ("
               + (texture.format.empty() ? texture.type : texture.format)
               + "), so no picture can be imported into it.";
    return std::nullopt;
}

std::string noAlphaRefusal(const KindImport& import)
{
    return "The texture " + import.name() + " is stored without alpha (" + formatTextOf(import.record())
           + "), so no alpha picture can be imported into it.";
}

bool importsByKind(const TextureEntry& texture) { return !texture.recognised() && texture.shown(); }

TexturePlace placeOf(const TextureEntry& texture, const ResourceEntry& dictionary)
{
    const ByteRange range = entryRange(dictionary);
    return {texture.name, *texture.imagePos, texture.width, texture.height, *texture.bits,
            range.begin, range.end, dictionary.name, texture.fpos};
}

Reduction colourReduction(const TextureEntry& texture, bool withAlpha)
{
    if (withAlpha)
        return Reduction::Colour16;
    return texture.bits == 32 ? Reduction::TrueColour : Reduction::Colour256;
}

bool wantsColourPicture(const TextureEntry& texture, bool withAlpha) { return !withAlpha || texture.bits == 8; }

TextureTarget classicTarget(const TexturePlace& place)
{
    TextureTarget target;
    const bool paletted = place.bits == 8;
    target.layout = paletted ? RasterLayout::Palette8 : RasterLayout::Bgra8888;
    target.width = place.width;
    target.height = place.height;
    target.levelCount = 1;
    target.depth = place.bits;
    target.paletteEntries = paletted ? Palette8Entries : 0;
    return target;
}

DescribedTexture describeClassicTexture(const fs::path& dataFile, const TexturePlace& place)
{
    return {place.name, storedClassicRecord(place, readTextureBlock(dataFile, place)), classicTarget(place),
            [place](File& data) { checkTexturePlace(data, place); }};
}

TextureImport::TextureImport(fs::path dataFile, TexturePlace place, bool withAlpha)
    : dataFile_(std::move(dataFile)), place_(std::move(place)), withAlpha_(withAlpha),
      described_(describeClassicTexture(dataFile_, place_))
{
}

EncodedPixels TextureImport::encoded(const Pictures& pictures) const
{
    const PreparedPicture* colour = pictures.colour ? &*pictures.colour : nullptr;
    const PreparedPicture* alpha = withAlpha_ && pictures.alpha ? &*pictures.alpha : nullptr;
    // The alpha import of a 32-bit texture keeps its colours: its colour
    // picture, if any, is not the one written.
    if (withAlpha_ && place_.bits == 32)
        colour = nullptr;
    return encodeClassicTexture(described_.target, colour, alpha,
                                storedBytes(described_.stored, described_.stored.levels.front()));
}

TextureWrite TextureImport::textureWrite(const Pictures& pictures) const
{
    return importWrite(described_, encoded(pictures));
}

void TextureImport::write(const Pictures& pictures) const
{
    const ImportedPicture what = !withAlpha_              ? ImportedPicture::Colour
                                 : pictures.colour.has_value() ? ImportedPicture::ColourAndAlpha
                                                               : ImportedPicture::Alpha;
    writeTexture(dataFile_, importEditLabel(dataFile_, place_, what), textureWrite(pictures));
}

// ------------------------------------------------------------- every kind
//
// A record of any kind is rewritten in place: its header, size words and
// extension stay, and the palette and each level's pixels get new bytes of
// exactly their old length. The game reads the levels by their size words,
// so a level must never change length, and a mip level left with the old
// picture would show the old texture at a distance; so every level is made
// anew, each resampled straight from the picture.

namespace {

[[noreturn]] void refuseKind(const std::string& name, const std::string& why)
{
    throw Error("The texture " + name + " cannot be written: " + why + ". Nothing was written.");
}

// The record at fpos as the file holds it now, bounded by its dictionary.
TextureRecord describeStored(File& file, const std::string& name, int64_t fpos, const ByteRange& entry)
{
    const int64_t end = std::min(entry.end, file.size());
    if (fpos < entry.begin || fpos + TextureHeader::Size > end)
        refuseKind(name, "its record (byte " + std::to_string(fpos) + ") lies outside its dictionary");
    ByteWindow window(file, end);
    return describeTextureRecord(window, fpos, end);
}

void checkWritable(const TextureRecord& r, const std::string& name)
{
    if (!r.sound())
        refuseKind(name, "it is damaged (" + r.damage + ")");
    if (!r.decodable())
        refuseKind(name, "its kind is unknown (" + formatTextOf(r) + ")");
    if (r.name != name)
        refuseKind(name, "the record at byte " + std::to_string(r.fpos) + " is named " + r.name + " now");
    for (size_t k = 0; k < r.levels.size(); ++k) {
        const MipLevel& l = r.levels[k];
        const int64_t needed = neededLevelBytes(r, l);
        if (int64_t(l.size) < needed)
            refuseKind(name, "its mip level " + std::to_string(k) + " (" + std::to_string(l.width) + "x"
                                 + std::to_string(l.height) + ") holds " + std::to_string(l.size) + " bytes, "
                                 + std::to_string(needed) + " needed");
    }
}

bool sameLayout(const TextureRecord& a, const TextureRecord& b)
{
    if (a.fpos != b.fpos || a.typeWord != b.typeWord || a.rasterFormat != b.rasterFormat
        || a.alphaOrFormat != b.alphaOrFormat || a.width != b.width || a.height != b.height
        || a.palettePos != b.palettePos || a.paletteEntries != b.paletteEntries || a.levels.size() != b.levels.size())
        return false;
    for (size_t k = 0; k < a.levels.size(); ++k)
        if (a.levels[k].sizeWordPos != b.levels[k].sizeWordPos || a.levels[k].size != b.levels[k].size)
            return false;
    return true;
}

// First byte the import writes and the end of the last: the palette (when
// there is one) through the last level's needed pixels.
int64_t firstWritten(const TextureRecord& r) { return r.paletteEntries > 0 ? r.palettePos : r.levels.front().pixelsPos(); }
int64_t lastWritten(const TextureRecord& r) { return r.levels.back().pixelsPos() + neededLevelBytes(r, r.levels.back()); }

// The pieces an import replaces, with the bytes from the first to the end
// of the last as the file holds them now.
StoredRecord readStoredPixels(File& file, const TextureRecord& r)
{
    StoredRecord stored;
    stored.begin = firstWritten(r);
    file.seek(stored.begin);
    stored.bytes = file.readBytes(size_t(lastWritten(r) - stored.begin));
    if (r.paletteEntries > 0)
        stored.palette = FilePiece{r.palettePos, int64_t(r.paletteEntries) * PaletteEntryBytes};
    for (const MipLevel& level : r.levels)
        stored.levels.push_back({level.pixelsPos(), neededLevelBytes(r, level)});
    return stored;
}

// The record's own layout, size and levels as the encoding step's target.
TextureTarget targetOf(const TextureRecord& r, bool keepsAlpha)
{
    TextureTarget target;
    target.layout = *r.layout;
    target.width = r.width;
    target.height = r.height;
    target.levelCount = int(r.levels.size());
    // A 4-bit palette stored with a byte per index (its size words say
    // so) is encoded as such whatever the depth byte claims.
    const MipLevel& l0 = r.levels.front();
    target.depth = target.layout == RasterLayout::Palette4 && neededLevelBytes(r, l0) == int64_t(l0.width) * l0.height
                       ? 8
                       : r.depth;
    target.paletteEntries = r.paletteEntries;
    target.oneBitAlpha = r.oneBitAlpha;
    target.keepsAlpha = keepsAlpha;
    return target;
}

// Refuses, as tr::Error, when the record in data is no longer the one
// described when the import began.
void checkUnchanged(File& data, const std::string& name, const TextureRecord& described, const ByteRange& entry)
{
    const TextureRecord now = describeStored(data, name, described.fpos, entry);
    checkWritable(now, name);
    if (!sameLayout(now, described))
        refuseKind(name, "its record changed since the import began");
}

// Whether the stored kind keeps alpha.
bool keepsAlpha(const TextureRecord& r)
{
    // A palette of R, G, B entries (raster format 888) shows no alpha in
    // the game, whatever its fourth bytes hold.
    if (isPalette(*r.layout))
        return (r.rasterFormat & RasterFormat::PixelFormatMask) != RasterFormat::Format888;
    return r.hasAlpha();
}

} // namespace

KindImport::KindImport(fs::path dataFile, const TextureEntry& texture, const ResourceEntry& dictionary)
    : dataFile_(std::move(dataFile)), name_(texture.name), dictionary_(dictionary.name),
      entry_(entryRange(dictionary))
{
    // One look at the file: the record, and the pixels an alpha import
    // keeps the colours of.
    File file(dataFile_, File::Mode::Read);
    record_ = describeStored(file, name_, texture.fpos, entry_);
    checkWritable(record_, name_);
    described_ = {name_, readStoredPixels(file, record_), targetOf(record_, keepsAlpha(record_)),
                  [name = name_, record = record_, entry = entry_](File& data) {
                      checkUnchanged(data, name, record, entry);
                  }};
}

bool KindImport::hasAlpha() const { return described_.target.keepsAlpha; }

EncodedTexture KindImport::encode(const RgbaImage& colour, const RgbaImage* alpha) const
{
    const int count = int(record_.levels.size());
    // A picture's own alpha cut to one bit keeps level 0's share of opaque
    // pixels on every level; an alpha picture's grey levels are cut by the
    // encoder, level by level.
    const LevelAlpha cut = alpha ? LevelAlpha::Smooth : levelAlphaFor(*record_.layout, record_.oneBitAlpha);
    std::vector<RgbaImage> levels = makeLevelPictures(colour, record_.width, record_.height, count, cut);
    if (alpha) {
        const std::vector<RgbaImage> alphas = makeLevelPictures(*alpha, record_.width, record_.height, count);
        for (int k = 0; k < count; ++k) {
            uint8_t* out = levels[size_t(k)].rgba.data();
            const uint8_t* in = alphas[size_t(k)].rgba.data();
            for (size_t i = 0; i < levels[size_t(k)].pixelCount(); ++i)
                out[4 * i + 3] = greyLevel(in[4 * i], in[4 * i + 1], in[4 * i + 2]);
        }
    }
    EncodedTexture encoded = finished(std::move(levels));
    encoded.made = alpha ? ImportedPicture::ColourAndAlpha : ImportedPicture::Colour;
    return encoded;
}

EncodedTexture KindImport::encodeAlpha(const RgbaImage& alpha) const
{
    const StoredRecord& was = described_.stored;
    const uint8_t* palette = was.palette ? storedBytes(was, *was.palette).data() : nullptr;
    const std::span<const uint8_t> pixels = storedBytes(was, was.levels.front());
    const DecodedImage stored = decodeLevelBytes(record_, 0, palette, pixels.data(), pixels.size());
    RgbaImage merged(stored.width, stored.height);
    const RgbaImage grey = makeLevelPictures(alpha, stored.width, stored.height, 1).front();
    for (size_t i = 0; i < merged.pixelCount(); ++i) {
        merged.rgba[4 * i] = stored.bgra[4 * i + 2];
        merged.rgba[4 * i + 1] = stored.bgra[4 * i + 1];
        merged.rgba[4 * i + 2] = stored.bgra[4 * i];
        merged.rgba[4 * i + 3] = greyLevel(grey.rgba[4 * i], grey.rgba[4 * i + 1], grey.rgba[4 * i + 2]);
    }
    // Level 0 keeps its decoded colours as they are (resampling it to its
    // own size would soften them); the smaller levels come from it.
    std::vector<RgbaImage> levels = makeLevelPictures(merged, record_.width, record_.height, int(record_.levels.size()),
                                                      levelAlphaFor(*record_.layout, record_.oneBitAlpha));
    levels.front() = std::move(merged);
    EncodedTexture encoded = finished(std::move(levels));
    encoded.made = ImportedPicture::Alpha;
    return encoded;
}

EncodedTexture KindImport::finished(std::vector<RgbaImage> levels) const
{
    EncodedTexture out;
    static_cast<EncodedPixels&>(out) = encodeTexture(described_.target, std::move(levels));
    if (out.palette.size() != size_t(record_.paletteEntries) * PaletteEntryBytes)
        refuseKind(name_, "its palette holds " + std::to_string(record_.paletteEntries) + " entries, the encoder made "
                              + std::to_string(out.palette.size() / PaletteEntryBytes));
    for (size_t k = 0; k < record_.levels.size(); ++k) {
        const int64_t needed = neededLevelBytes(record_, record_.levels[k]);
        if (int64_t(out.levels[k].size()) != needed)
            refuseKind(name_, "its mip level " + std::to_string(k) + " needs " + std::to_string(needed)
                                  + " bytes, the encoder made " + std::to_string(out.levels[k].size()));
    }
    return out;
}

DecodedImage KindImport::preview(const EncodedTexture& encoded) const
{
    return decodeLevelBytes(record_, 0, encoded.palette.data(), encoded.levels.front().data(),
                            encoded.levels.front().size());
}

TextureWrite KindImport::textureWrite(const EncodedTexture& encoded) const
{
    return importWrite(described_, encoded);
}

void KindImport::write(const EncodedTexture& encoded) const
{
    TexturePlace place;
    place.name = name_;
    place.dictionary = dictionary_;
    writeTexture(dataFile_, importEditLabel(dataFile_, place, encoded.made), textureWrite(encoded));
}

RgbaImage loadRgbaPicture(const fs::path& picture) { return toRgba(loadPicture(picture)); }

void runHeadlessImport(const TextureLocation& where, const std::optional<fs::path>& picture,
                       const std::optional<fs::path>& alpha)
{
    const TextureEntry& target = where.texture;
    const bool withAlpha = alpha.has_value();
    if (const std::optional<std::string> why = refusalFor(target, withAlpha))
        throw Error(*why);
    if (importsByKind(target)) {
        const KindImport import(where.dataFile, target, where.dictionary);
        if (withAlpha && !import.hasAlpha())
            throw Error(noAlphaRefusal(import));
        const std::optional<RgbaImage> alphaPicture =
            alpha ? std::optional<RgbaImage>(loadRgbaPicture(*alpha)) : std::nullopt;
        if (picture)
            import.write(import.encode(loadRgbaPicture(*picture), alphaPicture ? &*alphaPicture : nullptr));
        else
            import.write(import.encodeAlpha(*alphaPicture));
        return;
    }
    const TextureImport import(where.dataFile, placeOf(target, where.dictionary), withAlpha);

    Pictures pictures;
    if (wantsColourPicture(target, withAlpha)) {
        if (!picture)
            throw Error("The texture " + target.name + " needs a colour picture");
        pictures.colour = PreparePicture(*picture, target.width, target.height, colourReduction(target, withAlpha));
    }
    if (withAlpha)
        pictures.alpha = PreparePicture(*alpha, target.width, target.height, Reduction::Grey);
    import.write(pictures);
}

} // namespace tr
