// The preparation runs the same steps for every import: load, resample to
// the texture's size, reduce to the form the texture's kind can hold. Rows
// are kept top row first throughout, which is the order the encoders and the
// stored textures use, so no flip is ever needed.
//
// A picture that carries a palette (an indexed image, a grey image, a
// two-colour bitmap) is resampled like any other and then mapped back onto
// its own palette with error diffusion: it stays a palette picture, and the
// 256-colour reduction leaves that palette as it is.
#include "pixels/import/prepared_picture.h"

#include "pixels/import/bspline_resampler.h"
#include "pixels/import/colour_quantiser.h"
#include "pixels/import/error_diffusion.h"
#include "pixels/import/picture_loader.h"

#include "io/error.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tr {

namespace {

constexpr int FullPalette = 256; // entries of the 256-colour form
constexpr int SmallPalette = 16; // entries of the 16-colour form

std::optional<std::vector<Rgb>> ownPalette(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        const QList<QRgb> table = image.colorTable();
        if (table.isEmpty() || table.size() > FullPalette)
            return std::nullopt;
        std::vector<Rgb> palette;
        for (QRgb c : table)
            palette.push_back({uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
        return palette;
    }
    case QImage::Format_Grayscale8: {
        std::vector<Rgb> palette;
        for (int i = 0; i < FullPalette; ++i)
            palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
        return palette;
    }
    default:
        return std::nullopt;
    }
}

PreparedPicture paletted(int width, int height, const std::vector<Rgb>& palette, std::vector<uint8_t> indices)
{
    PreparedPicture out;
    out.form = PictureForm::Colour256;
    out.width = width;
    out.height = height;
    for (size_t k = 0; k < palette.size() && k < size_t(PreparedPicture::MapEntries); ++k) {
        out.colourMap[3 * k] = palette[k].b;
        out.colourMap[3 * k + 1] = palette[k].g;
        out.colourMap[3 * k + 2] = palette[k].r;
    }
    out.paletteSize = int(std::min(palette.size(), size_t(PreparedPicture::MapEntries)));
    out.pixels = std::move(indices);
    return out;
}

RgbaImage expand(int width, int height, const std::vector<Rgb>& palette, const std::vector<uint8_t>& indices)
{
    RgbaImage image(width, height);
    uint8_t* p = image.rgba.data();
    for (uint8_t i : indices) {
        const Rgb& c = palette[i];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
        p += 4;
    }
    return image;
}

} // namespace

RgbaImage toRgba(const QImage& image)
{
    const QImage converted = image.convertToFormat(QImage::Format_RGBA8888);
    if (converted.isNull())
        throw Error("Cannot convert the picture to colour pixels");
    RgbaImage out(converted.width(), converted.height());
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.pixel(0, y), converted.constScanLine(y), size_t(out.width) * 4);
    return out;
}

PreparedPicture reduceResampled(const RgbaImage& resampled, Reduction reduction)
{
    const int w = resampled.width, h = resampled.height;
    switch (reduction) {
    case Reduction::Colour256:
    case Reduction::Colour16: {
        const std::vector<Rgb> chosen =
            choosePalette(resampled, reduction == Reduction::Colour16 ? SmallPalette : FullPalette);
        const std::vector<Rgb> palette = fitPaletteToIndices(resampled, chosen, diffuseToPalette(resampled, chosen));
        return paletted(w, h, palette, diffuseToPalette(resampled, palette));
    }
    case Reduction::TrueColour: {
        PreparedPicture out;
        out.form = PictureForm::TrueColour;
        out.width = w;
        out.height = h;
        out.pixels.resize(resampled.pixelCount() * 3);
        const uint8_t* p = resampled.rgba.data();
        uint8_t* q = out.pixels.data();
        for (size_t i = 0; i < resampled.pixelCount(); ++i, p += 4, q += 3) {
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
        return out;
    }
    case Reduction::Grey: {
        PreparedPicture out;
        out.form = PictureForm::Grey256;
        out.width = w;
        out.height = h;
        for (int i = 0; i < PreparedPicture::MapEntries; ++i)
            std::fill_n(out.colourMap.begin() + 3 * i, 3, uint8_t(i));
        out.paletteSize = PreparedPicture::MapEntries;
        out.pixels = diffuseToGreyLevels(resampled);
        return out;
    }
    }
    throw Error("Unknown picture reduction");
}

PreparedPicture PreparePicture(const QImage& image, int width, int height, Reduction reduction)
{
    if (image.isNull())
        throw Error("The picture is empty");
    const std::optional<std::vector<Rgb>> own = ownPalette(image);
    // The classic forms are opaque: the colour behind transparent areas is
    // what they show, so it is not weighted away.
    const RgbaImage resampled = resampleBSpline(toRgba(image), width, height, ColourWeight::Even);
    if (!own)
        return reduceResampled(resampled, reduction);

    // Back onto the picture's own palette; then only what the form lacks.
    std::vector<uint8_t> indices = diffuseToPalette(resampled, *own);
    const bool fits = reduction == Reduction::Colour256
                      || (reduction == Reduction::Colour16 && int(own->size()) <= SmallPalette);
    if (fits)
        return paletted(width, height, *own, std::move(indices));
    return reduceResampled(expand(width, height, *own, indices), reduction);
}

PreparedPicture PreparePicture(const std::filesystem::path& picture, int width, int height, Reduction reduction)
{
    return PreparePicture(loadPicture(picture), width, height, reduction);
}

QImage toImage(const PreparedPicture& picture)
{
    if (picture.form == PictureForm::TrueColour) {
        QImage image(picture.width, picture.height, QImage::Format_RGB888);
        const uint8_t* p = picture.pixels.data();
        for (int y = 0; y < picture.height; ++y) {
            uint8_t* q = image.scanLine(y);
            for (int x = 0; x < picture.width; ++x, p += 3, q += 3) {
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
            }
        }
        return image;
    }
    QImage image(picture.width, picture.height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int k = 0; k < PreparedPicture::MapEntries; ++k)
        table << qRgb(picture.colourMap[size_t(3 * k + 2)], picture.colourMap[size_t(3 * k + 1)],
                      picture.colourMap[size_t(3 * k)]);
    image.setColorTable(table);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.pixels.data() + size_t(y) * size_t(picture.width), size_t(picture.width));
    return image;
}

} // namespace tr
