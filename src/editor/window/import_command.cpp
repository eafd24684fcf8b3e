// "Import Texture" and "Import Texture + Alpha" in the window: a picture file
// (and for the second command an alpha picture) is prepared to the texture's
// size and colour form and shown for confirmation beside the texture as it
// is; the refusals and the write are those of the headless command
// (texture_import). The last preview also offers a size, kind and level
// count: any choice but keep makes the texture anew through the reshaped
// import (reshaped_import), whose record the preview shows and the write
// writes, byte for byte; with every choice at keep the import is the
// in-place one. Nothing is written before the last preview is accepted.
#include "editor/window/import_command.h"

#include "editor/window/import_preview_dialog.h"
#include "editor/core/reshaped_import.h"
#include "editor/core/texture_import.h"
#include "desktop/user_dialogs.h"
#include "io/error.h"
#include "io/file_lock.h"
#include "journal/edit_journal.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/prepared_picture.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/texture_decoder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <functional>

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
QString qualityText(double psnr, AlphaOrigin alpha)
{
    return QString::fromStdString(psnrText(psnr) + ". " + alphaOriginText(alpha));
}

QString qualityText(const EncodedTexture& encoded) { return qualityText(encoded.psnr, encoded.alpha); }

// The texture's own colours for an import of its alpha, opaque: the alpha
// picture gives the alpha, and the resampling, which weighs colours by
// their alpha, then keeps the colours of pixels that were transparent.
RgbaImage opaqueColoursOf(const DecodedImage& decoded)
{
    return toRgba(QImage(decoded.bgra.data(), decoded.width, decoded.height, decoded.width * 4, QImage::Format_RGB32));
}

// What the last preview makes a reshaped texture from: the colour picture
// (the texture's own colours when only its alpha is imported) and the
// alpha picture, when one was chosen.
struct Reshaping {
    RgbaImage colour;
    std::optional<RgbaImage> alpha;
};

// The answer to a preview: accepted or not, and the texture made anew when
// the user chose a shape.
struct Verdict {
    bool accepted = false;
    std::optional<ReshapedTexture> reshaped;
};

// Everything the previews of one import share: the texture as it is now,
// shown beside each result, and the reshaped import the last preview
// offers (none when the dictionary cannot be rebuilt, or the texture's
// name leads to another record of the same name).
class ImportSession {
public:
    explicit ImportSession(const ImportTarget& target) : target_(target)
    {
        const ReadLock reading(target.dataFile); // never the picture of a half-written edit
        {
            File file(target.dataFile, File::Mode::Read);
            const TextureRecord stored = decodableRecordOf(file, target.texture);
            description_ = QString::fromStdString(target.texture.name + ": " + textureShapeText(stored));
        }
        before_ = decodeTga(BuildColourImage(target.dataFile, target.texture));
        try {
            reshape_.emplace(target.chosenFile, target.dictionary.name, target.texture.name);
            const TextureRecord& stored = reshape_->stored();
            if (reshape_->index() != target.texture.pos - 1 || !stored.sound() || !stored.layout)
                reshape_.reset();
        } catch (const Error&) {
            // A dictionary that does not split into whole records still takes
            // pixels in place; only the shape choices are not offered.
            reshape_.reset();
        }
    }

    const DecodedImage& levelZero() const { return before_; }

    // The form with the texture shown and the shape choices hidden, ready
    // for a preparation.
    ImportPreviewDialog& form() const
    {
        ImportPreviewDialog& form = ImportPreviewDialog::instance();
        form.hideShapes();
        form.showTexture(description_, before_);
        return form;
    }

    // Shows the form as prepared. reshaping, given for the last preview of
    // an import, offers the shape choices; each change prepares the texture
    // anew (nothing written) and shows it, keep-everything shows again
    // what the form held.
    Verdict ask(ImportPreviewDialog& form, const char* caption, const std::optional<Reshaping>& reshaping) const
    {
        Verdict verdict;
        QMetaObject::Connection following;
        const QImage keptPicture = form.picture();
        const QString keptQuality = form.qualityLabel->text();
        if (reshaping && reshape_)
            form.offerShapes(reshape_->stored(), reshaping->colour.width, reshaping->colour.height);
        form.fitTo(target_.texture.width, target_.texture.height);
        form.setWindowTitle(caption);
        if (reshaping && reshape_) {
            following = QObject::connect(&form, &ImportPreviewDialog::shapeChanged, &form, [&] {
                verdict.reshaped.reset();
                const ImportShape shape = form.shape();
                if (shape.keepsEverything()) {
                    form.showPicture(keptPicture);
                    form.showQuality(keptQuality);
                    form.showResultShape({});
                    form.allowImport(true);
                    return;
                }
                try {
                    BusyCursor busy;
                    verdict.reshaped =
                        reshape_->prepare(reshaping->colour, reshaping->alpha ? &*reshaping->alpha : nullptr, shape);
                } catch (const Error& e) {
                    form.showQuality(QString::fromStdString(e.what()));
                    form.allowImport(false);
                    return;
                }
                const TextureRecord made =
                    describeTextureRecord(verdict.reshaped->record, 0, int64_t(verdict.reshaped->record.size()));
                form.showPicture(verdict.reshaped->levelZero);
                form.showQuality(qualityText(verdict.reshaped->psnr, verdict.reshaped->alpha));
                form.showResultShape(QString::fromStdString(textureShapeText(made)));
                form.allowImport(true);
            });
        }
        verdict.accepted = userDialogs().execDialog(form) == QDialog::Accepted;
        QObject::disconnect(following);
        if (!verdict.accepted)
            verdict.reshaped.reset();
        return verdict;
    }

