// Decoding a texture of any kind
//
// One decoder per family of layouts does the pixel work (palette_decoder,
// direct_colour_decoder, dxt_decoder); this file finds the bytes. A row of
// a classic kind carries where its palette and pixels lie (ImagePos, Bits),
// and those are used as they stand, as the classic preview does; every
// other row is described anew from the record at its FPos, so the picture
// always follows what the file holds now and a record that went bad since
// it was listed is refused rather than misread.
//
// A level's size word must cover the pixels its dimensions need; bytes
// beyond that are ignored. The pictures are B G R A, top row first: the
// byte order of the editor's TGA files. A palette whose raster format says
// 888 gives opaque pixels (see palette_decoder.cpp), the classic 8-bit
// kind's too (its row does not carry the raster format, so it is read from
// the record's header); every view, export and preview of an import decodes
// through here or through the classic preview, which reads the same word.
#include "pixels/preview/texture_decoder.h"

#include "io/error.h"
#include "pixels/preview/direct_colour_decoder.h"
#include "pixels/preview/dxt_decoder.h"
#include "pixels/preview/palette_decoder.h"

#include <memory>

namespace tr {

uint32_t rasterFormatOf(File& file, const TextureEntry& t)
{
    const int64_t at = int64_t(t.fpos) + TextureHeader::RasterFormatOffset;
    if (at < 0 || at + int64_t(sizeof(uint32_t)) > file.size())
        return 0;
    file.seek(at);
    return file.readU32();
}

namespace {

// The classic row as a record: one level behind the palette (8 bits) at ImagePos.
TextureRecord classicRecord(File& file, const TextureEntry& t)
{
    TextureRecord r;
    r.fpos = t.fpos;
    r.name = t.name;
    r.width = t.width;
    r.height = t.height;
    r.classic = true;
    r.rasterFormat = rasterFormatOf(file, t);
    const bool paletted = t.paletted.value_or(false);
    r.layout = paletted ? RasterLayout::Palette8 : *t.bits == 16 ? RasterLayout::Argb1555 : RasterLayout::Bgra8888;
    r.depth = *t.bits;
    int64_t pos = *t.imagePos;
    if (paletted) {
        r.palettePos = pos;
        r.paletteEntries = PaletteEntries;
        pos += PaletteSize;
    }
    file.seek(pos);
    MipLevel level;
    level.sizeWordPos = pos;
    level.size = file.readU32();
    level.width = t.width;
    level.height = t.height;
    r.levels.push_back(level);
    r.pixelsEnd = level.pixelsPos() + level.size;
    return r;
}

} // namespace

TextureRecord decodableRecordOf(File& file, const TextureEntry& t)
{
    if (t.recognised())
        return classicRecord(file, t);
    const int64_t fileSize = file.size();
    if (int64_t(t.fpos) + TextureHeader::Size > fileSize)
        throwReadError();
    ByteWindow window(file, fileSize);
    TextureRecord r = describeTextureRecord(window, t.fpos, fileSize);
    if (!r.sound())
        throw Error("Texture " + t.name + " is damaged: " + r.damage);
    if (!r.decodable())
        throw Error("Texture " + t.name + " has a kind this editor cannot show (" + formatTextOf(r) + ")");
    return r;
}

DecodedImage decodeLevelBytes(const TextureRecord& r, int level, const uint8_t* palette, const uint8_t* stored,
                              size_t size)
{
    const MipLevel& l = r.levels.at(size_t(level));
    DecodedImage image;
    image.width = l.width;
    image.height = l.height;
    image.bgra.resize(size_t(l.width) * size_t(l.height) * 4);
    const RasterLayout layout = *r.layout;
    if (isDxt(layout))
        decodeDxt(layout, stored, l.width, l.height, image.bgra.data());
    else if (isPalette(layout))
        decodePaletted(palette, r.paletteEntries, stored, size, l.width, l.height, image.bgra.data(), !r.hasAlpha());
    else
        decodeDirectColour(layout, r.depth, stored, size_t(l.width) * size_t(l.height), image.bgra.data());
    return image;
}

DecodedImage decodeTextureLevel(File& file, const TextureEntry& t, int level)
{
    const TextureRecord r = decodableRecordOf(file, t);
    if (level < 0 || size_t(level) >= r.levels.size())
        throw Error("Texture " + t.name + " has no mip level " + std::to_string(level) + " (it has " +
                    std::to_string(r.levels.size()) + ")");
    const MipLevel& l = r.levels[size_t(level)];
    const int64_t needed = neededLevelBytes(r, l);
    if (int64_t(l.size) < needed)
        throw Error("Texture " + t.name + ": mip level " + std::to_string(level) + " (" + std::to_string(l.width) +
                    "x" + std::to_string(l.height) + ") holds " + std::to_string(l.size) + " bytes, " +
                    std::to_string(needed) + " needed");
    if (int64_t(l.size) > file.size() - l.pixelsPos())
        throwReadError();

    std::vector<uint8_t> palette(size_t(r.paletteEntries) * PaletteEntryBytes);
    if (!palette.empty()) {
        file.seek(r.palettePos);
        file.read(palette.data(), palette.size());
    }
    // Only the bytes the decoders read are fetched: a size word may claim more.
    const size_t size = size_t(needed);
    std::unique_ptr<uint8_t[]> stored(new uint8_t[size ? size : 1]);
    file.seek(l.pixelsPos());
    file.read(stored.get(), size);
    return decodeLevelBytes(r, level, palette.data(), stored.get(), size);
}

DecodedImage decodeTextureLevel(const std::filesystem::path& dataFile, const TextureEntry& texture, int level)
{
    File file(dataFile, File::Mode::Read);
    return decodeTextureLevel(file, texture, level);
}

} // namespace tr
