// Nothing is written before every picture is prepared (and, in the window,
// accepted), and the write itself goes through the checked block writer,
// which refuses (writing nothing) when the stored size word or the
// dictionary's extent does not fit the texture. The same check runs when
// the import begins, so a texture that cannot be written is refused before
// the user picks pictures.
#include "editor/texture_import.h"

#include "io/error.h"
#include "pixels/import/texture_encoders.h"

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
    if (!texture.recognised() || (*texture.bits != 8 && *texture.bits != 32))
        return "The texture " + texture.name
               + " is of a kind this editor cannot read (several mipmap levels, a compressed raster or another "
                 "depth), so no picture can be imported into it.";
    return std::nullopt;
}

TexturePlace placeOf(const TextureEntry& texture, const ResourceEntry& dictionary)
{
    const ByteRange range = entryRange(dictionary);
    return {texture.name, *texture.imagePos, texture.width, texture.height, *texture.bits,
            range.begin, range.end, dictionary.name};
}

Reduction colourReduction(const TextureEntry& texture, bool withAlpha)
{
    if (withAlpha)
        return Reduction::Colour16;
    return texture.bits == 32 ? Reduction::TrueColour : Reduction::Colour256;
}

bool wantsColourPicture(const TextureEntry& texture, bool withAlpha) { return !withAlpha || texture.bits == 8; }

TextureImport::TextureImport(fs::path dataFile, TexturePlace place, bool withAlpha)
    : dataFile_(std::move(dataFile)), place_(std::move(place)), withAlpha_(withAlpha),
      storedBlock_(readTextureBlock(dataFile_, place_))
{
}

void TextureImport::write(const Pictures& pictures) const
{
    const int w = place_.width, h = place_.height;
    if (!withAlpha_) {
        writeTextureBlock(dataFile_, place_,
                          place_.bits == 32 ? EncodeTrueColour(*pictures.colour, w, h)
                                            : EncodePaletted(*pictures.colour, w, h));
    } else if (place_.bits == 8) {
        writeTextureBlock(dataFile_, place_, MergeColourAndAlpha(*pictures.colour, *pictures.alpha, w, h));
    } else {
        std::vector<uint8_t> block = storedBlock_;
        ReplaceAlpha(*pictures.alpha, w, h, block);
        writeTextureBlock(dataFile_, place_, block);
    }
}

void runHeadlessImport(const TextureLocation& where, const std::optional<fs::path>& picture,
                       const std::optional<fs::path>& alpha)
{
    const TextureEntry& target = where.texture;
    const bool withAlpha = alpha.has_value();
    if (const std::optional<std::string> why = refusalFor(target, withAlpha))
        throw Error(*why);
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