    // The prepared texture written as one edit.
    ImportOutcome write(QWidget* parent, const ReshapedTexture& reshaped)
    {
        BusyCursor busy;
        const bool written = editOrResetDamagedJournal(
            target_.dataFile, [&] { reshape_->write(reshaped); },
            [&](const std::string& question) {
                return userDialogs().confirm(parent, QString::fromStdString(question));
            });
        return written ? ImportedAnew : NothingImported;
    }

private:
    const ImportTarget& target_;
    QString description_;
    DecodedImage before_;
    std::optional<ReshapedImport> reshape_;
};

// The preview step of a classic import with two pictures: load, prepare,
// show; the prepared picture when the user accepts it. quality, when given,
// makes the line under the picture from the prepared picture and the one
// loaded; reshaping, when given, makes it the last preview.
using QualityOf = std::function<QString(const PreparedPicture&, const QImage&)>;

struct Prepared {
    PreparedPicture picture;
    QImage loaded;
    std::optional<ReshapedTexture> reshaped;
};

std::optional<Prepared> preview(const ImportSession& session, const fs::path& picture, const TextureEntry& texture,
                                Reduction reduction, const char* caption, const QualityOf& quality = {},
                                const std::function<Reshaping(const QImage&)>& reshaping = {})
{
    ImportPreviewDialog& form = session.form();
    Prepared out;
    out.loaded = loadPicture(picture);
    form.showPicture(out.loaded);
    form.showQuality({});
    {
        BusyCursor busy;
        out.picture = PreparePicture(out.loaded, texture.width, texture.height, reduction);
        form.showPicture(toImage(out.picture));
        if (quality)
            form.showQuality(quality(out.picture, out.loaded));
    }
    Verdict verdict =
        session.ask(form, caption, reshaping ? std::optional<Reshaping>(reshaping(out.loaded)) : std::nullopt);
    if (!verdict.accepted)
        return std::nullopt;
    out.reshaped = std::move(verdict.reshaped);
    return out;
}

// The preview of an import whose bytes are made before it is shown: level
// 0 decoded from the bytes about to be written, so the user judges the
// encoder's result, not the picture. encode makes them from the loaded
// picture, sets the quality line and gives level 0 decoded; reshaping
// gives what the shape choices make the texture from.
template <class Encode, class Reshape>
Verdict showEncoded(const ImportSession& session, const fs::path& picture, const char* caption, Encode encode,
                    Reshape reshaping)
{
    ImportPreviewDialog& form = session.form();
    std::optional<Reshaping> from;
    {
        const QImage loaded = loadPicture(picture);
        form.showPicture(loaded);
        BusyCursor busy;
        form.showPicture(encode(loaded));
        from = reshaping(loaded);
    }
    return session.ask(form, caption, from);
}

// An import into a texture of any kind beyond the classic three: what the
// preview shows is level 0 decoded from the bytes about to be written, so
// the user judges the encoder's result, not the picture. With alpha only
// the alpha picture is asked for and the texture's colours stay.
ImportOutcome runKindImport(QWidget* parent, const ImportTarget& target, bool withAlpha,
                            const std::optional<fs::path>& chosenPicture)
{
    const KindImport import(target.dataFile, target.texture, target.dictionary);
    if (withAlpha && !import.hasAlpha()) {
        userDialogs().message(parent, QString::fromStdString(noAlphaRefusal(import)));
        return NothingImported;
    }
    const std::optional<fs::path> picture =
        chosenPicture && !withAlpha ? chosenPicture
                                    : askForPicture(parent, withAlpha ? OpenAlphaPictureTitle : OpenPictureTitle);
    if (!picture)
        return NothingImported;
    ImportSession session(target);
    EncodedTexture encoded;
    const auto encode = [&](const QImage& loaded) {
        const RgbaImage rgba = toRgba(loaded);
        encoded = withAlpha ? import.encodeAlpha(rgba) : import.encode(rgba, nullptr);
        ImportPreviewDialog::instance().showQuality(qualityText(encoded));
        return import.preview(encoded);
    };
    const auto reshaping = [&](const QImage& loaded) {
        return withAlpha ? Reshaping{opaqueColoursOf(session.levelZero()), toRgba(loaded)}
                         : Reshaping{toRgba(loaded), std::nullopt};
    };
    const Verdict verdict =
        showEncoded(session, *picture, withAlpha ? AlphaPreviewCaption : TexturePreviewCaption, encode, reshaping);
    if (!verdict.accepted)
        return NothingImported;
    if (verdict.reshaped)
        return session.write(parent, *verdict.reshaped);
    BusyCursor busy;
    import.write(encoded);
    return ImportedInPlace;
}

} // namespace

