// Picture preparation and the encoders on arbitrary small pictures.
// Input: source width, source height, target width, target height (one byte
// each, taken modulo 48, plus 1), a mode byte (reduction, and whether the
// picture is a palette picture with how many entries), then the bytes that
// fill the palette and the pixels, repeated as needed. Checks that every
// form comes out at the asked size, that indices stay inside the palette
// actually built, that grey levels are multiples of 17 and that the encoders
// produce blocks of the stored length.
#include "pixels/import/prepared_picture.h"
#include "pixels/import/texture_encoders.h"

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int MaxSide = 48;  // pixels; keeps each run short
constexpr size_t HeaderBytes = 5;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < HeaderBytes + 1)
        return 0;
    const int sw = data[0] % MaxSide + 1, sh = data[1] % MaxSide + 1;
    const int tw = data[2] % MaxSide + 1, th = data[3] % MaxSide + 1;
    const uint8_t mode = data[4];
    const uint8_t* fill = data + HeaderBytes;
    const size_t fillSize = size - HeaderBytes;
    size_t at = 0;
    auto next = [&] { return fill[at++ % fillSize]; };

    QImage image;
    if (mode & 0x10) {
        const int entries = (mode >> 5) + 1 + (next() % 200); // 2 .. 208 palette entries
        image = QImage(sw, sh, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int k = 0; k < entries; ++k)
            table << qRgba(next(), next(), next(), next());
        image.setColorTable(table);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                image.setPixel(x, y, uint(next() % entries));
    } else {
        image = QImage(sw, sh, QImage::Format_ARGB32);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                image.setPixel(x, y, qRgba(next(), next(), next(), next()));
    }

    const tr::Reduction reduction = static_cast<tr::Reduction>(mode % 4);
    const tr::PreparedPicture p = tr::PreparePicture(image, tw, th, reduction);
    check(p.width == tw && p.height == th);
    const size_t n = size_t(tw) * size_t(th);
    switch (p.form) {
    case tr::PictureForm::TrueColour:
        check(p.pixels.size() == 3 * n);
        check(tr::EncodeTrueColour(p, tw, th).size() == 4 + 4 * n);
        break;
    case tr::PictureForm::Colour256:
        check(p.pixels.size() == n && p.paletteSize >= 1);
        for (uint8_t i : p.pixels)
            check(i < p.paletteSize);
        check(reduction != tr::Reduction::Colour16 || p.paletteSize <= 16);
        check(tr::EncodePaletted(p, tw, th).size() == 1024 + 4 + n);
        break;
    case tr::PictureForm::Grey256: {
        check(p.pixels.size() == n);
        for (uint8_t v : p.pixels)
            check(v % 17 == 0);
        const tr::PreparedPicture colour = tr::PreparePicture(image, tw, th, tr::Reduction::Colour16);
        check(tr::MergeColourAndAlpha(colour, p, tw, th).size() == 1024 + 4 + n);
        std::vector<uint8_t> block(4 + 4 * n, 7);
        tr::ReplaceAlpha(p, tw, th, block);
        break;
    }
    }
    return 0;
}
