/*
 * Turns textures and grey views into picture files on disk. The exportAllTextures overloads all
 * end in the first one, which pairs textures with file names as jobs and hands them to
 * writePictureBatch together with the ExportTargets made for the data file. Single pictures choose
 * their writer from the target's extension: saveTexturePicture picks between PNG and TGA, while
 * savePictureByExtension writes TGA itself and encodes other formats through Qt.
 */
#include "editor/core/picture_export.h"

#include "editor/core/picture_batch.h"

#include "formats/safe_name.h"
#include "io/error.h"
#include "io/replacing_file.h"
#include "io/text.h"
#include "pixels/preview/png_file.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QString>

namespace tr {

void saveTexturePicture(const std::filesystem::path& dataFile, const TextureEntry& texture,
                        const std::filesystem::path& target)
{
    if (pictureFormatFor(target) == PictureFormat::Png)
        savePng(dataFile, texture, target);
    else
        SaveTGA(dataFile, texture, target);
}

size_t exportAllTextures(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                         const std::vector<std::string>& files, const std::filesystem::path& folder,
                         const ProgressStep& progress, PictureFormat format, unsigned threads)
{
    std::vector<PictureJob> jobs;
    jobs.reserve(files.size());
    // Pairs by position and stops at the shorter list: five textures with three names give three
    // jobs.
    for (size_t i = 0; i < textures.size() && i < files.size(); ++i)
        jobs.push_back({textures[i], pathInside(folder, files[i])});
    ExportTargets targets(dataFile);
    return writePictureBatch(dataFile, jobs, format, targets, threads, progress);
}

size_t exportAllTextures(const std::filesystem::path& dataFile, const std::vector<TextureEntry>& textures,
                         const std::filesystem::path& folder, const ProgressStep& progress, PictureFormat format)
{
    return exportAllTextures(dataFile, textures, textureExportFileNames(textures, format), folder, progress, format);
}

size_t exportAllTextures(const std::filesystem::path& dataFile, const TextureExportPlan& plan,
                         const std::filesystem::path& folder, const ProgressStep& progress, PictureFormat format,
                         unsigned threads)
{
    return exportAllTextures(dataFile, plan.exported, plan.files, folder, progress, format, threads);
}

void savePictureByExtension(const DecodedImage& grey, const std::filesystem::path& target,
                            const std::filesystem::path& source)
{
    // Stands before the choice of format so that the TGA path and the Qt path are both covered.
    refuseToOverwriteSource(target, source);
    const std::string extension = toLowerAscii(target.extension().string());
    if (extension == TgaExtension) {
        saveGreyTga(grey, target);
        return;
    }
    // Qt's format names carry no dot, so ".png" becomes "png". An empty extension is passed on as
    // it is, since substr(1) on an empty string would throw std::out_of_range; the next test then
    // refuses it.
    const QByteArray format = QByteArray::fromStdString(extension.empty() ? extension : extension.substr(1));
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        throw Error("Cannot save " + target.string() + ": no picture writer for the extension \"" +
                    extension + "\"");
    QImage image(grey.width, grey.height, QImage::Format_Grayscale8);
    // Rows go through scanLine because QImage pads each to a multiple of four bytes: a width of 5
    // takes 8. The source has no padding and four bytes a pixel, of which the first is taken as
    // the grey.
    for (int y = 0; y < grey.height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < grey.width; ++x)
            line[x] = grey.bgra[(size_t(y) * size_t(grey.width) + size_t(x)) * 4];
    }
    // Encoded in memory first, so a failing writer throws before the target is touched.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, format);
    if (!writer.write(image))
        throw Error("Cannot save " + target.string() + ": " + writer.errorString().toStdString());
    replaceWholeFile(target, encoded.data().constData(), size_t(encoded.data().size()));
}

} // namespace tr
