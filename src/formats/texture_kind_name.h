#pragma once
// The kinds a new texture record can be written in, and the short names a
// user gives them on the command line ("dxt1", "pal8", "565", ...). A kind
// is a pixel layout plus, for DXT1, whether its one bit of alpha counts.
#include "formats/raster_layout.h"

#include <array>
#include <string>
#include <string_view>

namespace tr {

enum class TextureKind {
    Dxt1,
    Dxt1Alpha, // DXT1 whose transparent block colour is used: 1-bit alpha
    Dxt3,
    Dxt5,
    Pal4,
    Pal8,
    Bgra8888,
    Bgr888,
    Rgb565,
    Argb1555,
    Argb4444,
    Rgb555,
    Lum8,
};

// Every kind, in the order the names are listed to a user.
inline constexpr std::array<TextureKind, 13> AllTextureKinds = {
    TextureKind::Dxt1,     TextureKind::Dxt1Alpha, TextureKind::Dxt3,     TextureKind::Dxt5,   TextureKind::Pal4,
    TextureKind::Pal8,     TextureKind::Bgra8888,  TextureKind::Bgr888,   TextureKind::Rgb565, TextureKind::Argb1555,
    TextureKind::Argb4444, TextureKind::Rgb555,    TextureKind::Lum8,
};

// "dxt1", "dxt1a", "dxt3", "dxt5", "pal4", "pal8", "8888", "888", "565",
// "1555", "4444", "555", "lum8".
std::string_view textureKindName(TextureKind kind);

// The kind of a name, letter case ignored; an unknown name is refused with
// a tr::Error that lists the valid ones.
TextureKind parseTextureKind(std::string_view name);

// "dxt1, dxt1a, ..., lum8": the names, for messages and usage texts.
std::string textureKindNames();

RasterLayout layoutOfKind(TextureKind kind);

// The kind a described layout is written back as (DXT1 with alpha when
// oneBitAlpha says so).
TextureKind kindOfLayout(RasterLayout layout, bool oneBitAlpha);

} // namespace tr
