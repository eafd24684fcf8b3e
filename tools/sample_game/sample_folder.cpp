// The sample game folder: a small archive and a few loose dictionaries laid
// out as in a game install (models/gta3.dir + gta3.img, txd/*.txd), plus
// picture files to import. It holds every texture kind of the PC games
// (all_kinds.txd, the first entry the editor lists; sa_kinds.txd in San
// Andreas' form), a damaged record between good ones, names that fill
// their fields to the last byte, mask names, a dictionary without textures,
// an 8-bit texture with mipmap levels between classic ones, entries that are
// not dictionaries, and upper-case names.
#include "sample_game.h"

#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"

#include <QImage>

namespace tr::sample {

namespace {

// The picture is drawn once as palette plus indices, and both go into the record. With alpha on, a
// pixel below 255 gives up its colour for one of the 40 grey entries at the palette's end: alpha
// 128 becomes index 216 + 128 * 39 / 255 = 235, whose grey and alpha are both 124.
Bytes paletted(const std::string& name, const std::string& mask, int w, int h, bool alpha, int seed,
               const std::string& label)
{
    std::vector<Rgba> palette;
    Bytes indices;
    picture8(w, h, label, alpha, seed, palette, indices);
    return paletted8Record(name, mask, w, h, palette, indices);
}

// The mask name and the alpha in the pixels are independent, so callers must match them by hand;
// "radar_centre" below has varying alpha and an empty mask name.
Bytes colour32(const std::string& name, const std::string& mask, int w, int h, bool alpha, int seed,
               const std::string& label)
{
    return colour32Record(name, mask, w, h, picture32(w, h, label, alpha, seed));
}

// No mask parameter: picture16 draws without alpha and sets the top bit of every pixel, so the
// result is opaque throughout.
Bytes colour16(const std::string& name, int w, int h, int seed, const std::string& label)
{
    return colour16Record(name, "", w, h, picture16(w, h, label, seed));
}

// Repeats the tag while adding one more every 7 bytes, wrapping at 256, so the content is the same
// on each run. The tag must not be empty, since its length is the divisor.
Bytes notATexture(const std::string& tag, size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(tag[i % tag.size()] + i / 7);
    return bytes;
}

// A record whose level 0 claims more bytes than its chunk holds: listed as
// damaged, and the records behind it still list.
Bytes damagedRecord()
{
    RawRaster raw;
    raw.rasterFormat = RasterFormat::Format565;
    raw.depth = 16;
    raw.compression = 1; // DXT1
    // An 8x8 DXT1 level is four blocks of 8 bytes, so these 32 bytes are the right amount and only
    // the patched size word is wrong.
    raw.levels = {Bytes(32, 0x55)};
    Bytes record = rasterRecord("damaged_dxt", "", 8, 8, raw);
    // Patched after rasterRecord has built the record, so the chunk sizes around it still describe
    // the real 32 bytes and a reader can step over it to the next record.
    putU32(&record[TextureHeader::Size], 4000); // the size word
    return record;
}

std::vector<Bytes> everyKind(uint32_t platform)
{
    using L = RasterLayout;
    // The shape is taken by value and its platform overwritten, so the 8 in the longer rows below
    // only fills the place before depth and oneBitAlpha.
    const auto r = [&](const std::string& name, int w, int h, RecordShape shape, int seed) {
        shape.platform = platform;
        return kindRecord(name, w, h, shape, seed);
    };
    // The mipmapped rows go down to a longest side of 1: 64x32 takes 7 levels, and 30x16 takes 5
    // (30, 15, 7, 3, 1).
    std::vector<Bytes> records = {
        r("dxt1", 64, 64, {L::Dxt1, 1}, 30),
        r("dxt1_alpha_mips", 64, 32, {L::Dxt1, 7, 8, 0, true}, 31),
        r("dxt3", 32, 32, {L::Dxt3, 1}, 32),
        r("dxt5_mips", 64, 64, {L::Dxt5, 7}, 33),
        r("pal4", 32, 32, {L::Palette4, 1}, 34),
        r("pal4_packed_mips", 30, 16, {L::Palette4, 5, 8, 4}, 35),
        r("pal8_mips", 32, 32, {L::Palette8, 6}, 36),
        r("argb1555_mips", 32, 32, {L::Argb1555, 6}, 37),
        r("rgb565", 32, 16, {L::Rgb565, 1}, 38),
        r("argb4444", 16, 16, {L::Argb4444, 1}, 39),
        r("rgb555", 16, 16, {L::Rgb555, 1}, 40),
        r("lum8", 32, 32, {L::Lum8, 1}, 41),
        r("bgra8888_mips", 32, 32, {L::Bgra8888, 6}, 42),
        r("bgr888", 32, 32, {L::Bgr888, 1}, 43),
    };
    // Index 4 puts it between dxt5_mips and pal4, with sound records on both sides.
    records.insert(records.begin() + 4, damagedRecord());
    return records;
}

void writeDictionary(const std::filesystem::path& file, const std::vector<Bytes>& records)
{
    writeWholeFile(file, dictionary(records));
}

// Draws the file's own stem as the label, so photo.png and photo.jpg, given the same seed, start
// from the same pixels. The folder must already exist.
void savePicture(const std::filesystem::path& file, int w, int h, bool alpha, int seed, const char* format,
                 QImage::Format target)
{
    const Bytes px = picture32(w, h, file.stem().string(), alpha, seed);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Format_ARGB32 is a 32-bit word with alpha on top, so the B G R A bytes are combined
            // by shifts, which holds for either byte order.
            line[x] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    // QImage::save reports failure only by its return value; without this check a missing image
    // plugin or an unwritable folder would go unnoticed.
    if (!image.convertToFormat(target).save(QString::fromStdString(file.string()), format))
        throw Error("Cannot write the picture " + file.string());
}

} // namespace

void makeSampleGame(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir / "models");
    std::filesystem::create_directories(dir / "txd");
    std::filesystem::create_directories(dir / "pictures");

