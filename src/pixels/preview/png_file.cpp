// PNG files
//
// The texture is decoded into B G R A (the decoders of every kind) and
// handed to Qt's PNG writer, which compresses it; the grey file of an alpha
// channel keeps one byte per pixel. The file is written as a whole through
// a temporary file, so a failure leaves no half file and an existing one as
// it was.
#include "pixels/preview/png_file.h"

#include "io/error.h"
#include "io/replacing_file.h"
#include "io/text.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/texture_decoder.h"

#include <QBuffer>
#include <QImage>

#include <cstring>

namespace tr {

std::vector<uint8_t> encodePng(const DecodedImage& picture, bool grey)
{
    QImage image(picture.width, picture.height, grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.bgra.data() + size_t(y) * size_t(picture.width) * 4;
        uchar* line = image.scanLine(y);
        if (grey) {
            for (int x = 0; x < picture.width; ++x)
                line[x] = greyLevel(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
        } else {
            // ARGB32 is one 32-bit word per pixel, B G R A in memory on
            // little-endian machines; built from the bytes to stay portable.
            auto* words = reinterpret_cast<uint32_t*>(line);
            for (int x = 0; x < picture.width; ++x)
                words[x] = uint32_t(in[4 * x + 3]) << 24 | uint32_t(in[4 * x + 2]) << 16 |
                           uint32_t(in[4 * x + 1]) << 8 | in[4 * x];
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Error("The picture could not be encoded as PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void savePng(const std::filesystem::path& dataFile, const TextureEntry& texture, const std::filesystem::path& target,
             int level)
{
    refuseToOverwriteSource(target, dataFile);
    requireSavableSize(texture);
    const std::vector<uint8_t> file = encodePng(decodeTextureLevel(dataFile, texture, level));
    replaceWholeFile(target, file.data(), file.size());
}

void saveGreyPng(const DecodedImage& picture, const std::filesystem::path& target)
{
    const std::vector<uint8_t> file = encodePng(picture, true);
    replaceWholeFile(target, file.data(), file.size());
}

} // namespace tr
