/*
 * Maps each TextureKind to its short name and to the RasterLayout of its pixels, and maps both
 * back again. The two switches hold the facts. Listing, parsing and the search by layout walk
 * AllTextureKinds and call them, so a new kind needs a case in both switches and a place in that
 * array.
 */
#include "formats/texture_kind_name.h"

#include "io/error.h"
#include "io/text.h"

namespace tr {

std::string_view textureKindName(TextureKind kind)
{
    switch (kind) {
    case TextureKind::Dxt1: return "dxt1";
    case TextureKind::Dxt1Alpha: return "dxt1a";
    case TextureKind::Dxt3: return "dxt3";
    case TextureKind::Dxt5: return "dxt5";
    case TextureKind::Pal4: return "pal4";
    case TextureKind::Pal8: return "pal8";
    case TextureKind::Bgra8888: return "8888";
    case TextureKind::Bgr888: return "888";
    case TextureKind::Rgb565: return "565";
    case TextureKind::Argb1555: return "1555";
    case TextureKind::Argb4444: return "4444";
    case TextureKind::Rgb555: return "555";
    case TextureKind::Lum8: return "lum8";
    }
    // Reached only by a value that is no enumerator, which gets an empty name.
    return {};
}

std::string textureKindNames()
{
    std::string names;
    for (TextureKind kind : AllTextureKinds) {
        if (!names.empty())
            names += ", ";
        names += textureKindName(kind);
    }
    return names;
}

TextureKind parseTextureKind(std::string_view name)
{
    // Searches through textureKindName, so a name that is listed is also one that parses: "DXT1A"
    // passes over Dxt1, whose name is shorter, and stops at Dxt1Alpha.
    for (TextureKind kind : AllTextureKinds)
        if (equalsNoCase(name, textureKindName(kind)))
            return kind;
    throw Error("Unknown texture kind \"" + std::string(name) + "\"; the kinds are " + textureKindNames());
}

RasterLayout layoutOfKind(TextureKind kind)
{
    switch (kind) {
    case TextureKind::Dxt1:
    case TextureKind::Dxt1Alpha: return RasterLayout::Dxt1;
    case TextureKind::Dxt3: return RasterLayout::Dxt3;
    case TextureKind::Dxt5: return RasterLayout::Dxt5;
    case TextureKind::Pal4: return RasterLayout::Palette4;
    case TextureKind::Pal8: return RasterLayout::Palette8;
    case TextureKind::Bgra8888: return RasterLayout::Bgra8888;
    case TextureKind::Bgr888: return RasterLayout::Bgr888;
    case TextureKind::Rgb565: return RasterLayout::Rgb565;
    case TextureKind::Argb1555: return RasterLayout::Argb1555;
    case TextureKind::Argb4444: return RasterLayout::Argb4444;
    case TextureKind::Rgb555: return RasterLayout::Rgb555;
    case TextureKind::Lum8: return RasterLayout::Lum8;
    }
    return RasterLayout::Bgra8888;
}

TextureKind kindOfLayout(RasterLayout layout, bool oneBitAlpha)
{
    // Both DXT1 kinds share one layout, so the search below would stop at Dxt1, the earlier in the
    // array, and lose the alpha. For other layouts oneBitAlpha has no effect.
    if (layout == RasterLayout::Dxt1)
        return oneBitAlpha ? TextureKind::Dxt1Alpha : TextureKind::Dxt1;
    for (TextureKind kind : AllTextureKinds)
        if (layoutOfKind(kind) == layout)
            return kind;
    // A layout that no kind maps to falls back to 32 bits with alpha.
    return TextureKind::Bgra8888;
}

} // namespace tr