    // Both names are exactly 32 characters, leaving no room for a closing NUL.
    const std::string name32 = "texture_name_with_32_characters1";
    const std::string mask32 = "mask_name_with_exactly_32_chars_";
    std::vector<Rgba> mipPalette;
    Bytes unused;
    // Only the palette is wanted: it comes out the same for any size, label or seed, so the
    // smallest picture will do.
    picture8(4, 4, "", false, 9, mipPalette, unused);

    // Kept in a variable because the same bytes go into both archives, gta3.dir's and the San
    // Andreas one.
    const Bytes generic = dictionary({
        paletted("wall_brick", "", 64, 64, false, 1, "BRICK"),
        colour32("road", "roadm", 64, 64, true, 2, "ROAD"),
        colour16("sky", 64, 32, 3, "SKY"),
        mipmapped8Record("tree_mip", "", 32, 32, 6, mipPalette),
        paletted(name32, mask32, 32, 32, true, 4, "32"),
        colour32("glass", "glassm", 128, 128, true, 5, "GLASS"),
    });
    const Bytes vehicles = dictionary({
        colour32("car_body", "", 128, 64, false, 6, "CAR"),
        paletted("car_window", "car_windowm", 64, 32, true, 7, "WIN"),
        colour16("plate", 64, 16, 8, "LC 123"),
        paletted("Wheel", "", 32, 32, false, 9, "W"),
    });
    const Bytes longName = dictionary({
        paletted("sign", "", 32, 16, false, 10, "SIGN"),
        colour32("poster", "", 64, 64, false, 11, "POSTER"),
    });
    const Bytes radar = dictionary({paletted("radar00", "", 128, 128, false, 12, "RADAR")});

    // The sizes cover both cases of sector padding: 5000 bytes take three sectors with a padded
    // tail, while 2048 fill one exactly. "long_dictionary_name.txd" is 24 characters, all that an
    // entry stores of a name.
    writeArchive(dir / "models" / "gta3.dir",
                 {
                     {"player.dff", notATexture("model", 5000)},
                     {"generic.txd", generic},
                     {"vehicles.txd", vehicles},
                     {"generic.col", notATexture("collision", 3000)},
                     {"long_dictionary_name.txd", longName},
                     {"empty.txd", dictionary({})},
                     {"RADAR00.TXD", radar},
                     {"police.dff", notATexture("police", 2048)},
                     {"all_kinds.txd", dictionary(everyKind(8))},
                 });

    writeDictionary(dir / "txd" / "hud.txd", {colour32("radar_centre", "", 32, 32, true, 13, "HUD"),
                                              paletted("crosshair", "crosshairm", 32, 32, true, 14, "X")});
    writeDictionary(dir / "txd" / "LOADSC0.TXD", {colour32("loadsc0", "", 256, 128, false, 15, "LOADING")});
    writeWholeFile(dir / "txd" / "sa_kinds.txd", dictionarySA(everyKind(9)));
    writeDictionary(dir / "txd" / "fonts.txd", {paletted("font1", "font1m", 128, 128, true, 16, "ABC 123")});

    // San Andreas' archive: one file, dictionaries of both platforms.
    std::filesystem::create_directories(dir / "sa" / "models");
    writeWholeFile(dir / "sa" / "models" / "gta3.img", versionTwoArchive({
                                                           {"player.dff", notATexture("sa model", 3000)},
                                                           {"generic.txd", generic},
                                                           {"sa_kinds.txd", dictionarySA(everyKind(9))},
                                                       }));

    const auto pictures = dir / "pictures";
    savePicture(pictures / "photo.png", 160, 120, false, 20, "PNG", QImage::Format_RGB32);
    savePicture(pictures / "photo.jpg", 160, 120, false, 20, "JPEG", QImage::Format_RGB32);
    savePicture(pictures / "sprite.png", 64, 64, true, 21, "PNG", QImage::Format_ARGB32);
    savePicture(pictures / "icon.bmp", 48, 48, false, 22, "BMP", QImage::Format_RGB32);
    // Converted to grey, so this file holds one 8-bit channel and neither colour nor alpha.
    savePicture(pictures / "mask.png", 64, 64, false, 23, "PNG", QImage::Format_Grayscale8);
}

} // namespace tr::sample
