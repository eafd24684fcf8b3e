// "Import Texture" and "Import Texture + Alpha": a picture file (and for the
// second command an alpha picture) is prepared to the texture's size and
// colour form, shown for confirmation, and encoded over the texture's pixel
// block in the data file. The window command and the headless command share
// everything but the questions: refusals, preparation and the write.
//
// Nothing is written before the last preview is accepted, and the write
// itself goes through the checked block writer, which refuses (writing
// nothing) when the stored size word or the dictionary's extent does not fit
// the texture. The same check runs once before the first dialog, so a
// texture that cannot be written is refused before the user picks pictures.
#include "editor/import_command.h"

#include "editor/unit_image.h"
#include "editor/user_dialogs.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/prepared_picture.h"
#include "pixels/import/texture_encoders.h"
#include "pixels/import/texture_writer.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace tr {

namespace {

const char* const SorryReplace16 = "Sorry, can't replace 16bit images :(";
const char* const NoAlphaFor16 = "16 bit textures don't support alpha-blending!";
const char* const TexturePreviewCaption = "Texture Preview";
const char* const AlphaPreviewCaption = "Alpha Preview";

bool sameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Why the texture takes no picture, or nothing when it does.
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

// The archive directory that lists the dictionaries of an ".img" data file:
// the ".dir" of the same name beside it, found regardless of letter case.
fs::path directoryOf(const fs::path& dataFile)
{
    fs::path plain = dataFile;
    plain.replace_extension(".dir");
    std::error_code ec;
    if (fs::exists(plain, ec))
        return plain;
    const fs::path folder = dataFile.has_parent_path() ? dataFile.parent_path() : fs::path(".");
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const fs::path p = e.path();
        if (sameText(p.stem().string(), dataFile.stem().string()) && sameText(p.extension().string(), ".dir"))
            return p;
    }
    throw Error("Cannot find the archive directory " + plain.string() + " that lists the entries of "
                + dataFile.string());
}

struct EntryRange {
    int64_t begin = 0, end = 0;
};

EntryRange rangeOfLooseFile(const fs::path& dataFile)
{
    std::error_code ec;
    const auto size = fs::file_size(dataFile, ec);
    if (ec)
        throwCannotOpen(dataFile.string());
    return {0, int64_t(size)};
}

// The bytes of the dictionary that holds the texture.
EntryRange dictionaryRange(const fs::path& dataFile, const TextureEntry& texture)
{
    if (resourceKindOf(dataFile) == ResourceKind::LooseDictionary)
        return rangeOfLooseFile(dataFile);
    for (const ResourceEntry& e : readDirectoryEntries(directoryOf(dataFile)))
        if (e.pos == texture.dirId)
            return {e.fpos, int64_t(e.fpos) + e.size};
    throw Error("The archive directory has no entry " + std::to_string(texture.dirId) + " for the texture "
                + texture.name);
}

TexturePlace placeOf(const TextureEntry& texture, EntryRange range)
{
    return {texture.name, *texture.imagePos, texture.width, texture.height, *texture.bits, range.begin, range.end};
}

// The prepared pictures of one import: the colour picture (absent when only
// the alpha of a 32-bit texture changes) and the alpha picture (only with
// alpha).
struct Pictures {
    std::optional<PreparedPicture> colour;
    std::optional<PreparedPicture> alpha;
};

Reduction colourReduction(const TextureEntry& texture, bool withAlpha)
{
    if (withAlpha)
        return Reduction::Colour16;
    return texture.bits == 32 ? Reduction::TrueColour : Reduction::Colour256;
}

bool wantsColourPicture(const TextureEntry& texture, bool withAlpha) { return !withAlpha || texture.bits == 8; }

void write(const fs::path& dataFile, const TexturePlace& place, bool withAlpha, const Pictures& pictures)
{
    const int w = place.width, h = place.height;
    if (!withAlpha) {
        WriteTextureBlock(dataFile, place,
                          place.bits == 32 ? EncodeTrueColour(*pictures.colour, w, h)
                                           : EncodePaletted(*pictures.colour, w, h));
    } else if (place.bits == 8) {
        WriteTextureBlock(dataFile, place, MergeColourAndAlpha(*pictures.colour, *pictures.alpha, w, h));
    } else {
        std::vector<uint8_t> block = ReadTextureBlock(dataFile, place);
        ReplaceAlpha(*pictures.alpha, w, h, block);
        WriteTextureBlock(dataFile, place, block);
    }
}

