// The reader list comes from Qt at run time, so the dialog offers exactly the
// kinds this installation can decode; a format name such as "jpeg" and its
// twin "jpg" become one entry with both patterns.
#include "pixels/import/picture_loader.h"

#include "io/error.h"
#include "io/file_kind.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <map>

namespace tr {

namespace {

// Reader names that are spellings of another kind, folded into its entry.
const std::map<QString, QString>& aliasOf()
{
    static const std::map<QString, QString> aliases = {
        {"jpg", "jpeg"}, {"tif", "tiff"}, {"dib", "bmp"}, {"pgm", "pnm"}, {"ppm", "pnm"}, {"pbm", "pnm"},
    };
    return aliases;
}

// Kinds that are not pictures to import (vector drawings would be rendered
// at an arbitrary size) and stay out of the list.
bool offeredForImport(const QString& format)
{
    return format != "svg" && format != "svgz";
}

QString describe(const QString& kind)
{
    static const std::map<QString, QString> names = {
        {"bmp", "Bitmap file"}, {"ico", "Windows icon"}, {"cur", "Windows cursor"}, {"gif", "GIF image"},
        {"jpeg", "JPEG image"}, {"png", "PNG image"}, {"tiff", "TIFF image"}, {"tga", "Targa image"},
        {"webp", "WebP image"}, {"pnm", "Portable anymap"}, {"xbm", "X bitmap"}, {"xpm", "X pixmap"},
        {"icns", "Apple icon"}, {"wbmp", "Wireless bitmap"}, {"mng", "MNG animation"},
    };
    auto it = names.find(kind);
    return it != names.end() ? it->second : kind.toUpper() + " image";
}

// Qt's TGA reader accepts only files that end in the TGA 2.0 footer, but
// most TGA files (this editor's own exports among them) are of the original
// kind without one, and for each such file its probe prints a complaint on
// stderr. So a file named .tga is read with an empty footer appended in
// memory (extension and developer area offsets 0, then the signature): the
// reader only looks at the last bytes, so a file that has a footer of its
// own reads the same.
constexpr char TgaFooterSignature[] = "TRUEVISION-XFILE."; // with its closing zero: 18 bytes
constexpr int TgaFooterOffsetBytes = 8;                    // two 32-bit offsets, both 0 = absent

QImage readTgaWithFooter(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    bytes.append(QByteArray(TgaFooterOffsetBytes, '\0'));
    bytes.append(TgaFooterSignature, sizeof TgaFooterSignature);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tga");
    return reader.read();
}

bool namedTga(const std::filesystem::path& path)
{
    return QString::fromStdString(path.extension().string()).compare(".tga", Qt::CaseInsensitive) == 0;
}

// The fixed TGA header: the width and height are 16-bit little-endian words
// at these offsets of its 18 bytes.
constexpr int TgaHeaderBytes = 18;
constexpr int TgaWidthOffset = 12;
constexpr int TgaHeightOffset = 14;

// The reader's own words ("Unable to read image data") hide the two
// reasons a user can act on; the header, read again, tells them.
std::string whyUnreadable(const QString& name, const QImageReader& failed)
{
    QImageReader probe(name);
    const QSize size = probe.size();
    if (size.isValid() && (size.width() == 0 || size.height() == 0))
        return "it declares " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
               " pixels, so it holds no picture";
    const int64_t limitMb = QImageReader::allocationLimit();
    const int64_t bytes = int64_t(size.width()) * size.height() * 4; // decoded as 32-bit pixels
    if (size.isValid() && limitMb > 0 && bytes > limitMb * 1024 * 1024)
        return "it is " + std::to_string(size.width()) + "x" + std::to_string(size.height()) + " pixels, which take " +
               std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB, more than the " + std::to_string(limitMb) +
               " MB a picture may take";
    return failed.errorString().toStdString();
}

} // namespace

QString pictureFileFilter()
{
    std::map<QString, QStringList> patterns; // kind -> "*.ext" patterns, sorted by kind
    for (const QByteArray& raw : QImageReader::supportedImageFormats()) {
        const QString format = QString::fromLatin1(raw).toLower();
        if (!offeredForImport(format))
            continue;
        auto alias = aliasOf().find(format);
        const QString kind = alias != aliasOf().end() ? alias->second : format;
        QStringList& list = patterns[kind];
        const QString pattern = "*." + format;
        if (!list.contains(pattern))
            list << pattern;
    }
    QStringList all;
    QStringList entries;
    for (auto& [kind, list] : patterns) {
        all << list;
        entries << describe(kind) + " (" + list.join(' ') + ")";
    }
    return "All pictures (" + all.join(' ') + ")" + (entries.isEmpty() ? QString() : ";;" + entries.join(";;"));
}

QStringList pictureFileSuffixes()
{
    QStringList suffixes;
    for (const QByteArray& raw : QImageReader::supportedImageFormats()) {
        const QString format = QString::fromLatin1(raw).toLower();
        if (offeredForImport(format) && !suffixes.contains(format))
            suffixes << format;
    }
    return suffixes;
}

QImage loadPicture(const std::filesystem::path& path)
{
    if (const PathKind kind = pathKind(path); isNoFile(kind))
        throw Error("Cannot read the picture " + path.string() + ": it is " + describeNoFile(kind) + ", not a file");
    const QString name = QString::fromStdString(path.string());
    if (namedTga(path))
        if (QImage image = readTgaWithFooter(name); !image.isNull())
            return image;
    // Anything else, and a .tga that is none (a PNG under that name): the
    // readers decide by the file's bytes.
    QImageReader reader(name);
    reader.setAutoTransform(true);
    QImage image = reader.read(); // the first image of the file
    if (image.isNull()) {
        if (reader.error() == QImageReader::FileNotFoundError)
            throwCannotOpen(path.string());
        throw Error("Cannot read the picture " + path.string() + ": " + whyUnreadable(name, reader));
    }
    return image;
}

QSize pictureSize(const std::filesystem::path& path)
{
    const QString name = QString::fromStdString(path.string());
    if (namedTga(path)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray header = file.read(TgaHeaderBytes);
        if (header.size() == TgaHeaderBytes) {
            const auto word = [&](int offset) {
                return int(uint8_t(header[offset])) | int(uint8_t(header[offset + 1])) << 8;
            };
            return {word(TgaWidthOffset), word(TgaHeightOffset)};
        }
        return {};
    }
    return QImageReader(name).size();
}

} // namespace tr
