// "Import Texture" and "Import Texture + Alpha" in the window: a picture file
// (and for the second command an alpha picture) is prepared to the texture's
// size and colour form and shown for confirmation; the refusals and the write
// are those of the headless command (texture_import). Nothing is written
// before the last preview is accepted.
#include "editor/window/import_command.h"

#include "editor/window/import_preview_dialog.h"
#include "editor/core/texture_import.h"
#include "desktop/user_dialogs.h"
#include "journal/edit_journal.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/prepared_picture.h"

#include <QApplication>
#include <functional>
#include <QGuiApplication>

namespace fs = std::filesystem;

namespace tr {

namespace {

const char* const TexturePreviewCaption = "Texture Preview";
const char* const AlphaPreviewCaption = "Alpha Preview";

// Hourglass for the length of a preparation.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The preview step: load, prepare, show; the prepared picture when the user
// accepts it. quality, when given, makes the line under the picture from
// the prepared picture and the one loaded.
using QualityOf = std::function<QString(const PreparedPicture&, const QImage&)>;

std::optional<PreparedPicture> preview(const fs::path& picture, const TextureEntry& texture, Reduction reduction,
                                       const char* caption, const QualityOf& quality = {},
                                       QImage* keptPicture = nullptr)
{
    ImportPreviewDialog& form = ImportPreviewDialog::instance();
    const QImage loaded = loadPicture(picture);
    form.showPicture(loaded);
    form.showQuality({});
    std::optional<PreparedPicture> prepared;
    {
        BusyCursor busy;
        prepared = PreparePicture(loaded, texture.width, texture.height, reduction);
        form.showPicture(toImage(*prepared));
        if (quality)
            form.showQuality(quality(*prepared, loaded));
        form.fitTo(texture.width, texture.height);
    }
    form.setWindowTitle(caption);
    if (userDialogs().execDialog(form) != QDialog::Accepted)
        return std::nullopt;
    if (keptPicture)
        *keptPicture = loaded;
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

// The line under the preview: the import's quality and the alpha the
// texture gets.
QString qualityText(const EncodedTexture& encoded)
{
    return QString::fromStdString(psnrText(encoded.psnr) + ". " + alphaOriginText(encoded.alpha));
}

// The preview of an import whose bytes are made before it is shown: level
// 0 decoded from the bytes about to be written, so the user judges the
// encoder's result, not the picture. encode makes them from the loaded
// picture and gives level 0 decoded; true when the user accepts.
template <class Encode>
bool showEncoded(const TextureEntry& texture, const fs::path& picture, const char* caption, Encode encode)
{
    ImportPreviewDialog& form = ImportPreviewDialog::instance();
    {
        const QImage loaded = loadPicture(picture);
        form.showPicture(loaded);
        BusyCursor busy;
        const DecodedImage shown = encode(loaded);
        form.showPicture(QImage(shown.bgra.data(), shown.width, shown.height, shown.width * 4, QImage::Format_ARGB32)
                             .copy());
        form.fitTo(texture.width, texture.height);
    }
    form.setWindowTitle(caption);
    return userDialogs().execDialog(form) == QDialog::Accepted;
}

// An import into a texture of any kind beyond the classic three: what the
// preview shows is level 0 decoded from the bytes about to be written, so
// the user judges the encoder's result, not the picture. With alpha only
// the alpha picture is asked for and the texture's colours stay.
bool runKindImport(QWidget* parent, const fs::path& dataFile, const ResourceEntry& dictionary,
                   const TextureEntry& texture, bool withAlpha, const std::optional<fs::path>& chosenPicture)
{
    const KindImport import(dataFile, texture, dictionary);
    if (withAlpha && !import.hasAlpha()) {
        userDialogs().message(parent, QString::fromStdString(noAlphaRefusal(import)));
        return false;
    }
    const std::optional<fs::path> picture =
        chosenPicture && !withAlpha ? chosenPicture
                                    : askForPicture(parent, withAlpha ? OpenAlphaPictureTitle : OpenPictureTitle);
    if (!picture)
        return false;
    EncodedTexture encoded;
    const auto encode = [&](const QImage& loaded) {
        const RgbaImage rgba = toRgba(loaded);
        encoded = withAlpha ? import.encodeAlpha(rgba) : import.encode(rgba, nullptr);
        ImportPreviewDialog::instance().showQuality(qualityText(encoded));
        return import.preview(encoded);
    };
    if (!showEncoded(texture, *picture, withAlpha ? AlphaPreviewCaption : TexturePreviewCaption, encode))
        return false;
    BusyCursor busy;
    import.write(encoded);
    return true;
}

} // namespace

bool runImportCommand(QWidget* parent, const fs::path& dataFile, const ResourceEntry& dictionary,
                      const TextureEntry& texture, bool withAlpha, const std::optional<fs::path>& chosenPicture)
{
    if (const std::optional<std::string> why = refusalFor(texture, withAlpha)) {
        userDialogs().message(parent, QString::fromLatin1(why->c_str()));
        return false;
    }
    if (importsByKind(texture))
        return runKindImport(parent, dataFile, dictionary, texture, withAlpha, chosenPicture);
    const TextureImport import(dataFile, placeOf(texture, dictionary), withAlpha);
    if (!withAlpha) {
        const std::optional<fs::path> picture = chosenPicture ? chosenPicture : askForPicture(parent, OpenPictureTitle);
        if (!picture)
            return false;
        EncodedTexture encoded;
        if (!showEncoded(texture, *picture, TexturePreviewCaption, [&](const QImage& loaded) {
                encoded = import.encode(loaded);
                ImportPreviewDialog::instance().showQuality(qualityText(encoded));
                return import.preview(encoded);
            }))
            return false;
        BusyCursor busy;
        return editOrResetDamagedJournal(
            dataFile, [&] { import.write(encoded); },
            [&](const std::string& question) { return userDialogs().confirm(parent, QString::fromStdString(question)); });
    }

    // Both pictures are chosen before either preview is confirmed: the user
    // judges the import with all it takes in hand.
    std::optional<fs::path> colourFile;
    if (wantsColourPicture(texture, withAlpha)) {
        colourFile = chosenPicture ? chosenPicture
                                   : askForPicture(parent, withAlpha ? OpenColourPictureTitle : OpenPictureTitle);
        if (!colourFile)
            return false;
    }
    const std::optional<fs::path> alphaFile = askForPicture(parent, OpenAlphaPictureTitle);
    if (!alphaFile)
        return false;
    Pictures pictures;
    QImage colourPicture;
    if (colourFile) {
        pictures.colour = preview(*colourFile, texture, colourReduction(texture, withAlpha), TexturePreviewCaption, {},
                                  &colourPicture);
        if (!pictures.colour)
            return false;
    }
    // The alpha preview gives the figure of the texture the two pictures make.
    EncodedTexture encoded;
    const QualityOf quality = [&](const PreparedPicture& alpha, const QImage& loaded) {
        Pictures both = pictures;
        both.alpha = alpha;
        const std::optional<RgbaImage> colour =
            colourPicture.isNull() ? std::nullopt : std::optional<RgbaImage>(toRgba(colourPicture));
        encoded = import.encodeWithAlpha(both, colour ? &*colour : nullptr, toRgba(loaded));
        return qualityText(encoded);
    };
    pictures.alpha = preview(*alphaFile, texture, Reduction::Grey, AlphaPreviewCaption, quality);
    if (!pictures.alpha)
        return false;
    BusyCursor busy;
    return editOrResetDamagedJournal(
        dataFile, [&] { import.write(encoded); },
        [&](const std::string& question) { return userDialogs().confirm(parent, QString::fromStdString(question)); });
}

} // namespace tr