// Hourglass for the length of a preparation.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The preview step: load, prepare, show; the prepared picture when the user
// accepts it.
std::optional<PreparedPicture> preview(const fs::path& picture, const TextureEntry& texture, Reduction reduction,
                                       const char* caption)
{
    TFormImage& form = TFormImage::instance();
    const QImage loaded = LoadPicture(picture);
    form.showPicture(loaded);
    std::optional<PreparedPicture> prepared;
    {
        BusyCursor busy;
        prepared = PreparePicture(loaded, texture.width, texture.height, reduction);
        form.showPicture(ToImage(*prepared));
        form.fitTo(texture.width, texture.height);
    }
    form.setWindowTitle(caption);
    if (userDialogs().execDialog(form) != QDialog::Accepted)
        return std::nullopt;
    return prepared;
}

std::optional<fs::path> askForPicture(QWidget* parent)
{
    FileRequest request;
    request.title = "Open";
    request.filter = pictureFileFilter();
    const std::optional<QString> chosen = userDialogs().openFile(parent, request);
    if (!chosen)
        return std::nullopt;
    return fs::path(chosen->toStdString());
}

} // namespace

bool runImportCommand(QWidget* parent, const fs::path& dataFile, const TextureEntry& texture, bool withAlpha)
{
    if (const std::optional<std::string> why = refusalFor(texture, withAlpha)) {
        userDialogs().message(parent, QString::fromLatin1(why->c_str()));
        return false;
    }
    const TexturePlace place = placeOf(texture, dictionaryRange(dataFile, texture));
    ReadTextureBlock(dataFile, place); // refuses a texture that could not be written, before any dialog

    Pictures pictures;
    if (wantsColourPicture(texture, withAlpha)) {
        const std::optional<fs::path> picture = askForPicture(parent);
        if (!picture)
            return false;
        pictures.colour = preview(*picture, texture, colourReduction(texture, withAlpha), TexturePreviewCaption);
        if (!pictures.colour)
            return false;
    }
    if (withAlpha) {
        const std::optional<fs::path> picture = askForPicture(parent);
        if (!picture)
            return false;
        pictures.alpha = preview(*picture, texture, Reduction::Grey, AlphaPreviewCaption);
        if (!pictures.alpha)
            return false;
    }
    BusyCursor busy;
    write(dataFile, place, withAlpha, pictures);
    return true;
}

void runHeadlessImport(const fs::path& chosen, const std::string& entry, const std::string& texture,
                       const fs::path& picture, const std::optional<fs::path>& alpha)
{
    const fs::path dataFile = dataFileFor(chosen);
    std::optional<ResourceEntry> dictionary;
    for (const ResourceEntry& e : readDirectoryEntries(chosen))
        if (sameText(e.name, entry)) {
            dictionary = e;
            break;
        }
    if (!dictionary)
        throw Error("No entry named " + entry + " in " + chosen.string());
    const EntryRange range = resourceKindOf(chosen) == ResourceKind::LooseDictionary
                                 ? rangeOfLooseFile(dataFile)
                                 : EntryRange{dictionary->fpos, int64_t(dictionary->fpos) + dictionary->size};
    std::optional<TextureEntry> target;
    for (const TextureEntry& t : readDictionaryTextures(dataFile, dictionary->fpos, dictionary->pos, range.end - range.begin))
        if (sameText(t.name, texture)) {
            target = t;
            break;
        }
    if (!target)
        throw Error("No texture named " + texture + " in " + dictionary->name);

    const bool withAlpha = alpha.has_value();
    if (const std::optional<std::string> why = refusalFor(*target, withAlpha))
        throw Error(*why);
    const TexturePlace place = placeOf(*target, range);
    ReadTextureBlock(dataFile, place);

    Pictures pictures;
    if (wantsColourPicture(*target, withAlpha))
        pictures.colour = PreparePicture(picture, target->width, target->height, colourReduction(*target, withAlpha));
    if (withAlpha)
        pictures.alpha = PreparePicture(*alpha, target->width, target->height, Reduction::Grey);
    write(dataFile, place, withAlpha, pictures);
}

} // namespace tr
