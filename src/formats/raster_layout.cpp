/*
 * Gives a layout its short display name and tells whether it can store non-opaque pixels, through
 * two independent switches that keep no state.
 */
#include "formats/raster_layout.h"

namespace tr {

std::string_view layoutName(RasterLayout l)
{
    switch (l) {
    case RasterLayout::Palette4: return "PAL4";
    case RasterLayout::Palette8: return "PAL8";
    case RasterLayout::Argb1555: return "1555";
    case RasterLayout::Rgb565: return "565";
    case RasterLayout::Argb4444: return "4444";
    case RasterLayout::Rgb555: return "555";
    case RasterLayout::Lum8: return "LUM8";
    case RasterLayout::Bgra8888: return "8888";
    case RasterLayout::Bgr888: return "888";
    case RasterLayout::Dxt1: return "DXT1";
    case RasterLayout::Dxt3: return "DXT3";
    case RasterLayout::Dxt5: return "DXT5";
    }
    // Reached only by a value that is no enumerator, and gives an empty view.
    return {};
}

bool layoutHasAlpha(RasterLayout l)
{
    switch (l) {
    case RasterLayout::Rgb565:
    case RasterLayout::Rgb555:
    case RasterLayout::Lum8:
    case RasterLayout::Bgr888:
        return false;
    // Palettes land here since their entries carry an A byte; so would a newly added layout.
    default:
        return true;
    }
}

} // namespace tr
