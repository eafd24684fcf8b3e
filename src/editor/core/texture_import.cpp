// Nothing is written before every picture is prepared (and, in the window,
// accepted). The import reads what it replaces once, when it begins, with
// the checks the write makes again under its lock (texture_write), so a
// texture that cannot be written is refused before the user picks
// pictures, and a record that changed meanwhile refuses the write. Between
// the two the work is bytes alone: the pictures encoded into the target
// (the stored record's own description today) and put into the stored
// record's pieces.
#include "editor/core/texture_import.h"

#include "io/error.h"
#include "io/file.h"
#include "pixels/import/level_encoders.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/texture_encoders.h"
#include "pixels/preview/texture_decoder.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace fs = std::filesystem;

namespace tr {

namespace {

const char* const SorryReplace16 = "Sorry, can't replace 16bit images :(";
const char* const NoAlphaFor16 = "16 bit textures don't support alpha-blending!";

TextureRecord describeStored(File& file, const std::string& name, int64_t fpos, const ByteRange& entry);

// The classic record at the place, when the place names one and it reads
// as sound; a classic import needs it only to know the kind's alpha.
std::optional<TextureRecord> classicRecord(const fs::path& dataFile, const TexturePlace& place)
{
    if (place.recordPos < 0)
        return std::nullopt;
    try {
        File file(dataFile, File::Mode::Read);
        TextureRecord r = describeStored(file, place.name, place.recordPos, {place.entryBegin, place.entryEnd});
        if (r.sound() && r.decodable())
            return r;
    } catch (const Error&) {
        // The block was read and checked already; a record that does not
        // describe itself only means its alpha is not known, so none is kept.
    }
    return std::nullopt;
}

RgbaImage rgbaOf(const DecodedImage& decoded)
{
    RgbaImage out(decoded.width, decoded.height);
    for (size_t i = 0; i < out.pixelCount(); ++i) {
        out.rgba[4 * i] = decoded.bgra[4 * i + 2];
        out.rgba[4 * i + 1] = decoded.bgra[4 * i + 1];
        out.rgba[4 * i + 2] = decoded.bgra[4 * i];
        out.rgba[4 * i + 3] = decoded.bgra[4 * i + 3];
    }
    return out;
}

// Level 0 of what the record stores now, as it shows.
RgbaImage storedLevel0(const TextureRecord& record, const StoredRecord& was)
{
    const uint8_t* palette = was.palette ? storedBytes(was, *was.palette).data() : nullptr;
    const std::span<const uint8_t> pixels = storedBytes(was, was.levels.front());
    return rgbaOf(decodeLevelBytes(record, 0, palette, pixels.data(), pixels.size()));
}

// The alpha of from put into every pixel of into (both of one size).
void takeAlpha(RgbaImage& into, const RgbaImage& from)
{
    for (size_t i = 0; i < into.pixelCount(); ++i)
        into.rgba[4 * i + 3] = from.rgba[4 * i + 3];
}

} // namespace

const char* const KeptAlphaNote = "The texture keeps its alpha";

std::string alphaOriginText(AlphaOrigin origin)
{
    switch (origin) {
    case AlphaOrigin::Opaque: return "Opaque";
    case AlphaOrigin::Picture: return "Alpha from the picture";
    case AlphaOrigin::AlphaPicture: return "Alpha from the alpha picture";
    case AlphaOrigin::Kept: return KeptAlphaNote;
    }
    return {};
}

std::string psnrText(double psnr)
{
    if (std::isinf(psnr))
        return "PSNR inf dB";
    char text[32];
    std::snprintf(text, sizeof text, "PSNR %.1f dB", psnr);
    return text;
}

double recordPsnr(std::span<const uint8_t> record, const RgbaImage& picture)
{
    const TextureRecord r = describeTextureRecord(record, 0, int64_t(record.size()));
    if (!r.decodable())
        return 0;
    const MipLevel& level = r.levels.front();
    const uint8_t* palette = r.paletteEntries > 0 ? record.data() + r.palettePos : nullptr;
    const RgbaImage stored =
        rgbaOf(decodeLevelBytes(r, 0, palette, record.data() + level.pixelsPos(), size_t(level.size)));
    const RgbaImage reference = makeLevelPictures(picture, r.width, r.height, 1).front();
    return importedLevelPsnr(reference, stored, r.hasAlpha());
}

std::string recordQualityLine(const TextureRecord& r, double psnr)
{
    const size_t levels = r.levels.size();
    return r.name + ": " + std::to_string(r.width) + "x" + std::to_string(r.height) + " " + formatTextOf(r) + ", " +
           std::to_string(levels) + (levels == 1 ? " level, " : " levels, ") + psnrText(psnr);
}

std::string recordQualityLine(std::span<const uint8_t> record, double psnr)
{
    return recordQualityLine(describeTextureRecord(record, 0, int64_t(record.size())), psnr);
}

std::string importQualityLine(const TextureRecord& written, const EncodedTexture& encoded)
{
    return recordQualityLine(written, encoded.psnr);
}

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
      described_(describeClassicTexture(dataFile_, place_)), record_(classicRecord(dataFile_, place_))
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

EncodedTexture TextureImport::scored(EncodedPixels pixels, const RgbaImage& reference, AlphaOrigin origin) const
{
    EncodedTexture out;
    static_cast<EncodedPixels&>(out) = std::move(pixels);
    out.alpha = origin;
    out.psnr = importedLevelPsnr(reference, rgbaOf(preview(out)), hasAlpha());
    return out;
}

EncodedTexture TextureImport::encode(const QImage& picture) const
{
    const int w = place_.width, h = place_.height;
    const RgbaImage rgba = toRgba(picture);
    RgbaImage reference = makeLevelPictures(rgba, w, h, 1).front();
    AlphaOrigin origin = AlphaOrigin::Opaque;
    if (hasAlpha() && tr::hasAlpha(rgba)) {
        origin = AlphaOrigin::Picture;
    } else if (hasAlpha()) {
        const RgbaImage stored = storedLevel0(*record_, described_.stored);
        if (tr::hasAlpha(stored)) {
            takeAlpha(reference, stored);
            origin = AlphaOrigin::Kept;
        }
    }
    if (origin == AlphaOrigin::Opaque) {
        // The classic encoders: the picture's own palette kept, the colour
        // behind transparent areas shown as the opaque kinds show it.
        const PreparedPicture prepared = PreparePicture(picture, w, h, place_.bits == 32 ? Reduction::TrueColour
                                                                                           : Reduction::Colour256);
        return scored(encodeClassicTexture(described_.target, &prepared, nullptr, {}), reference, origin);
    }
    TextureTarget target = described_.target;
    target.keepsAlpha = true;
    return scored(encodeTexture(target, {reference}), reference, origin);
}

EncodedTexture TextureImport::encodeWithAlpha(const Pictures& pictures, const RgbaImage* colourPicture,
                                              const RgbaImage& alphaPicture) const
{
    const int w = place_.width, h = place_.height;
    RgbaImage reference = colourPicture && place_.bits != 32 ? makeLevelPictures(*colourPicture, w, h, 1).front()
                          : record_                          ? storedLevel0(*record_, described_.stored)
                                                             : RgbaImage(w, h);
    const RgbaImage grey = makeLevelPictures(alphaPicture, w, h, 1).front();
    for (size_t i = 0; i < reference.pixelCount(); ++i)
        reference.rgba[4 * i + 3] = greyLevel(grey.rgba[4 * i], grey.rgba[4 * i + 1], grey.rgba[4 * i + 2]);
    EncodedTexture out = scored(encoded(pictures), reference, AlphaOrigin::AlphaPicture);
    out.made = pictures.colour.has_value() && place_.bits != 32 ? ImportedPicture::ColourAndAlpha
                                                                 : ImportedPicture::Alpha;
    return out;
}

DecodedImage TextureImport::preview(const EncodedTexture& encoded) const
{
    const std::vector<uint8_t>& pixels = encoded.levels.front();
    if (record_)
        return decodeLevelBytes(*record_, 0, encoded.palette.empty() ? nullptr : encoded.palette.data(), pixels.data(),
                                pixels.size());
    // No record to decode by: the classic layouts read directly.
    DecodedImage out{place_.width, place_.height, std::vector<uint8_t>(size_t(place_.width) * place_.height * 4)};
    for (size_t i = 0; i < out.bgra.size() / 4 && i < pixels.size() / (place_.bits / 8); ++i) {
        if (place_.bits == 32) {
            std::copy_n(pixels.begin() + ptrdiff_t(4 * i), 4, out.bgra.begin() + ptrdiff_t(4 * i));
        } else {
            const uint8_t* e = encoded.palette.data() + 4 * size_t(pixels[i]);
            out.bgra[4 * i] = e[2];
            out.bgra[4 * i + 1] = e[1];
            out.bgra[4 * i + 2] = e[0];
            out.bgra[4 * i + 3] = e[3];
        }
    }
    return out;
}

TextureWrite TextureImport::textureWrite(const EncodedTexture& encoded) const
{
    return importWrite(described_, encoded);
}

void TextureImport::write(const EncodedTexture& encoded) const
{
    writeTexture(dataFile_, importEditLabel(dataFile_, place_, encoded.made), textureWrite(encoded));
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
    const int w = record_.width, h = record_.height;
    AlphaOrigin origin = !hasAlpha()             ? AlphaOrigin::Opaque
                         : alpha                 ? AlphaOrigin::AlphaPicture
                         : tr::hasAlpha(colour)  ? AlphaOrigin::Picture
                                                 : AlphaOrigin::Kept;
    std::optional<RgbaImage> stored;
    if (origin == AlphaOrigin::Kept) {
        stored = storedLevel0(record_, described_.stored);
        // Nothing to keep: an opaque texture stays opaque either way.
        if (!tr::hasAlpha(*stored))
            origin = AlphaOrigin::Opaque;
    }
    // A picture's own alpha cut to one bit keeps level 0's share of opaque
    // pixels on every level; an alpha picture's grey levels are cut by the
    // encoder, level by level.
    const LevelAlpha cut = origin == AlphaOrigin::Picture ? levelAlphaFor(*record_.layout, record_.oneBitAlpha)
                                                          : LevelAlpha::Smooth;
    std::vector<RgbaImage> levels = makeLevelPictures(colour, w, h, count, cut);
    if (alpha) {
        const std::vector<RgbaImage> alphas = makeLevelPictures(*alpha, w, h, count);
        for (int k = 0; k < count; ++k) {
            uint8_t* out = levels[size_t(k)].rgba.data();
            const uint8_t* in = alphas[size_t(k)].rgba.data();
            for (size_t i = 0; i < levels[size_t(k)].pixelCount(); ++i)
                out[4 * i + 3] = greyLevel(in[4 * i], in[4 * i + 1], in[4 * i + 2]);
        }
    } else if (origin == AlphaOrigin::Kept) {
        // Level 0 keeps the stored alpha as it is (resampling it to its own
        // size would soften it); the smaller levels come from it, a one-bit
        // kind's keeping level 0's share of opaque pixels.
        std::vector<RgbaImage> alphas =
            makeLevelPictures(*stored, w, h, count, levelAlphaFor(*record_.layout, record_.oneBitAlpha));
        alphas.front() = std::move(*stored);
        for (int k = 0; k < count; ++k)
            takeAlpha(levels[size_t(k)], alphas[size_t(k)]);
    }
    // The figure is taken against the picture's smooth alpha, so a cut to
    // one bit counts as the loss it is.
    const RgbaImage reference = cut == LevelAlpha::Smooth ? levels.front() : makeLevelPictures(colour, w, h, 1).front();
    EncodedTexture encoded = finished(std::move(levels), reference, origin);
    encoded.made = alpha ? ImportedPicture::ColourAndAlpha : ImportedPicture::Colour;
    return encoded;
}

EncodedTexture KindImport::encodeAlpha(const RgbaImage& alpha) const
{
    RgbaImage merged = storedLevel0(record_, described_.stored);
    const RgbaImage grey = makeLevelPictures(alpha, merged.width, merged.height, 1).front();
    for (size_t i = 0; i < merged.pixelCount(); ++i)
        merged.rgba[4 * i + 3] = greyLevel(grey.rgba[4 * i], grey.rgba[4 * i + 1], grey.rgba[4 * i + 2]);
    // Level 0 keeps its decoded colours as they are (resampling it to its
    // own size would soften them); the smaller levels come from it.
    std::vector<RgbaImage> levels = makeLevelPictures(merged, record_.width, record_.height, int(record_.levels.size()),
                                                      levelAlphaFor(*record_.layout, record_.oneBitAlpha));
    levels.front() = merged;
    EncodedTexture encoded = finished(std::move(levels), merged, AlphaOrigin::AlphaPicture);
    encoded.made = ImportedPicture::Alpha;
    return encoded;
}

EncodedTexture KindImport::finished(std::vector<RgbaImage> levels, const RgbaImage& reference,
                                    AlphaOrigin origin) const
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
    out.alpha = origin;
    out.psnr = importedLevelPsnr(reference, rgbaOf(preview(out)), hasAlpha());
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

namespace {

// What the headless import prints of what it wrote.
std::vector<std::string> reportLines(const TextureRecord& written, const EncodedTexture& encoded)
{
    std::vector<std::string> lines;
    if (encoded.alpha == AlphaOrigin::Kept)
        lines.push_back(KeptAlphaNote);
    lines.push_back(importQualityLine(written, encoded));
    return lines;
}

} // namespace

std::vector<std::string> runHeadlessImport(const TextureLocation& where, const std::optional<fs::path>& picture,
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
        const EncodedTexture encoded = picture ? import.encode(loadRgbaPicture(*picture),
                                                               alphaPicture ? &*alphaPicture : nullptr)
                                               : import.encodeAlpha(*alphaPicture);
        import.write(encoded);
        return reportLines(import.record(), encoded);
    }
    const TextureImport import(where.dataFile, placeOf(target, where.dictionary), withAlpha);
    if (!withAlpha) {
        if (!picture)
            throw Error("The texture " + target.name + " needs a colour picture");
        const EncodedTexture encoded = import.encode(loadPicture(*picture));
        import.write(encoded);
        return import.record() ? reportLines(*import.record(), encoded) : std::vector<std::string>{};
    }

    Pictures pictures;
    std::optional<RgbaImage> colourPicture;
    if (wantsColourPicture(target, withAlpha)) {
        if (!picture)
            throw Error("The texture " + target.name + " needs a colour picture");
        const QImage loaded = loadPicture(*picture);
        pictures.colour = PreparePicture(loaded, target.width, target.height, colourReduction(target, withAlpha));
        colourPicture = toRgba(loaded);
    }
    const QImage alphaLoaded = loadPicture(*alpha);
    pictures.alpha = PreparePicture(alphaLoaded, target.width, target.height, Reduction::Grey);
    const EncodedTexture encoded =
        import.encodeWithAlpha(pictures, colourPicture ? &*colourPicture : nullptr, toRgba(alphaLoaded));
    import.write(encoded);
    return import.record() ? reportLines(*import.record(), encoded) : std::vector<std::string>{};
}

} // namespace tr