ImportOutcome runImportCommand(QWidget* parent, const ImportTarget& target, bool withAlpha,
                               const std::optional<fs::path>& chosenPicture)
{
    const TextureEntry& texture = target.texture;
    if (const std::optional<std::string> why = refusalFor(texture, withAlpha)) {
        userDialogs().message(parent, QString::fromLatin1(why->c_str()));
        return NothingImported;
    }
    if (importsByKind(texture))
        return runKindImport(parent, target, withAlpha, chosenPicture);
    const TextureImport import(target.dataFile, placeOf(texture, target.dictionary), withAlpha);
    const auto writeInPlace = [&](const EncodedTexture& encoded) {
        BusyCursor busy;
        const bool written = editOrResetDamagedJournal(
            target.dataFile, [&] { import.write(encoded); },
            [&](const std::string& question) {
                return userDialogs().confirm(parent, QString::fromStdString(question));
            });
        return written ? ImportedInPlace : NothingImported;
    };
    if (!withAlpha) {
        const std::optional<fs::path> picture = chosenPicture ? chosenPicture : askForPicture(parent, OpenPictureTitle);
        if (!picture)
            return NothingImported;
        ImportSession session(target);
        EncodedTexture encoded;
        const Verdict verdict = showEncoded(
            session, *picture, TexturePreviewCaption,
            [&](const QImage& loaded) {
                encoded = import.encode(loaded);
                ImportPreviewDialog::instance().showQuality(qualityText(encoded));
                return import.preview(encoded);
            },
            [](const QImage& loaded) {
                return Reshaping{toRgba(loaded), {}};
            });
        if (!verdict.accepted)
            return NothingImported;
        if (verdict.reshaped)
            return session.write(parent, *verdict.reshaped);
        return writeInPlace(encoded);
    }

    // Both pictures are chosen before either preview is confirmed: the user
    // judges the import with all it takes in hand.
    std::optional<fs::path> colourFile;
    if (wantsColourPicture(texture, withAlpha)) {
        colourFile = chosenPicture ? chosenPicture
                                   : askForPicture(parent, withAlpha ? OpenColourPictureTitle : OpenPictureTitle);
        if (!colourFile)
            return NothingImported;
    }
    const std::optional<fs::path> alphaFile = askForPicture(parent, OpenAlphaPictureTitle);
    if (!alphaFile)
        return NothingImported;
    ImportSession session(target);
    Pictures pictures;
    QImage colourPicture;
    if (colourFile) {
        std::optional<Prepared> colour =
            preview(session, *colourFile, texture, colourReduction(texture, withAlpha), TexturePreviewCaption);
        if (!colour)
            return NothingImported;
        pictures.colour = std::move(colour->picture);
        colourPicture = std::move(colour->loaded);
    }
    // The alpha preview gives the figure of the texture the two pictures
    // make, and is the last: its shape choices make the texture anew from
    // the colour picture (or the texture's own colours) and the alpha picture.
    EncodedTexture encoded;
    const QualityOf quality = [&](const PreparedPicture& alpha, const QImage& loaded) {
        Pictures both = pictures;
        both.alpha = alpha;
        const std::optional<RgbaImage> colour =
            colourPicture.isNull() ? std::nullopt : std::optional<RgbaImage>(toRgba(colourPicture));
        encoded = import.encodeWithAlpha(both, colour ? &*colour : nullptr, toRgba(loaded));
        return qualityText(encoded);
    };
    const auto reshaping = [&](const QImage& loaded) {
        return Reshaping{colourPicture.isNull() ? opaqueColoursOf(session.levelZero()) : toRgba(colourPicture),
                         toRgba(loaded)};
    };
    const std::optional<Prepared> alpha =
        preview(session, *alphaFile, texture, Reduction::Grey, AlphaPreviewCaption, quality, reshaping);
    if (!alpha)
        return NothingImported;
    if (alpha->reshaped)
        return session.write(parent, *alpha->reshaped);
    return writeInPlace(encoded);
}

} // namespace tr
