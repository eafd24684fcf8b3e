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

#include "editor/import_preview_dialog.h"
#include "desktop/user_dialogs.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "journal/edit_journal.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/prepared_picture.h"
#include "pixels/import/texture_encoders.h"
#include "pixels/import/texture_writer.h"

#include <QApplication>
#include <QGuiApplication>

namespace fs = std::filesystem;

namespace tr {

namespace {

const char* const SorryReplace16 = "Sorry, can't replace 16bit images :(";
const char* const NoAlphaFor16 = "16 bit textures don't support alpha-blending!";
const char* const TexturePreviewCaption = "Texture Preview";
const char* const AlphaPreviewCaption = "Alpha Preview";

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

TexturePlace placeOf(const TextureEntry& texture, const ResourceEntry& dictionary)
{
    const ByteRange range = entryRange(dictionary);
    return {texture.name, *texture.imagePos, texture.width, texture.height, *texture.bits,
            range.begin, range.end, dictionary.name};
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
        writeTextureBlock(dataFile, place,
                          place.bits == 32 ? EncodeTrueColour(*pictures.colour, w, h)
                                           : EncodePaletted(*pictures.colour, w, h));
    } else if (place.bits == 8) {
        writeTextureBlock(dataFile, place, MergeColourAndAlpha(*pictures.colour, *pictures.alpha, w, h));
    } else {
        std::vector<uint8_t> block = readTextureBlock(dataFile, place);
        ReplaceAlpha(*pictures.alpha, w, h, block);
        writeTextureBlock(dataFile, place, block);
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
    ImportPreviewDialog& form = ImportPreviewDialog::instance();
    const QImage loaded = loadPicture(picture);
    form.showPicture(loaded);
    std::optional<PreparedPicture> prepared;
    {
        BusyCursor busy;
        prepared = PreparePicture(loaded, texture.width, texture.height, reduction);
        form.showPicture(toImage(*prepared));
        form.fitTo(texture.width, texture.height);
    }
    form.setWindowTitle(caption);
    if (userDialogs().execDialog(form) != QDialog::Accepted)
        return std::nullopt;
    return prepared;
}

// Titles of the picture open dialog: one picture for "Import Texture", and
// for "Import Texture + Alpha" titles that tell the two pictures apart.
const char* const OpenPictureTitle = "Open";
const char* const OpenColourPictureTitle = "Open texture picture";
const char* const OpenAlphaPictureTitle = "Open alpha picture";

std::optional<fs::path> askForPicture(QWidget* parent, const char* title)
{
    FileRequest request;
    request.title = title;
    request.filter = pictureFileFilter();
    // The thumbnail comes from the loader the import itself uses, so the
    // user sees what the import will read.
    request.picturePreview = [](const QString& path) { return loadPicture(fs::path(path.toStdString())); };
    const std::optional<QString> chosen = userDialogs().openFile(parent, request);
    if (!chosen)
        return std::nullopt;
    return fs::path(chosen->toStdString());
}

} // namespace

bool runImportCommand(QWidget* parent, const fs::path& dataFile, const ResourceEntry& dictionary,
                      const TextureEntry& texture, bool withAlpha, const std::optional<fs::path>& chosenPicture)
{
    if (const std::optional<std::string> why = refusalFor(texture, withAlpha)) {
        userDialogs().message(parent, QString::fromLatin1(why->c_str()));
        return false;
    }
    const TexturePlace place = placeOf(texture, dictionary);
    readTextureBlock(dataFile, place); // refuses a texture that could not be written, before any dialog

    Pictures pictures;
    if (wantsColourPicture(texture, withAlpha)) {
        const std::optional<fs::path> picture =
            chosenPicture ? chosenPicture
                          : askForPicture(parent, withAlpha ? OpenColourPictureTitle : OpenPictureTitle);
        if (!picture)
            return false;
        pictures.colour = preview(*picture, texture, colourReduction(texture, withAlpha), TexturePreviewCaption);
        if (!pictures.colour)
            return false;
    }
    if (withAlpha) {
        const std::optional<fs::path> picture = askForPicture(parent, OpenAlphaPictureTitle);
        if (!picture)
            return false;
        pictures.alpha = preview(*picture, texture, Reduction::Grey, AlphaPreviewCaption);
        if (!pictures.alpha)
            return false;
    }
    BusyCursor busy;
    return editOrResetDamagedJournal(
        dataFile, [&] { write(dataFile, place, withAlpha, pictures); },
        [&](const std::string& question) { return userDialogs().confirm(parent, QString::fromStdString(question)); });
}

void runHeadlessImport(const TextureLocation& where, const std::optional<fs::path>& picture,
                       const std::optional<fs::path>& alpha)
{
    const TextureEntry& target = where.texture;
    const bool withAlpha = alpha.has_value();
    if (const std::optional<std::string> why = refusalFor(target, withAlpha))
        throw Error(*why);
    const TexturePlace place = placeOf(target, where.dictionary);
    readTextureBlock(where.dataFile, place);

    Pictures pictures;
    if (wantsColourPicture(target, withAlpha)) {
        if (!picture)
            throw Error("The texture " + target.name + " needs a colour picture");
        pictures.colour = PreparePicture(*picture, target.width, target.height, colourReduction(target, withAlpha));
    }
    if (withAlpha)
        pictures.alpha = PreparePicture(*alpha, target.width, target.height, Reduction::Grey);
    write(where.dataFile, place, withAlpha, pictures);
}

} // namespace tr
