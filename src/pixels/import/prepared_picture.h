#pragma once
// A picture brought to a texture's size and colour form, ready for the
// encoders; and the preparation that makes it from a picture file.
#include "pixels/import/rgba_image.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tr {

enum class PictureForm {
    Colour256,  // colour map of 256 entries and one index byte per pixel
    TrueColour, // B, G, R per pixel
    Grey256,    // colour map entry i = (i, i, i); each byte is index and grey level
};

// What the preparation is asked to produce.
enum class Reduction {
    Colour256,  // palette of at most 256 colours, error diffusion
    TrueColour, // 24-bit, no dithering
    Colour16,   // palette of at most 16 colours, error diffusion, held in 256-colour form
    Grey,       // 16 grey levels 0, 17, ..., 255 with error diffusion, held in 256-grey form
};

struct PreparedPicture {
    static constexpr int MapEntries = 256;          // colour map entries in the palette forms
    static constexpr int MapBytes = MapEntries * 3; // B, G, R each

    PictureForm form = PictureForm::TrueColour;
    int width = 0;
    int height = 0;
    std::array<uint8_t, MapBytes> colourMap{}; // B, G, R per entry; unused entries zero
    std::vector<uint8_t> pixels;               // index bytes, or B, G, R triples; top row first

    // The number of colour map entries the picture really uses (its
    // palette's size); 0 for the true-colour form.
    int paletteSize = 0;
};

// Loads the first image of the file and prepares it (below). Throws
// tr::Error when the file is no readable picture.
PreparedPicture PreparePicture(const std::filesystem::path& picture, int width, int height, Reduction reduction);

// Resamples the image to width x height with the cubic B-spline and reduces
// it. A picture with a palette of its own (an indexed image) keeps that
// palette: it is resampled and mapped back onto it, and a reduction that asks
// for a form it already has leaves it so.
PreparedPicture PreparePicture(const QImage& image, int width, int height, Reduction reduction);

// The picture as an image to show in the preview.
QImage toImage(const PreparedPicture& picture);

// Helpers of the preparation, also used by the quality measurements.
RgbaImage toRgba(const QImage& image);
PreparedPicture reduceResampled(const RgbaImage& resampled, Reduction reduction);

} // namespace tr
